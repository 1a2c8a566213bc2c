#include "Render/texture_record.h"

#include <vector>

#include "Core/binary_stream.h"
#include "Platform/Gpu/image_file.h"
#include "Render/device.h"

namespace qor3d {

void texture_record_load(texture_record_t& record, binary_stream_t& stream) {
    // Bytes in memory are read where they lie; a file is read into a buffer. Either way the image
    // reader sees only the bytes from the position on, never memory the stream did not fill.
    std::vector<uint8_t> buffer;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (stream.is_memory()) {
        bytes = stream.data() + stream.position();
        size = stream.remaining();
    } else if (stream.is_open()) {
        buffer.resize(stream.remaining());
        size = stream.read(buffer.data(), uint32_t(buffer.size()));
        bytes = buffer.data();
    }
    if (!bytes)
        return;

    platform::image_info_t info;
    if (platform::gpu_failed(platform::get_image_info_from_file_in_memory(bytes, size, &info)))
        return;

    using namespace platform;
    gpu_device_t* device = qorrender::device();
    gpu_base_texture_t* made = nullptr;
    gpu_result r = gpu_err_fail;
    switch (info.resource_type) {
    case gpu_rtype::texture: {
        gpu_texture_t* t = nullptr;
        r = create_texture_from_file_in_memory_ex(device, bytes, size, info.width, info.height, info.mip_levels, 0,
                                                  info.format, gpu_pool::managed, image_default, image_filter::box, 0,
                                                  nullptr, nullptr, &t);
        made = t;
        break;
    }
    case gpu_rtype::volume_texture: {
        gpu_volume_texture_t* t = nullptr;
        r = create_volume_texture_from_file_in_memory_ex(device, bytes, size, info.width, info.height, info.depth,
                                                         info.mip_levels, 0, info.format, gpu_pool::managed,
                                                         image_default, image_default, 0, nullptr, nullptr, &t);
        made = t;
        break;
    }
    case gpu_rtype::cube_texture: {
        gpu_cube_texture_t* t = nullptr;
        r = create_cube_texture_from_file_in_memory_ex(device, bytes, size, info.width, info.mip_levels, 0,
                                                       info.format, gpu_pool::managed, image_default, image_default, 0,
                                                       nullptr, nullptr, &t);
        made = t;
        break;
    }
    default:
        return;
    }
    // The type goes with the texture, so a record never names one kind and holds another.
    if (gpu_failed(r) || !made)
        return;
    record.resource_type = info.resource_type;
    record.texture.reset(made);
}

} // namespace qor3d
