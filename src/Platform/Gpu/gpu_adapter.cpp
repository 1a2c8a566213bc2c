/*
 * Answers what the single adapter offers (modes, formats, multisampling, capabilities) and makes
 * devices on it. The answers come from the configured mode list and the gpu_internal format
 * queries, and gpu_faults() can make some calls fail on request. The object lives by its reference
 * count; a device made here adds a reference of its own in its constructor, so the adapter
 * outlasts its devices.
 */
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_formats.h"
#include "Platform/Gpu/gpu_system.h"

namespace platform {

gpu_t* gpu_create(uint32_t sdk_version) {
    if (sdk_version != gpu_sdk_version || gpu_faults().fail_create)
        return nullptr;
    return new gpu_t();
}

uint32_t gpu_t::add_ref() { return ++references_; }

uint32_t gpu_t::release() {
    if (references_ == 0)
        return 0;
    // The count is copied out because the members are gone once the object deletes itself.
    const uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

namespace {

bool known_adapter(uint32_t adapter, uint32_t device_type) {
    return adapter == 0 && (device_type == gpu_devtype::hal || device_type == gpu_devtype::ref);
}

} // namespace

gpu_result gpu_t::check_device_multi_sample_type(uint32_t adapter, uint32_t device_type, uint32_t format, int32_t,
                                                 uint32_t type, uint32_t* quality_levels) const {
    // Zeroed before the checks, so a refused query leaves 0 here. Success reports one level, which
    // means quality 0 alone.
    if (quality_levels)
        *quality_levels = 0;
    // Types above 16 are refused here, which also keeps the shift of the mask below in range; type
    // 4 tests its bit 4.
    if (!known_adapter(adapter, device_type) || type > 16)
        return gpu_err_invalid_call;
    if (!gpu_internal::format_supported(format))
        return gpu_err_not_available;
    // Type 0 (none) always works; the non-maskable kind (1) is not offered, as surfaces of it are not made.
    const bool supported = type == 0 || (gpu_internal::multisample_mask(format) >> type & 1) != 0;
    if (!supported)
        return gpu_err_not_available;
    if (quality_levels)
        *quality_levels = 1;
    return gpu_ok;
}

uint32_t gpu_t::get_adapter_mode_count(uint32_t adapter, uint32_t format) const {
    if (adapter != 0)
        return 0;
    uint32_t n = 0;
    // The comparison adds 0 or 1; the total is one past the last index enum_adapter_modes accepts
    // for the format.
    for (const gpu_display_mode_t& m : gpu_adapter_config().modes)
        n += m.format == format;
    return n;
}

gpu_result gpu_t::enum_adapter_modes(uint32_t adapter, uint32_t format, uint32_t index, gpu_display_mode_t* out) const {
    if (adapter != 0 || !out)
        return gpu_err_invalid_call;
    // index falls only on modes of the wanted format, as && tests the format first: with formats
    // A, B, A, index 1 for A gives the third mode.
    for (const gpu_display_mode_t& m : gpu_adapter_config().modes)
        if (m.format == format && index-- == 0) {
            *out = m;
            return gpu_ok;
        }
    return gpu_err_invalid_call;
}

gpu_result gpu_t::check_device_format(uint32_t adapter, uint32_t device_type, uint32_t adapter_format, uint32_t usage,
                                      uint32_t resource_type, uint32_t check_format) const {
    if (!known_adapter(adapter, device_type) || adapter_format == gpu_fmt::unknown)
        return gpu_err_invalid_call;
    // Neither backend converts between sRGB and linear: no format offers sRGB reads or writes.
    if (!gpu_internal::format_supported(check_format) ||
        (usage & (gpu_usage::query_srgbread | gpu_usage::query_srgbwrite)))
        return gpu_err_not_available;
    const gpu_format_info_t* info = gpu_format_info(check_format);
    if (!info)
        return gpu_ok; // a format the adapter offers without the stand-in knowing its layout
    const bool rt = usage & gpu_usage::render_target, ds = usage & gpu_usage::depth_stencil;
    // A depth format is a depth-stencil surface or texture alone, and never a face of a cube or a volume.
    if (ds != info->depth || (check_format == gpu_fmt::null_target && !rt) ||
        (rt && (info->depth || info->block_bytes || !gpu_internal::target_format_supported(check_format))))
        return gpu_err_not_available;
    if ((resource_type == gpu_rtype::volume_texture || resource_type == gpu_rtype::cube_texture) && info->depth)
        return gpu_err_not_available;
    if (resource_type == gpu_rtype::volume_texture && rt)
        return gpu_err_not_available;
    // Tested last, once the format is accepted: the texture can still be made, so the answer is a
    // success code that says its smaller levels will not be generated.
    if ((usage & gpu_usage::autogen_mipmap) &&
        (resource_type == gpu_rtype::volume_texture || !gpu_internal::autogen_supported(check_format)))
        return gpu_ok_no_autogen;
    return gpu_ok;
}

gpu_result gpu_t::get_device_caps(uint32_t adapter, uint32_t device_type, gpu_caps_t* out) const {
    if (!known_adapter(adapter, device_type) || !out || gpu_faults().fail_caps)
        return gpu_err_invalid_call;
    *out = gpu_internal::adapter_caps();
    return gpu_ok;
}

gpu_result gpu_t::create_device(uint32_t adapter, uint32_t device_type, window_t* focus_window, uint32_t,
                                gpu_present_parameters_t* params, gpu_device_t** out) {
    if (!out)
        return gpu_err_invalid_call;
    *out = nullptr;
    if (!known_adapter(adapter, device_type) || !params)
        return gpu_err_invalid_call;
    if (gpu_faults().fail_create_device)
        return gpu_err_not_available;
    // Completion writes into a copy, so the caller's parameters change only when the device is
    // made.
    gpu_present_parameters_t p = *params;
    const gpu_result r = gpu_complete_presentation(p, focus_window);
    if (gpu_failed(r))
        return r;
    *params = p;
    *out = new gpu_device_t(this, focus_window, p);
    return gpu_ok;
}

} // namespace platform
