#include "Render/render_world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "Core/binary_stream.h"
#include "Render/camera_state.h"
#include "Render/light_table.h"
#include "Render/mesh.h"
#include "Render/model_data.h"
#include "Render/shader_constants.h"
#include "Render/state_cache.h"

namespace qor3d {

bool renderobject_t::read(binary_stream_t& stream) {
    float corners[6];
    if (stream.read(corners, sizeof corners, 2) != sizeof corners)
        return false;
    bounds.min = {corners[0], corners[1], corners[2]};
    bounds.max = {corners[3], corners[4], corners[5]};
    return true;
}

namespace {

// std::min(v, 0.0f) and std::max(v, 0.0f), NaN kept, as masks rather than branches so that loops
// over them vectorise.
inline float at_most_zero(float v) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & (uint32_t(0.0f < v) - 1u));
}
inline float at_least_zero(float v) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & (uint32_t(v < 0.0f) - 1u));
}

// The squared distance from the light's centre to the box, against its radius squared. A NaN
// anywhere reaches nothing. Every light test of the queue computes exactly this, in this order.
inline bool light_reaches(float lx, float ly, float lz, float r2, const aabb_t& box) {
    float x0 = lx - box.min.x, x1 = lx - box.max.x;
    float y0 = ly - box.min.y, y1 = ly - box.max.y;
    float z0 = lz - box.min.z, z1 = lz - box.max.z;
    x0 = at_most_zero(x0), y0 = at_most_zero(y0), z0 = at_most_zero(z0);
    x1 = at_least_zero(x1), y1 = at_least_zero(y1), z1 = at_least_zero(z1);
    const float distance = (x0 * x0 + x1 * x1) + (y0 * y0 + y1 * y1) + (z0 * z0 + z1 * z1);
    return distance <= r2;
}

inline bool light_reaches(const aabb_t& box, const float4& light) {
    return light_reaches(light.x, light.y, light.z, light.w, box);
}

// The build's copy of the light table, one array per component, padded to whole groups of eight
// with lights that reach nothing.
struct light_columns_t {
    alignas(32) float x[256], y[256], z[256], r2[256];
    uint32_t count = 0;  // lights taken
    uint32_t padded = 0; // count rounded up to 8

    void fill(const float4* positions, uint32_t n) {
        count = n;
        padded = (n + 7) & ~7u;
        for (uint32_t i = 0; i < padded; ++i) {
            const float4 p = i < n ? positions[i] : float4(0, 0, 0, -std::numeric_limits<float>::infinity());
            x[i] = p.x, y[i] = p.y, z[i] = p.z, r2[i] = p.w;
        }
    }
    // reached[i] for every light, pads included.
    void reach(const aabb_t& box, uint8_t* reached) const {
        for (uint32_t i = 0; i < padded; ++i)
            reached[i] = light_reaches(x[i], y[i], z[i], r2[i], box);
    }
    bool reaches(uint32_t i, const aabb_t& box) const { return light_reaches(x[i], y[i], z[i], r2[i], box); }
};

// The first eight reached lights, a group of eight flags at a time.
uint64_t first_reached(const uint8_t* reached, uint32_t padded) {
    uint64_t mask = 0;
    uint32_t found = 0;
    for (uint32_t i = 0; i < padded; i += 8) {
        uint64_t group;
        std::memcpy(&group, reached + i, 8);
        while (group) {
            const uint32_t k = uint32_t(std::countr_zero(group)) / 8;
            group &= ~(uint64_t(0xFF) << (8 * k));
            mask = mask << 8 | (i + k + 1);
            if (++found == item_light_limit)
                return mask;
        }
    }
    return mask;
}

// A finite box with no NaN: light tests against it give NaN only for a NaN light.
inline bool box_finite(const aabb_t& box) {
    return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
           std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z);
}

// Every box inside a finite `outer` is at least as far from any point as `outer` is (each term of
// the distance only grows, and float rounding keeps that order), so lights that miss `outer` miss
// it. An infinite `outer` would not do: infinity minus infinity is NaN, which reaches nothing, while
// a finite inner box may still be at an infinite distance that an infinite radius reaches.
inline bool box_within(const aabb_t& inner, const aabb_t& outer) {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
           inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z &&
           inner.is_valid();
}

