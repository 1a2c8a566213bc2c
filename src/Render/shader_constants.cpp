#include "Render/shader_constants.h"

#include <unordered_map>

namespace qorrender {
namespace {

std::unordered_map<stringhash, float4>& constants() {
    static std::unordered_map<stringhash, float4> values;
    return values;
}

} // namespace

void set_constant_float4(stringhash name, const float4& value) { constants()[name] = value; }

const float4* find_constant_float4(stringhash name) {
    auto it = constants().find(name);
    return it == constants().end() ? nullptr : &it->second;
}

} // namespace qorrender
