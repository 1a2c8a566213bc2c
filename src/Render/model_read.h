#pragma once
// Checked reads for the model file's readers (models, meshes, buffers, animations): every count is
// held against the bytes left before anything is made from it, so a damaged file fails instead of
// allocating or reading past its end.
#include <cstdint>

#include "Core/binary_stream.h"
#include "Json/stringhash.h"

namespace qor3d {

// Whether `count` items of `size` bytes each are still in the stream.
inline bool stream_holds(const binary_stream_t& stream, uint64_t count, uint64_t size) {
    return count * size <= stream.remaining();
}

// A u32 length and that many bytes, kept as their hash; a length of 0 gives 0. False, with the
// target 0, when the bytes are not all there.
bool read_name(binary_stream_t& stream, stringhash& target);

// Reads past `length` bytes; false when fewer were there.
bool skip_bytes(binary_stream_t& stream, uint32_t length);

} // namespace qor3d
