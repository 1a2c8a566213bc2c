// The render world and its queue: culling, sort keys, light selection, and the layer draw that uploads
// the lights, driven by render objects and meshes of the test's own that record what their draw sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/binary_stream.h"
#include "Render/camera_state.h"
#include "Render/mesh.h"
#include "Render/model_data.h"
#include "Render/render_world.h"
#include "Render/shader_constants.h"
#include "Render/state_cache.h"
#include "support/allocation_counter.h"

namespace {

// What one draw saw.
struct seen_t {
    // The address of whatever was drawn. A free object records itself, while a node is drawn
    // through its mesh, so nodes that share a mesh all leave the same address here and can be told
    // apart only by their place in the list.
    const void* who = nullptr;
    uint32_t layer = 0;
    int32_t vertex_variant = 0, pixel_variant = 0;
    // Eight lights, one register each for position and colour. The range values are packed four to
    // a register, so light n is found at ranges[n / 4][n % 4].
    float4 positions[8], colours[8], ranges[2], marker;
    // Address and length of the node array that was the bone-matrix source during the draw. The
    // nodes are not copied, so the address is only good for comparing while the instance lives.
    const model_node_t* bone_source = nullptr;
    size_t bone_source_size = 0;
};
std::vector<seen_t> seen;

// Looks the constant up by name at each read, so no test has to hold a handle. The index must stay
// below the count, as nothing here checks it.
float4 reg(const char* name, uint32_t count, uint32_t i) {
    return qorrender::constant_register(qorrender::register_constant(name, count), count)[i];
}

// Copies the shader constants and variant indices by value at the moment of the draw. The
// registers are shared by all draws and the next item overwrites them, so looking at them after
// draw_layer returns would show only what the last item left.
void record(const void* who, uint32_t layer) {
    seen_t s;
    s.who = who;
    s.layer = layer;
    s.vertex_variant = qorrender::vertex_shader_variant_index;
    s.pixel_variant = qorrender::pixel_shader_variant_index;
    for (uint32_t i = 0; i < 8; ++i) {
        s.positions[i] = reg("point_light_pos", 8, i);
        s.colours[i] = reg("point_light_col", 8, i);
    }
    s.ranges[0] = reg("point_light_range2", 2, 0);
    s.ranges[1] = reg("point_light_range2", 2, 1);
    s.marker = reg("object_marker", 1, 0);
    s.bone_source = qor3d::bone_matrix_source.data();
    s.bone_source_size = qor3d::bone_matrix_source.size();
    seen.push_back(s);
    // A draw may change the variants; the layer draw gives the saved ones back at its end.
    qorrender::vertex_shader_variant_index = 63;
    qorrender::pixel_shader_variant_index = 63;
}

struct test_object_t : qor3d::renderobject_t {
    test_object_t(aabb_t box, uint32_t layers, float sort = 0) {
        bounds = box;
        layer_mask = layers;
        sort_value = sort;
    }
    void draw(uint32_t layer) override { record(this, layer); }
};

// The sort value of a mesh is a bias added to the depth of each node that uses it, unlike that of
// a free object, which is the whole depth.
struct test_mesh_t : qor3d::mesh_t {
    test_mesh_t(uint32_t layers, float sort = 0) {
        layer_mask = layers;
        sort_value = sort;
    }
    void draw(uint32_t layer) override { record(this, layer); }
};

// A cube, so its squared diagonal is 12 times half squared: 12 for the default half of 1, and 3
// for a half of 0.5. The tests use a default aabb_t, not a box from here, where they want an empty
// one.
aabb_t box(float3 centre, float half = 1) {
    aabb_t b;
    b.min = centre - float3(half, half, half);
    b.max = centre + float3(half, half, half);
    return b;
}

// Inside: |x|, |y| <= 100 and 0 <= z <= 1000; the near plane's value is z.
qor3d::frustum_t test_frustum() {
    qor3d::frustum_t f;
    // A point is inside a plane when normal times point plus the fourth value is not negative.
    // With planes[2], x = -100 gives 0 and x = -101 gives -1, which is outside. Index 0 has to be
    // the near plane, because node depths are measured from it.
    f.planes[0] = {0, 0, 1, 0};
    f.planes[1] = {0, 0, -1, 1000};
    f.planes[2] = {1, 0, 0, 100};
    f.planes[3] = {-1, 0, 0, 100};
    f.planes[4] = {0, 1, 0, 100};
    f.planes[5] = {0, -1, 0, 100};
    f.mask = 0xFFF;
    return f;
}

// The bit of one layer in a 32-bit mask. The layer must be below 32, or the shift is undefined.
constexpr uint32_t L(uint32_t layer) { return 1u << layer; }

// Builds a small world, runs the queue on it and looks at the lists or at the recorded draws. The
// camera, the variant indices, the bone-matrix source and the list of seen draws are globals, so
// each test sets them to a known state and puts them back.
class RenderQueue : public testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        saved_camera_ = qor3d::camera_matrix;
        qorrender::vertex_shader_variant_index = 0;
        qorrender::pixel_shader_variant_index = 0;
    }
    void TearDown() override {
        // Takes the instances out of the world's model list while both still exist, so the list is
        // not left with addresses of destroyed instances.
        for (auto& m : models_)
            m->set_render_list(nullptr);
        qor3d::camera_matrix = saved_camera_;
        // A draw points this global at the nodes of an instance. Those nodes die with the fixture,
        // so the global must not keep them for the next test.
        qor3d::bone_matrix_source = {};
        qorrender::vertex_shader_variant_index = 0;
        qorrender::pixel_shader_variant_index = 0;
        seen.clear();
    }

    // Objects enter the world in the order of these calls, and that order decides their running
    // numbers. The fixture owns the object and the world only lists its address.
    test_object_t* object(aabb_t b, uint32_t layers, float sort = 0) {
        objects_.push_back(std::make_unique<test_object_t>(b, layers, sort));
        world.add_object(objects_.back().get());
        return objects_.back().get();
    }
    std::shared_ptr<test_mesh_t> mesh(uint32_t layers, float sort = 0) {
        return std::make_shared<test_mesh_t>(layers, sort);
    }
    // An instance in the world with `count` nodes, none with a mesh yet; its layer mask and box are
    // set by the test.
    model_data_t* model(uint32_t count, aabb_t bounds, uint32_t layers) {
        // Held through a pointer so that the address stays the same when the vector grows; the
        // world's list and the tests both keep it.
        models_.push_back(std::make_unique<model_data_t>());
        model_data_t* m = models_.back().get();
        m->nodes.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            m->nodes[i].node_index = i;
            // Each node stands for itself alone, with no children, so setting the hidden bit on
            // one node leaves the nodes after it in the queue.
            m->nodes[i].subtree = 1;
            // All layers are open at the node, so by default the mesh alone decides which of the
            // wanted lists the node enters.
            m->nodes[i].layer_mask = 0xFFFFFFFF;
        }
        m->bounds = bounds;
        m->layer_mask = layers;
        m->set_render_list(&world.models);
        return m;
    }

    // Rebuilds the one queue of the fixture from the current world. By default every list is
    // sorted front to back and no layer picks lights. The three masks are independent: a layer
    // named in back_to_front or lit but not in wanted still gets no items.
    void build(uint32_t wanted, uint32_t back_to_front = 0, uint32_t lit = 0, uint32_t light_count = 0,
               const float4* lights = nullptr) {
        world.build_queue(queue, wanted, back_to_front, lit, light_count, lights, frustum);
    }
    // The objects of one list in draw order. A dropped item shows up as a null pointer rather than
    // being left out. The layer must be one that has a list, as the index is not checked.
    std::vector<const void*> list(uint32_t layer) const {
        std::vector<const void*> out;
        for (const draw_item_t& item : queue.layers[layer])
            out.push_back(item.object);
        return out;
    }

    render_world_t world;
    render_queue_t queue;
    qor3d::frustum_t frustum = test_frustum();