inline float3 centre(const aabb_t& box) {
    // Halves first: the sum of two large corners would overflow.
    return {box.min.x * 0.5f + box.max.x * 0.5f, box.min.y * 0.5f + box.max.y * 0.5f,
            box.min.z * 0.5f + box.max.z * 0.5f};
}

// One item into the list of every layer of `layers`: the key is inverted in back-to-front layers,
// and the running number makes it unique in either direction.
inline void append(render_queue_t& queue, uint32_t layers, uint32_t back_to_front, uint32_t key, uint32_t number,
                   void* object, model_data_t* model, uint64_t lights) {
    while (layers) {
        const uint32_t layer = uint32_t(std::countr_zero(layers));
        layers &= layers - 1;
        const uint32_t k = (back_to_front >> layer & 1) ? ~key : key;
        queue.layers[layer].push_back({k + number, object, model, lights});
    }
}

float diagonal_squared(const aabb_t& box) {
    const float x = box.max.x - box.min.x, y = box.max.y - box.min.y, z = box.max.z - box.min.z;
    return x * x + y * y + z * z;
}

// Ascending by key: a radix sort of (key, position) pairs by bytes, skipping the bytes that all keys
// share, then the items gathered in that order. Short lists take std::sort.
void sort_by_key(std::vector<draw_item_t>& list, render_queue_t& room) {
    const size_t n = list.size();
    if (n < 64) {
        std::sort(list.begin(), list.end(), [](const draw_item_t& a, const draw_item_t& b) { return a.key < b.key; });
        return;
    }
    room.sort_keys.resize(n);
    room.sort_keys_scratch.resize(n);
    uint64_t* from = room.sort_keys.data();
    uint64_t* to = room.sort_keys_scratch.data();
    uint32_t counts[4][256] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint32_t key = list[i].key;
        from[i] = uint64_t(key) << 32 | i;
        ++counts[0][key & 0xFF], ++counts[1][key >> 8 & 0xFF], ++counts[2][key >> 16 & 0xFF], ++counts[3][key >> 24];
    }
    for (uint32_t digit = 0; digit < 4; ++digit) {
        uint32_t* count = counts[digit];
        const uint32_t shift = 32 + 8 * digit;
        if (count[(from[0] >> shift) & 0xFF] == n)
            continue;
        uint32_t offset = 0;
        for (uint32_t d = 0; d < 256; ++d) {
            const uint32_t c = count[d];
            count[d] = offset;
            offset += c;
        }
        for (size_t i = 0; i < n; ++i)
            to[count[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    room.sort_items.resize(n);
    for (size_t i = 0; i < n; ++i)
        room.sort_items[i] = list[uint32_t(from[i])];
    std::copy(room.sort_items.begin(), room.sort_items.end(), list.begin());
}

} // namespace

uint64_t select_lights(const aabb_t& box, uint32_t count, const float4* positions) {
    if (!positions)
        return 0;
    uint64_t mask = 0;
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (light_reaches(box, positions[i])) {
            mask = mask << 8 | (i + 1);
            if (++found == item_light_limit)
                break;
        }
    }
    return mask;
}

} // namespace qor3d

using qor3d::frustum_test;
using qor3d::sortable_key;

const aabb_t* draw_item_t::box() const {
    if (!object)
        return nullptr;
    return model ? &node()->bounds : &render_object()->bounds;
}

render_world_t::render_world_t() {
    models.reserve(reserved_entries);
    objects.reserve(reserved_entries);
}

void render_world_t::add_object(qor3d::renderobject_t* o) {
    if (!o || lists(o))
        return;
    o->world_slot.index = uint32_t(objects.size());
    objects.push_back(o);
}

void render_world_t::remove_object(qor3d::renderobject_t* o) {
    if (!o || !lists(o))
        return;
    const uint32_t i = o->world_slot.index;
    qor3d::renderobject_t* last = objects.back();
    objects[i] = last;
    last->world_slot.index = i;
    objects.pop_back();
    o->world_slot.index = qor3d::world_slot_t::none;
}

