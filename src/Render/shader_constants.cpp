#include "Render/shader_constants.h"

#include <map>
#include <unordered_map>

namespace qorrender {
namespace {

std::unordered_map<stringhash, float4>& constants() {
    static std::unordered_map<stringhash, float4> values;
    return values;
}

// A name registry over a running counter.
struct name_registry_t {
    std::map<stringhash, uint32_t> first;
    uint32_t next = 0;

    uint32_t add(stringhash name, uint32_t count) {
        auto [it, added] = first.try_emplace(name, next);
        if (added)
            next += count;
        return it->second;
    }
};

name_registry_t& constant_registry() {
    static name_registry_t registry;
    return registry;
}

name_registry_t& sampler_registry() {
    static name_registry_t registry;
    return registry;
}

} // namespace

uint32_t register_constant(stringhash name, uint32_t count) { return constant_registry().add(name, count); }

uint32_t register_sampler(stringhash name, uint32_t count) { return sampler_registry().add(name, count); }

void set_constant_float4(stringhash name, const float4& value) { constants()[name] = value; }

const float4* find_constant_float4(stringhash name) {
    auto it = constants().find(name);
    return it == constants().end() ? nullptr : &it->second;
}

} // namespace qorrender
