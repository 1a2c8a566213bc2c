// The vertex and pixel shader objects by key, kept by value until the render resources shut down.
#include <algorithm>
#include <map>

#include "Render/shader_cache.h"
#include "Render/state_cache.h"

namespace qor3d {
namespace {

// Function-local, so the objects go before the graphics stand-in they release into at process end.
std::map<std::string, qorrender::vertex_shader_t>& vertex_shaders() {
    static std::map<std::string, qorrender::vertex_shader_t> registry;
    return registry;
}

std::map<std::string, qorrender::pixel_shader_t>& pixel_shaders() {
    static std::map<std::string, qorrender::pixel_shader_t> registry;
    return registry;
}

template <class Map>
typename Map::mapped_type* find_in(Map& registry, const std::string& key) {
    // One lookup serves both registries, and a miss gives null without creating an entry, which
    // the entry functions do instead.
    auto it = registry.find(key);
    return it == registry.end() ? nullptr : &it->second;
}

template <class Map>
typename Map::mapped_type& entry_in(Map& registry, const std::string& key, bool* created) {
    // try_emplace builds a default shader object when the key is new and leaves an existing one
    // untouched, so a second request gets the same object with created set to false. References
    // into a std::map survive later insertions, so callers may keep them until the registries are
    // cleared.
    auto [it, added] = registry.try_emplace(key);
    if (created)
        *created = added;
    return it->second;
}

} // namespace

std::string shader_registry_key(const char* file, const char* entry, int32_t variant_count) {
    // Null names count as empty strings. File "a.hlsl", entry "main" and count 4 give
    // "a.hlsl#main#4".
    const std::string f = file ? file : "", e = entry ? entry : "";
    return f + "#" + e + "#" + std::to_string(variant_count);
}

qorrender::vertex_shader_t* find_vertex_shader(const std::string& key) { return find_in(vertex_shaders(), key); }

qorrender::pixel_shader_t* find_pixel_shader(const std::string& key) { return find_in(pixel_shaders(), key); }

qorrender::vertex_shader_t& vertex_shader_entry(const std::string& key, bool* created) {
    return entry_in(vertex_shaders(), key, created);
}

qorrender::pixel_shader_t& pixel_shader_entry(const std::string& key, bool* created) {
    return entry_in(pixel_shaders(), key, created);
}

uint32_t shaders_sampling(uint32_t slot, const qorrender::vertex_shader_t* except_vertex,
                          const qorrender::pixel_shader_t* except_pixel) {
    uint32_t n = 0;
    const auto count = [&](const auto& registry, const auto* except) {
        // Objects are told apart by address, so a null exception leaves nothing out. The binary
        // search relies on sampled_slots being ascending, and its bool result adds at most one per
        // shader.
        for (const auto& [key, shader] : registry)
            n += &shader != except && std::binary_search(shader.sampled_slots.begin(), shader.sampled_slots.end(), slot);
    };
    count(vertex_shaders(), except_vertex);
    count(pixel_shaders(), except_pixel);
    return n;
}

uint32_t vertex_shader_registry_size() { return uint32_t(vertex_shaders().size()); }

uint32_t pixel_shader_registry_size() { return uint32_t(pixel_shaders().size()); }

void clear_shader_registries() {
    // The state cache lets go of its current variants while the shader objects still exist;
    // clearing first would destroy objects it may still refer to.
    if (qorrender::current_vertex_variant() || qorrender::current_pixel_variant())
        qorrender::reset_state_cache();
    vertex_shaders().clear();
    pixel_shaders().clear();
}

} // namespace qor3d
