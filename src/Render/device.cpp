/*
 * Owns the graphics device and the objects that live and die with it, held in one globals record.
 * device_init turns the start-up values into presentation parameters and creates everything;
 * device_shutdown takes it down again. In between, begin_frame and end_frame bracket a frame, and
 * the back-buffer size in the parameters doubles as the recovery state. A lost present or
 * request_device_reset zeroes the width, and begin_frame then calls reset_device instead of
 * starting a scene until the width is non-zero again.
 */
#include "Render/device.h"

#include <cstdio>

#include "Core/settings_file.h"
#include "Core/settings_folder.h"
#include "Core/startup_values.h"
#include "Core/utility.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/System/clock.h"
#include "Platform/System/process.h"
#include "Platform/Window/window.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/indexbuffer.h"
#include "Render/quad_indices.h"
#include "Render/render_window.h"
#include "Render/shader_constants.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"

namespace qorrender {
namespace {

constexpr const char* diag_file_name = "kddiag.txt";
constexpr const char* resolution_file_name = "resolution.settings";
// Used unless device_init finds the atoc format: the point-size render state takes one of two
// four-character codes as its value, A2M1 for on and A2M0 for off.
constexpr alpha_to_coverage_switch_t default_alpha_to_coverage{
    platform::gpu_rs::pointsize, platform::make_fourcc('A', '2', 'M', '1'), platform::make_fourcc('A', '2', 'M', '0')};

// The pointers d3d, device and default_window are owned here and released by
// release_device_objects or device_shutdown. The fields of params are read and changed throughout
// the device's life, not just at creation.
struct device_globals_t {
    platform::gpu_t* d3d = nullptr;
    platform::gpu_device_t* device = nullptr;
    platform::gpu_present_parameters_t params;
    uint32_t multisample_mask = 0;
    platform::gpu_caps_t caps;
    std::set<display_mode_t> modes;
    alpha_to_coverage_switch_t alpha_to_coverage = default_alpha_to_coverage;
    window_t* default_window = nullptr;
    two_view_t two_view;
    engine_shader_names_t names;
    bool failure_reported = false;
};

device_globals_t globals;

// One line of the set-up log, appended only when "diag" is set.
void diag(const char* line) {
    // The file is opened and closed for each line, so the lines written so far survive if a later
    // set-up step ends the process.
    if (startup_values.diag == 0)
        return;
    if (std::FILE* f = std::fopen(settings_path(diag_file_name).c_str(), "a")) {
        std::fputs(line, f);
        std::fclose(f);
    }
}

// The chosen size (0 x 0: windowed) into the presentation parameters, and into "resolution.settings".
void apply_display_settings() {
    platform::gpu_present_parameters_t& p = globals.params;
    const int32_t width = startup_values.window_width, height = startup_values.window_height;
    p.back_buffer_width = uint32_t(width);
    p.back_buffer_height = uint32_t(height);
    // Either dimension being 0 is enough for windowed mode. Direct3D then takes the back-buffer
    // size from the window's client area, and it requires a refresh rate of 0 for a windowed
    // device.
    p.windowed = width == 0 || height == 0 ? 1 : 0;
    p.fullscreen_refresh_rate = p.windowed ? 0 : 60;
    // The file is rewritten at start-up and at each reset. choose_display_mode reads the same two
    // keys as the desired size, so this has to run after that choice, or the wish would be
    // overwritten before it is read.
    if (std::FILE* f = std::fopen(settings_path(resolution_file_name).c_str(), "w")) {
        std::fprintf(f, "width=%i\nheight=%i\n", width, height);
        std::fclose(f);
    }
}

// Bit i for each multisample type 2..15 that both the back-buffer and the depth format support.
uint32_t probe_multisampling(platform::gpu_t& d3d, uint32_t adapter) {
    // Both formats must pass because colour and depth surfaces used together need the same
    // multisample type. If only types 2 and 4 pass for both, the mask is 4 + 16 = 0x14.
    uint32_t mask = 0;
    for (uint32_t type = 2; type <= 15; ++type) {
        if (platform::gpu_succeeded(d3d.check_device_multi_sample_type(adapter, platform::gpu_devtype::hal,
                                                                        platform::gpu_fmt::a8r8g8b8, 1, type, nullptr)) &&
            platform::gpu_succeeded(d3d.check_device_multi_sample_type(adapter, platform::gpu_devtype::hal,
                                                                        platform::gpu_fmt::d24x8, 1, type, nullptr)))
            mask |= 1u << type;
    }
    return mask;
}

// The full-screen mode: the desired size of "resolution.settings" when the adapter offers it at
// 60 Hz, else the desktop's size, else the smallest 60 Hz mode; with none, windowed. Fills the
// display-mode set; returns the frequency the device will run at.
int32_t choose_display_mode(platform::gpu_t& d3d, uint32_t adapter, const platform::desktop_mode_t& desktop,
                            int32_t frequency) {
    startup_values_t& v = startup_values;
    settings_file_t resolution;
    resolution.load(settings_path(resolution_file_name).c_str());
    const int32_t desired_width = resolution.get_int("width"), desired_height = resolution.get_int("height");

    uint32_t format = platform::gpu_fmt::a8r8g8b8;
    uint32_t count = d3d.get_adapter_mode_count(adapter, format);
    diag(format_to_temp("Desired resolution: %ix%i\n", desired_width, desired_height));
    // The second format is tried only when the first offers no modes at all; the loop below then
    // enumerates with whichever format is left in the variable, so count and format stay matched.
    if (count == 0) {
        format = platform::gpu_fmt::x8r8g8b8;
        count = d3d.get_adapter_mode_count(adapter, format);
    }
    diag(format_to_temp("Number of resolution candidates: %i\n", int32_t(count)));

    bool chosen = false;
    for (uint32_t i = 0; i < count; ++i) {
        platform::gpu_display_mode_t mode;
        // Modes of other refresh rates are left out of the set too, so the fallbacks below can
        // pick nothing but 60 Hz modes.
        if (platform::gpu_failed(d3d.enum_adapter_modes(adapter, format, i, &mode)) || mode.refresh_rate != 60)
            continue;
        diag(format_to_temp("Found resolution: %ix%i\n", int32_t(mode.width), int32_t(mode.height)));
        globals.modes.insert({mode.width, mode.height});
        // The loop goes on after a match, because display_modes() has to list the remaining modes
        // as well.
        if (int32_t(mode.width) == desired_width && int32_t(mode.height) == desired_height) {
            diag("Desired resolution match!\n");
            v.window_width = desired_width;
            v.window_height = desired_height;
            frequency = 60;
            chosen = true;
        }
    }
    if (chosen)
        return frequency;

    diag("No match, looking for possible defaults.\n");
    auto choose = [&](uint32_t width, uint32_t height) {
        v.window_width = int32_t(width);
        v.window_height = int32_t(height);
        frequency = 60;
    };
    // After a failed desktop query the size passed in is an empty one, which matches no real mode,
    // so the choice falls through to the lowest mode.
    if (globals.modes.count({desktop.width, desktop.height})) {
        diag(format_to_temp("Desktop resolution exists as fullscreen: %ix%i\n", int32_t(desktop.width),
                            int32_t(desktop.height)));
        choose(desktop.width, desktop.height);
    } else if (!globals.modes.empty()) {
        // The set is ordered by width first, so its first entry is the narrowest mode: 640 x 480
        // comes before 720 x 400, although the latter has fewer pixels.
        const display_mode_t& lowest = *globals.modes.begin();
        diag(format_to_temp("Lowest resolution chosen: %ix%i\n", int32_t(lowest.first), int32_t(lowest.second)));
        choose(lowest.first, lowest.second);
    } else {
        diag("Fallback to windowed.\n");
        // The frequency stays the desktop's here, so device_init decides about software sync from
        // the rate a window is really shown at.
        v.videomode = 1;
    }
    return frequency;
}

// Called just before the device is created, so the log shows the request and not what the device
// made of it.
void diag_present_parameters(const platform::gpu_present_parameters_t& p) {
    if (startup_values.diag == 0)
        return;
    diag("PRESENT_PARAMS:\n");
    const struct {
        const char* format;
        uint32_t value;
    } fields[] = {
        {"BackBufferWidth: %i\n", p.back_buffer_width},
        {"BackBufferHeight: %i\n", p.back_buffer_height},
        {"BackBufferFormat: %i\n", p.back_buffer_format},
        {"BackBufferCount: %i\n", p.back_buffer_count},
        {"MultiSampleType: %i\n", p.multisample_type},
        {"MultiSampleQuality: %i\n", p.multisample_quality},
        {"SwapEffect: %i\n", p.swap_effect},
        {"Windowed: %i\n", uint32_t(p.windowed)},
        {"EnableAutoDepthStencil: %i\n", uint32_t(p.enable_auto_depth_stencil)},
        {"AutoDepthStencilFormat: %i\n", p.auto_depth_stencil_format},
        {"Flags: %i\n", p.flags},
        {"FullScreen_RefreshRateInHz: %i\n", p.fullscreen_refresh_rate},
        {"PresentationInterval: %i\n", p.presentation_interval},
    };
    for (const auto& f : fields)
        diag(format_to_temp(f.format, int32_t(f.value)));
}

// The counts are in registers of four floats: a matrix takes 4, and bone_matrices reserves 200.
// Draw code reads the results through engine_shader_names() instead of looking the names up again.
void register_engine_shader_names() {
    engine_shader_names_t& n = globals.names;
    n.world_mtx = register_constant("worldMtx", 4);
    n.object_marker = register_constant("object_marker", 1);
    n.bone_matrices = register_constant("bone_matrices", 200);
    n.diffuse_sampler = register_sampler("QOR_TEXTURE_DIFFUSE", 1);
    n.normal_sampler = register_sampler("QOR_TEXTURE_NORMAL", 1);
    n.opacity_sampler = register_sampler("QOR_TEXTURE_OPACITY", 1);
    n.particle_color = register_constant("particle_color", 1);
    n.depth_fade_range = register_constant("qor_depth_fade_range", 1);
    n.view_proj_mtx = register_constant("viewProjMtx", 4);
}

// No device: nothing to present to.
void release_device_objects() {
    // The device goes before the adapter object that created it. Clearing params also sets the
    // back-buffer width to 0 and drops the window pointer, which is what back_buffer_width() and
    // device_window() then report.
    if (globals.device)
        globals.device->release();
    if (globals.d3d)
        globals.d3d->release();
    globals.device = nullptr;
    globals.d3d = nullptr;
    globals.params = {};
}

// Lost notifications once per loss; then, when the window has a client area and the device may be
// reset, a reset with the chosen size and the reset notifications. A failing reset is not examined:
// the next present reports the loss again.
void reset_device() {
    platform::gpu_present_parameters_t& p = globals.params;
    // A non-zero height means this loss has not been announced yet. Direct3D refuses a reset while
    // resources in the default pool are alive, so the cache lets go of its bindings first and the
    // callbacks come next. Zeroing the height keeps later attempts for the same loss from
    // announcing it again.
    if (p.back_buffer_height != 0) {
        reset_state_cache();
        notify_reset_callbacks(false);
        p.back_buffer_height = 0;
    }
    platform::rect_t client;
    // A minimised window has no client area to size a back buffer from. The sleep keeps a loop
    // that calls begin_frame over and over from using a whole processor core while it waits.
    if (!platform::get_client_rect(p.device_window, client) || client.right - client.left <= 0 ||
        client.bottom - client.top <= 0) {
        platform::sleep_ms(100);
        return;
    }
    // This result means the device cannot be reset yet, for instance while another program holds
    // the screen. Any other result goes on to the reset.
    if (globals.device->test_cooperative_level() == platform::gpu_err_device_lost) {
        platform::sleep_ms(100);
        return;
    }
    // Puts the chosen size back over the zeroes that mark the loss. A full-screen size makes the
    // width non-zero at once; in windowed mode it stays 0 until the reset fills in the client
    // size.
    apply_display_settings();
    globals.device->reset(&p);
    notify_reset_callbacks(true);
    // The callbacks may have bound things while remaking their resources, so the cache is brought
    // back to its known state once more.
    reset_state_cache();
    // A windowed reset that took writes the client size back. Without one it was refused: the lost
    // notifications fall due again (in full screen the chosen size leaves them due), so the next attempt
    // releases what the reset notifications remade instead of being refused for ever.
    if (p.back_buffer_width == 0)
        p.back_buffer_height = 1;
}

} // namespace

// The order matters: the multisample probe and the mode choice need the adapter object, the
// presentation parameters need the chosen mode, and the shared objects need the finished device.
// Globals that a former start-up may have changed are put back first.
bool device_init(platform::window_t* window) {
    startup_values_t& v = startup_values;
    globals.failure_reported = false;
    globals.alpha_to_coverage = default_alpha_to_coverage;
    globals.multisample_mask = 0;
    globals.modes.clear();
    globals.two_view = {};

    build_keyword_table();
    globals.d3d = platform::gpu_create(platform::gpu_sdk_version);
    if (!globals.d3d)
        return false;
    globals.params = {};
    const uint32_t adapter = uint32_t(v.adapter);
    globals.multisample_mask = probe_multisampling(*globals.d3d, adapter);

    platform::desktop_mode_t desktop;
    int32_t frequency = 0;
    // If the query fails the frequency stays 0. In windowed mode that falls outside the range
    // tested below and turns software sync on.
    if (platform::current_desktop_mode(desktop))
        frequency = int32_t(desktop.frequency);
    else
        desktop = {};
    diag("\nD3D INIT CODE STARTS HERE\n");
    diag(format_to_temp("Desktop frequency: %i\n", frequency));

    // With videomode set, the sizes in the start-up values are used as they stand and the mode set
    // stays empty.
    if (v.videomode == 0)
        frequency = choose_display_mode(*globals.d3d, adapter, desktop, frequency);
    apply_display_settings();

    // One hertz of tolerance accepts displays that report 59 for a nominal 60. A desktop at 75 Hz
    // in windowed mode switches software sync on. The flag is only ever raised here, so a setting
    // that asks for it is kept.
    if (frequency < 59 || frequency > 61)
        v.software_sync = 1;
    if (v.software_sync != 0)
        diag("Software sync engaged.\n");

    // Size, windowed flag and refresh rate were already filled in by apply_display_settings; these
    // lines add the fields that stay the same over later resets.
    platform::gpu_present_parameters_t& p = globals.params;
    p.device_window = window;
    p.back_buffer_format = platform::gpu_fmt::a8r8g8b8;
    p.multisample_type = 0;
    p.swap_effect = platform::gpu_swap::discard;
    // Under software sync a present must not wait for the display as well, so it returns at once;
    // otherwise each present waits for one vertical refresh.
    p.presentation_interval =
        v.software_sync != 0 ? platform::gpu_present_interval::immediate : platform::gpu_present_interval::one;
    diag_present_parameters(p);

    // Hardware vertex processing is the only mode asked for; an adapter that refuses it takes the
    // failure path.
    if (platform::gpu_failed(globals.d3d->create_device(adapter, platform::gpu_devtype::hal, window,
                                                        platform::gpu_behavior::hardware_vertex_processing, &p,
                                                        &globals.device))) {
        diag("CreateDevice failed :(\n");
        report_device_failure();
        // Only a test's process-end recorder returns here.
        release_device_objects();
        return false;
    }
    diag("CreateDevice OK!\n\n");

    if (platform::gpu_failed(globals.device->get_device_caps(&globals.caps))) {
        release_device_objects();
        return false;
    }

    // An adapter that reports the atoc format gets a different switch: the adaptivetess_y state,
    // set to the format code for on and to 0 for off.
    if (platform::gpu_succeeded(globals.d3d->check_device_format(adapter, platform::gpu_devtype::hal,
                                                                 platform::gpu_fmt::x8r8g8b8, 0,
                                                                 platform::gpu_rtype::surface, platform::gpu_fmt::atoc)))
        globals.alpha_to_coverage = {platform::gpu_rs::adaptivetess_y, platform::gpu_fmt::atoc, 0};

    globals.default_window = new window_t();
    create_quad_indices();
    set_dynamic_vertexbuffer(new dynamic_vertexbuffer_t());

    register_engine_shader_names();
    // Comes last so that the first frame starts from known device state, whatever the set-up above
    // has bound.
    reset_state_cache();
    return true;
}

// Bindings are dropped first so that nothing being deleted is still in use, and the device goes
// only after the buffers and declarations that were made from it.
void device_shutdown() {
    reset_state_cache();
    delete dynamic_vertexbuffer();
    set_dynamic_vertexbuffer(nullptr);
    destroy_quad_indices();
    delete globals.default_window;
    globals.default_window = nullptr;
    clear_vertex_declarations();
    vertex_streams = {};
    release_device_objects();
    clear_keyword_table();
}

void report_device_failure() {
    // The flag is set before the message box opens, so a second call made meanwhile shows no
    // second box. device_init clears it for the next start-up.
    if (globals.failure_reported)
        return;
    globals.failure_reported = true;
    platform::show_message_box(
        "Unable to initialize D3D. You should never see this. Try editing *.settings to activate windowed mode.",
        "ERROR");
    // A failure is not a success: the process ends with status 1.
    platform::exit_process(1);
}

bool begin_frame(window_t* window) {
    if (!window)
        window = globals.default_window;
    if (!globals.device)
        return false;
    // The device first: after a refused windowed reset the default window copies the empty back buffer,
    // and looking at the window first would skip every later reset and spin without end.
    if (globals.params.back_buffer_width == 0) {
        // The frame is skipped even when the reset succeeds; drawing resumes with the next call,
        // which finds the width restored.
        reset_device();
        return false;
    }
    if (!window || window->params.back_buffer_width == 0)
        return false;
    return platform::gpu_succeeded(globals.device->begin_scene());
}

void end_frame(bool present) {
    if (platform::gpu_device_t* d = globals.device) {
        d->end_scene();
        if (present) {
            // Only a lost device is acted on. The zero width is the whole message to begin_frame,
            // and other results of the present are ignored.
            if (d->present(nullptr, nullptr, nullptr, nullptr) == platform::gpu_err_device_lost)
                globals.params.back_buffer_width = 0;
            // The dynamic buffer moves on only with a presented frame, so several scenes ended
            // without presenting share one of its frames.
            if (dynamic_vertexbuffer_t* vb = dynamic_vertexbuffer())
                vb->next_frame();
        }
    }
    reset_state_cache();
}

// Sets the same mark as a lost device, so a wanted reset and a forced one take the same path at
// the next begin_frame.
void request_device_reset() { globals.params.back_buffer_width = 0; }

void refresh_display_settings() {}

const std::set<display_mode_t>& display_modes() { return globals.modes; }

const two_view_t& two_view() { return globals.two_view; }

void set_two_view(bool on) { globals.two_view.enabled = on; }

void set_two_view_params(uint32_t width, uint32_t height, const float4x4* left, const float4x4* right) {
    two_view_t& t = globals.two_view;
    t.width = width;
    t.height = height;
    // For 1280 x 720 the views are 640 wide, at x 0 and x 640. An odd width is rounded down: 1281
    // also gives 640 each and leaves the last column unused.
    t.left_viewport = {0, 0, width >> 1, height, 0.0f, 1.0f};
    t.right_viewport = {width >> 1, 0, width >> 1, height, 0.0f, 1.0f};
    if (left)
        t.left_view_projection = *left;
    if (right)
        t.right_view_projection = *right;
    // A single matrix is stored but does not count: drawing uses the pair only while this is true,
    // and a call without both clears it again.
    t.matrices_valid = left && right;
}

const alpha_to_coverage_switch_t& alpha_to_coverage_switch() { return globals.alpha_to_coverage; }

const engine_shader_names_t& engine_shader_names() { return globals.names; }

platform::gpu_t* direct3d() { return globals.d3d; }

platform::gpu_device_t* device() { return globals.device; }

// A reference to the live record, so its sizes change under the caller when the device is lost or
// reset.
const platform::gpu_present_parameters_t& present_parameters() { return globals.params; }

uint32_t multisample_support_mask() { return globals.multisample_mask; }

const platform::gpu_caps_t& device_caps() { return globals.caps; }

window_t* default_window() { return globals.default_window; }

platform::window_t* device_window() { return globals.params.device_window; }

int32_t back_buffer_width() { return int32_t(globals.params.back_buffer_width); }

} // namespace qorrender
