/*
 * Holds the process-wide graphics state in two function-local statics: one with the backend,
 * adapter configuration, object log and list of live devices, the other with the object counts and
 * the id counter. Object code reports creations and final releases through gpu_internal, which
 * updates the counts and the log together; devices add and remove themselves in the same way.
 * Format, multisample and capability questions are answered from the configuration, and for the
 * last two and mipmap generation the current backend can only narrow the answer. The split into
 * two statics lets a reset restore the configuration and log while the counts go on.
 */
#include "Platform/Gpu/gpu_system.h"

#include <algorithm>

#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_formats.h"

namespace platform {
namespace {

struct gpu_system_t {
    gpu_backend_t* backend = nullptr;
    gpu_adapter_config_t config;
    std::vector<gpu_log_entry_t> log;
    std::vector<gpu_device_t*> devices; // alive, in creation order
};

gpu_system_t& gpu_state() {
    static gpu_system_t s;
    return s;
}

// The census survives reset_gpu_system: it counts objects that exist.
struct gpu_census_t {
    uint32_t live[gpu_kind_count][5] = {}; // pools 0..3, and 4 for none
    uint64_t created = 0;
    // Starts at 1, so 0, the default id of a log entry, is not handed out first. Objects outside
    // the census draw from it too, so logged ids can have gaps.
    uint64_t next_id = 1;
};

gpu_census_t& census() {
    static gpu_census_t c;
    return c;
}

// gpu_pool::none (0xFFFFFFFF), like any value above 3, lands in column 4, so the index stays
// inside the row.
int pool_column(uint32_t pool) { return pool <= gpu_pool::scratch ? int(pool) : 4; }

} // namespace

gpu_adapter_config_t::gpu_adapter_config_t() {
    for (auto [w, h] : {std::pair{1280u, 720u}, {1600u, 900u}, {1920u, 1080u}})
        modes.push_back({w, h, 60, gpu_fmt::x8r8g8b8});
    formats = {
        gpu_fmt::a8r8g8b8,      gpu_fmt::x8r8g8b8,  gpu_fmt::r5g6b5,      gpu_fmt::x1r5g5b5,    gpu_fmt::a1r5g5b5,
        gpu_fmt::a4r4g4b4,      gpu_fmt::x4r4g4b4,  gpu_fmt::a8,          gpu_fmt::a8b8g8r8,    gpu_fmt::x8b8g8r8,
        gpu_fmt::a2b10g10r10,   gpu_fmt::a2r10g10b10, gpu_fmt::g16r16,    gpu_fmt::a16b16g16r16, gpu_fmt::l8,
        gpu_fmt::a8l8,          gpu_fmt::a4l4,      gpu_fmt::l16,         gpu_fmt::v8u8,        gpu_fmt::q8w8v8u8,
        gpu_fmt::v16u16,        gpu_fmt::r16f,      gpu_fmt::g16r16f,     gpu_fmt::a16b16g16r16f, gpu_fmt::r32f,
        gpu_fmt::g32r32f,       gpu_fmt::a32b32g32r32f, gpu_fmt::d16,     gpu_fmt::d16_lockable, gpu_fmt::d24x8,
        gpu_fmt::d24s8,         gpu_fmt::d32,       gpu_fmt::d24fs8,      gpu_fmt::d32f_lockable, gpu_fmt::dxt1,
        gpu_fmt::dxt2,          gpu_fmt::dxt3,      gpu_fmt::dxt4,        gpu_fmt::dxt5,        gpu_fmt::intz,
        gpu_fmt::null_target,
    };
    no_target_formats = {gpu_fmt::a8,  gpu_fmt::a8l8,     gpu_fmt::a4l4,  gpu_fmt::l8,
                         gpu_fmt::l16, gpu_fmt::v8u8, gpu_fmt::q8w8v8u8, gpu_fmt::v16u16};
}

gpu_adapter_config_t& gpu_adapter_config() { return gpu_state().config; }

gpu_backend_t* gpu_backend() { return gpu_state().backend; }

// Devices made with the backend that goes carry nothing out from now on.
void set_gpu_backend(gpu_backend_t* backend) {
    gpu_system_t& s = gpu_state();
    // Setting the same backend again leaves the devices alone. Otherwise they let go of the old
    // one while s.backend still points to it; null is accepted and leaves no backend.
    if (s.backend && s.backend != backend)
        for (gpu_device_t* device : s.devices)
            device->drop_backend(s.backend);
    s.backend = backend;
}
// This is the live vector: later creations and releases append to it and reset_gpu_system empties
// it, so copy what must outlast them.
const std::vector<gpu_log_entry_t>& gpu_object_log() { return gpu_state().log; }

uint32_t gpu_census(gpu_kind kind, uint32_t pool) { return census().live[int(kind)][pool_column(pool)]; }

uint32_t gpu_census(gpu_kind kind) {
    uint32_t n = 0;
    for (uint32_t v : census().live[int(kind)])
        n += v;
    return n;
}

uint32_t gpu_census_in_pool(uint32_t pool) {
    uint32_t n = 0;
    for (const auto& row : census().live)
        n += row[pool_column(pool)];
    return n;
}

uint32_t gpu_census_total() {
    uint32_t n = 0;
    for (int k = 0; k < gpu_kind_count; ++k)
        n += gpu_census(gpu_kind(k));
    return n;
}

uint64_t gpu_objects_created() { return census().created; }

gpu_device_t* gpu_current_device() {
    auto& devices = gpu_state().devices;
    return devices.empty() ? nullptr : devices.back();
}

void reset_gpu_system() {
    gpu_system_t& s = gpu_state();
    // Assigned in place, so references from gpu_adapter_config() stay valid. The backend and the
    // device list are left as they are.
    s.config = gpu_adapter_config_t{};
    gpu_faults() = gpu_faults_t{};
    s.log.clear();
}

const char* gpu_kind_name(gpu_kind kind) {
    // Indexed by the value of gpu_kind, so the names must keep the order of its enumerators.
    static const char* const names[gpu_kind_count] = {
        "texture",       "cube texture", "volume texture",     "render target", "depth stencil",
        "vertex buffer", "index buffer", "vertex declaration", "vertex shader", "pixel shader",
    };
    return names[int(kind)];
}

namespace gpu_internal {

uint64_t register_object(gpu_kind kind, uint32_t pool) {
    gpu_census_t& c = census();
    ++c.live[int(kind)][pool_column(pool)];
    ++c.created;
    const uint64_t id = c.next_id++;
    gpu_state().log.push_back({true, kind, pool, id});
    return id;
}

uint64_t next_id() { return census().next_id++; }

// Kind and pool must be those given to register_object: the counts are unsigned, and lowering a
// column at 0 would wrap to 4294967295.
void unregister_object(gpu_kind kind, uint32_t pool, uint64_t id) {
    --census().live[int(kind)][pool_column(pool)];
    gpu_state().log.push_back({false, kind, pool, id});
}

void device_created(gpu_device_t* device) { gpu_state().devices.push_back(device); }

void device_destroyed(gpu_device_t* device) {
    auto& devices = gpu_state().devices;
    // Keeps the order of the rest, which gpu_current_device relies on: with A, B, C alive,
    // destroying C makes B current.
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

bool format_supported(uint32_t format) { return gpu_state().config.formats.count(format) != 0; }

bool target_format_supported(uint32_t format) {
    return format_supported(format) && gpu_state().config.no_target_formats.count(format) == 0;
}

uint32_t multisample_mask(uint32_t format) {
    const gpu_system_t& s = gpu_state();
    auto it = s.config.multisample_masks.find(format);
    // An entry of 0 turns multisampling off for the format, unlike a missing entry, which takes
    // the default. Clearing bits 0 and 1 leaves types 2 and up: the default 0x114 stays 0x114, and
    // a backend offering 0x14 cuts it to types 2 and 4.
    uint32_t mask = (it != s.config.multisample_masks.end() ? it->second : s.config.default_multisample_mask) & ~3u;
    if (s.backend)
        mask &= s.backend->multisample_types(format);
    return mask;
}

gpu_caps_t adapter_caps() {
    const gpu_system_t& s = gpu_state();
    // The backend limits a copy, so the configured capabilities stay whole for the next backend.
    gpu_caps_t caps = s.config.caps;
    if (s.backend)
        s.backend->limit_caps(caps);
    return caps;
}

bool autogen_supported(uint32_t format) {
    const gpu_format_info_t* info = gpu_format_info(format);
    // The null test must come first, as unknown formats have no info. Depth is tested here because
    // the default sets let D24S8 through target_format_supported.
    if (!info || info->depth || info->block_bytes || info->bits_per_pixel == 0 || !target_format_supported(format))
        return false;
    const gpu_backend_t* backend = gpu_state().backend;
    return !backend || backend->generates_mipmaps(format);
}

} // namespace gpu_internal

} // namespace platform
