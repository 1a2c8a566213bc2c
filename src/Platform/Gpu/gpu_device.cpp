/*
 * Validates the program's graphics calls, keeps the bound objects and state they set, counts them,
 * and passes accepted draws and presents to a backend when there is one. Setters write into
 * state_, and a draw reads it back to look for misuses, to record itself and to let the backend
 * work from it. Bound objects are held by reference, apart from the back buffer and automatic
 * depth surface, which the device owns. Draws need an open scene and a present needs a closed one;
 * once the device is lost, presents fail until reset() succeeds, which rebuilds those surfaces and
 * the default state.
 */
#include "Platform/Gpu/gpu_device.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "Platform/Gpu/gpu_formats.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/System/process.h"

namespace platform {
namespace {

// Binding holds a reference, except on the device's own surfaces.
template <class T>
void rebind(T*& slot, T* value, bool value_device_owned, bool old_device_owned) {
    // Binding the same object again must leave its count alone, as the slot already holds its one
    // reference.
    if (slot == value)
        return;
    if (value && !value_device_owned)
        value->add_ref();
    // The slot takes its new value before the old object is released, because that release may
    // delete the object and the slot must not point at it by then.
    T* old = slot;
    slot = value;
    if (old && !old_device_owned)
        old->release();
}

} // namespace

const char* gpu_misuse_name(gpu_misuse kind) {
    static const char* const names[gpu_misuse_count] = {
        "vertex_range",   "index_buffer",   "index_values",  "no_declaration", "unbound_stream", "missing_input",
        "sampled_target", "sampled_locked", "locked_buffer", "target_sizes",   "overwrite",
    };
    // The table follows the order of the enum, so a new kind needs its name at the same place and
    // a larger gpu_misuse_count. A value past the end gives an empty string.
    return int(kind) < gpu_misuse_count ? names[int(kind)] : "";
}

std::string gpu_counters_t::misuse_summary() const {
    std::string out;
    // Kinds with a zero count are left out, and the separator goes before an entry only when
    // something precedes it.
    for (int k = 0; k < gpu_misuse_count; ++k)
        if (misuse_kinds[k])
            out += (out.empty() ? "" : ", ") + std::string(gpu_misuse_name(gpu_misuse(k))) + " " +
                   std::to_string(misuse_kinds[k]);
    return out;
}

// Objects count their refusals and misuses in the counters of the device that made them.
template <class T>
gpu_result gpu_device_t::hand_out(T* object, T** out) {
    // The counters are attached after construction, so nothing an object's constructor does is
    // counted through them. The create methods end here, which is also where the caller's pointer
    // is filled.
    static_cast<gpu_object_t*>(object)->counters_ = counters_;
    *out = object;
    return gpu_ok;
}

// ---- presentation

gpu_result gpu_complete_presentation(gpu_present_parameters_t& p, window_t* focus_window) {
    // Fills the parameters left at 0 and checks the whole set. It writes into p as it goes, even
    // when it fails later, so create_device and reset pass a copy and write it back on success.
    window_t* window = p.device_window ? p.device_window : focus_window;
    if (!window)
        return gpu_err_invalid_call;
    if (p.windowed) {
        // A refresh rate belongs to a display mode, and a window does not set one.
        if (p.fullscreen_refresh_rate != 0)
            return gpu_err_invalid_call;
        if (p.back_buffer_format == gpu_fmt::unknown)
            p.back_buffer_format = gpu_fmt::x8r8g8b8; // the desktop's format
        // A missing width or height is taken from the client area on its own: a request of 0 x 600
        // in a client area of 800 x 500 becomes 800 x 600.
        if (p.back_buffer_width == 0 || p.back_buffer_height == 0) {
            rect_t client;
            if (!get_client_rect(window, client))
                return gpu_err_invalid_call;
            if (p.back_buffer_width == 0)
                p.back_buffer_width = uint32_t(client.right - client.left);
            if (p.back_buffer_height == 0)
                p.back_buffer_height = uint32_t(client.bottom - client.top);
        }
        // An empty client area, as a minimised window has, leaves a size of 0 that no back buffer
        // can have.
        if (p.back_buffer_width == 0 || p.back_buffer_height == 0)
            return gpu_err_invalid_call;
    } else {
        // The display runs the back buffer's format without its alpha.
        uint32_t display = p.back_buffer_format;
        // The mode list is searched by display format, so an a8r8g8b8 back buffer looks for an
        // x8r8g8b8 mode of its size. Only this local value changes; the back buffer keeps its
        // alpha.
        if (display == gpu_fmt::a8r8g8b8)
            display = gpu_fmt::x8r8g8b8;
        else if (display == gpu_fmt::a1r5g5b5)
            display = gpu_fmt::x1r5g5b5;
        bool found = false;
        // Size and format must match a listed mode exactly, while a refresh rate of 0 accepts
        // whatever rate the mode has.
        for (const gpu_display_mode_t& m : gpu_adapter_config().modes)
            found = found || (m.format == display && m.width == p.back_buffer_width &&
                              m.height == p.back_buffer_height &&
                              (p.fullscreen_refresh_rate == 0 || m.refresh_rate == p.fullscreen_refresh_rate));
        if (!found)
            return gpu_err_invalid_call;
    }
    // The back buffer needs a known, supported colour format whose pixels are not stored in
    // compressed blocks.
    const gpu_format_info_t* info = gpu_format_info(p.back_buffer_format);
    if (!info || info->depth || info->block_bytes || !gpu_internal::format_supported(p.back_buffer_format))
        return gpu_err_invalid_call;
    const gpu_caps_t caps = gpu_internal::adapter_caps();
    if (p.back_buffer_width > caps.max_texture_width || p.back_buffer_height > caps.max_texture_height)
        return gpu_err_invalid_call;
    // The limit of 16 is tested first, so the shift stays inside the mask. Types from 2 up need
    // their own bit: type 4 passes when bit 4 is set for the format.
    if (p.multisample_type > 16 ||
        (p.multisample_type >= 2 && !(gpu_internal::multisample_mask(p.back_buffer_format) >> p.multisample_type & 1)))
        return gpu_err_invalid_call;
    // The depth format is looked at only when an automatic surface is asked for; otherwise its
    // value does not matter.
    if (p.enable_auto_depth_stencil) {
        const gpu_format_info_t* depth = gpu_format_info(p.auto_depth_stencil_format);
        if (!depth || !depth->depth || !gpu_internal::format_supported(p.auto_depth_stencil_format))
            return gpu_err_invalid_call;
    }
    return gpu_ok;
}

// ---- life

gpu_device_t::gpu_device_t(gpu_t* adapter, window_t* focus_window, const gpu_present_parameters_t& params)
    : adapter_(adapter), focus_window_(focus_window), counters_(std::make_shared<gpu_counters_t>()),
      objects_created_before_(gpu_objects_created()) {
    // Keeps the adapter alive for the device's lifetime; the destructor gives this reference back.
    // The count of objects created so far was read before this body runs, thus before the back
    // buffer is made.
    adapter_->add_ref();
    // Room for 64 event names, so that begin_event does not grow the list while a frame is being
    // drawn until there are more names than that.
    event_draws_.reserve(64);
    apply_presentation(params);
    // An optional pause after each presented frame, in microseconds and capped at one second. Text
    // that does not start with a number reads as 0, which means no pause.
    if (const auto wait = environment_variable("KELODRAV_GPU_DRAW_WAIT_US"); wait && !wait->empty())
        draw_wait_us = uint32_t(std::min<unsigned long>(std::strtoul(wait->c_str(), nullptr, 10), 1000000ul));
    gpu_internal::device_created(this);
}

gpu_device_t::~gpu_device_t() {
    // Bindings go first: unbind_all reads device_owned_ from the bound surfaces, which
    // release_implicit_surfaces may delete. The adapter is released last, since that may destroy
    // it.
    unbind_all();
    release_implicit_surfaces();
    gpu_internal::device_destroyed(this);
    adapter_->release();
}

uint32_t gpu_device_t::add_ref() { return ++references_; }

uint32_t gpu_device_t::release() {
    if (references_ == 0)
        return 0;
    // The last release unbinds before writing the report, so references held only by bindings have
    // been given up by then. The destructor unbinds again, which finds the slots empty and does
    // nothing.
    if (--references_ > 0)
        return references_;
    unbind_all();
    write_report();
    delete this;
    return 0;
}

// The common exit for calls answered with invalid-call: it counts the refusal and gives the caller
// its result, so that a check can return it directly.
gpu_result gpu_device_t::refuse() {
    ++counters_->refused;
    return gpu_err_invalid_call;
}

void gpu_device_t::release_implicit_surfaces() {
    // A positive count here means the program holds the surface, because the device's own bindings
    // of it take no reference. unbind_all must have run before: a slot still bound to a surface
    // that changes owner would later release a reference it had not taken.
    for (gpu_surface_t** s : {&back_buffer_, &auto_depth_}) {
        if (!*s)
            continue;
        // A surface the program still holds becomes its own: its last release deletes it.
        if ((*s)->references_ > 0)
            (*s)->device_owned_ = false;
        else
            delete *s;
        *s = nullptr;
    }
}

// A new back buffer (and depth surface) for the parameters, and every state at its default.
void gpu_device_t::apply_presentation(const gpu_present_parameters_t& params) {
    // The old surfaces must be unbound before they are deleted or handed over, and the new ones
    // must exist before reset_states binds them. The constructor and a successful reset both come
    // through here.
    unbind_all();
    release_implicit_surfaces();
    params_ = params;
    // The list keeps changes of mode only, so a reset to the same size, windowing and rate adds no
    // entry. A windowed mode is entered with rate 0.
    const gpu_presented_mode_t mode{params.back_buffer_width, params.back_buffer_height, params.windowed,
                                    params.windowed ? 0u : params.fullscreen_refresh_rate};
    if (presented_modes_.empty() || presented_modes_.back() != mode)
        presented_modes_.push_back(mode);
    gpu_surface_desc_t d;
    d.format = params.back_buffer_format;
    d.type = gpu_rtype::surface;
    d.usage = gpu_usage::render_target;
    d.pool = gpu_pool::default_pool;
    d.multisample_type = params.multisample_type;
    d.multisample_quality = params.multisample_quality;
    d.width = params.back_buffer_width;
    d.height = params.back_buffer_height;
    back_buffer_ = new gpu_surface_t(gpu_kind::render_target, d, nullptr, false);
    // The count starts at 0 because the device's own hold is not counted. reset() and
    // release_implicit_surfaces() rely on this to tell whether the program still has the surface.
    back_buffer_->device_owned_ = true;
    back_buffer_->references_ = 0;
    back_buffer_->counters_ = counters_;
    // The depth surface reuses the back buffer's description, so its size and multisampling are
    // the same and only format and usage differ. Without one auto_depth_ stays null.
    if (params.enable_auto_depth_stencil) {
        d.format = params.auto_depth_stencil_format;
        d.usage = gpu_usage::depth_stencil;
        auto_depth_ = new gpu_surface_t(gpu_kind::depth_stencil, d, nullptr, false);
        auto_depth_->device_owned_ = true;
        auto_depth_->references_ = 0;
        auto_depth_->counters_ = counters_;
    }
    reset_states();
}

// Gives up the bound objects and leaves the slots null, render target 0 among them. Since
// check_draw and count_target_draw use target 0 without a test, a device that goes on living needs
// reset_states afterwards.
void gpu_device_t::unbind_all() {
    gpu_device_state_t& s = state_;
    for (auto*& t : s.textures)
        rebind<gpu_base_texture_t>(t, nullptr, false, false);
    for (gpu_stream_t& st : s.streams) {
        rebind<gpu_vertex_buffer_t>(st.buffer, nullptr, false, false);
        st.offset = st.stride = 0;
    }
    rebind<gpu_index_buffer_t>(s.indices, nullptr, false, false);
    rebind<gpu_vertex_declaration_t>(s.declaration, nullptr, false, false);
    rebind<gpu_vertex_shader_t>(s.vertex_shader, nullptr, false, false);
    rebind<gpu_pixel_shader_t>(s.pixel_shader, nullptr, false, false);
    // Whether to release is asked of the surface in the slot: a surface owned by the device was
    // bound without a reference and must not lose one.
    for (auto*& rt : s.render_targets)
        rebind<gpu_surface_t>(rt, nullptr, false, rt && rt->device_owned_);
    rebind<gpu_surface_t>(s.depth_stencil, nullptr, false, s.depth_stencil && s.depth_stencil->device_owned_);
}

// Puts the tracked state back to its defaults with the back buffer and automatic depth surface
// bound. It reads params_, back_buffer_ and auto_depth_, so those must be set first.
void gpu_device_t::reset_states() {
    unbind_all();
    gpu_device_state_t& s = state_;
    // The default of a render state may depend on whether there is an automatic depth surface,
    // hence the second argument.
    for (uint32_t r = 0; r < gpu_render_state_slots; ++r)
        s.render_states[r] = gpu_render_state_default(r, params_.enable_auto_depth_stencil != 0);
    for (auto& stage : s.sampler_states)
        for (uint32_t k = 0; k < gpu_sampler_state_slots; ++k)
            stage[k] = gpu_sampler_state_default(k);
    // Zero bytes are 0.0f in the float registers as well as 0 and false in the others.
    std::memset(s.vertex_constants, 0, sizeof s.vertex_constants);
    std::memset(s.pixel_constants, 0, sizeof s.pixel_constants);
    std::memset(s.vertex_int_constants, 0, sizeof s.vertex_int_constants);
    std::memset(s.pixel_int_constants, 0, sizeof s.pixel_int_constants);
    std::memset(s.vertex_bool_constants, 0, sizeof s.vertex_bool_constants);
    std::memset(s.pixel_bool_constants, 0, sizeof s.pixel_bool_constants);
    // Assigned without rebind, as surfaces the device owns take no reference when bound.
    s.render_targets[0] = back_buffer_;
    s.depth_stencil = auto_depth_;
    s.viewport = {0, 0, params_.back_buffer_width, params_.back_buffer_height, 0.0f, 1.0f};
    s.scissor = {0, 0, int32_t(params_.back_buffer_width), int32_t(params_.back_buffer_height)};
    // A scene left open does not survive a reset, so the program has to call begin_scene again.
    in_scene_ = false;
    // The values above were written without setting their change bits, so everything is marked as
    // changed at once.
    changes_.all();
}

// Returns its error directly instead of through refuse(), so a failed query is not added to the
// refused count.
gpu_result gpu_device_t::get_device_caps(gpu_caps_t* out) const {
    if (!out || gpu_faults().fail_caps)
        return gpu_err_invalid_call;
    *out = gpu_internal::adapter_caps();
    return gpu_ok;
}

// ---- frame and loss

gpu_result gpu_device_t::begin_scene() {
    // Scenes do not nest. A second begin_scene is refused and leaves the first scene open.
    if (in_scene_)
        return refuse();
    in_scene_ = true;
    ++counters_->begin_scene;
    return gpu_ok;
}

gpu_result gpu_device_t::end_scene() {
    // Without an open scene there is nothing to end; the call counts as refused and not as an
    // end_scene.
    if (!in_scene_)
        return refuse();
    in_scene_ = false;
    ++counters_->end_scene;
    return gpu_ok;
}

// Arms a loss for a later present. With (2, 3), two presents go through, the third returns
// device-lost, the next three calls of test_cooperative_level still answer lost, and the fourth
// answers that a reset is due.
void gpu_device_t::schedule_loss(uint32_t presents_before, uint32_t lost_tests) {
    presents_before_loss_ = presents_before;
    scheduled_lost_tests_ = lost_tests;
}

gpu_result gpu_device_t::present(const rect_t* source, const rect_t* dest, window_t* override_window,
                                  const void* dirty_region) {
    // Rectangles and a region are a copy swap's alone.
    const bool copy = params_.swap_effect == gpu_swap::copy;
    // A present inside a scene is refused. A rectangle may be empty, with left equal to right, but
    // not inverted.
    if (in_scene_ || (!copy && (source || dest || dirty_region)) ||
        (source && (source->left > source->right || source->top > source->bottom)) ||
        (dest && (dest->left > dest->right || dest->top > dest->bottom)))
        return refuse();
    ++counters_->present;
    // The window given to this call wins over the one in the parameters, which wins over the focus
    // window.
    window_t* window = override_window ? override_window : params_.device_window ? params_.device_window : focus_window_;
    // A real window whose client area changed size (or whose display changed): the device is lost
    // until reset to it, which the device's owner does as for any loss.
    if (loss_ == loss_state::none && take_client_size_change(window)) {
        // With no lost tests left to wait through, the next test_cooperative_level already answers
        // not-reset and reset() is accepted at once.
        loss_ = loss_state::lost;
        lost_tests_ = 0;
        ++counters_->device_losses;
    }
    // -1 means that no loss is scheduled, so the same schedule cannot fire twice.
    if (presents_before_loss_ == 0) {
        presents_before_loss_ = -1;
        loss_ = loss_state::lost;
        lost_tests_ = scheduled_lost_tests_;
        ++counters_->device_losses;
    }
    // A present on a lost device has been counted as a call, but it shows nothing, does not add to
    // frames_presented and does not move a schedule forward.
    if (loss_ != loss_state::none)
        return gpu_err_device_lost;
    // Only presents that get this far count down; at 0 the next present is the one that loses the
    // device.
    if (presents_before_loss_ > 0)
        --presents_before_loss_;
    ++counters_->frames_presented;
    if (backend_)
        backend_->present(*this, window, source, dest);
    if (window)
        present_frame(window);
    // The time slept is measured instead of taken from the setting, because a sleep may last
    // longer than asked.
    if (draw_wait_us > 0) {
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::microseconds(draw_wait_us));
        draw_waited_ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
    }
    return gpu_ok;
}

