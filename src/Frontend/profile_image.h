#pragma once
// The saved profile image: 509 little-endian bytes, its blocks back to back, as the local file and the
// cloud copy hold it.
#include <cstddef>
#include <cstdint>

namespace profile_image {

constexpr size_t size = 509;
constexpr uint8_t magic[4] = {'K', 'D', 'U', 'P'};
constexpr uint8_t version[4] = {'F', '0', '5', 0};
constexpr size_t header_size = 8;

// Offset and size of each block, in image order.
constexpr size_t settings_offset = 8, settings_size = 12;
constexpr size_t progress_offset = 20, progress_size = 156;
constexpr size_t run_tracker_offset = 176, run_tracker_size = 12;
constexpr size_t saved_run_offset = 188, saved_run_size = 52;
constexpr size_t unlocks_offset = 240, unlocks_size = 12;
constexpr size_t reserved_offset = 252, reserved_size = 1;
constexpr size_t tail_offset = 253, tail_size = 256;
// The save time's FILETIME, low then high word, at the start of the tail.
constexpr size_t save_time_size = 8;

static_assert(tail_offset + tail_size == size);

} // namespace profile_image
