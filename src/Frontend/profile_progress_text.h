#pragma once
// The progress block (image offset 20) and the run tracker (offset 176) of a profile image as text, for
// the blocks the image holds whole. Temporary: the block's words are printed raw until the progress
// printer exists.
#include <cstddef>
#include <cstdint>
#include <string>

void append_progress_text(std::string& out, const uint8_t* image, size_t length);