gpu_result gpu_device_t::test_cooperative_level() {
    ++counters_->test_cooperative_level;
    // Moves a lost device on: while lost_tests_ lasts each call uses one up and answers lost, then
    // the state becomes not_reset. From there only a successful reset() leads back to working.
    if (loss_ == loss_state::lost) {
        if (lost_tests_ > 0) {
            --lost_tests_;
            return gpu_err_device_lost;
        }
        loss_ = loss_state::not_reset;
    }
    return loss_ == loss_state::not_reset ? gpu_err_device_not_reset : gpu_ok;
}

gpu_result gpu_device_t::reset(gpu_present_parameters_t* params) {
    if (!params)
        return refuse();
    // Too early to reset. This is the answer a lost device gives, so it is not counted as a
    // refusal.
    if (loss_ == loss_state::lost && lost_tests_ > 0)
        return gpu_err_device_lost;
    // Every default-pool object must be gone, and the back buffer must not be held.
    const bool held = (back_buffer_ && back_buffer_->references_ > 0) || (auto_depth_ && auto_depth_->references_ > 0);
    // Worked on as a copy, so a failed reset leaves the caller's parameters as they were.
    gpu_present_parameters_t p = *params;
    if (gpu_census_in_pool(gpu_pool::default_pool) > 0 || held ||
        gpu_failed(gpu_complete_presentation(p, focus_window_))) {
        // This applies to a device that was working too: after a failed reset its presents return
        // device-lost until another reset succeeds.
        loss_ = loss_state::not_reset; // as the platform leaves a device whose reset failed
        return refuse();
    }
    *params = p;
    // From here on every binding and state the program had set is gone, and it must set up what it
    // needs again. A loss that is scheduled but not yet reached stays armed.
    apply_presentation(p);
    loss_ = loss_state::none;
    lost_tests_ = 0;
    ++counters_->reset;
    return gpu_ok;
}

