#pragma once
// A texture as the resource registry keeps it: the resource type of its file and the texture made
// from it, loaded from a texture file (DDS: 2D, cube or volume) in the managed pool with the file's
// own size, levels and format.
#include <cstdint>

#include "Platform/Gpu/gpu_objects.h"
#include "Render/gpu_ref.h"

class binary_stream_t;

namespace qor3d {

struct texture_record_t {
    // 3 texture, 4 volume texture, 5 cube texture; 0 until a file loads.
    uint32_t resource_type = 0;
    gpu_ref<platform::gpu_base_texture_t> texture;
};

// Reads the texture file from the stream's position to its end. A file the image reader cannot
// read, or a texture the device cannot make, leaves the record as it was; on success the record
// takes the new texture and its type and releases the old one.
void texture_record_load(texture_record_t& record, binary_stream_t& stream);

} // namespace qor3d