private:
    // Keeps every object of the test alive, even after world.objects is cleared, so addresses
    // gathered earlier stay valid and no later object can reuse one of them.
    std::vector<std::unique_ptr<test_object_t>> objects_;
    std::vector<std::unique_ptr<model_data_t>> models_;
    float4x4 saved_camera_;
};

TEST_F(RenderQueue, SortKeysFollowTheFloatsAndTheirRunningNumbers) {
    // 1.0, 0.0 and -1.0 as one table, as the queue keys them front to back and back to front.
    struct row_t {
        float sort;
        uint32_t key;
    };
    // A positive float gets its sign bit flipped and a negative one gets all its bits inverted,
    // which makes unsigned order follow float order. 1.0 is 0x3F800000 and becomes 0xBF800000;
    // -1.0 is 0xBF800000 and becomes 0x407FFFFF.
    const row_t rows[] = {{1.0f, 0xBF800000u}, {0.0f, 0x80000000u}, {-1.0f, 0x407FFFFFu}};
    for (const row_t& r : rows)
        EXPECT_EQ(qor3d::sortable_key(r.sort), r.key) << r.sort;
    // The two zeros compare equal as floats but not as keys: -0.0 is 0x80000000 and inverts to
    // 0x7FFFFFFF, one below the 0x80000000 of 0.0.
    EXPECT_LT(qor3d::sortable_key(-0.0f), qor3d::sortable_key(0.0f));
    EXPECT_LT(qor3d::sortable_key(-2.0f), qor3d::sortable_key(-1.0f));

    // The world order one, zero, minus gives the numbers 0, 1 and 2. The depth is changed only
    // after the object was added, which works because the key is made during the build and not on
    // adding.
    test_object_t* one = object(box({0, 0, 10}), L(2) | L(3));
    one->sort_value = 1.0f;
    test_object_t* zero = object(box({0, 0, 10}), L(2) | L(3));
    test_object_t* minus = object(box({0, 0, 10}), L(2) | L(3) | L(4), -1.0f);
    build(L(2) | L(3) | L(4), L(3));

    // -1.0 sorts before 0.0 front to back and after it back to front; each object is numbered once,
    // in world order, whatever the lists it enters.
    EXPECT_EQ(list(2), (std::vector<const void*>{minus, zero, one}));
    EXPECT_EQ(list(3), (std::vector<const void*>{one, zero, minus}));
    EXPECT_EQ(queue.layers[2][0].key, 0x407FFFFFu + 2);
    EXPECT_EQ(queue.layers[2][1].key, 0x80000000u + 1);
    EXPECT_EQ(queue.layers[2][2].key, 0xBF800000u + 0);
    // Back to front inverts the depth part first and adds the running number afterwards. Inverting
    // the sum would make the number count downwards and reverse the order of items with equal
    // depth.
    EXPECT_EQ(queue.layers[3][0].key, ~0xBF800000u + 0);
    EXPECT_EQ(queue.layers[3][2].key, ~0x407FFFFFu + 2);
    ASSERT_EQ(list(4), std::vector<const void*>{minus});
    EXPECT_EQ(queue.layers[4][0].key, queue.layers[2][0].key);

    // The running number wraps: the largest key plus one is 0 and sorts first.
    test_object_t* wrapped = object(box({0, 0, 10}), L(5), std::bit_cast<float>(0x7FFFFFFFu));
    test_object_t* plain = object(box({0, 0, 10}), L(5), 0.0f);
    // Puts the NaN object second so that it gets number 1. Its bits 0x7FFFFFFF give the key
    // 0xFFFFFFFF, and adding 1 wraps to 0. In first place it would get number 0, keep the largest
    // key and sort last.
    world.objects = {plain, wrapped};
    build(L(5));
    EXPECT_EQ(list(5), (std::vector<const void*>{wrapped, plain}));
    EXPECT_EQ(queue.layers[5][0].key, 0u);
}