// ---- resources

gpu_result gpu_device_t::create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        uint32_t format, uint32_t pool, gpu_texture_t** out) {
    return create_texture_filled(width, height, levels, usage, format, pool, out, true);
}

namespace {

// What every texture kind checks: sizes, format, usage, pool and levels. levels is completed.
bool texture_request_valid(uint32_t width, uint32_t height, uint32_t depth, uint32_t max_extent, uint32_t& levels,
                           uint32_t usage, uint32_t format, uint32_t pool) {
    const gpu_format_info_t* info = gpu_format_info(format);
    // A zero in any dimension is refused. max_extent is one limit for all three axes; textures
    // with separate width and height limits test those themselves.
    if (width == 0 || height == 0 || depth == 0 || width > max_extent || height > max_extent || depth > max_extent)
        return false;
    if (!info || !gpu_internal::format_supported(format) || pool > gpu_pool::scratch)
        return false;
    const bool rt = usage & gpu_usage::render_target, ds = usage & gpu_usage::depth_stencil;
    // Render targets and depth surfaces exclude each other and exist in the default pool alone.
    if ((rt && ds) || ((rt || ds) && pool != gpu_pool::default_pool))
        return false;
    // A dynamic resource cannot be managed; the two buffer kinds refuse the same pair.
    if ((usage & gpu_usage::dynamic) && pool == gpu_pool::managed)
        return false;
    // Depth formats and depth usage must come together: one without the other fails. The null
    // target format has meaning only as a render target.
    if (info->depth != ds || (rt && !gpu_internal::target_format_supported(format)) || (rt && info->block_bytes) ||
        (format == gpu_fmt::null_target && !rt))
        return false;
    if (usage & gpu_usage::autogen_mipmap) {
        // A texture that makes its own smaller levels has one level of its own to write, never in
        // system memory; where the format cannot make them it is made all the same, and makes none.
        if (pool == gpu_pool::system_mem || ds || (levels != 0 && levels != 1))
            return false;
        levels = 1;
        return true;
    }
    // 0 asks for the whole chain down to 1 x 1. A 256 x 64 texture has 9 levels, so 0 becomes 9, 3
    // is kept and 10 is refused.
    const uint32_t full = gpu_full_chain_levels(width, height, depth);
    if (levels == 0)
        levels = full;
    return levels <= full;
}

} // namespace

gpu_result gpu_device_t::create_texture_filled(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                               uint32_t format, uint32_t pool, gpu_texture_t** out, bool zero_fill) {
    // Without a place for the result nothing can be made. Otherwise that place is nulled before
    // the remaining checks, so a refused call leaves null there and not an old pointer.
    if (!out)
        return refuse();
    *out = nullptr;
    // Width and height have limits of their own in the caps, so they are tested here and the
    // shared check gets a limit that does not bind.
    const gpu_caps_t caps = gpu_internal::adapter_caps();
    if (width > caps.max_texture_width || height > caps.max_texture_height ||
        !texture_request_valid(width, height, 1, 0xFFFFFFFF, levels, usage, format, pool))
        return refuse();
    // The call is counted before the allocation, so a texture that fails for lack of memory still
    // counts as a create call. It is answered with out-of-video-memory and is not a refusal.
    try {
        ++counters_->create_texture;
        return hand_out(new gpu_texture_t(width, height, levels, usage, format, pool, zero_fill), out);
    } catch (const std::bad_alloc&) {
        return gpu_err_out_of_video_memory;
    }
}

