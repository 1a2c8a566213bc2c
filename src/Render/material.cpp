#include "Render/material.h"

namespace qor3d {

void material_t::update_summary() {
    layer_mask = 0;
    flags = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        flags |= passes[i].flags;
        if (passes[i].complete())
            layer_mask |= 1u << i;
    }
}

// Temporary: materials are not read yet, so entries are taken and dropped and none is found.
void load_material(stringhash&, binary_stream_t&) {}
material_t* find_material(stringhash) { return nullptr; }
void apply_material_pass(const material_pass_t&) {}
void clear_materials() {}

} // namespace qor3d