TEST_F(RenderQueue, ListsOfEveryLengthComeOutInKeyOrderWithEveryItemOnce) {
    // Depths of every kind, repeated: signs, zeros, infinities, NaNs, values sharing high bytes.
    const float depths[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e30f, -1e30f, INFINITY, -INFINITY, std::nanf(""), 1.5f,
                            1.5000001f, 1024.0f, 1025.0f, -3.25f, 7e-39f, 100.0f, 100.5f};
    // Short, middling and long lists, with 63, 64 and 65 next to each other, so that a sort which
    // treats lengths differently is checked on both sides of such a border.
    for (uint32_t count : {1u, 2u, 63u, 64u, 65u, 700u}) {
        SCOPED_TRACE(count);
        // Only the world's list is emptied. The objects of the former round stay alive but are no
        // longer queued, and numbering begins at 0 again with the next build.
        world.objects.clear();
        std::vector<const void*> expected;
        for (uint32_t i = 0; i < count; ++i)
            expected.push_back(object(box({0, 0, 50}), L(2) | L(3), depths[(i * 7) % std::size(depths)]));
        build(L(2) | L(3), L(3));
        for (uint32_t layer : {2u, 3u}) {
            const std::vector<draw_item_t>& items = queue.layers[layer];
            ASSERT_EQ(items.size(), count);
            // Order is judged by key and not by depth, because running numbers can carry one depth
            // past its neighbour. Object 28 has depth 1.5 and key 0xBFC00000 + 28, while object 16
            // has 1.5000001 and key 0xBFC00001 + 16, so the smaller depth comes later.
            for (size_t i = 1; i < items.size(); ++i)
                ASSERT_LE(items[i - 1].key, items[i].key) << "layer " << layer << " at " << i;
            // Compares the two sets of addresses after sorting both, which finds an item that was
            // lost or one that was put in twice, whatever place it ended up in.
            std::vector<const void*> got = list(layer);
            std::sort(got.begin(), got.end());
            std::vector<const void*> want = expected;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
        }
        // Each object keeps its own key: its depth's, inverted back to front, plus its number.
        for (uint32_t i = 0; i < count; ++i) {
            const auto* o = static_cast<const test_object_t*>(expected[i]);
            const uint32_t key = qor3d::sortable_key(o->sort_value);
            for (uint32_t layer : {2u, 3u}) {
                const auto& items = queue.layers[layer];
                const auto it = std::find_if(items.begin(), items.end(),
                                             [&](const draw_item_t& d) { return d.object == o; });
                ASSERT_NE(it, items.end());
                // Every object is inside the frustum, so its place in the world is also its
                // running number. Finding the key still attached to its own object shows that the
                // sort moves whole items and not just keys.
                EXPECT_EQ(it->key, (layer == 3 ? ~key : key) + i);
            }
        }
    }
}

TEST_F(RenderQueue, NodesAndObjectsAreNumberedApartAndOnlyWhenQueued) {
    auto m = mesh(L(2));
    model_data_t* a = model(3, box({0, 0, 50}, 20), L(2));
    model_data_t* b = model(2, box({0, 0, 50}, 20), L(2));
    for (model_data_t* inst : {a, b})
        for (model_node_t& n : inst->nodes) {
            n.mesh = m;
            n.bounds = box({0, 0, 50});
        }
    a->nodes[1].subtree |= node_hidden_bit; // not queued: not numbered
    test_object_t* o1 = object(box({0, 0, 50}), L(2), 10);
    object(box({0, 0, -50}), L(2), 10); // behind the near plane: not numbered
    test_object_t* o2 = object(box({0, 0, 50}), L(2), 10);
    build(L(2));

    // Equal depths: the running numbers alone order each kind, nodes and objects each from 0.
    const uint32_t nodes = qor3d::sortable_key(50.0f), objects = qor3d::sortable_key(10.0f);
    const std::vector<const void*> expected = {o1, o2, &a->nodes[0], &a->nodes[2], &b->nodes[0], &b->nodes[1]};
    ASSERT_EQ(list(2), expected);
    // Node 1 of the first instance is hidden and uses up no number, so its node 2 gets 1. The
    // count goes on into the second instance, whose nodes get 2 and 3.
    const uint32_t keys[] = {objects + 0, objects + 1, nodes + 0, nodes + 1, nodes + 2, nodes + 3};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(queue.layers[2][i].key, keys[i]) << i;
    EXPECT_EQ(queue.layers[2][0].model, nullptr);
    EXPECT_EQ(queue.layers[2][2].model, a);
    EXPECT_EQ(queue.layers[2][4].model, b);
}

