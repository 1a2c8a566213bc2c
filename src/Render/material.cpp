#include "Render/material.h"

#include <map>
#include <memory>
#include <string>

#include "Core/binary_stream.h"
#include "Json/json_text.h"
#include "Render/block_setters.h"
#include "Render/layers.h"
#include "Render/shader_cache.h"
#include "Render/shader_constants.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"

namespace qor3d {
namespace {

constexpr stringhash key_uv_required = name_hash("UVREQUIRED");
constexpr stringhash key_renderstate_block = name_hash("RENDERSTATEBLOCK");
constexpr stringhash key_vertex_shader = name_hash("VERTEXSHADER");
constexpr stringhash key_pixel_shader = name_hash("PIXELSHADER");
constexpr stringhash key_null_pixel_shader = name_hash("NULLPIXELSHADER");
constexpr stringhash key_sampler_state = name_hash("SAMPLERSTATE");

// Moves with every name added and at every emptying, for the material_ref_t that keep look-ups.
uint32_t materials_changed = 0;

// Records stay at their address: meshes and the frame keep pointers to them.
std::map<stringhash, material_t>& materials() {
    static std::map<stringhash, material_t> registry;
    return registry;
}

// The document from the stream's position to its end; null when it does not parse.
std::unique_ptr<json_object_t> read_document(binary_stream_t& stream) {
    std::string text(stream.position() < stream.size() ? stream.remaining() : 0, '\0');
    text.resize(stream.read(text.data(), uint32_t(text.size())));
    return json_parse_text(text);
}

// The text of element i of an array, or null when it is missing or no string.
const std::string* string_at(const json_array_t& array, size_t i) {
    return i < array.size() ? array.elements[i].string() : nullptr;
}

// [file, entry] or [file, entry, variants]; the count is 1 unless the third element is an integer.
struct shader_reference_t {
    const std::string* file = nullptr;
    const std::string* entry = nullptr;
    int32_t variant_count = 1;
};

bool read_shader_reference(const json_value_t& value, shader_reference_t& out) {
    const json_array_t* array = value.array();
    if (!array)
        return false;
    out.file = string_at(*array, 0);
    out.entry = string_at(*array, 1);
    if (!out.file || !out.entry)
        return false;
    out.variant_count = array->size() > 2 && array->elements[2].kind() == json_kind_int ? array->elements[2].as_int() : 1;
    return true;
}

// The shader object of the reference: the registry's when the key is known, else a new one loaded
// from the named source. Null when the source is missing.
template <class Shader, class Find, class Entry, class Load>
Shader* shader_object(const shader_reference_t& ref, Find find, Entry entry, Load load) {
    const std::string key = shader_registry_key(ref.file->c_str(), ref.entry->c_str(), ref.variant_count);
    if (Shader* shader = find(key))
        return shader;
    const std::string* source = find_shader_source(hash_string(*ref.file));
    if (!source)
        return nullptr;
    Shader& shader = entry(key, nullptr);
    load(shader, source->c_str(), ref.entry->c_str(), ref.variant_count);
    return &shader;
}

qorrender::vertex_shader_t* vertex_shader_of(const shader_reference_t& ref) {
    return shader_object<qorrender::vertex_shader_t>(
        ref, find_vertex_shader, vertex_shader_entry,
        [](qorrender::vertex_shader_t& s, const char* src, const char* e, int32_t n) { vertex_shader_load(s, src, e, n); });
}

qorrender::pixel_shader_t* pixel_shader_of(const shader_reference_t& ref) {
    return shader_object<qorrender::pixel_shader_t>(
        ref, find_pixel_shader, pixel_shader_entry,
        [](qorrender::pixel_shader_t& s, const char* src, const char* e, int32_t n) { pixel_shader_load(s, src, e, n); });
}

// One layer object into its pass, members in file order; an incomplete pass loses its block and
// shaders but keeps its flags and sampler pairs.
void read_pass(material_pass_t& pass, const json_object_t& layer) {
    uint32_t pairs = 0;
    for (const json_member_t& member : layer.members) {
        const stringhash key = member.key;
        const json_value_t& value = member.value;
        if (key == key_uv_required) {
            pass.flags |= material_flag_uv_required; // present is enough, whatever the value
        } else if (key == key_renderstate_block) {
            if (const std::string* name = value.string())
                pass.block = find_renderstate_block(hash_string(*name));
        } else if (key == key_vertex_shader) {
            shader_reference_t ref;
            if (read_shader_reference(value, ref))
                if (qorrender::vertex_shader_t* shader = vertex_shader_of(ref)) {
                    pass.vertex_shader = shader;
                    pass.flags |= shader->flags;
                }
        } else if (key == key_pixel_shader || key == key_null_pixel_shader) {
            shader_reference_t ref;
            if (read_shader_reference(value, ref))
                if (qorrender::pixel_shader_t* shader = pixel_shader_of(ref)) {
                    pass.pixel_shader = shader;
                    pass.flags |= shader->flags;
                }
        } else if (key == key_sampler_state && pairs < material_sampler_pairs) {
            const json_array_t* array = value.array();
            if (!array || array->size() != 2)
                continue;
            const std::string* sampler = string_at(*array, 0);
            const std::string* block = string_at(*array, 1);
            if (!sampler || !block)
                continue;
            material_sampler_t& pair = pass.samplers[pairs++];
            pair.slot = int32_t(qorrender::register_sampler(hash_string(*sampler), 1));
            pair.block = find_samplerstate_block(hash_string(*block));
        }
    }
    if (!pass.complete()) {
        pass.block = nullptr;
        pass.vertex_shader = nullptr;
        pass.pixel_shader = nullptr;
    }
}

} // namespace

void material_t::update_summary() {
    layer_mask = 0;
    flags = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        flags |= passes[i].flags;
        if (passes[i].complete())
            layer_mask |= 1u << i;
    }
}

void load_material(stringhash& name, binary_stream_t& stream) {
    const std::unique_ptr<json_object_t> document = read_document(stream);
    if (!document)
        return;
    auto [entry, added] = materials().try_emplace(name);
    materials_changed += added ? 1 : 0;
    material_t& material = entry->second;
    material.name = name;
    material.programs_prepared = false;
    for (const json_member_t& member : document->members) {
        const json_object_t* layer = member.value.object();
        if (!layer)
            continue;
        // Every layer name is numbered, but only 32 have a pass.
        const int32_t id = layer_id(member.key);
        if (id < 0 || uint32_t(id) >= material_pass_count)
            continue;
        read_pass(material.passes[uint32_t(id)], *layer);
    }
    // The upper passes fall back to the lower ones unless they have their own block.
    for (uint32_t i = 16; i < material_pass_count; ++i)
        if (!material.passes[i].block)
            material.passes[i] = material.passes[i - 16];
    material.update_summary();
}

material_t* find_material(stringhash name) {
    auto it = materials().find(name);
    return it == materials().end() ? nullptr : &it->second;
}

void apply_material_pass(const material_pass_t& pass) {
    qorrender::set_renderstate_block(pass.block);
    qorrender::set_vertex_shader(pass.vertex_shader);
    qorrender::set_pixel_shader(pass.pixel_shader);
    for (const material_sampler_t& pair : pass.samplers) {
        if (!pair.block)
            break;
        qorrender::set_sampler_block(uint32_t(pair.slot), pair.block);
    }
}

uint32_t material_revision() { return materials_changed; }

void clear_materials() {
    materials().clear();
    ++materials_changed;
}

void for_each_material(const std::function<void(material_t&)>& visit) {
    for (auto& [name, material] : materials())
        visit(material);
}

} // namespace qor3d