gpu_result gpu_device_t::create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                             uint32_t pool, gpu_cube_texture_t** out) {
    return create_cube_texture_filled(edge, levels, usage, format, pool, out, true);
}

gpu_result gpu_device_t::create_cube_texture_filled(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                                    uint32_t pool, gpu_cube_texture_t** out, bool zero_fill) {
    if (!out)
        return refuse();
    *out = nullptr;
    // No depth cube textures, as the adapter answers.
    if ((usage & gpu_usage::depth_stencil) ||
        !texture_request_valid(edge, edge, 1, gpu_internal::adapter_caps().max_texture_width, levels, usage, format,
                               pool))
        return refuse();
    // A cube has one edge length, which was checked as both width and height against the texture
    // width limit. levels has been completed by that check, so the constructor gets the real
    // number.
    try {
        ++counters_->create_cube_texture;
        return hand_out(new gpu_cube_texture_t(edge, levels, usage, format, pool, zero_fill), out);
    } catch (const std::bad_alloc&) {
        return gpu_err_out_of_video_memory;
    }
}

gpu_result gpu_device_t::create_volume_texture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                               uint32_t usage, uint32_t format, uint32_t pool,
                                               gpu_volume_texture_t** out) {
    return create_volume_texture_filled(width, height, depth, levels, usage, format, pool, out, true);
}

gpu_result gpu_device_t::create_volume_texture_filled(uint32_t width, uint32_t height, uint32_t depth,
                                                      uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                                      gpu_volume_texture_t** out, bool zero_fill) {
    // Volumes share the texture check but with a depth above 1 and their own extent limit on all
    // three axes. The target and autogen usages are turned away before it, so those branches of
    // the check are not reached from here.
    if (!out)
        return refuse();
    *out = nullptr;
    // Volumes are never targets, nor make their own smaller levels.
    if ((usage & (gpu_usage::render_target | gpu_usage::depth_stencil | gpu_usage::autogen_mipmap)) ||
        !texture_request_valid(width, height, depth, gpu_internal::adapter_caps().max_volume_extent, levels, usage,
                               format, pool))
        return refuse();
    try {
        ++counters_->create_volume_texture;
        return hand_out(new gpu_volume_texture_t(width, height, depth, levels, usage, format, pool, zero_fill), out);
    } catch (const std::bad_alloc&) {
        return gpu_err_out_of_video_memory;
    }
}

gpu_result gpu_device_t::create_render_target(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample,
                                              uint32_t multisample_quality, int32_t, gpu_surface_t** out) {
    if (!out)
        return refuse();
    *out = nullptr;
    // The format must be a colour format the adapter can draw into. Multisample type 1 is refused,
    // types from 2 up need their bit in the format's mask, and quality must be 0 because the
    // adapter reports a single quality level.
    const gpu_format_info_t* info = gpu_format_info(format);
    const gpu_caps_t caps = gpu_internal::adapter_caps();
    if (width == 0 || height == 0 || width > caps.max_texture_width || height > caps.max_texture_height || !info ||
        info->depth || info->block_bytes || !gpu_internal::target_format_supported(format) || multisample > 16 ||
        multisample == 1 || (multisample >= 2 && !(gpu_internal::multisample_mask(format) >> multisample & 1)) ||
        multisample_quality != 0)
        return refuse();
    gpu_surface_desc_t d{format, gpu_rtype::surface, gpu_usage::render_target, gpu_pool::default_pool, multisample,
                         multisample_quality, width, height};
    try {
        ++counters_->create_render_target;
        return hand_out(new gpu_surface_t(gpu_kind::render_target, d, nullptr, true), out);
    } catch (const std::bad_alloc&) {
        return gpu_err_out_of_video_memory;
    }
}

gpu_result gpu_device_t::create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format,
                                                      uint32_t multisample, uint32_t multisample_quality, int32_t,
                                                      gpu_surface_t** out) {
    if (!out)
        return refuse();
    *out = nullptr;
    // The same limits as for a render target, with the format test turned round: here the format
    // has to be a depth format.
    const gpu_format_info_t* info = gpu_format_info(format);
    const gpu_caps_t caps = gpu_internal::adapter_caps();
    if (width == 0 || height == 0 || width > caps.max_texture_width || height > caps.max_texture_height || !info ||
        !info->depth || !gpu_internal::format_supported(format) || multisample > 16 || multisample == 1 ||
        (multisample >= 2 && !(gpu_internal::multisample_mask(format) >> multisample & 1)) || multisample_quality != 0)
        return refuse();
    gpu_surface_desc_t d{format, gpu_rtype::surface, gpu_usage::depth_stencil, gpu_pool::default_pool, multisample,
                         multisample_quality, width, height};
    ++counters_->create_depth_stencil_surface;
    return hand_out(new gpu_surface_t(gpu_kind::depth_stencil, d, nullptr, true), out);
}

gpu_result gpu_device_t::create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                              gpu_vertex_buffer_t** out) {
    if (!out)
        return refuse();
    *out = nullptr;
    // Buffers accept the pools up to system memory; scratch is left to textures. An empty buffer
    // is refused, and so is a dynamic one in the managed pool.
    if (length == 0 || pool > gpu_pool::system_mem || ((usage & gpu_usage::dynamic) && pool == gpu_pool::managed))
        return refuse();
    try {
        ++counters_->create_vertex_buffer;
        return hand_out(new gpu_vertex_buffer_t(length, usage, fvf, pool), out);
    } catch (const std::bad_alloc&) {
        return gpu_err_out_of_video_memory;
    }
}

gpu_result gpu_device_t::create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                             gpu_index_buffer_t** out) {
    if (!out)
        return refuse();
    *out = nullptr;
    // Indices are 16 or 32 bits wide. The format is fixed at creation, and check_draw uses the
    // index size to find how many bytes a draw reads.
    if (length == 0 || pool > gpu_pool::system_mem || ((usage & gpu_usage::dynamic) && pool == gpu_pool::managed) ||
        (format != gpu_fmt::index16 && format != gpu_fmt::index32))
        return refuse();
    try {
        ++counters_->create_index_buffer;
        return hand_out(new gpu_index_buffer_t(length, usage, format, pool), out);
    } catch (const std::bad_alloc&) {
        return gpu_err_out_of_video_memory;
    }
}

gpu_result gpu_device_t::create_vertex_declaration(const gpu_vertex_element_t* elements,
                                                   gpu_vertex_declaration_t** out) {
    if (!out || !elements)
        return refuse();
    *out = nullptr;
    std::vector<gpu_vertex_element_t> list;
    // The caller passes no length: the list runs to the element whose stream is 0xFF. That end is
    // looked for before the limit is tested, so a list of the greatest length followed by its end
    // is still accepted.
    for (uint32_t i = 0;; ++i) {
        const gpu_vertex_element_t& e = elements[i];
        if (e.stream == 0xFF)
            break;
        if (i == gpu_max_declaration_length)
            return refuse(); // no end element among the first 65
        // Methods other than the default tessellate or look up displacement maps, which the adapter
        // does not offer (no patch caps).
        if (e.stream >= gpu_max_streams || e.type >= gpu_decltype::unused || e.method != 0 ||
            e.usage > gpu_declusage::sample || e.usage_index > 15 || e.offset % 4)
            return refuse();
        // A usage and index pair may appear once, since that pair is how a shader input finds its
        // element. The lists are short enough for a plain search.
        for (const gpu_vertex_element_t& seen : list)
            if (seen.usage == e.usage && seen.usage_index == e.usage_index)
                return refuse();
        list.push_back(e);
    }
    ++counters_->create_vertex_declaration;
    return hand_out(new gpu_vertex_declaration_t(std::move(list)), out);
}

