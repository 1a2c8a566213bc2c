/*
 * Collects point lights into arrays that belong to the caller, of which only the pointers are kept
 * here. A gather has to begin before lights are appended, and the arrays must stay alive for as
 * long as lights are.
 */
#include "Render/light_table.h"

namespace qor3d {
namespace {

struct light_table_t {
    float4* colours = nullptr;
    float4* positions = nullptr;
    int32_t* layers = nullptr;
    uint32_t* count = nullptr;
};

light_table_t table;

} // namespace

void begin_light_gather(float4* colours, float4* positions, int32_t* layers, uint32_t* count) {
    table = {colours, positions, layers, count};
    if (count)
        *count = 0;
}

bool append_light(const float4& position, const float4& colour, int32_t layer) {
    if (!table.count || !table.colours || !table.positions || !table.layers || *table.count >= light_table_capacity)
        return false;
    // The old count is the index in all three arrays: the first light goes to 0, and the 255th to
    // 254, after which the table is full.
    const uint32_t i = (*table.count)++;
    table.positions[i] = position;
    table.colours[i] = colour;
    table.layers[i] = layer;
    return true;
}

} // namespace qor3d
