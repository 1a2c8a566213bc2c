#include "Render/model_data.h"

void model_data_t::assign(const model_data_t& other) {
    if (&other == this)
        return;
    nodes = other.nodes;
    bounds = other.bounds;
    model = other.model;
}

void model_data_t::clear() {
    nodes.clear();
    bounds = aabb_t();
    model = stringhash();
}

namespace qor3d {

// No model table yet: no name is loaded.
bool bind_model(model_data_t& instance, stringhash name) {
    instance.clear();
    instance.model = name;
    return false;
}

} // namespace qor3d