namespace {

// The code up to its end token, when it is a shader of the wanted kind the adapter runs.
bool shader_code_tokens(const void* code, size_t size, bool vertex, uint32_t max_version, std::vector<uint32_t>& out) {
    shader_code_t walked;
    // The high half of the version token tells the shader kind and the low half holds major and
    // minor version, so only the low halves are compared: 0x0300 is refused where the adapter
    // stops at 0x0200.
    if (!code || !shader_code_read(code, size, walked) || walked.vertex() != vertex ||
        (walked.version & 0xFFFF) > (max_version & 0xFFFF))
        return false;
    // Tokens are four bytes. Just those the walk covered are copied, so bytes after the end token
    // are dropped and the caller may free its code afterwards.
    out.resize(walked.tokens);
    std::memcpy(out.data(), code, walked.tokens * 4);
    return true;
}

} // namespace

gpu_result gpu_device_t::create_vertex_shader(const void* code, size_t size, gpu_vertex_shader_t** out) {
    if (!out)
        return refuse();
    *out = nullptr;
    // The version limit comes from the configured caps, so a shader newer than the adapter runs is
    // refused here and not at its first draw.
    std::vector<uint32_t> tokens;
    if (!shader_code_tokens(code, size, true, gpu_adapter_config().caps.vertex_shader_version, tokens))
        return refuse();
    ++counters_->create_vertex_shader;
    return hand_out(new gpu_vertex_shader_t(std::move(tokens)), out);
}

gpu_result gpu_device_t::create_pixel_shader(const void* code, size_t size, gpu_pixel_shader_t** out) {
    if (!out)
        return refuse();
    *out = nullptr;
    // The false argument asks for a pixel shader; vertex shader code given here is refused.
    std::vector<uint32_t> tokens;
    if (!shader_code_tokens(code, size, false, gpu_adapter_config().caps.pixel_shader_version, tokens))
        return refuse();
    ++counters_->create_pixel_shader;
    return hand_out(new gpu_pixel_shader_t(std::move(tokens)), out);
}

// ---- state

gpu_result gpu_device_t::set_render_state(uint32_t state, uint32_t value) {
    // The existence test comes first, as the state number is used as an index below.
    if (!gpu_render_state_exists(state) || !gpu_render_state_value_valid(state, value))
        return refuse();
    // A change bit is set only when the value differs. State 70 lands in word 1, bit 6. A repeated
    // value still counts as a call.
    if (state_.render_states[state] != value) {
        state_.render_states[state] = value;
        changes_.render_states[state / 64] |= uint64_t(1) << (state % 64);
    }
    ++counters_->set_render_state;
    return gpu_ok;
}

gpu_result gpu_device_t::get_render_state(uint32_t state, uint32_t* value) {
    if (!value || !gpu_render_state_exists(state))
        return refuse();
    *value = state_.render_states[state];
    ++counters_->get_render_state;
    return gpu_ok;
}

gpu_result gpu_device_t::set_sampler_state(uint32_t stage, uint32_t type, uint32_t value) {
    // Stage numbers are not contiguous, as the vertex texture stages start at 257.
    // gpu_sampler_slot maps them to places in the arrays and gives a negative number for a stage
    // that does not exist.
    const int slot = gpu_sampler_slot(stage);
    if (slot < 0 || type == 0 || type >= gpu_sampler_state_slots || !gpu_sampler_state_value_valid(type, value))
        return refuse();
    if (state_.sampler_states[slot][type] != value) {
        state_.sampler_states[slot][type] = value;
        // One bit covers all the sampler states of a slot, so a reader of changes_ learns which
        // sampler changed but not which of its states.
        changes_.samplers |= 1u << slot;
    }
    ++counters_->set_sampler_state;
    return gpu_ok;
}

gpu_result gpu_device_t::get_sampler_state(uint32_t stage, uint32_t type, uint32_t* value) {
    const int slot = gpu_sampler_slot(stage);
    if (!value || slot < 0 || type == 0 || type >= gpu_sampler_state_slots)
        return refuse();
    *value = state_.sampler_states[slot][type];
    ++counters_->get_sampler_state;
    return gpu_ok;
}

gpu_result gpu_device_t::set_texture(uint32_t stage, gpu_base_texture_t* texture) {
    const int slot = gpu_sampler_slot(stage);
    if (slot < 0)
        return refuse();
    // A null texture unbinds the slot. Unlike the sampler states, the change sets no bit in
    // changes_, so whoever needs to notice it has to compare the binding.
    rebind(state_.textures[slot], texture, false, false);
    ++counters_->set_texture;
    return gpu_ok;
}

gpu_result gpu_device_t::set_stream_source(uint32_t stream, gpu_vertex_buffer_t* buffer, uint32_t offset,
                                           uint32_t stride) {
    if (stream >= gpu_max_streams)
        return refuse();
    // Offset and stride are stored as given, even with a null buffer. Whether the buffer is long
    // enough is judged at the draw, when the declaration and the vertex range are known.
    gpu_stream_t& s = state_.streams[stream];
    rebind(s.buffer, buffer, false, false);
    s.offset = offset;
    s.stride = stride;
    ++counters_->set_stream_source;
    return gpu_ok;
}

gpu_result gpu_device_t::set_indices(gpu_index_buffer_t* buffer) {
    // Null unbinds the buffer, after which indexed draws are refused until another is set.
    rebind(state_.indices, buffer, false, false);
    ++counters_->set_indices;
    return gpu_ok;
}

gpu_result gpu_device_t::set_vertex_declaration(gpu_vertex_declaration_t* declaration) {
    // Null is accepted here; a draw without a declaration is not refused but counted as a misuse.
    rebind(state_.declaration, declaration, false, false);
    ++counters_->set_vertex_declaration;
    return gpu_ok;
}

gpu_result gpu_device_t::set_vertex_shader(gpu_vertex_shader_t* shader) {
    rebind(state_.vertex_shader, shader, false, false);
    ++counters_->set_vertex_shader;
    return gpu_ok;
}

gpu_result gpu_device_t::set_pixel_shader(gpu_pixel_shader_t* shader) {
    // Null is accepted. check_draw then takes stage 0 as the one sampled texture.
    rebind(state_.pixel_shader, shader, false, false);
    ++counters_->set_pixel_shader;
    return gpu_ok;
}

gpu_result gpu_device_t::set_vertex_shader_constant_f(uint32_t start, const float* data, uint32_t count) {
    // The sum is made in 64 bits: in 32 bits a start of 0xFFFFFFFF with a count of 1 would wrap to
    // 0 and pass. Null data is fine when count is 0.
    if ((!data && count) || uint64_t(start) + count > gpu_vertex_shader_float_registers)
        return refuse();
    // A register is four floats, 16 bytes. The test keeps a null pointer away from memcpy, which
    // does not allow one even for zero bytes.
    if (count)
        std::memcpy(state_.vertex_constants[start], data, size_t(count) * 16);
    ++counters_->set_vertex_shader_constant_f;
    return gpu_ok;
}