TEST_F(RenderQueue, NodeDepthIsTheNearPlaneAtTheBoxCentrePlusTheMeshBias) {
    frustum.planes[0] = {0, 0, 2, 5}; // not normalised: 2z + 5
    auto biased = mesh(L(2), -3.0f);
    model_data_t* inst = model(1, aabb_t(), L(2));
    inst->nodes[0].mesh = biased;
    inst->nodes[0].bounds.min = {0, 0, 10};
    inst->nodes[0].bounds.max = {4, 4, 30}; // centre z 20
    object(box({0, 0, 900}), L(2), 7.5f); // a free object's depth is its sort value alone
    build(L(2));
    ASSERT_EQ(queue.layers[2].size(), 2u);
    EXPECT_EQ(queue.layers[2][0].key, qor3d::sortable_key(7.5f));
    // The plane's value at z 20 is 2 * 20 + 5 = 45, and the bias of -3 makes it 42. The plane is
    // used as given, without scaling it to unit length. Both items are the first of their kind, so
    // the number added to each key is 0.
    EXPECT_EQ(queue.layers[2][1].key, qor3d::sortable_key(2 * 20 + 5 - 3.0f));
}

// The instance's layer mask only decides whether the instance is looked at. The lists of a node
// come from its mesh, its own mask and the wanted layers, which is why an instance on layer 2 can
// still put a node into list 3. The mesh is also on layer 20, which has no list.
TEST_F(RenderQueue, CullingIsHierarchicalAndLayersAreMeshAndNodeAndWanted) {
    auto m = mesh(L(2) | L(3) | L(20));
    const aabb_t inside = box({0, 0, 50}), outside = box({0, 0, -50}), empty;
    // Spans z from -60 to 60 and so crosses the near plane, which means that plane has to be
    // tested again for the nodes.
    const aabb_t crossing_near = box({0, 0, 0}, 60);

    struct case_t {
        const char* what;
        aabb_t instance;
        uint32_t instance_layers;
        aabb_t node;
        uint32_t node_layers;
        bool hidden;
        bool has_mesh;
        uint32_t lists; // the lists among 0 to 15 the node is in
    };
    const aabb_t far_left = box({-500, 0, 50});
    // Spans x from -105 to -95, across the left plane at -100. A node at x -500 is therefore
    // tested against that plane and culled, though the same node is kept under an instance that
    // lies wholly inside.
    const aabb_t crossing_left = box({-100, 0, 50}, 5);
    const case_t cases[] = {
        {"inside", inside, L(2), inside, ~0u, false, true, L(2) | L(3)},
        {"node layers", inside, L(2), inside, L(3) | L(5), false, true, L(3)},
        {"no mesh", inside, L(2), inside, ~0u, false, false, 0},
        {"hidden", inside, L(2), inside, ~0u, true, true, 0},
        {"instance outside", outside, L(2), inside, ~0u, false, true, 0},
        {"instance layers unwanted (7)", inside, L(7), inside, ~0u, false, true, 0},
        {"node outside", crossing_near, L(2), outside, ~0u, false, true, 0},
        {"node inside", crossing_near, L(2), inside, ~0u, false, true, L(2) | L(3)},
        {"empty node box", inside, L(2), empty, ~0u, false, true, L(2) | L(3)},
        {"empty instance box", empty, L(2), inside, ~0u, false, true, L(2) | L(3)},
        {"empty both", empty, L(2), empty, ~0u, false, true, L(2) | L(3)},
        // The planes the instance box is wholly inside are not tested again for its nodes.
        {"instance inside every plane", inside, L(2), far_left, ~0u, false, true, L(2) | L(3)},
        {"instance crossing the left plane", crossing_left, L(2), far_left, ~0u, false, true, 0},
        {"empty instance tests all planes", empty, L(2), far_left, ~0u, false, true, 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        model_data_t* inst = model(1, c.instance, c.instance_layers);
        model_node_t& node = inst->nodes[0];
        node.bounds = c.node;
        node.layer_mask = c.node_layers;
        node.mesh = c.has_mesh ? m : nullptr;
        if (c.hidden)
            node.subtree |= node_hidden_bit;
        build(~L(7));
        // With a single node in the world, each list holds either one item or none, so its size
        // can be compared with one bit of the expected mask.
        for (uint32_t layer = 0; layer < qor3d::render_layer_count; ++layer)
            EXPECT_EQ(queue.layers[layer].size(), (c.lists >> layer) & 1) << "layer " << layer;
        // Takes this case's instance out of the world, since the next case counts on being the
        // only one.
        inst->set_render_list(nullptr);
    }
}

TEST_F(RenderQueue, FreeObjectsAreCulledByTheirBoxAndQueuedOnlyInWantedLayersBelow16) {
    test_object_t* in = object(box({0, 0, 50}), L(2) | L(3) | L(16) | L(31));
    object(box({0, 0, 2000}), L(2)); // past the far plane
    test_object_t* empty = object(aabb_t(), L(2));
    object(box({0, 0, 50}), L(17)); // only a layer without a list
    // Both remaining objects have a sort value of 0, so list 2 keeps them in world order. The
    // empty box has no extent to cull by and counts as visible.
    build(0xFFFFFFFF & ~L(3));
    EXPECT_EQ(list(2), (std::vector<const void*>{in, empty}));
    EXPECT_TRUE(queue.layers[3].empty());

    // Lists of unwanted layers are emptied too, and a build starts from empty lists.
    build(L(3));
    EXPECT_TRUE(queue.layers[2].empty());
    EXPECT_EQ(list(3), std::vector<const void*>{in});
}

// A light's fourth value is its squared radius, compared with the squared distance from the light
// to the nearest point of the box. The mask has one byte per light, holding its number counted
// from 1. Each light found moves the earlier ones up a byte, so lights 1 and 3 give 0x0103.
TEST_F(RenderQueue, LightsReachABoxAtTheirRadiusAndTheFirstEightAreKept) {
    const aabb_t b = box({0, 0, 50}); // x from -1 to 1
    struct case_t {
        const char* what;
        std::vector<float4> lights;
        uint32_t count;
        uint64_t mask;
    };
    std::vector<float4> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back({0, 0, 50, 1});
    std::vector<float4> table(255, float4(0, 0, 5000, 1)); // none reach
    std::vector<float4> last_two = table;
    last_two[253] = {0, 0, 50, 1}; // the 254th light
    last_two[254] = {0, 0, 50, 1}; // the 255th light never lights anything
    const case_t cases[] = {
        {"distance squared equal to the radius squared", {{4, 0, 50, 9}}, 1, 0x01},
        {"just beyond", {{4, 0, 50, 8.99f}}, 1, 0},
        {"corner: squared distances add", {{3, 3, 53, 12}}, 1, 0x01},
        {"inside the box", {{0.5f, 0, 50, 0}}, 1, 0x01},
        {"NaN radius", {{0, 0, 50, std::nanf("")}}, 1, 0},
        {"count limits the walk", {{9, 0, 50, 1}, {0, 0, 50, 1}}, 1, 0},
        {"last found lowest", {{0, 0, 50, 1}, {90, 0, 50, 1}, {0, 0, 50, 1}}, 3, 0x0103},
        {"nine: the first eight", nine, 9, 0x0102030405060708ull},
        {"count 300 acts as 254", last_two, 300, 0xFE},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // The direct call gets the count already limited to 254, while build below gets it as it
        // is. Equal masks for the count of 300 show that the build applies the limit itself.
        EXPECT_EQ(qor3d::select_lights(b, std::min(c.count, 254u), c.lights.data()), c.mask);
        world.objects.clear();
        object(b, L(2));
        build(L(2), 0, L(2), c.count, c.lights.data());
        ASSERT_EQ(queue.layers[2].size(), 1u);
        EXPECT_EQ(queue.layers[2][0].light_mask, c.mask);
    }
}

TEST_F(RenderQueue, OnlyLitLayersPickLightsAndEveryListOfAnItemShowsTheSameMask) {
    const float4 lights[] = {{0, 0, 50, 4}, {0, 0, 52, 4}};
    test_object_t* three = object(box({0, 0, 50}), L(2) | L(3) | L(4));
    test_object_t* unlit = object(box({0, 0, 50}), L(4));
    object(aabb_t(), L(2)); // an empty box takes no lights
    // Only layer 2 is lit. An object in it carries its lights into lists 3 and 4 as well, while
    // one that is only in list 4 picks none.
    build(L(2) | L(3) | L(4), L(3), L(2), 2, lights);
    ASSERT_EQ(queue.layers[2].size(), 2u);
    EXPECT_EQ(queue.layers[2][0].object, three);
    EXPECT_EQ(queue.layers[2][0].light_mask, 0x0102u);
    EXPECT_EQ(queue.layers[2][1].light_mask, 0u);
    EXPECT_EQ(queue.layers[3][0].light_mask, 0x0102u);
    EXPECT_EQ(queue.layers[3][0].key, ~queue.layers[2][0].key) << "inverted, numbered 0 in both";
    for (const draw_item_t& item : queue.layers[4])
        EXPECT_EQ(item.light_mask, item.object == unlit ? 0u : 0x0102u);

    // Without positions, or with no count, nothing is lit.
    build(L(2), 0, L(2), 2, nullptr);
    EXPECT_EQ(queue.layers[2][0].light_mask, 0u);
    build(L(2), 0, L(2), 0, lights);
    EXPECT_EQ(queue.layers[2][0].light_mask, 0u);
}

// A build that first narrowed the lights to those reaching the instance box would leave node 2
// unlit, and one that first kept eight lights for the instance would lose light 13 for node 1.
// Each node has to choose from the full list.
TEST_F(RenderQueue, NodesTakeTheLightsOfTheirOwnBoxesEvenOutsideTheInstanceBox) {
    auto m = mesh(L(2));
    model_data_t* inst = model(3, box({0, 0, 50}, 10), L(2));
    for (model_node_t& n : inst->nodes)
        n.mesh = m;
    inst->nodes[0].bounds = box({-8, 0, 50});
    inst->nodes[1].bounds = box({8, 0, 50});
    inst->nodes[2].bounds = box({40, 0, 50}); // stale: beyond the instance box
    std::vector<float4> lights;
    for (int i = 0; i < 12; ++i)
        lights.push_back({-8, 0, 50, 1}); // twelve at node 0
    lights.push_back({8, 0, 50, 1});      // 13: node 1
    lights.push_back({40, 0, 50, 1});     // 14: node 2 only
    lights.push_back({0, 0, 50, 1});      // 15: inside the instance, no node
    build(L(2), 0, L(2), uint32_t(lights.size()), lights.data());
    ASSERT_EQ(queue.layers[2].size(), 3u);
    for (const draw_item_t& item : queue.layers[2]) {
        const model_node_t* n = item.node();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(item.light_mask, qor3d::select_lights(n->bounds, uint32_t(lights.size()), lights.data()));
    }
    // The three nodes have the same depth, so the list follows their numbers. Node 0 is reached by
    // twelve lights and keeps the first eight, with light 8 in the lowest byte.
    EXPECT_EQ(queue.layers[2][0].light_mask, 0x0102030405060708ull);
    EXPECT_EQ(queue.layers[2][1].light_mask, 13u);
    EXPECT_EQ(queue.layers[2][2].light_mask, 14u);

    // An endless instance box: infinity minus infinity reaches nothing, yet a light at infinity with
    // an infinite radius reaches a node far from it.
    inst->bounds.min = {-INFINITY, -INFINITY, 0};
    inst->bounds.max = {INFINITY, INFINITY, 100};
    const float4 endless[] = {{-INFINITY, 0, 50, INFINITY}};
    EXPECT_EQ(qor3d::select_lights(inst->bounds, 1, endless), 0u);
    // Node 0 starts at x -9, and -9 minus minus infinity is infinity. Its square is not greater
    // than the infinite radius, so the light reaches the node although the instance box gave NaN
    // and was not reached.
    build(L(2), 0, L(2), 1, endless);
    ASSERT_EQ(queue.layers[2].size(), 3u);
    for (const draw_item_t& item : queue.layers[2])
        EXPECT_EQ(item.light_mask, 1u);
}

TEST_F(RenderQueue, ASecondBuildOfTheSameWorldAllocatesNothing) {
    auto m = mesh(L(2) | L(3));
    for (int i = 0; i < 20; ++i) {
        model_data_t* inst = model(10, box({0, 0, 50}, 50), L(2) | L(3));
        for (model_node_t& n : inst->nodes) {
            n.mesh = m;
            n.bounds = box({float(i), 0, 50});
        }
        object(box({0, float(i), 60}), L(2) | L(4));
    }
    const float4 lights[] = {{0, 0, 50, 100}, {5, 0, 50, 4}};
    build(L(2) | L(3) | L(4), L(3), L(2), 2, lights);
    const size_t items = queue.layers[2].size() + queue.layers[3].size() + queue.layers[4].size();
    // 20 instances of 10 nodes fill lists 2 and 3, and 20 objects go into lists 2 and 4. Checking
    // the total makes sure the next build has real work to do when its allocations are counted.
    EXPECT_EQ(items, 200u + 20 + 200 + 20);
    // Counting starts after the first build, which is free to grow the lists. The second one must
    // get by with the capacity they kept, light selection and sorting included.
    allocation_counter_t counter;
    build(L(2) | L(3) | L(4), L(3), L(2), 2, lights);
    EXPECT_EQ(counter.bytes(), 0u);
}

// The lowest byte of an item's mask goes into register 0, so the light found last is uploaded
// first. Positions are uploaded relative to the camera: (0, 0, 50) minus (1, 2, 3) is (-1, -2,
// 47), with the squared radius kept in the fourth value. The range value is -1 divided by that
// squared radius.
TEST_F(RenderQueue, DrawLayerUploadsEachItemsLightsAndPicksThePixelVariantByCount) {
    qor3d::camera_matrix = float4x4::identity_matrix();
    qor3d::camera_matrix.translation() = {1, 2, 3};
    std::vector<float4> positions, colours;
    for (int i = 0; i < 9; ++i) {
        positions.push_back({0, 0, 50, float(i + 1)});
        colours.push_back({float(i), 0.5f, 0, 1});
    }
    test_object_t* all = object(box({0, 0, 50}), L(2), 1);
    test_object_t* two = object(box({0, 0, 50}), L(2), 2);
    test_object_t* none = object(box({0, 0, 50}), L(2), 3);
    build(L(2), 0, L(2), 9, positions.data());
    queue.layers[2][1].light_mask = 0x0203;  // lights 1 and 2, light 2 last found
    queue.layers[2][2].light_mask = 0;
    qorrender::vertex_shader_variant_index = 5;
    qorrender::pixel_shader_variant_index = 1;
    queue.draw_layer(2, 0, positions.data(), colours.data(), nullptr);
    EXPECT_EQ(qorrender::vertex_shader_variant_index, 5);
    EXPECT_EQ(qorrender::pixel_shader_variant_index, 1);

    ASSERT_EQ(seen.size(), 3u);
    // Eight lights: uploaded from the last found (light 8) to the first, variant OR 16.
    const seen_t& a = seen[0];
    EXPECT_EQ(a.who, all);
    EXPECT_EQ(a.layer, 2u);
    EXPECT_EQ(a.vertex_variant, 5);
    EXPECT_EQ(a.pixel_variant, 1 | 16);
    for (int n = 0; n < 8; ++n) {
        // Register 0 holds light 8, whose index is 7, and register 7 holds light 1. The ninth
        // light was never selected and appears in no register.
        const int i = 7 - n;
        EXPECT_EQ(a.positions[n], float4(-1, -2, 47, float(i + 1))) << n;
        EXPECT_EQ(a.colours[n], colours[size_t(i)]) << n;
        EXPECT_EQ(a.ranges[n / 4][n % 4], -1.0f / float(i + 1)) << n;
    }
    // Two lights: only the colours of the other registers are cleared.
    const seen_t& b = seen[1];
    EXPECT_EQ(b.who, two);
    // The recorder leaves both variant indices at 63 after each draw. Getting 1 | 4 here shows
    // that the variant is made from the value saved at the start of the layer and not from what
    // the last draw left.
    EXPECT_EQ(b.pixel_variant, 1 | 4);
    EXPECT_EQ(b.positions[0], float4(-1, -2, 47, 3));
    EXPECT_EQ(b.colours[0], colours[2]);
    EXPECT_EQ(b.positions[1], float4(-1, -2, 47, 2));
    // The first two values belong to this item's lights, with squared radii 3 and 2. The other
    // two, -1/6 and -1/5, are left over from the eight lights before; they have no effect on the
    // light sum because the colours of those registers are zero.
    EXPECT_EQ(b.ranges[0], float4(-1.0f / 3, -0.5f, -1.0f / 6, -1.0f / 5));
    EXPECT_EQ(b.positions[2], a.positions[2]);
    EXPECT_EQ(b.colours[2], float4());
    // No lights: the registers stay, the variant is the saved one.
    const seen_t& c = seen[2];
    EXPECT_EQ(c.who, none);
    EXPECT_EQ(c.pixel_variant, 1);
    EXPECT_EQ(c.colours[1], b.colours[1]);

    // Without light positions every light register is zeroed once, whatever the masks say.
    seen.clear();
    queue.draw_layer(2, 0, nullptr, colours.data(), nullptr);
    ASSERT_EQ(seen.size(), 3u);
    for (const seen_t& s : seen) {
        // The items still have their masks from before, yet without positions they pick no light
        // variant and stay at the saved one.
        EXPECT_EQ(s.pixel_variant, 1);
        for (int n = 0; n < 8; ++n) {
            EXPECT_EQ(s.positions[n], float4());
            EXPECT_EQ(s.colours[n], float4());
        }
        EXPECT_EQ(s.ranges[0], float4());
        EXPECT_EQ(s.ranges[1], float4());
    }
}

// A node is skipped when the squared diagonal of its box is smaller than the limit. The limit
// applies to nodes only: the tiny free object, far below each positive limit used here, is drawn
// every time.
TEST_F(RenderQueue, DrawLayerDrawsNodesWithTheirInstanceAndSkipsSmallNodesAndDroppedItems) {
    const auto owned = mesh(L(2));
    test_mesh_t* m = owned.get();
    model_data_t* inst = model(3, box({0, 0, 50}, 20), L(2));
    inst->object_marker = {0.25f, 1, 2, 3};
    for (model_node_t& n : inst->nodes)
        n.mesh = owned;
    inst->nodes[0].bounds = box({0, 0, 40}, 1);   // diagonal squared 12
    inst->nodes[1].bounds = box({0, 0, 50}, 0.5f); // diagonal squared 3
    inst->nodes[2].bounds = aabb_t();             // empty: never too small, and first (depth 0)
    test_object_t* tiny = object(box({0, 0, 60}, 0.01f), L(2), 100);
    // The draw order follows the depths: the empty node at 0, then the nodes at 40 and 50, then
    // the free object at 100. The three nodes share one mesh, so the cases below tell them apart
    // by how many draws are left.
    build(L(2));
    ASSERT_EQ(queue.layers[2].size(), 4u);

    struct case_t {
        float min_size_squared;
        std::vector<const void*> drawn;
    };
    const case_t cases[] = {
        {0, {m, m, m, tiny}},
        {-5, {m, m, m, tiny}},
        {3, {m, m, m, tiny}}, // equal is not smaller
        {3.5f, {m, m, tiny}},
        {100, {m, tiny}},
    };
    for (const case_t& c : cases) {
        seen.clear();
        queue.draw_layer(2, c.min_size_squared, nullptr, nullptr, nullptr);
        std::vector<const void*> drawn;
        for (const seen_t& s : seen)
            drawn.push_back(s.who);
        EXPECT_EQ(drawn, c.drawn) << c.min_size_squared;
    }

    seen.clear();
    queue.draw_layer(2, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        // The source is the node array of the whole instance and not just the node being drawn, so
        // its length is 3 for each of the three.
        EXPECT_EQ(seen[size_t(i)].bone_source, inst->nodes.data());
        EXPECT_EQ(seen[size_t(i)].bone_source_size, 3u);
        EXPECT_EQ(seen[size_t(i)].marker, inst->object_marker);
    }
    EXPECT_EQ(seen[3].bone_source_size, 0u) << "a free object draws without a bone-matrix source";
    EXPECT_TRUE(qor3d::bone_matrix_source.empty());

    // Dropped items are skipped; a layer without a list draws nothing.
    queue.layers[2][0].object = nullptr;
    queue.layers[2][3].object = nullptr;
    seen.clear();
    queue.draw_layer(2, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(seen.size(), 2u);
    seen.clear();
    for (uint32_t layer : {16u, 31u, 0xFFFFFFFFu})
        queue.draw_layer(layer, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(seen.empty());
}

TEST_F(RenderQueue, LayerListsCanDropUnlitItemsAndTakeTheirLightsAgain) {
    test_object_t* near = object(box({0, 0, 50}), L(2));
    test_object_t* far = object(box({50, 0, 50}), L(2));
    test_object_t* empty = object(aabb_t(), L(2));
    // Built without lights, so all masks start at 0 and whatever the checks below find was written
    // by update_light_masks.
    build(L(2));
    const float4 lights[] = {{80, 0, 50, 1}, {0, 0, 52, 4}, {50, 0, 50, 1}};
    // With a count of 2 the light at x 50 is left out and the far object stays dark. The near box
    // ends at z 51, one away from the light at z 52, whose squared radius of 4 reaches it.
    queue.update_light_masks(2, 2, lights);
    for (const draw_item_t& item : queue.layers[2])
        EXPECT_EQ(item.light_mask, item.object == near ? 0x02u : 0u);
    // Masks are replaced and not added to. The third light now counts, and the far object gets
    // exactly 0x03.
    queue.update_light_masks(2, 3, lights);
    for (const draw_item_t& item : queue.layers[2]) {
        if (item.object == far) {
            EXPECT_EQ(item.light_mask, 0x03u);
        }
    }

    // Drops by the lights given in this call and not by the stored masks: the far object still has
    // light 3 in its mask but goes, because only two lights are passed. The item with an empty box
    // stays, though no light can reach it.
    queue.drop_unlit_items(2, 2, lights); // only light 2 (near) counts
    std::vector<const void*> kept;
    for (const draw_item_t& item : queue.layers[2])
        if (item.object)
            kept.push_back(item.object);
    EXPECT_EQ(kept, (std::vector<const void*>{near, empty}));
    // Layer 99 has no list, and both calls must return without touching one.
    queue.drop_unlit_items(99, 2, lights);
    queue.update_light_masks(99, 2, lights);
}

TEST_F(RenderQueue, RemovingPutsTheLastInThePlaceAndIgnoresOnesNotListed) {
    test_object_t* a = object(aabb_t(), 0);
    test_object_t* b = object(aabb_t(), 0);
    test_object_t* c = object(aabb_t(), 0);
    test_object_t stranger(aabb_t(), 0);
    world.remove_object(&stranger);
    world.remove_object(nullptr);
    // An object is listed by its address. The copy has the same field values as b, so a removal
    // that trusted those values alone would take b out.
    test_object_t copy = *b; // a copy of a listed object is not listed
    world.remove_object(&copy);
    world.add_object(c); // listed once
    EXPECT_EQ(world.objects, (std::vector<qor3d::renderobject_t*>{a, b, c}));
    // The last entry fills the gap, so {a, b, c} becomes {c, b}. Removing therefore changes the
    // world order, and with it the running numbers of the next build.
    world.remove_object(a);
    EXPECT_EQ(world.objects, (std::vector<qor3d::renderobject_t*>{c, b}));
    world.remove_object(b);
    world.remove_object(b);
    EXPECT_EQ(world.objects, std::vector<qor3d::renderobject_t*>{c});
    world.add_object(a);
    world.add_object(b);
    // From {c, a, b}, b takes the place of c and gives {b, a}. Then a is itself the last entry and
    // simply goes. The places of moved objects have to be kept up to date for the second removal
    // to find the right one.
    world.remove_object(c); // the last two move up one by one
    world.remove_object(a);
    EXPECT_EQ(world.objects, std::vector<qor3d::renderobject_t*>{b});
    EXPECT_TRUE(world.lists(b));
    EXPECT_FALSE(world.lists(a));
}

TEST(RenderObject, ReadsItsBoundsOnlyFromAWholeRecord) {
    const float corners[6] = {-1.5f, 2, -3, 4, 5.25f, 6};
    uint8_t bytes[24], swapped[24];
    std::memcpy(bytes, corners, sizeof bytes);
    // Reverses the bytes within each group of four: byte 5 of the swapped copy comes from 4 + 3 -
    // 1 = 6. Read with swapping on, it must give the same six floats.
    for (int i = 0; i < 24; ++i)
        swapped[i] = bytes[(i / 4) * 4 + 3 - i % 4];
    for (bool swap : {false, true}) {
        for (uint32_t length = 0; length <= 24; ++length) {
            SCOPED_TRACE(testing::Message() << "swap " << swap << " length " << length);
            // A copy of exactly `length` bytes, so the sanitizers see any read past it.
            std::vector<uint8_t> cut(swap ? swapped : bytes, (swap ? swapped : bytes) + length);
            binary_stream_t stream;
            stream.open_memory(cut.data(), length, swap);
            test_object_t o(aabb_t(), 0);
            // Anything short of 24 bytes is refused, including lengths from 12 on, which hold the
            // whole minimum corner but not the maximum.
            EXPECT_EQ(o.read(stream), length == 24);
            if (length == 24) {
                EXPECT_EQ(o.bounds.min, float3(-1.5f, 2, -3));
                EXPECT_EQ(o.bounds.max, float3(4, 5.25f, 6));
            } else {
                EXPECT_FALSE(o.bounds.is_valid()) << "a cut record leaves the bounds as they were";
            }
        }
    }
}

} // namespace
