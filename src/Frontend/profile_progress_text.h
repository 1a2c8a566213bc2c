#pragma once
// The progress block (image offset 20) and the run tracker (offset 176) of a profile image as text, for
// the blocks the image holds whole: the flags set (a rule's met flag with the rule's key, a group's
// granted flag with its platform achievement), counters, bit sets, chronomes, stage words, pilot bits,
// play seconds, the piano second, the guard byte and the tracker's fields.
#include <cstddef>
#include <cstdint>
#include <string>

void append_progress_text(std::string& out, const uint8_t* image, size_t length);