gpu_result gpu_device_t::set_pixel_shader_constant_f(uint32_t start, const float* data, uint32_t count) {
    // Pixel constants are a separate register file with its own size, so the limit differs from
    // the vertex one.
    if ((!data && count) || uint64_t(start) + count > gpu_pixel_shader_float_registers)
        return refuse();
    if (count)
        std::memcpy(state_.pixel_constants[start], data, size_t(count) * 16);
    ++counters_->set_pixel_shader_constant_f;
    return gpu_ok;
}

gpu_result gpu_device_t::set_vertex_shader_constant_i(uint32_t start, const int32_t* data, uint32_t count) {
    if ((!data && count) || uint64_t(start) + count > gpu_shader_int_registers)
        return refuse();
    // An integer register has four 32-bit values, so count is again in units of 16 bytes. Vertex
    // and pixel calls share one counter.
    if (count)
        std::memcpy(state_.vertex_int_constants[start], data, size_t(count) * 16);
    ++counters_->set_shader_constant_i;
    return gpu_ok;
}

gpu_result gpu_device_t::set_pixel_shader_constant_i(uint32_t start, const int32_t* data, uint32_t count) {
    if ((!data && count) || uint64_t(start) + count > gpu_shader_int_registers)
        return refuse();
    if (count)
        std::memcpy(state_.pixel_int_constants[start], data, size_t(count) * 16);
    ++counters_->set_shader_constant_i;
    return gpu_ok;
}

gpu_result gpu_device_t::set_vertex_shader_constant_b(uint32_t start, const int32_t* data, uint32_t count) {
    if ((!data && count) || uint64_t(start) + count > gpu_shader_bool_registers)
        return refuse();
    // A boolean register is a single 32-bit value, which is why the copy is 4 bytes for each and
    // takes the element's address.
    if (count)
        std::memcpy(&state_.vertex_bool_constants[start], data, size_t(count) * 4);
    ++counters_->set_shader_constant_b;
    return gpu_ok;
}

gpu_result gpu_device_t::set_pixel_shader_constant_b(uint32_t start, const int32_t* data, uint32_t count) {
    if ((!data && count) || uint64_t(start) + count > gpu_shader_bool_registers)
        return refuse();
    if (count)
        std::memcpy(&state_.pixel_bool_constants[start], data, size_t(count) * 4);
    ++counters_->set_shader_constant_b;
    return gpu_ok;
}

gpu_result gpu_device_t::set_viewport(const gpu_viewport_t* v) {
    const gpu_surface_t* target = state_.render_targets[0];
    // The viewport must lie inside render target 0; the sums are 64-bit so that they cannot wrap.
    // The depth tests are written as a negated range, which makes a NaN fail them. min_z may be
    // greater than max_z.
    if (!v || !target || uint64_t(v->x) + v->width > target->desc().width ||
        uint64_t(v->y) + v->height > target->desc().height || !(v->min_z >= 0.0f && v->min_z <= 1.0f) ||
        !(v->max_z >= 0.0f && v->max_z <= 1.0f))
        return refuse();
    state_.viewport = *v;
    ++counters_->set_viewport;
    return gpu_ok;
}

gpu_result gpu_device_t::get_viewport(gpu_viewport_t* out) {
    if (!out)
        return refuse();
    *out = state_.viewport;
    ++counters_->get_viewport;
    return gpu_ok;
}

gpu_result gpu_device_t::set_scissor_rect(const rect_t* r) {
    // The rectangle may be empty and may reach past the render target; only negative or inverted
    // ones are refused.
    if (!r || r->left < 0 || r->top < 0 || r->left > r->right || r->top > r->bottom)
        return refuse();
    state_.scissor = *r;
    ++counters_->set_scissor_rect;
    return gpu_ok;
}

gpu_result gpu_device_t::get_scissor_rect(rect_t* out) {
    if (!out)
        return refuse();
    *out = state_.scissor;
    ++counters_->get_scissor_rect;
    return gpu_ok;
}

gpu_result gpu_device_t::set_render_target(uint32_t index, gpu_surface_t* surface) {
    // Both the adapter's number of targets and the size of the array bound the index. Target 0
    // cannot be unbound, which is what lets the drawing code use it without a null test.
    if (index >= gpu_adapter_config().caps.num_simultaneous_rts || index >= gpu_max_render_targets ||
        (index == 0 && !surface) || (surface && !(surface->desc().usage & gpu_usage::render_target)))
        return refuse();
    gpu_surface_t*& slot = state_.render_targets[index];
    // Ownership is passed for the new and the old surface separately, since swapping the back
    // buffer for a program's target takes a reference on one side only.
    rebind(slot, surface, surface && surface->device_owned_, slot && slot->device_owned_);
    // This happens even when the surface was already bound, so setting target 0 again discards a
    // narrower viewport or scissor rectangle.
    if (index == 0) { // the viewport and the scissor rectangle cover the new target
        state_.viewport = {0, 0, surface->desc().width, surface->desc().height, 0.0f, 1.0f};
        state_.scissor = {0, 0, int32_t(surface->desc().width), int32_t(surface->desc().height)};
    }
    ++counters_->set_render_target;
    return gpu_ok;
}

gpu_result gpu_device_t::get_render_target(uint32_t index, gpu_surface_t** out) {
    if (!out || index >= gpu_max_render_targets)
        return refuse();
    *out = state_.render_targets[index];
    ++counters_->get_render_target;
    // An empty slot is an answer and not a refusal. Otherwise the caller receives a reference it
    // must release: one kept on the back buffer makes reset() fail.
    if (!*out)
        return gpu_err_not_found;
    (*out)->add_ref();
    return gpu_ok;
}

gpu_result gpu_device_t::set_depth_stencil_surface(gpu_surface_t* surface) {
    // Null is allowed and leaves the device without a depth surface. Viewport and scissor
    // rectangle stay as they are.
    if (surface && !(surface->desc().usage & gpu_usage::depth_stencil))
        return refuse();
    gpu_surface_t*& slot = state_.depth_stencil;
    rebind(slot, surface, surface && surface->device_owned_, slot && slot->device_owned_);
    ++counters_->set_depth_stencil_surface;
    return gpu_ok;
}

gpu_result gpu_device_t::get_depth_stencil_surface(gpu_surface_t** out) {
    if (!out)
        return refuse();
    *out = state_.depth_stencil;
    ++counters_->get_depth_stencil_surface;
    // As with render targets, the reference added below belongs to the caller and blocks reset()
    // while it is kept on the automatic surface.
    if (!*out)
        return gpu_err_not_found;
    (*out)->add_ref();
    return gpu_ok;
}

// ---- drawing

// Whether every bound vertex buffer holds the vertices the draw reads.
bool gpu_device_t::draw_extent_ok(int64_t first_vertex, uint32_t vertex_count) const {
    // A negative base vertex can put the first vertex before the start of the buffers.
    if (first_vertex < 0)
        return false;
    const gpu_vertex_declaration_t* decl = state_.declaration;
    for (uint32_t s = 0; s < gpu_max_streams; ++s) {
        const gpu_stream_t& stream = state_.streams[s];
        if (!stream.buffer)
            continue;
        // The bytes of one vertex this stream feeds: the declaration's elements, else the stride.
        const uint64_t vertex_bytes = decl ? decl->vertex_bytes(s) : stream.stride;
        // A bound stream that the declaration does not read needs no bytes, whatever its size.
        if (vertex_bytes == 0)
            continue;
        // The last vertex needs only the bytes that are read and not a full stride: from vertex
        // 10, 4 vertices of stride 32 and 24 bytes read end at 13 * 32 + 24 = 440. vertex_count
        // must be at least 1 because of the - 1, and the draw calls refuse empty draws beforehand.
        const uint64_t end = stream.offset + uint64_t(first_vertex + vertex_count - 1) * stream.stride + vertex_bytes;
        if (end > stream.buffer->size())
            return false;
    }
    return true;
}

