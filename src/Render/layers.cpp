#include "Render/layers.h"

#include <map>

namespace qor3d {
namespace {

// The two fixed layers are there from the start, so no earlier use of another name can take
// their ids.
std::map<uint32_t, int32_t> initial_layers() {
    return {{stringhash("LIGHTINDEX").value, lightindex_layer}, {stringhash("SHADOWMAP").value, shadowmap_layer}};
}

std::map<uint32_t, int32_t>& layers() {
    static std::map<uint32_t, int32_t> map = initial_layers();
    return map;
}

uint32_t forgotten = 0;

} // namespace

int32_t layer_id(stringhash name) {
    std::map<uint32_t, int32_t>& map = layers();
    return map.try_emplace(name.value, int32_t(map.size())).first->second;
}

uint32_t layer_count() { return uint32_t(layers().size()); }

void clear_layer_ids() {
    layers() = initial_layers();
    ++forgotten;
}

uint32_t layer_revision() { return forgotten; }

} // namespace qor3d
