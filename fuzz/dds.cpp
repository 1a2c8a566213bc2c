// DDS image files: the information, then the texture of the file's kind made from them on a headless
// device; every byte of every level is read back, and the texture is released.
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/image_file.h"
#include "Platform/Window/window.h"
#include "fuzz_target.h"

namespace {

using namespace platform;

intptr_t procedure(window_t* w, window_message m, uintptr_t wp, intptr_t lp) {
    return default_window_procedure(w, m, wp, lp);
}

// The window, adapter and device are made once, on the first call, by the lambda that initialises
// the static; later inputs reuse the same device, and nothing here releases it.
gpu_device_t* fuzz_device() {
    static gpu_device_t* device = [] {
        register_window_class({"fuzz dds", procedure});
        window_t* window = create_window({"fuzz dds", "fuzz", 0, 0, 0, 64, 64});
        gpu_t* adapter = gpu_create(gpu_sdk_version);
        gpu_present_parameters_t p;
        p.back_buffer_format = gpu_fmt::a8r8g8b8;
        p.swap_effect = gpu_swap::discard;
        p.device_window = window;
        p.windowed = 1;
        gpu_device_t* d = nullptr;
        // The null test comes first so that create_device is not called through a missing adapter.
        // Without a device no input could be checked, so a failure stops the run.
        if (!adapter || gpu_failed(adapter->create_device(0, gpu_devtype::hal, window, 0, &p, &d)))
            __builtin_trap();
        return d;
    }();
    return device;
}

// Writes to a volatile must be carried out, so the compiler cannot drop the sums, and with them
// the reads they are made of.
volatile uint32_t sink;

void read_surface(const gpu_surface_t* s) {
    uint32_t sum = 0;
    // A surface without bits ends the loop before its first step and leaves the sum at 0.
    for (size_t i = 0; s->bits() && i < s->byte_size(); ++i)
        sum += s->bits()[i];
    sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loaders take a 32-bit size, and the casts below would cut a larger one short.
    if (size > 0xFFFFFFFFu)
        return 0;
    gpu_device_t* device = fuzz_device();
    image_info_t info;
    if (gpu_failed(get_image_info_from_file_in_memory(data, uint32_t(size), &info)))
        return 0;
    const uint32_t ask = image_from_file;
    gpu_result r = gpu_err_fail;
    if (info.resource_type == gpu_rtype::texture) {
        gpu_texture_t* t = nullptr;
        r = create_texture_from_file_in_memory_ex(device, data, uint32_t(size), ask, ask, ask, 0, ask, gpu_pool::managed,
                                                  0, 0, 0, nullptr, nullptr, &t);
        if (gpu_succeeded(r)) {
            for (uint32_t l = 0; l < t->get_level_count(); ++l)
                read_surface(t->level(l));
            t->release();
        }
    } else if (info.resource_type == gpu_rtype::cube_texture) {
        gpu_cube_texture_t* c = nullptr;
        r = create_cube_texture_from_file_in_memory_ex(device, data, uint32_t(size), ask, ask, 0, ask,
                                                       gpu_pool::managed, 0, 0, 0, nullptr, nullptr, &c);
        if (gpu_succeeded(r)) {
            // Each of the six faces has its own chain of levels, so both indices are needed to
            // reach every surface.
            for (uint32_t face = 0; face < 6; ++face)
                for (uint32_t l = 0; l < c->get_level_count(); ++l)
                    read_surface(c->face_level(face, l));
            c->release();
        }
    } else {
        gpu_volume_texture_t* v = nullptr;
        r = create_volume_texture_from_file_in_memory_ex(device, data, uint32_t(size), ask, ask, ask, ask, 0, ask,
                                                         gpu_pool::managed, 0, 0, 0, nullptr, nullptr, &v);
        if (gpu_succeeded(r)) {
            uint32_t sum = 0;
            // Volume levels expose their memory and size directly, so they are summed here instead
            // of through read_surface.
            for (uint32_t l = 0; l < v->get_level_count(); ++l)
                for (size_t i = 0; i < v->level(l)->size; ++i)
                    sum += v->level(l)->memory[i];
            sink = sum;
            v->release();
        }
    }
    // Readable information, a format the adapter offers and sizes within its limits: the texture must come.
    const gpu_caps_t& caps = gpu_adapter_config().caps;
    const uint32_t limit =
        info.resource_type == gpu_rtype::volume_texture ? caps.max_volume_extent : caps.max_texture_width;
    // A failure is accepted only for an unsupported format or a side above the limit: were the
    // limit 4096, a 4097-wide file could fail, but a 4096-wide one in a supported format could
    // not.
    if (gpu_failed(r) && gpu_internal::format_supported(info.format) && info.width <= limit && info.height <= limit &&
        info.depth <= limit)
        __builtin_trap();
    // The device outlives the input, so a texture left unreleased would carry over into the next
    // one; the count has to be back at zero each time.
    if (gpu_census_total() != 0)
        __builtin_trap();
    return 0;
}