namespace {

// The texture whose level (or face) a surface is, or null for a surface of its own.
const gpu_base_texture_t* texture_of(const gpu_surface_t* s) { return s ? s->container_texture() : nullptr; }

} // namespace

// What the debug runtime checks before a draw, each kind counted once. index_count is 0 for a draw
// without indices. Nothing here allocates: the steady frame draws through it.
void gpu_device_t::check_draw(bool indexed, uint32_t index_count, int64_t first_vertex, uint32_t vertex_count,
                              uint32_t min_vertex_index, uint32_t start_index) {
    const gpu_device_state_t& st = state_;
    // One flag for each kind, so several faulty streams or textures in a draw still add 1 to a
    // kind. The method only counts; it does not stop the draw.
    bool found[gpu_misuse_count] = {};

    // Indices: inside their buffer, and inside the vertex range the draw names.
    if (indexed) {
        // Dereferenced without a test, as draw_indexed_primitive has refused a draw with no index
        // buffer.
        gpu_index_buffer_t& ib = *st.indices;
        // Compared in bytes and in 64 bits: 6 indices of 2 bytes from index 6 need 24 bytes. The
        // values are read only when this holds, so the scan stays inside the buffer.
        if ((uint64_t(start_index) + index_count) * ib.index_size() > ib.size()) {
            found[int(gpu_misuse::index_buffer)] = true;
        } else {
            uint32_t lowest = 0, highest = 0;
            ib.index_bounds(start_index, index_count, lowest, highest);
            // The values are compared before the base vertex is added. With a minimum of 100 and 4
            // vertices, 100 to 103 are allowed.
            if (lowest < min_vertex_index || uint64_t(highest) >= uint64_t(min_vertex_index) + vertex_count)
                found[int(gpu_misuse::index_values)] = true;
        }
        if (ib.locked())
            found[int(gpu_misuse::locked_buffer)] = true;
    }
    // Judged by the vertex range the draw names and not by the indices it really uses. It is
    // skipped when the indices overran their buffer.
    if (!found[int(gpu_misuse::index_buffer)] && !draw_extent_ok(first_vertex, vertex_count))
        found[int(gpu_misuse::vertex_range)] = true;

    // The declaration, its streams, and the vertex shader's inputs.
    if (const gpu_vertex_declaration_t* decl = st.declaration) {
        for (uint32_t s = 0; s < gpu_max_streams; ++s) {
            // streams() has bit s set for a stream the declaration reads, so unused streams may be
            // empty or locked.
            if (!(decl->streams() >> s & 1))
                continue;
            if (!st.streams[s].buffer)
                found[int(gpu_misuse::unbound_stream)] = true;
            else if (st.streams[s].buffer->locked())
                found[int(gpu_misuse::locked_buffer)] = true;
        }
        // Transformed vertices pass no vertex shader.
        if (st.vertex_shader && !decl->transformed() && !st.vertex_shader->inputs().within(decl->semantics()))
            found[int(gpu_misuse::missing_input)] = true;
    } else {
        // Without a declaration neither the streams nor the shader's inputs can be checked, so
        // this one kind is all that is noted here.
        found[int(gpu_misuse::no_declaration)] = true;
    }

    // Targets: one size for all colour targets, and a depth surface at least as large.
    const gpu_surface_t* target = st.render_targets[0];
    // Target 0 is bound by reset_states and set_render_target refuses null for it, so it exists at
    // a draw.
    const uint32_t width = target->desc().width, height = target->desc().height;
    for (uint32_t i = 1; i < gpu_max_render_targets; ++i)
        if (const gpu_surface_t* other = st.render_targets[i])
            if (other->desc().width != width || other->desc().height != height)
                found[int(gpu_misuse::target_sizes)] = true;
    // A depth surface larger than target 0 is allowed; being smaller in either direction is enough
    // to count.
    if (st.depth_stencil && (st.depth_stencil->desc().width < width || st.depth_stencil->desc().height < height))
        found[int(gpu_misuse::target_sizes)] = true;

    // Sampled textures: the pixel shader's sampler registers (stage 0 without one, as the fixed
    // stages sample), and the vertex shader's from stage 257.
    const uint32_t pixel_samplers = st.pixel_shader ? st.pixel_shader->samplers() : 1u;
    // Transformed vertices skip the vertex shader, so the textures it would sample are not looked
    // at.
    const uint32_t vertex_samplers =
        st.vertex_shader && !(st.declaration && st.declaration->transformed()) ? st.vertex_shader->samplers() : 0u;
    // Both sets become one mask over the slots of state_.textures: the 16 pixel samplers in the
    // low bits and the 4 vertex samplers moved up to the slot of their first stage.
    const uint64_t sampled = uint64_t(pixel_samplers & 0xFFFF) |
                             uint64_t(vertex_samplers & 0xF) << gpu_sampler_slot(gpu_vertex_texture_sampler0);
    // Visits the set bits alone: left & (left - 1) clears the lowest one, so 0b1001 gives slot 0
    // and then slot 3.
    for (uint64_t left = sampled; left; left &= left - 1) {
        const gpu_base_texture_t* texture = st.textures[std::countr_zero(left)];
        if (!texture)
            continue;
        if (texture->locked())
            found[int(gpu_misuse::sampled_locked)] = true;
        // The comparison is between whole textures, so drawing into one level while sampling
        // another level of the same texture counts as well. texture is not null here, so empty
        // targets cannot match.
        bool bound = texture_of(st.depth_stencil) == texture;
        for (const gpu_surface_t* rt : st.render_targets)
            bound = bound || texture_of(rt) == texture;
        if (bound)
            found[int(gpu_misuse::sampled_target)] = true;
    }

    for (int k = 0; k < gpu_misuse_count; ++k)
        if (found[k])
            counters_->count(gpu_misuse(k));
}

// Copies what the draw depends on into a record. Objects go in by id and not by pointer, so a
// record holds no references and can still be read after the objects are gone.
void gpu_device_t::record_draw(bool indexed, uint32_t type, int32_t base_vertex, uint32_t min_index,
                               uint32_t num_vertices, uint32_t start, uint32_t count) {
    gpu_draw_record_t r;
    r.indexed = indexed;
    r.primitive_type = type;
    r.base_vertex = base_vertex;
    r.min_vertex_index = min_index;
    r.num_vertices = num_vertices;
    r.start = start;
    r.primitive_count = count;
    // 0 stands for an empty slot.
    const auto id = [](const gpu_object_t* o) { return o ? o->id() : 0; };
    for (uint32_t i = 0; i < gpu_sampler_stage_slots; ++i)
        r.textures[i] = id(state_.textures[i]);
    for (uint32_t i = 0; i < gpu_max_streams; ++i)
        r.streams[i] = {id(state_.streams[i].buffer), state_.streams[i].offset, state_.streams[i].stride};
    r.indices = id(state_.indices);
    r.declaration = id(state_.declaration);
    r.vertex_shader = id(state_.vertex_shader);
    r.pixel_shader = id(state_.pixel_shader);
    for (uint32_t i = 0; i < gpu_max_render_targets; ++i)
        r.render_targets[i] = id(state_.render_targets[i]);
    r.depth_stencil = id(state_.depth_stencil);
    r.viewport = state_.viewport;
    r.scissor = state_.scissor;
    std::copy(std::begin(state_.render_states), std::end(state_.render_states), r.render_states.begin());
    // The constants of all recorded draws share one list and a record keeps its start and length:
    // if the first draw stores 5 values, the second starts at 5.
    r.first_constant = uint32_t(recorded_constants_.size());
    const auto keep = [&](const gpu_shader_t* shader, bool pixel, const float (*file)[4], uint32_t registers) {
        if (!shader)
            return;
        // Only registers the shader is known to use are kept, which spares copying whole register
        // files for each draw.
        for (uint32_t reg = 0; reg < registers; ++reg)
            if (shader->float_constants().has(reg)) {
                gpu_constant_value_t v;
                v.pixel = pixel;
                v.reg = reg;
                std::memcpy(v.value, file[reg], sizeof v.value);
                recorded_constants_.push_back(v);
            }
    };
    keep(state_.vertex_shader, false, state_.vertex_constants, gpu_vertex_shader_float_registers);
    keep(state_.pixel_shader, true, state_.pixel_constants, gpu_pixel_shader_float_registers);
    // Taken after both shaders have added theirs, so the range covers the vertex constants
    // followed by the pixel constants.
    r.constant_count = uint32_t(recorded_constants_.size()) - r.first_constant;
    recorded_.push_back(r);
}

