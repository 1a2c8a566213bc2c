// Render-object bounds read from the bytes, then queued and drawn. Layout: a flags byte (bit 0: the
// stream swaps 4-byte units), then through the stream the wanted, back-to-front and lit layer masks,
// a light count and a minimum squared size (32-bit words), then records until one is cut: bounds (24
// bytes, read by qor3d::renderobject_t::read), a layer mask and a sort value. Every third record is
// a free object; the others are nodes (bit 31 of the mask hides one) of instances of five nodes, each
// node with a mesh of its own; an instance box is the union of its nodes' boxes, or with bit 1 of the
// flags its first node's box alone. At most 300 records. The first 255 records also give the light table (min.xyz, max.x), filled up to 255 with
// lights at the origin.
//
// Checks: a record reads exactly when 24 bytes are left, with the bytes' values, and a cut one leaves
// the bounds empty; only wanted layers below 16 have items, every item is in a list of each of its
// layers with one light mask, the light selection of the column copy with the instance prefilter
// equals the plain walk, each list is in key order and free objects' keys carry one running number
// whatever their layer; the layer draw draws the list in order, skipping only what is dropped or too
// small, with the pixel variant of each item's light count and the instance as bone-matrix source,
// and gives the variants back; light masks taken again equal the plain walk, and dropping keeps
// exactly the items a light reaches or without a box.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/binary_stream.h"
#include "Render/camera_state.h"
#include "Render/light_table.h"
#include "Render/mesh.h"
#include "Render/model_data.h"
#include "Render/render_world.h"
#include "Render/state_cache.h"
#include "fuzz_target.h"

namespace {

struct draw_seen_t {
    const void* who;
    uint32_t layer;
    int32_t pixel_variant;
    size_t bone_source;
};
std::vector<draw_seen_t> draws;

void record(const void* who, uint32_t layer) {
    draws.push_back({who, layer, qorrender::pixel_shader_variant_index, qor3d::bone_matrix_source.size()});
    qorrender::vertex_shader_variant_index = 7;
    qorrender::pixel_shader_variant_index = 7;
}

struct fuzz_object_t : qor3d::renderobject_t {
    void draw(uint32_t layer) override { record(this, layer); }
};
struct fuzz_mesh_t : qor3d::mesh_t {
    void draw(uint32_t layer) override { record(this, layer); }
};

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool same_bits(const aabb_t& a, const aabb_t& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A left-handed perspective along +z from the origin, 90 degrees, near 5 and far 50000.
qor3d::frustum_t perspective_frustum() {
    const float q = 50000.0f / (50000.0f - 5.0f);
    float4x4 p;
    p.m[0][0] = 1;
    p.m[1][1] = 1;
    p.m[2][2] = q;
    p.m[2][3] = 1;
    p.m[3][2] = -5.0f * q;
    return qor3d::frustum_from_matrix(p);
}

uint32_t nonzero_bytes(uint64_t mask) {
    uint32_t n = 0;
    for (; mask; mask >>= 8)
        n += (mask & 0xFF) != 0;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const bool swap = data[0] & 1;
    binary_stream_t stream;
    stream.open_memory(data + 1, uint32_t(size - 1), swap);
    uint32_t wanted = 0, back_to_front = 0, lit = 0, light_count = 0, min_size_bits = 0;
    if (!stream.read_u32(wanted) || !stream.read_u32(back_to_front) || !stream.read_u32(lit) ||
        !stream.read_u32(light_count) || !stream.read_u32(min_size_bits))
        return 0;

    render_world_t world;
    std::vector<std::unique_ptr<fuzz_object_t>> objects;
    std::vector<std::shared_ptr<fuzz_mesh_t>> meshes;
    std::vector<std::unique_ptr<model_data_t>> models;
    std::vector<float4> lights;
    for (uint32_t index = 0; index < 300; ++index) {
        const uint32_t left = stream.remaining();
        auto object = std::make_unique<fuzz_object_t>();
        const bool whole = object->read(stream);
        check(whole == (left >= 24));
        if (!whole) {
            check(same_bits(object->bounds, aabb_t()));
            break;
        }
        float corners[6];
        std::memcpy(corners, data + 1 + (size - 1 - left), sizeof corners);
        if (swap)
            for (float& f : corners)
                f = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(f)));
        aabb_t expected;
        expected.min = {corners[0], corners[1], corners[2]};
        expected.max = {corners[3], corners[4], corners[5]};
        check(same_bits(object->bounds, expected));
        uint32_t layers = 0, sort_bits = 0;
        stream.read_u32(layers);
        stream.read_u32(sort_bits);
        if (lights.size() < 255)
            lights.push_back({expected.min.x, expected.min.y, expected.min.z, expected.max.x});
        if (index % 3 == 0) {
            object->layer_mask = layers;
            object->sort_value = std::bit_cast<float>(sort_bits);
            world.add_object(object.get());
            objects.push_back(std::move(object));
            continue;
        }
        if (models.empty() || models.back()->nodes.size() == 5) {
            models.push_back(std::make_unique<model_data_t>());
            models.back()->set_render_list(&world.models);
        }
        model_data_t& model = *models.back();
        auto mesh = std::make_shared<fuzz_mesh_t>();
        mesh->layer_mask = layers | (layers << 7);
        mesh->sort_value = std::bit_cast<float>(sort_bits);
        model_node_t node;
        node.mesh = mesh;
        node.node_index = uint32_t(model.nodes.size());
        node.subtree = 1 | (layers & node_hidden_bit);
        node.layer_mask = ~(sort_bits & 0xFFFF);
        node.bounds = object->bounds;
        // Instance boxes are the union of their nodes', or (flags bit 1) the first node's own box.
        if (model.nodes.empty() || !(data[0] & 2))
            model.bounds.merge(node.bounds);
        model.nodes.push_back(node);
        model.update_mesh_flags();
        model.object_marker = {float(index), 0, 0, 0};
        meshes.push_back(std::move(mesh));
    }

