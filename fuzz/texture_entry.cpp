// Texture package entries: the bytes as a dds entry through qor3d::load_texture on a headless render
// device, at a level of 1 to 3, then released with their level. The record must exist; a texture
// must come exactly when the file is readable and the device can make it, with the file's type,
// levels and format; a readable file cut one byte short of its data must give none; the device may
// refuse only textures that did not come; releasing the level must leave only the default texture.
#include <filesystem>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/startup_values.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/resources.h"
#include "fuzz_target.h"
#include "support/fuzz_files.h"

namespace {

intptr_t procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

struct fuzz_device_t {
    fuzz_device_t() {
        platform::register_window_class({"fuzz texture entry", procedure});
        platform::window_t* window = platform::create_window({"fuzz texture entry", "fuzz", 0, 0, 0, 64, 64});
        startup_values.videomode = 1;
        // The start-up writes its settings file into the working folder: a scratch folder for that
        // moment, since the fuzzer's own paths are relative to the folder it started in.
        const std::filesystem::path started_in = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(fuzz_scratch_path("texture_entry")).parent_path());
        const bool started = qorrender::device_init(window);
        std::filesystem::current_path(started_in);
        if (!started)
            __builtin_trap();
        qor3d::resources_init("render");
    }
    // Before the graphics stand-in's own state goes at exit.
    ~fuzz_device_t() {
        qor3d::resources_shutdown();
        qorrender::device_shutdown();
    }
};

uint32_t textures_alive() {
    using platform::gpu_kind;
    return platform::gpu_census(gpu_kind::texture) + platform::gpu_census(gpu_kind::cube_texture) +
           platform::gpu_census(gpu_kind::volume_texture);
}

const qor3d::texture_record_t& load(const char* name, const uint8_t* data, uint32_t size, uint32_t level) {
    binary_stream_t stream;
    stream.open_memory(data, size);
    stringhash h(name);
    qor3d::load_texture(h, stream, level);
    const qor3d::texture_record_t* record = qor3d::find_texture(name);
    if (!record)
        __builtin_trap();
    return *record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_device_t device;
    if (size > 0xFFFFFFFFu)
        return 0;
    const platform::gpu_device_t& d = *qorrender::device();
    const uint64_t refused_before = d.counters().refused;
    const uint32_t level = 1 + uint32_t(size % 3);
    const qor3d::texture_record_t& record = load("textures/fuzz", data, uint32_t(size), level);
    // The device may refuse a texture it cannot make (a format it lacks), never one it made.
    if (record.texture && d.counters().refused != refused_before)
        __builtin_trap();

    platform::dds_info_t info;
    const bool readable = platform::dds_read_info(data, size, info);
    if (record.texture) {
        const platform::gpu_base_texture_t& t = *record.texture.get();
        if (!readable || record.resource_type != info.resource_type || t.get_type() != info.resource_type ||
            t.get_level_count() != info.levels || t.format() != info.format)
            __builtin_trap();
        // One byte short of the data the file needs: no texture.
        const uint64_t needed = info.data_offset + info.data_size;
        if (needed <= size && needed > 0 && load("textures/fuzz_cut", data, uint32_t(needed - 1), level).texture)
            __builtin_trap();
    } else {
        if (record.resource_type != 0)
            __builtin_trap();
        // Readable information, a format the adapter offers and sizes within its limits: the texture must come.
        const platform::gpu_caps_t& caps = platform::gpu_adapter_config().caps;
        const uint32_t limit =
            info.resource_type == platform::gpu_rtype::volume_texture ? caps.max_volume_extent : caps.max_texture_width;
        if (readable && platform::gpu_internal::format_supported(info.format) && info.width <= limit &&
            info.height <= limit && info.depth <= limit)
            __builtin_trap();
    }

    qor3d::release_resources(1);
    if (qor3d::find_texture("textures/fuzz") || textures_alive() != 1 || !qor3d::default_texture().texture)
        __builtin_trap();
    if (d.counters().misuses != 0)
        __builtin_trap();
    return 0;
}