std::span<const gpu_constant_value_t> gpu_device_t::draw_constants(const gpu_draw_record_t& draw) const {
    // A range that passes the end of the list, as a record kept from an earlier recording may
    // have, gives an empty span. The span points into the list, so it holds only until another
    // draw is recorded or recording starts again.
    if (uint64_t(draw.first_constant) + draw.constant_count > recorded_constants_.size())
        return {};
    return {recorded_constants_.data() + draw.first_constant, draw.constant_count};
}

const float* gpu_device_t::draw_constant(const gpu_draw_record_t& draw, bool pixel, uint32_t reg) const {
    // The pixel flag is part of the match because both shaders may use the same register number.
    // Null means that the draw's shader did not use the register.
    for (const gpu_constant_value_t& v : draw_constants(draw))
        if (v.pixel == pixel && v.reg == reg)
            return v.value;
    return nullptr;
}

gpu_result gpu_device_t::draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) {
    const gpu_caps_t& caps = gpu_adapter_config().caps;
    // Refused draws leave the draw counters, the recording and the backend untouched. The type
    // test relies on the primitive types being numbered without gaps from point list to triangle
    // fan.
    if (!in_scene_ || type < gpu_pt::point_list || type > gpu_pt::triangle_fan || primitive_count == 0 ||
        primitive_count > caps.max_primitive_count)
        return refuse();
    // Comes before the backend sees the draw, and a draw with misuses is still carried out. The
    // vertex count follows from the type: 2 primitives of a triangle list need 6.
    check_draw(false, 0, start_vertex, gpu_vertices_for(type, primitive_count), 0, 0);
    ++counters_->draw_primitive;
    counters_->primitives += primitive_count;
    count_target_draw();
    if (recording_)
        record_draw(false, type, 0, 0, gpu_vertices_for(type, primitive_count), start_vertex, primitive_count);
    if (backend_)
        backend_->draw(*this, {false, type, 0, 0, gpu_vertices_for(type, primitive_count), start_vertex, primitive_count});
    return gpu_ok;
}

gpu_result gpu_device_t::prepare_shaders(gpu_vertex_shader_t* vertex, gpu_pixel_shader_t* pixel) {
    // Both shaders are needed, as the backend prepares them as a pair. The call does not bind
    // them, and without a backend it only counts.
    if (!vertex || !pixel)
        return refuse();
    ++counters_->prepare_shaders;
    if (backend_)
        backend_->prepare_shaders(*this, *vertex, *pixel);
    return gpu_ok;
}

gpu_result gpu_device_t::draw_indexed_primitive(uint32_t type, int32_t base_vertex, uint32_t min_vertex_index,
                                                uint32_t num_vertices, uint32_t start_index,
                                                uint32_t primitive_count) {
    const gpu_caps_t& caps = gpu_adapter_config().caps;
    // The index buffer is required because check_draw reads it, and a vertex count of 0 is refused
    // because draw_extent_ok subtracts 1 from it.
    if (!in_scene_ || type < gpu_pt::point_list || type > gpu_pt::triangle_fan || primitive_count == 0 ||
        primitive_count > caps.max_primitive_count || !state_.indices || num_vertices == 0)
        return refuse();
    // The first vertex is computed in 64 bits, as the base may be negative: a base of -100 with a
    // minimum index of 100 starts at vertex 0.
    check_draw(true, gpu_vertices_for(type, primitive_count), int64_t(base_vertex) + min_vertex_index, num_vertices,
               min_vertex_index, start_index);
    ++counters_->draw_indexed_primitive;
    counters_->primitives += primitive_count;
    count_target_draw();
    if (recording_)
        record_draw(true, type, base_vertex, min_vertex_index, num_vertices, start_index, primitive_count);
    if (backend_)
        backend_->draw(*this, {true, type, base_vertex, min_vertex_index, num_vertices, start_index, primitive_count});
    return gpu_ok;
}

// Counts the draw for render target 0 and for the current event. The surface remembers its line in
// target_draws_, which avoids a search at each draw.
void gpu_device_t::count_target_draw() {
    gpu_surface_t* target = state_.render_targets[0];
    ++target->draws;
    // Line numbers start at 1, so that 0 can mean that the surface has no line yet.
    uint32_t line = target->target_draws_line;
    // A surface drawn into by an earlier device holds a line of that device's list.
    if (line == 0 || line > target_draws_.size() || target_draws_[line - 1].surface != target->id()) {
        // The size and format are copied into the line, so the list can be read after the surface
        // is gone.
        const gpu_surface_desc_t& d = target->desc();
        target_draws_.push_back({target->id(), d.width, d.height, d.format, 0});
        line = target->target_draws_line = uint32_t(target_draws_.size());
    }
    ++target_draws_[line - 1].draws;
    // The innermost open event gets the draw; the events around it do not count it.
    if (event_depth_ > 0)
        ++event_draws_[event_stack_[event_depth_ - 1]].draws;
}

int32_t gpu_device_t::begin_event(const char* name) {
    // With the stack full the event is not opened, and -1 says so.
    if (event_depth_ == max_event_depth)
        return -1;
    // The buffer starts as zeros and strncpy leaves its last byte alone, so a long name is cut and
    // still terminated. Names that agree up to the cut share one line.
    char cut[gpu_event_draws_t::name_bytes] = {};
    std::strncpy(cut, name ? name : "", sizeof cut - 1);
    // Events with the same name add to the same line, however often they are opened, so the list
    // grows only with new names.
    size_t line = 0;
    while (line < event_draws_.size() && std::strcmp(event_draws_[line].name, cut) != 0)
        ++line;
    if (line == event_draws_.size()) {
        event_draws_.emplace_back();
        std::memcpy(event_draws_.back().name, cut, sizeof cut);
    }
    // An index is stored and not a pointer, because event_draws_ may move when it grows. The
    // returned level is 0 for an outermost event.
    event_stack_[event_depth_] = uint32_t(line);
    return int32_t(event_depth_++);
}

int32_t gpu_device_t::end_event() {
    if (event_depth_ == 0)
        return -1;
    // Returns the level of the event being closed, the same number begin_event gave for it.
    return int32_t(--event_depth_);
}

void gpu_device_t::start_recording() {
    // Starts afresh: earlier records and their constants are dropped, and spans or pointers taken
    // from them no longer hold.
    recording_ = true;
    recorded_.clear();
    recorded_constants_.clear();
}

// The records stay readable after this, until the next start_recording clears them.
void gpu_device_t::stop_recording() { recording_ = false; }

} // namespace platform