    // The table has room for 255 whatever the count says; lights past the records sit at the origin.
    lights.resize(qor3d::light_table_capacity);

    const qor3d::frustum_t frustum = perspective_frustum();
    render_queue_t queue;
    world.build_queue(queue, wanted, back_to_front, lit, light_count, lights.data(), frustum);
    const uint32_t taken = std::min(light_count, qor3d::queue_light_limit);

    for (uint32_t layer = 0; layer < qor3d::render_layer_count; ++layer) {
        const std::vector<draw_item_t>& list = queue.layers[layer];
        check(list.empty() || (wanted >> layer & 1));
        for (size_t i = 0; i < list.size(); ++i) {
            const draw_item_t& item = list[i];
            check(item.object != nullptr);
            check(i == 0 || list[i - 1].key <= item.key);
            uint32_t m = 0;
            if (const model_node_t* node = item.node()) {
                check(!node->hidden());
                m = node->mesh->layer_mask & node->layer_mask & wanted & qor3d::queued_layers;
            } else {
                m = item.render_object()->layer_mask & wanted & qor3d::queued_layers;
            }
            check(m >> layer & 1);
            const aabb_t& box = *item.box();
            const uint64_t expected = (m & lit) && box.is_valid() && taken
                                          ? qor3d::select_lights(box, taken, lights.data())
                                          : 0;
            check(item.light_mask == expected);
            // In every list of its layers, with one light mask and one running number.
            const uint32_t own = item.node() ? 0 : qor3d::sortable_key(item.render_object()->sort_value);
            const uint32_t number = item.key - ((back_to_front >> layer & 1) ? ~own : own);
            for (uint32_t other = 0; other < qor3d::render_layer_count; ++other) {
                if (!(m >> other & 1))
                    continue;
                const auto& o = queue.layers[other];
                const auto it = std::find_if(o.begin(), o.end(), [&](const draw_item_t& d) { return d.object == item.object; });
                check(it != o.end() && it->light_mask == item.light_mask && it->model == item.model);
                if (!item.node())
                    check(it->key - ((back_to_front >> other & 1) ? ~own : own) == number);
            }
        }
    }

    // Draw every layer (and some without a list) with the lights, then without.
    const float min_size = std::bit_cast<float>(min_size_bits);
    std::vector<float4> colours(lights.size(), float4(1, 1, 1, 1));
    for (uint32_t layer = 0; layer < 18; ++layer) {
        for (bool with_lights : {true, false}) {
            draws.clear();
            qorrender::vertex_shader_variant_index = 1;
            qorrender::pixel_shader_variant_index = 1;
            queue.draw_layer(layer, min_size, with_lights ? lights.data() : nullptr, colours.data(), nullptr);
            check(qorrender::vertex_shader_variant_index == 1 && qorrender::pixel_shader_variant_index == 1);
            check(qor3d::bone_matrix_source.empty());
            if (layer >= qor3d::render_layer_count) {
                check(draws.empty());
                continue;
            }
            size_t d = 0;
            for (const draw_item_t& item : queue.layers[layer]) {
                const model_node_t* node = item.node();
                if (node && min_size > 0 && node->bounds.is_valid()) {
                    const aabb_t& b = node->bounds;
                    const float x = b.max.x - b.min.x, y = b.max.y - b.min.y, z = b.max.z - b.min.z;
                    if (min_size > x * x + y * y + z * z)
                        continue;
                }
                check(d < draws.size());
                const draw_seen_t& seen = draws[d++];
                check(seen.who == (node ? static_cast<const void*>(node->mesh.get()) : item.object));
                check(seen.layer == layer);
                check(seen.pixel_variant == (1 | int32_t(2 * (with_lights ? nonzero_bytes(item.light_mask) : 0))));
                check(seen.bone_source == (node ? item.model->nodes.size() : 0));
            }
            check(d == draws.size());
        }
    }

    // The two list operations the frame does not use, on the first wanted list.
    for (uint32_t layer = 0; layer < qor3d::render_layer_count; ++layer) {
        if (queue.layers[layer].empty())
            continue;
        const uint32_t count = std::min(light_count, qor3d::light_table_capacity);
        queue.update_light_masks(layer, count, lights.data());
        for (const draw_item_t& item : queue.layers[layer])
            if (item.box()->is_valid())
                check(item.light_mask == qor3d::select_lights(*item.box(), count, lights.data()));
        std::vector<draw_item_t> before = queue.layers[layer];
        queue.drop_unlit_items(layer, count, lights.data());
        for (size_t i = 0; i < before.size(); ++i) {
            const aabb_t& box = *before[i].box();
            bool reached = !box.is_valid();
            for (uint32_t l = 0; l < count && !reached; ++l)
                reached = qor3d::select_lights(box, 1, &lights[l]) != 0;
            check((queue.layers[layer][i].object != nullptr) == reached);
        }
        break;
    }
    for (auto& m : models)
        m->set_render_list(nullptr);
    draws.clear();
    qorrender::vertex_shader_variant_index = 0;
    qorrender::pixel_shader_variant_index = 0;
    return 0;
}