render_queue_t::render_queue_t() {
    for (std::vector<draw_item_t>& list : layers)
        list.reserve(reserved_items);
    sort_keys.reserve(reserved_items);
    sort_keys_scratch.reserve(reserved_items);
    sort_items.reserve(reserved_items);
}

void render_queue_t::clear() {
    for (std::vector<draw_item_t>& list : layers)
        list.clear();
}

void render_world_t::build_queue(render_queue_t& queue, uint32_t wanted, uint32_t back_to_front, uint32_t lit,
                                 uint32_t light_count, const float4* light_positions,
                                 const qor3d::frustum_t& frustum) const {
    queue.clear();
    wanted &= qor3d::queued_layers;
    light_count = light_positions && (wanted & lit) ? std::min(light_count, qor3d::queue_light_limit) : 0;
    const float4 near = frustum.planes[0];

    qor3d::light_columns_t lights;
    if (light_count)
        lights.fill(light_positions, light_count);
    alignas(8) uint8_t reached[256];
    uint8_t near_lights[256];

    uint32_t number = 0; // nodes queued so far
    for (model_data_t* model : models) {
        if (!model || (model->layer_mask & wanted) == 0)
            continue;
        const uint32_t planes = frustum_test(model->bounds, 0xFFFFFFFFu, frustum);
        if (planes == 0)
            continue;
        // The lights that reach the instance box, for the nodes inside it.
        uint32_t near_count = 0;
        const bool gathered = light_count && (model->layer_mask & wanted & lit) && model->bounds.is_valid() &&
                              qor3d::box_finite(model->bounds);
        if (gathered) {
            lights.reach(model->bounds, reached);
            for (uint32_t i = 0; i < light_count; ++i) {
                near_lights[near_count] = uint8_t(i);
                near_count += reached[i];
            }
        }
        for (model_node_t& node : model->nodes) {
            const qor3d::mesh_t* mesh = node.mesh.get();
            if (!mesh || node.hidden())
                continue;
            const uint32_t layers = mesh->layer_mask & node.layer_mask & wanted;
            if (layers == 0 || frustum_test(node.bounds, planes, frustum) == 0)
                continue;
            const float3 c = qor3d::centre(node.bounds);
            const float depth = near.x * c.x + near.y * c.y + near.z * c.z + near.w + mesh->sort_value;
            uint64_t mask = 0;
            if (light_count && (layers & lit) && node.bounds.is_valid()) {
                if (gathered && qor3d::box_within(node.bounds, model->bounds)) {
                    uint32_t found = 0;
                    for (uint32_t k = 0; k < near_count && found < qor3d::item_light_limit; ++k) {
                        const uint32_t i = near_lights[k];
                        if (lights.reaches(i, node.bounds)) {
                            mask = mask << 8 | (i + 1);
                            ++found;
                        }
                    }
                } else {
                    lights.reach(node.bounds, reached);
                    mask = qor3d::first_reached(reached, lights.padded);
                }
            }
            qor3d::append(queue, layers, back_to_front, sortable_key(depth), number++, &node, model, mask);
        }
    }

    number = 0; // free objects count from 0 again
    for (qor3d::renderobject_t* object : objects) {
        if (!object)
            continue;
        const uint32_t layers = object->layer_mask & wanted;
        if (layers == 0 || frustum_test(object->bounds, 0xFFFFFFFFu, frustum) == 0)
            continue;
        uint64_t mask = 0;
        if (light_count && (layers & lit) && object->bounds.is_valid()) {
            lights.reach(object->bounds, reached);
            mask = qor3d::first_reached(reached, lights.padded);
        }
        qor3d::append(queue, layers, back_to_front, sortable_key(object->sort_value), number++, object, nullptr, mask);
    }

    for (uint32_t layer = 0; layer < qor3d::render_layer_count; ++layer)
        if (wanted >> layer & 1)
            qor3d::sort_by_key(queue.layers[layer], queue);
}

