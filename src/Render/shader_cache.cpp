/*
 * Makes compiled shader files ready to draw with: it reads the code, maps its constants and
 * samplers to engine-wide registers and slots, and creates the device shader. Both object loaders
 * run their own variant loader through one template, which then repeats the loaded variants over
 * all the slots. Vertex variants also collect a mask of their inputs, whose index in a
 * process-wide list is the signature id. The order matters: code is read, then reflected, and the
 * device shader is created from it last.
 */
#include "Render/shader_cache.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/string_utils.h"
#include "Platform/Gpu/data_buffer.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_reflection.h"
#include "Render/block_setters.h"
#include "Render/device.h"
#include "Render/shader_constants.h"
#include "Render/vertex_streams.h"

namespace qor3d {
namespace {

namespace flag = qorrender::shader_flag;

// What a profile's shaders can address: constants past these registers, or samplers past these
// stages, would never reach the device, so they are not mapped.
struct profile_limits_t {
    // Both limits are exclusive ends: a constant fits when one past its last register is no
    // greater than the limit.
    uint32_t float_registers;
    uint32_t samplers;
};

// Only the first two letters count: "vs_3_0" gives the vertex limits, and anything else, null
// included, gives the pixel limits.
profile_limits_t profile_limits(const char* profile) {
    const bool vertex = profile && profile[0] == 'v' && profile[1] == 's';
    if (vertex)
        return {platform::gpu_vertex_shader_float_registers, qorrender::vertex_sampler_stages};
    return {platform::gpu_pixel_shader_float_registers, qorrender::pixel_sampler_stages};
}

void clear_variant(qorrender::shader_variant_t& variant) {
    variant.constant_ranges.clear();
    variant.sampler_bindings.clear();
    variant.first_register = 0;
    variant.register_count = 0;
    variant.code.reset();
}

void clear_vertex_variant(qorrender::vertex_shader_variant_t& variant) {
    clear_variant(variant);
    variant.shader.reset();
    variant.input_mask = 0;
    // Real ids are list indices from 0 up, so -1 cannot be mistaken for one.
    variant.signature_id = -1;
    variant.unsupplied_input = false;
}

void clear_pixel_variant(qorrender::pixel_shader_variant_t& variant) {
    clear_variant(variant);
    variant.shader.reset();
}

// The whole file as a code buffer; none when it does not open or cannot be read whole.
gpu_ref<platform::data_buffer_t> read_cache_file(const std::string& name) {
    gpu_ref<platform::data_buffer_t> code;
    binary_stream_t file;
    if (!file.open(name.c_str(), "rb"))
        return code;
    if (platform::gpu_failed(platform::create_buffer(file.size(), code.put())))
        return code;
    // A short read drops the buffer, so callers see a truncated file just as they see a missing
    // one: no code.
    if (file.read(code->get_buffer_pointer(), file.size()) != file.size())
        code.reset();
    return code;
}

// The texture kinds a material learns from its shaders. A name's slot is unique to it, so the name
// tells the slot the device registered for it.
uint32_t sampler_flag(stringhash name) {
    if (name == name_hash("QOR_TEXTURE_DIFFUSE"))
        return flag::samples_diffuse;
    if (name == name_hash("QOR_TEXTURE_NORMAL"))
        return flag::samples_normal;
    if (name == name_hash("QOR_TEXTURE_OPACITY"))
        return flag::samples_opacity;
    return 0;
}

// Maps the constants and samplers of the variant's code; false when its constant table cannot be read.
bool reflect(qorrender::shader_variant_t& variant, const profile_limits_t& limits, uint32_t& flags) {
    const platform::data_buffer_t& code = *variant.code.get();
    gpu_ref<platform::shader_constant_table_t> table;
    if (platform::gpu_failed(
            platform::get_shader_constant_table(code.get_buffer_pointer(), code.get_buffer_size(), table.put())))
        return false;
    platform::shader_constant_table_desc_t desc;
    if (platform::gpu_failed(table->get_desc(&desc)))
        return false;

    // Starts as an empty span. Unless a float constant is mapped, lowest stays above end and the
    // variant keeps the zero span it was cleared to.
    uint32_t lowest = UINT32_MAX, end = 0;
    for (uint32_t j = 0; j < desc.constants; ++j) {
        const platform::shader_constant_handle handle = table->get_constant(nullptr, j);
        if (!handle)
            continue;
        platform::shader_constant_desc_t c;
        uint32_t count = 1;
        // A constant with a default keeps what its own register holds.
        if (platform::gpu_failed(table->get_constant_desc(handle, &c, &count)) || c.default_value)
            continue;
        const stringhash name(c.name);
        // One past the constant's last register, summed in 64 bits so that it cannot wrap and slip
        // under the limits below.
        const uint64_t last = uint64_t(c.register_index) + c.register_count;
        if (c.register_set == platform::register_set::float4) {
            // A name keeps room for all it holds: a float or float3 still takes a whole register, and
            // an array the shader reads only in part keeps its full size for the shaders that read more.
            const uint64_t size = std::max<uint64_t>(c.register_count, (uint64_t(c.bytes) + 15) / 16);
            // An array of 128 bytes with 3 registers in use gets max(3, 143 / 16) = 8 registers,
            // and a 4-byte float gets max(1, 19 / 16) = 1. A constant refused here is skipped
            // before it can take registers from the shared counter.
            if (c.register_count == 0 || last > limits.float_registers || size > limits.float_registers)
                continue;
            const uint32_t global = qorrender::register_constant(name, uint32_t(size));
            // The range covers the registers this shader uses, which can be fewer than the name
            // keeps.
            variant.constant_ranges.push_back({global, c.register_index, c.register_count});
            lowest = std::min(lowest, c.register_index);
            end = std::max(end, uint32_t(last));
        } else if (c.register_set == platform::register_set::sampler) {
            if (c.register_count == 0 || last > limits.samplers)
                continue;
            const uint32_t slot = qorrender::register_sampler(name, c.register_count);
            variant.sampler_bindings.push_back({slot, c.register_index});
            flags |= sampler_flag(name);
        }
        // Bool and integer constants are set by no one.
    }
    // The span includes any gaps: ranges at registers 2 to 3 and at 8 give a first register of 2
    // and a count of 9 - 2 = 7.
    if (lowest < end) {
        variant.first_register = lowest;
        variant.register_count = end - lowest;
    }
    return true;
}

// Loads variants 0..n-1 and repeats them over the 64 slots; a variant without a shader empties all.
template <class Shader, class LoadVariant, class ClearVariant>
void load_shader_object(Shader& shader, int32_t variant_count, bool has_source, LoadVariant load_variant,
                        ClearVariant clear) {
    // n is 1 to 64 after the clamp, so variant 0 can stand for an empty object and the j % n below
    // never divides by zero.
    uint32_t n = uint32_t(shader_variant_count_clamped(variant_count));
    uint32_t flags = 0;
    bool empty = !has_source;
    for (uint32_t i = 0; i < n && !empty; ++i) {
        flags |= load_variant(shader.variants[i], i);
        // The shader is tested, not the flags, because a pixel variant can return flags without
        // having a shader. The first failure ends the loop.
        empty = !shader.variants[i].shader;
    }
    if (empty) {
        clear(shader.variants[0]);
        // With n at 1 the repetition below copies the cleared variant 0 over every other slot,
        // which also wipes variants loaded before the failure or left by an earlier load.
        n = 1;
        flags = 0; // no variant is loaded
    }
    // Collects the slots of the distinct variants only, since the repeated ones would add nothing
    // new. Sorting puts equal slots side by side, which unique needs to leave each one once; an
    // emptied shader ends with an empty list.
    shader.sampled_slots.clear();
    for (uint32_t i = 0; i < n && !empty; ++i)
        for (const qorrender::sampler_binding_t& b : shader.variants[i].sampler_bindings)
            shader.sampled_slots.push_back(b.slot);
    std::sort(shader.sampled_slots.begin(), shader.sampled_slots.end());
    shader.sampled_slots.erase(std::unique(shader.sampled_slots.begin(), shader.sampled_slots.end()),
                               shader.sampled_slots.end());
    // With n = 3, slot 3 copies slot 0, slot 4 copies slot 1 and slot 63 copies slot 0. The source
    // index is below n, so it is always a slot settled above.
    for (uint32_t j = n; j < qorrender::shader_variant_count; ++j)
        shader.variants[j] = shader.variants[j % n];
    shader.flags = flags;
}

// A mask's position is its id, so entries must not be removed or reordered while variants hold
// ids.
std::vector<uint64_t>& input_signatures() {
    static std::vector<uint64_t> masks;
    return masks;
}

} // namespace

std::string shader_cache_file_name(const char* profile, const char* source, const char* entry,
                                   uint32_t variant_number) {
    char name[96];
    // The variant number is hexadecimal too, so variant 10 is written as "a". Four numbers of at
    // most 8 digits and the fixed text come to 60 characters, which fits the buffer.
    std::snprintf(name, sizeof name, "render/cache/%x_%x_%x_%x%s.psc", stringhash(profile).value,
                  stringhash(source).value, stringhash(entry).value, variant_number, "_WINDOWS");
    return path_normalise(name);
}

uint32_t shader_variant_load(qorrender::shader_variant_t& variant, const char* profile, const char* source,
                             const char* entry, uint32_t variant_number) {
    // Cleared before the file is read, so a failed load cannot leave the ranges or bindings of an
    // earlier one behind.
    clear_variant(variant);
    variant.code = read_cache_file(shader_cache_file_name(profile, source, entry, variant_number));
    if (!variant.code)
        return 0;
    uint32_t flags = 0;
    if (!reflect(variant, profile_limits(profile), flags)) {
        clear_variant(variant); // code that cannot be reflected counts as none
        return 0;
    }
    // The loaded flag keeps the result above zero for a shader that samples none of the known
    // textures, so callers can take 0 to mean that there is no code.
    return flags | flag::loaded;
}

namespace {

// The name messages give a shader: its entry point, and its variant past the first.
std::string shader_debug_name(const char* entry, uint32_t variant_number) {
    std::string name = entry && *entry ? entry : "(no entry point)";
    if (variant_number > 0)
        name += " variant " + std::to_string(variant_number);
    return name;
}

} // namespace

uint32_t vertex_shader_variant_load(qorrender::vertex_shader_variant_t& variant, const char* source, const char* entry,
                                    uint32_t variant_number) {
    // The shared load does not touch these vertex-only fields. Resetting them first means that
    // each early return leaves no shader, mask 0 and signature -1.
    variant.shader.reset();
    variant.input_mask = 0;
    variant.signature_id = -1;
    variant.unsupplied_input = false;
    const uint32_t flags = shader_variant_load(variant, "vs_3_0", source, entry, variant_number);
    if (!flags)
        return 0;
    platform::gpu_device_t* d = qorrender::device();
    const void* code = variant.code->get_buffer_pointer();
    const uint32_t size = variant.code->get_buffer_size();
    // On failure the variant still holds its code and ranges; load_shader_object finds the shader
    // missing and empties the object.
    if (!d || platform::gpu_failed(d->create_vertex_shader(code, size, variant.shader.put())))
        return 0;
    variant.shader->set_debug_name(shader_debug_name(entry, variant_number));

    platform::shader_semantic_t semantics[platform::shader_max_input_semantics];
    uint32_t count = platform::shader_max_input_semantics;
    if (platform::gpu_failed(platform::get_shader_input_semantics(code, size, semantics, &count))) {
        // With the count at 0 the loop reads none of the unfilled semantics. The variant still
        // loads, with an empty mask and marked as having an input that is not supplied.
        count = 0;
        variant.unsupplied_input = true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // A flag of 0 means that the input has no bit in the mask, so it is recorded through
        // unsupplied_input instead and the other inputs keep their bits.
        const uint64_t flag = qorrender::shader_input_flag(semantics[i].usage, semantics[i].usage_index);
        variant.input_mask |= flag;
        variant.unsupplied_input = variant.unsupplied_input || flag == 0;
    }
    // The id stands for the whole mask, so it is taken only after the last input has been added.
    variant.signature_id = input_signature_id(variant.input_mask);
    return flags;
}

uint32_t pixel_shader_variant_load(qorrender::pixel_shader_variant_t& variant, const char* source, const char* entry,
                                   uint32_t variant_number) {
    variant.shader.reset();
    const uint32_t flags = shader_variant_load(variant, "ps_3_0", source, entry, variant_number);
    if (flags)
        if (platform::gpu_device_t* d = qorrender::device())
            if (platform::gpu_succeeded(d->create_pixel_shader(variant.code->get_buffer_pointer(),
                                                               variant.code->get_buffer_size(), variant.shader.put())))
                variant.shader->set_debug_name(shader_debug_name(entry, variant_number));
    return flags;
}

int32_t shader_variant_count_clamped(int32_t variant_count) {
    // Counts of -5 and 0 give 1, 7 stays 7, and 100 gives 64.
    return std::clamp<int32_t>(variant_count, 1, int32_t(qorrender::shader_variant_count));
}

void vertex_shader_load(qorrender::vertex_shader_t& shader, const char* source, const char* entry,
                        int32_t variant_count) {
    // Passes true for the source test: a vertex shader with a null source still goes on to look
    // for its cache file.
    load_shader_object(
        shader, variant_count, true,
        [&](qorrender::vertex_shader_variant_t& v, uint32_t i) { return vertex_shader_variant_load(v, source, entry, i); },
        clear_vertex_variant);
}

void pixel_shader_load(qorrender::pixel_shader_t& shader, const char* source, const char* entry,
                       int32_t variant_count) {
    // A null source sends the template straight to its empty case, before any file is opened.
    load_shader_object(
        shader, variant_count, source != nullptr,
        [&](qorrender::pixel_shader_variant_t& v, uint32_t i) { return pixel_shader_variant_load(v, source, entry, i); },
        clear_pixel_variant);
}

// Ids follow the order of first use: masks A, B, A give 0, 1, 0. Inserting can move the list's
// storage, so the iterator is replaced by the one insert returns before the index is worked out.
int32_t input_signature_id(uint64_t input_mask) {
    std::vector<uint64_t>& masks = input_signatures();
    auto it = std::find(masks.begin(), masks.end(), input_mask);
    if (it == masks.end())
        it = masks.insert(masks.end(), input_mask);
    return int32_t(it - masks.begin());
}

uint32_t input_signature_count() { return uint32_t(input_signatures().size()); }

} // namespace qor3d
