#pragma once
// The text kdtool prints for a profile image: the settings with the option word by bit, the progress
// block and run tracker, the saved run, the unlocks by kind with the credits, the reserved byte, the
// save time (raw and UTC) and the count of tail bytes 8-255 that are not zero. Only the blocks the image
// holds whole are printed. A refused image gives no text (the check's message tells why).
#include <cstddef>
#include <cstdint>
#include <string>

std::string profile_image_text(const uint8_t* bytes, size_t length);

// A FILETIME as "YYYY-MM-DD HH:MM:SS.fffffff UTC".
std::string filetime_utc_text(uint64_t filetime);