void render_queue_t::draw_layer(uint32_t layer, float min_size_squared, const float4* light_positions,
                                const float4* light_colours, const int32_t* /*light_layers*/) const {
    if (layer >= qor3d::render_layer_count)
        return;
    const int32_t vertex_variant = qorrender::vertex_shader_variant_index;
    const int32_t pixel_variant = qorrender::pixel_shader_variant_index;

    static const uint32_t position_first = qorrender::register_constant("point_light_pos", qor3d::item_light_limit);
    static const uint32_t colour_first = qorrender::register_constant("point_light_col", qor3d::item_light_limit);
    static const uint32_t range_first = qorrender::register_constant("point_light_range2", qor3d::item_light_limit / 4);
    static const uint32_t marker_first = qorrender::register_constant("object_marker", 1);
    float4* positions = qorrender::constant_register(position_first, qor3d::item_light_limit);
    float4* colours = qorrender::constant_register(colour_first, qor3d::item_light_limit);
    float4* ranges = qorrender::constant_register(range_first, qor3d::item_light_limit / 4);
    float4* marker = qorrender::constant_register(marker_first, 1);
    const float3 eye = qor3d::camera_matrix.translation();

    // Colours alone would leave nothing to light with, and positions alone nothing to light.
    const bool lights = light_positions && light_colours;
    if (!lights) {
        for (float4* block : {positions, colours})
            if (block)
                std::fill(block, block + qor3d::item_light_limit, float4());
        if (ranges)
            std::fill(ranges, ranges + qor3d::item_light_limit / 4, float4());
        qorrender::mark_constants_dirty();
    }

    for (const draw_item_t& item : layers[layer]) {
        if (!item.object)
            continue;
        model_node_t* node = item.node();
        // Only nodes are small enough to leave out; free objects always draw.
        if (node && min_size_squared > 0 && node->bounds.is_valid() &&
            min_size_squared > qor3d::diagonal_squared(node->bounds))
            continue;
        uint32_t n = 0;
        if (lights && item.light_mask) {
            if (colours)
                std::fill(colours, colours + qor3d::item_light_limit, float4());
            // The lowest byte holds the last light found.
            for (uint64_t mask = item.light_mask; mask; mask >>= 8) {
                const uint32_t index = uint32_t(mask & 0xFF);
                if (index == 0)
                    continue;
                const float4& p = light_positions[index - 1];
                if (positions)
                    positions[n] = float4(p.xyz() - eye, p.w);
                if (colours)
                    colours[n] = light_colours[index - 1];
                if (ranges)
                    ranges[n / 4][int(n % 4)] = -1.0f / p.w;
                ++n;
            }
            qorrender::mark_constants_dirty();
        }
        qorrender::pixel_shader_variant_index = pixel_variant | int32_t(2 * n);
        if (!node) {
            item.render_object()->draw(layer);
            continue;
        }
        qor3d::bone_matrix_source = std::span<const model_node_t>(item.model->nodes);
        if (marker) {
            *marker = item.model->object_marker;
            qorrender::mark_constants_dirty();
        }
        node->draw(layer);
        qor3d::bone_matrix_source = {};
    }

    qorrender::vertex_shader_variant_index = vertex_variant;
    qorrender::pixel_shader_variant_index = pixel_variant;
}

void render_queue_t::drop_unlit_items(uint32_t layer, uint32_t count, const float4* light_positions) {
    if (layer >= qor3d::render_layer_count)
        return;
    count = light_positions ? std::min(count, qor3d::light_table_capacity) : 0;
    for (draw_item_t& item : layers[layer]) {
        const aabb_t* box = item.box();
        if (!box || !box->is_valid())
            continue;
        bool reached = false;
        for (uint32_t i = 0; i < count && !reached; ++i)
            reached = qor3d::light_reaches(*box, light_positions[i]);
        if (!reached)
            item.object = nullptr;
    }
}

void render_queue_t::update_light_masks(uint32_t layer, uint32_t count, const float4* light_positions) {
    if (layer >= qor3d::render_layer_count)
        return;
    count = std::min(count, qor3d::light_table_capacity);
    for (draw_item_t& item : layers[layer]) {
        const aabb_t* box = item.box();
        if (box && box->is_valid())
            item.light_mask = qor3d::select_lights(*box, count, light_positions);
    }
}
