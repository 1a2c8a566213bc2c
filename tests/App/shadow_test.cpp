// The scene light's shadow: the path chosen, the light's view and projections, the receiving slice,
// the two fitting modes, and the pass into the shadow map as the objects drawn in it see it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/Math/math_helpers.h"
#include "Core/binary_stream.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/ortho_matrix.h"
#include "Render/camera_state.h"
#include "Render/frame_helpers.h"
#include "Render/layers.h"
#include "Render/mesh.h"
#include "Render/model_data.h"
#include "Render/render_fixture.h"
#include "Render/render_targets.h"
#include "Render/resources.h"
#include "Render/shader_constants.h"
#include "Render/shadow.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/view_matrices.h"
#include "support/matrix_expect.h"

namespace {

namespace gpu = platform;
namespace role = render_target_role;
using qor3d::shadow_path;

// What a draw into the shadow map saw.
struct seen_t {
    // Identity of the drawn object or mesh, kept as a bare address because the tests only compare
    // it.
    const void* who = nullptr;
    uint32_t layer = 0;
    // Raw render state words as the device holds them, so a bias that is a float shows up here as
    // its bit pattern.
    uint32_t colour_writes = 0, slope_bias = 0, depth_bias = 0;
    int32_t vertex_variant = 0;
    float4x4 view_projection;
    // Surface ids, with 0 standing for nothing bound.
    uint64_t render_target = 0, depth = 0;
};
// Every recorded draw in the order it happened, shared by all casters and meshes. SetUp and
// TearDown both empty it, so a test sees only its own draws.
std::vector<seen_t> seen;

// Takes a snapshot at the moment of the draw. The pass sets its states before drawing and gives
// them back afterwards, so reading them once render_shadows has returned would miss what the
// casters were drawn with.
void record(const void* who, uint32_t layer) {
    const gpu::gpu_device_state_t& s = qorrender::device()->state();
    seen_t r;
    r.who = who;
    r.layer = layer;
    r.colour_writes = s.render_states[gpu::gpu_rs::colorwriteenable];
    r.slope_bias = s.render_states[gpu::gpu_rs::slopescaledepthbias];
    r.depth_bias = s.render_states[gpu::gpu_rs::depthbias];
    r.vertex_variant = qorrender::vertex_shader_variant_index;
    r.view_projection = qor3d::view_projection_matrix;
    r.render_target = s.render_targets[0] ? s.render_targets[0]->id() : 0;
    r.depth = s.depth_stencil ? s.depth_stencil->id() : 0;
    seen.push_back(r);
}

// A world object with a box two units wide around its centre. It draws nothing and only records
// that it was asked to.
struct caster_t : qor3d::renderobject_t {
    caster_t(const float3& centre, uint32_t layers) {
        bounds.min = centre - float3(1, 1, 1);
        bounds.max = centre + float3(1, 1, 1);
        layer_mask = layers;
    }
    void draw(uint32_t layer) override { record(this, layer); }
};

// The same recorder for a mesh, which is reached through a model's nodes and so has no bounds of
// its own set here.
struct caster_mesh_t : qor3d::mesh_t {
    explicit caster_mesh_t(uint32_t layers) { layer_mask = layers; }
    void draw(uint32_t layer) override { record(this, layer); }
};

// `t` is the tangent of half the vertical angle, so m[1][1] is 1 / t and m[0][0] is 1 / (t *
// aspect).
float4x4 perspective(float t, float aspect, float n, float f) {
    float4x4 m;
    make_perspective_matrix(m, t, aspect, n, f);
    return m;
}

float4x4 ortho(float l, float r, float b, float t, float n, float f) {
    float4x4 m;
    gpu::matrix_ortho_off_center_lh(m.m, l, r, b, t, n, f);
    return m;
}

// The frame's projection: 80 degrees widened for 16:9, near 5, far 50000.
const float4x4 frame_projection = perspective(std::tan(1.3962634f * 1.15f * 0.5f), 1.7777778f, 5.0f, 50000.0f);

// Vectors are rows multiplied from the left, so this gives u = 0.5x + 0.5 and v = -0.5y + 0.5 and
// keeps depth. The clip corner (-1, 1) becomes (0, 0) and (1, -1) becomes (1, 1).
const float4x4 clip_to_texture = matrix_rows({0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1});

// A camera at `position` turned by `yaw` about y (forward +z at 0).
float4x4 camera_at(const float3& position, float yaw = 0.0f) {
    float4x4 c = float4x4::identity_matrix();
    c.rotate({0, 1, 0}, yaw);
    // Written after the turn, so the position is exactly the one given whatever the yaw.
    c.translation() = position;
    return c;
}

float4 constant(const char* name) { return *qorrender::constant_by_name(name); }

// Copies four consecutive registers as the four rows without transposing, so comparing the result
// also pins the row order in which the matrix was uploaded.
float4x4 matrix_constant(const char* name) {
    const float4* r = qorrender::constant_register(qorrender::register_constant(name, 4), 4);
    float4x4 m;
    std::memcpy(m.m, r, sizeof m.m);
    return m;
}

uint32_t slot(const char* name) { return qorrender::register_sampler(name, 1); }

class Shadow : public RenderTest {
protected:
    // Runs before each test. The resources come after start(), and the named textures and sampler
    // blocks must be loaded before a pass, since the tests compare the bound slots with what these
    // names find.
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
        seen.clear();
        texture("white");
        texture("spot");
        sampler_block("clamp_point.ssb", R"({"SAMP_MINFILTER": "TEXF_POINT"})");
        sampler_block("clamp_bilinear.ssb", R"({"SAMP_MINFILTER": "TEXF_LINEAR"})");
        // A w of 0 makes the light directional, with xyz as its direction. Tests that want a spot
        // overwrite it with a w of 1.
        app->shadow_light_position = {0.3f, 0.8f, -0.5f, 0.0f};
        shadow_layer = uint32_t(qor3d::layer_id("SHADOWMAP"));
    }
    // The order matters: the models are linked into a list that lives inside the app's render
    // world, so they leave it while the app still exists. The casters are only destroyed with the
    // fixture, after the app that points at them.
    void TearDown() override {
        for (auto& m : models_)
            m->set_render_list(nullptr);
        app.reset();
        // These are globals that outlive the fixture, so they are put back to keep one test's
        // variant or bone source from reaching the next.
        qor3d::bone_matrix_source = {};
        qorrender::vertex_shader_variant_index = 0;
        qorrender::pixel_shader_variant_index = 0;
        qor3d::resources_shutdown();
        seen.clear();
        RenderTest::TearDown();
    }

    static void texture(const char* name) {
        // The stream is opened on this buffer's memory, so the vector has to live until
        // load_texture has returned.
        const std::vector<uint8_t> bytes = gpu::dds_write(gpu::dds_image_t{});
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h(name);
        qor3d::load_texture(h, stream, 0);
    }
    static void sampler_block(const char* name, const char* text) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash h(name);
        qor3d::load_samplerstate_block(h, stream);
    }
    static gpu::gpu_base_texture_t* named(const char* name) { return qor3d::find_texture(name)->texture.get(); }
    static const qorrender::samplerstate_block_t* block(const char* name) {
        return qor3d::find_samplerstate_block(name);
    }

    // Computes the matrices without drawing. It uses the same projection that the tests hand to
    // render_shadows, so its result serves as the expected value for a pass with the same camera.
    qor3d::shadow_projection_t project(const float4x4& camera) const {
        return qor3d::compute_shadow_projection(*app, camera, frame_projection);
    }

    std::shared_ptr<caster_mesh_t> caster_mesh() { return std::make_shared<caster_mesh_t>(1u << shadow_layer); }
    caster_t* caster(const float3& centre) {
        // The vector owns the casters through pointers, so the address given to the render world
        // and to the test stays valid when the vector grows.
        casters_.push_back(std::make_unique<caster_t>(centre, 1u << shadow_layer));
        app->render_world.add_object(casters_.back().get());
        return casters_.back().get();
    }
    // An instance with one node per box, each drawing the same mesh.
    model_data_t* model(const std::vector<aabb_t>& boxes, const std::shared_ptr<caster_mesh_t>& mesh) {
        models_.push_back(std::make_unique<model_data_t>());
        model_data_t* m = models_.back().get();
        m->nodes.resize(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            m->nodes[i].node_index = uint32_t(i);
            m->nodes[i].subtree = 1;
            m->nodes[i].layer_mask = 0xFFFFFFFF;
            m->nodes[i].mesh = mesh;
            m->nodes[i].bounds = boxes[i];
            // The model's own bounds become the union of its node boxes, so they enclose each
            // node.
            m->bounds.merge(boxes[i]);
        }
        m->layer_mask = 1u << shadow_layer;
        // Joins the app's list last, once nodes, bounds and layers are filled in. TearDown takes
        // the model out again.
        m->set_render_list(&app->render_world.models);
        return m;
    }

    std::unique_ptr<application_t> app = std::make_unique<application_t>();
    uint32_t shadow_layer = 1;

private:
    std::vector<std::unique_ptr<caster_t>> casters_;
    std::vector<std::unique_ptr<model_data_t>> models_;
};

// One row of the path table: the light, the shadow mode and the path expected from them. The w of
// `position` decides between spot and directional.
struct path_case {
    const char* name;
    float4 position, direction;
    int32_t type;
    shadow_path path;
};

class ShadowPath : public Shadow, public testing::WithParamInterface<path_case> {};

// Checks the choice of path alone, and that without a path all three matrices are left as identity
// rather than half built.
TEST_P(ShadowPath, FollowsTheLightAndTheMode) {
    const path_case& c = GetParam();
    app->shadow_light_position = c.position;
    app->shadow_light_direction = c.direction;
    app->shadow_type = c.type;
    // The camera looks along +z from above the origin.
    const qor3d::shadow_projection_t s = project(camera_at({0, 50, -100}));
    EXPECT_EQ(s.path, c.path);
    if (c.path == shadow_path::none) {
        EXPECT_EQ(s.view, float4x4::identity_matrix());
        EXPECT_EQ(s.receiver, float4x4::identity_matrix());
        EXPECT_EQ(s.caster, float4x4::identity_matrix());
    }
}

// The rows pin three rules. A w of 0.51 is a spot and 0.5 is still directional; a spot ignores the
// shadow mode, while a directional light needs a mode other than 0. No path results when the axes
// cannot be built: a light direction parallel to the camera's forward axis has a zero cross
// product with it, and a vertical or zero spot axis leaves no horizontal part to build a side axis
// from.
INSTANTIATE_TEST_SUITE_P(
    Table, ShadowPath,
    testing::Values(path_case{"spot_with_shadows_off", {0, 100, 0, 1}, {0.5f, -1, 0, 0}, 0, shadow_path::spot},
                    path_case{"spot_in_world_fixed", {0, 100, 0, 1}, {0.5f, -1, 0, 0}, 1, shadow_path::spot},
                    path_case{"spot_w_just_above_half", {0, 100, 0, 0.51f}, {0.5f, -1, 0, 0}, 2, shadow_path::spot},
                    path_case{"directional_off", {0.3f, 0.8f, -0.5f, 0}, {}, 0, shadow_path::none},
                    path_case{"directional_fixed", {0.3f, 0.8f, -0.5f, 0}, {}, 1, shadow_path::directional},
                    path_case{"directional_tight", {0.3f, 0.8f, -0.5f, 0.5f}, {}, 2, shadow_path::directional},
                    path_case{"along_the_camera_axis", {0, 0, 3, 0}, {}, 2, shadow_path::none},
                    path_case{"against_the_camera_axis", {0, 0, -1, 0}, {}, 1, shadow_path::none},
                    path_case{"no_direction", {0, 0, 0, 0}, {}, 2, shadow_path::none},
                    path_case{"spot_straight_down", {0, 100, 0, 1}, {0, -2, 0, 0}, 2, shadow_path::none},
                    path_case{"spot_straight_up", {0, 100, 0, 1}, {0, 1, 0, 0}, 0, shadow_path::none},
                    path_case{"spot_without_axis", {0, 100, 0, 1}, {0, 0, 0, 0}, 2, shadow_path::none}),
    [](const testing::TestParamInfo<path_case>& info) { return std::string(info.param.name); });

TEST_F(Shadow, TheDirectionalViewHasTheColumnsXYAndTheLight) {
    const float4x4 camera = camera_at({10, 20, 30}, 0.4f);
    const qor3d::shadow_projection_t s = project(camera);
    ASSERT_EQ(s.path, shadow_path::directional);
    float3 l, f, x, y;
    normalize_into(l, app->shadow_light_position.xyz());
    normalize_into(f, camera.axis(2));
    // The cross product order fixes the handedness: x is perpendicular to both the camera's
    // forward axis and the light, and y completes the frame. Swapping either pair would mirror the
    // shadow map.
    normalize_into(x, cross(f, l));
    normalize_into(y, cross(l, x));
    // The axes stand in the columns and the last row has no translation, so transforming a point
    // yields its dot products with x, y and l. The view depends on where the camera looks but not
    // on where it stands.
    expect_near(s.view, matrix_rows({x.x, y.x, l.x, 0, x.y, y.y, l.y, 0, x.z, y.z, l.z, 0, 0, 0, 0, 1}), 1e-6f);
    const float3 p(3, -4, 5);
    const float3 q = transform_point(p, s.view);
    EXPECT_NEAR(q.x, dot(p, x), 1e-5f);
    EXPECT_NEAR(q.y, dot(p, y), 1e-5f);
    EXPECT_NEAR(q.z, dot(p, l), 1e-5f);
}

TEST_F(Shadow, TheSliceRunsFromTheLargerNearToTheShadowFar) {
    const float t = std::tan(1.3962634f * 1.15f * 0.5f), a = 1.7777778f;
    // The projection's near plane is 5, so limits 0 and 2 both give a slice starting at 5, while
    // 100 moves the start to 100.
    for (float limit : {0.0f, 2.0f, 100.0f}) {
        SCOPED_TRACE(limit);
        const float n = std::max(5.0f, limit);
        float3 corners[8];
        qor3d::shadow_slice_corners(corners, frame_projection, limit, 800.0f);
        for (uint32_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            // The bits of the index choose the corner: 4 the near plane, 2 negative y, 1 negative
            // x. Index 0 is the far corner with positive x and y, and index 5 is the near one with
            // negative x and positive y.
            const float z = i & 4 ? n : 800.0f;
            const float sx = i & 1 ? -1.0f : 1.0f, sy = i & 2 ? -1.0f : 1.0f;
            EXPECT_NEAR(corners[i].z, z, z * 1e-4f); // the inverse is taken in floats
            EXPECT_NEAR(corners[i].x, sx * z * t * a, z * 1e-4f);
            EXPECT_NEAR(corners[i].y, sy * z * t, z * 1e-4f);
        }
    }
}

TEST_F(Shadow, WorldTightBoundsTheEightCornersAndTheCasterReachesTowardTheLight) {
    app->shadow_type = qor3d::shadow_mode::world_tight;
    app->shadow_planes[0] = 20.0f;
    app->shadow_planes[2] = 500.0f;
    const float4x4 camera = camera_at({-40, 60, 10}, -0.7f);
    const qor3d::shadow_projection_t s = project(camera);
    ASSERT_EQ(s.path, shadow_path::directional);

    float3 corners[8];
    qor3d::shadow_slice_corners(corners, frame_projection, 20.0f, 500.0f);
    aabb_t box;
    // Each corner goes from camera space to world space and then to light space. The box is taken
    // only there, since a box fitted earlier would be looser once turned.
    for (const float3& c : corners)
        aabb_grow(box, transform_point(transform_point(c, camera), s.view));
    expect_near(s.receiver, ortho(box.min.x, box.max.x, box.min.y, box.max.y, box.min.z, box.max.z), 1e-6f);
    // Only the near plane differs, moved back by 100000, so that objects between the light and the
    // slice still count as casters.
    expect_near(s.caster, ortho(box.min.x, box.max.x, box.min.y, box.max.y, box.min.z - 100000.0f, box.max.z), 1e-6f);

    // Every corner lands inside the receiver's clip box and each face is touched.
    const float4x4 view_projection = s.view * s.receiver;
    aabb_t clip;
    for (const float3& c : corners)
        aabb_grow(clip, transform_point(transform_point(c, camera), view_projection));
    for (int i = 0; i < 3; ++i) {
        // Clip depth runs from 0 to 1 while x and y run from -1 to 1, hence the separate lower
        // bound for the third axis.
        EXPECT_NEAR(clip.min[i], i == 2 ? 0.0f : -1.0f, 1e-4f);
        EXPECT_NEAR(clip.max[i], 1.0f, 1e-4f);
    }
}

// Guards against shimmering edges: if the map slid by fractions of a texel, the shadow's outline
// would be sampled differently in each frame.
TEST_F(Shadow, WorldFixedMovesOnlyInWholeTexelsAsTheCameraMoves) {
    app->shadow_type = qor3d::shadow_mode::world_fixed;
    app->shadow_map_size = 1024;
    const qor3d::shadow_projection_t first = project(camera_at({0, 50, 0}));
    ASSERT_EQ(first.path, shadow_path::directional);
    // The orthographic box is 2r wide, so its x scale is 2 / 2r = 1 / r and the radius can be read
    // back from it. One texel then covers 2r / 1024 units of light space.
    const float r = 1.0f / first.receiver.m[0][0];
    const float texel = 2.0f * r / 1024.0f;
    EXPECT_NEAR(first.receiver.m[1][1], first.receiver.m[0][0], 1e-9f); // a square around a sphere
    EXPECT_NEAR(first.receiver.m[2][2], 0.5f / r, 1e-9f);

    // The camera slides along the light's x axis a tenth of a texel at a time.
    const float3 light_x(first.view.m[0][0], first.view.m[1][0], first.view.m[2][0]);
    std::set<float> centres;
    for (int step = 0; step <= 40; ++step) {
        SCOPED_TRACE(step);
        const qor3d::shadow_projection_t s = project(camera_at(float3(0, 50, 0) + light_x * (0.1f * texel * step)));
        EXPECT_FLOAT_EQ(1.0f / s.receiver.m[0][0], r); // the radius does not change
        // The translation term of the projection is -centre / r, so multiplying by -r recovers the
        // centre.
        const float centre_x = -s.receiver.m[3][0] * r;  // in light space
        const float texels = centre_x / texel;
        // An unsnapped centre would move by a tenth of a texel per step and soon miss a whole
        // number by far more than the 0.01 allowed here.
        EXPECT_NEAR(texels, std::round(texels), 1e-2f);
        centres.insert(std::round(texels));
        // The caster differs only in its near plane.
        EXPECT_EQ(s.caster.m[3][0], s.receiver.m[3][0]);
        EXPECT_EQ(s.caster.m[0][0], s.receiver.m[0][0]);
    }
    // Four texels of travel, yet the picture moved in a handful of whole steps.
    EXPECT_GE(centres.size(), 4u);
    EXPECT_LE(centres.size(), 6u);
}

TEST_F(Shadow, WorldFixedSnapsTowardZeroInFloatingPoint) {
    app->shadow_type = qor3d::shadow_mode::world_fixed;
    app->shadow_map_size = 4096;
    // Far from the origin the light-space centre is beyond what a 32-bit integer holds in texels.
    const float4x4 camera = camera_at({3.0e9f, 0, 0});
    const qor3d::shadow_projection_t s = project(camera);
    ASSERT_EQ(s.path, shadow_path::directional);
    float3 corners[8];
    // A near limit of 0 falls back to the projection's own near plane of 5, because the larger of
    // the two is used.
    qor3d::shadow_slice_corners(corners, frame_projection, 0.0f, 800.0f);
    aabb_t box;
    for (const float3& c : corners)
        aabb_grow(box, c);
    // Half the diagonal of the camera-space box is the radius of the sphere around it. It is
    // measured before the camera transform, so neither turning nor moving the camera changes it.
    const float r = length(aabb_half_extent(box));
    // Texels per unit of light space. Multiplying by it, truncating and dividing again lands on a
    // texel boundary.
    const float k = 4096.0f / (2.0f * r);
    float3 m = transform_point(transform_point(aabb_center(box), camera), s.view);
    // Truncation drops the fraction toward zero: 2.7 becomes 2 and -2.7 becomes -2, where rounding
    // down would give -3. Depth is snapped along with x and y.
    for (int i = 0; i < 3; ++i)
        m[i] = std::trunc(m[i] * k) / k;
    expect_near(s.receiver, ortho(m.x - r, m.x + r, m.y - r, m.y + r, m.z - r, m.z + r), 1e-6f);
    // Confirms that the input really exceeds 2^31 texels; otherwise a conversion through a 32-bit
    // integer would pass this test unnoticed.
    EXPECT_GT(std::fabs(m.x * k), 2147483648.0f);
}

TEST_F(Shadow, TheSpotUsesAFixedPerspectiveFromItsOwnFrame) {
    app->shadow_light_position = {10, 200, -30, 1};
    app->shadow_light_direction = {0.3f, -1, 0.4f, 0};
    app->shadow_light_tan_half_angle = 0.5f;
    const qor3d::shadow_projection_t s = project(camera_at({0, 0, 0}));
    ASSERT_EQ(s.path, shadow_path::spot);
    float3 d;
    normalize_into(d, app->shadow_light_direction.xyz());
    // r0 is the world's y axis crossed with d and is not normalised. Its length is the horizontal
    // part of d, which is 0 for a vertical light, the case that the path table expects to yield no
    // shadow.
    const float3 r0(d.z, 0, -d.x), r1 = cross(d, r0);
    float4x4 frame = matrix_rows({r0.x, r0.y, r0.z, 0, r1.x, r1.y, r1.z, 0, d.x, d.y, d.z, 0, 10, 200, -30, 1});
    float4x4 view;
    view.invert_affine(frame);
    expect_near(s.view, view, 1e-6f);
    // Receivers reach to 3000 but casters only to 1000, both from a near plane of 2. The tolerance
    // of 0 asks for exactly these values.
    expect_near(s.receiver, perspective(0.5f, 1.0f, 2.0f, 3000.0f), 0);
    expect_near(s.caster, perspective(0.5f, 1.0f, 2.0f, 1000.0f), 0);
    // The light sits at the origin of its view and looks down its axis.
    const float3 ahead = transform_point(float3(10, 200, -30) + d * 50.0f, s.view);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-3f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-3f);
    EXPECT_NEAR(ahead.z, 50.0f, 1e-3f);
}

TEST_F(Shadow, WithoutAShadowReceiversGetIdentityWhiteAndNoFadeAndNothingIsDrawn) {
    app->set_resolution(320, false);
    // Stands ahead of the camera, so that an empty `seen` means the pass was skipped and not that
    // there was nothing to draw.
    caster(float3(0, 0, 100));
    const uint32_t projector = slot("QOR_TEXTURE_PROJECTOR");
    for (int32_t variant : {0, 1}) {
        SCOPED_TRACE(variant);
        if (variant == 0) {
            app->shadow_type = qor3d::shadow_mode::off;
        } else {
            app->shadow_type = qor3d::shadow_mode::world_tight;
            app->shadow_light_position = {0, 0, 1, 0}; // along the camera's forward axis
        }
        // The slot and the matrix are first filled with values that differ from the defaults.
        // Afterwards the test can tell what was written (the matrix) from what was left alone (the
        // projector).
        qorrender::set_texture(projector, named("spot"), nullptr);
        qorrender::set_constant_matrix("mtxShadow", frame_projection);
        const uint64_t clears = gpu().counters().clear;
        qor3d::render_shadows(*app, camera_at({1, 2, 3}), frame_projection);

        // Read as depth * x + y, this gives 1 at every depth, the same value the fade reaches at
        // the shadow's far plane.
        EXPECT_EQ(constant("qor_shadow_fade"), float4(0, 1, 0, 0));
        EXPECT_EQ(matrix_constant("mtxShadow"), float4x4::identity_matrix());
        EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_SHADOWMAP")), named("white"));
        EXPECT_EQ(qorrender::slot_sampler_block(slot("QOR_TEXTURE_SHADOWMAP")), block("clamp_point.ssb"));
        EXPECT_EQ(qorrender::slot_texture(projector), named("spot")); // left as it was
        EXPECT_EQ(gpu().counters().clear, clears);
        EXPECT_TRUE(seen.empty());
        const float4 p = app->shadow_light_position;
        // The light is passed relative to the camera in all four components, and the camera counts
        // as a point with w = 1. A directional light's w of 0 therefore arrives as -1.
        EXPECT_EQ(constant("light_pos"), float4(p.x - 1, p.y - 2, p.z - 3, p.w - 1));
        EXPECT_EQ(constant("light_dir"), app->shadow_light_direction);
    }
}

TEST_F(Shadow, ThePassDrawsTheCastersOfTheCasterFrustumIntoTheShadowMap) {
    app->set_resolution(640, false);
    // Lies between the two node boxes used below, whose squared diagonals are 48 and 3, so exactly
    // one of them is large enough to be drawn.
    app->shadow_min_size = 5.0f;
    app->shadow_planes[0] = 10.0f;
    app->shadow_planes[1] = 300.0f;
    app->shadow_planes[2] = 500.0f;
    const float4x4 camera = camera_at({0, 40, -50}, 0.3f);
    const qor3d::shadow_projection_t s = project(camera);
    ASSERT_EQ(s.path, shadow_path::directional);

    // Light-space depth runs along the light's direction; the receivers span [zn, zf] of A.
    const float3 l(s.view.m[0][2], s.view.m[1][2], s.view.m[2][2]);
    // The depth scale is 1 / (zf - zn) and the offset is -zn / (zf - zn), so their negated
    // quotient is zn and the inverse of the scale is the depth range.
    const float zn = -s.receiver.m[3][2] / s.receiver.m[2][2], zf = zn + 1.0f / s.receiver.m[2][2];
    float3 corners[8];
    qor3d::shadow_slice_corners(corners, frame_projection, 10.0f, 500.0f);
    float3 centre; // inside the slice, so inside the receivers' box in every axis
    for (const float3& c : corners)
        centre += transform_point(c, camera) / 8.0f;
    // Adding l times (target - dot(centre, l)) moves the point along the light to exactly the
    // target depth and keeps its light-space x and y. At zn - 5000 it is in front of the receivers
    // but well within the caster's extra 100000; at zf + 5000 it is past the far plane that both
    // projections share.
    const float3 in_view = centre, toward_light = centre + l * (zn - 5000.0f - dot(centre, l)),
                 behind = centre + l * (zf + 5000.0f - dot(centre, l));
    caster_t* receiving = caster(in_view);
    caster_t* above = caster(toward_light);
    caster(behind);
    const auto mesh = caster_mesh();
    aabb_t big, small;
    big.min = centre - float3(2, 2, 2), big.max = centre + float3(2, 2, 2); // diagonal squared 48
    small.min = centre - float3(0.5f, 0.5f, 0.5f), small.max = centre + float3(0.5f, 0.5f, 0.5f); // 3
    model({big, small}, mesh);

    // Any value other than the 1 used during the pass would do. It shows that the earlier variant
    // is restored and not simply reset to 0.
    qorrender::vertex_shader_variant_index = 7;
    qorrender::set_constant_float4("qor_shadow_fade", {9, 9, 9, 9});
    const uint64_t refused = gpu().counters().refused;
    const uint64_t clears = gpu().counters().clear;
    qorrender::render_target_t& map = app->render_targets[role::shadow_map];
    qorrender::render_target_t& dummy = app->render_targets[role::shadow_dummy];
    qor3d::render_shadows(*app, camera, frame_projection);

    // Drawn: the object in view and the one between it and the light, then the mesh node above the
    // minimum size (the nodes sort by depth, the objects by their sort value 0); not the small node
    // nor the object behind the receivers.
    std::vector<const void*> drawn;
    for (const seen_t& r : seen)
        drawn.push_back(r.who);
    EXPECT_EQ(drawn, (std::vector<const void*>{receiving, above, mesh.get()}));
    // The caster projection only selects what is drawn. The draws themselves use the receiver
    // projection, so the stored depths match those that mtxShadow produces for the receivers.
    const float4x4 view_projection = s.view * s.receiver;
    for (const seen_t& r : seen) {
        EXPECT_EQ(r.layer, shadow_layer);
        EXPECT_EQ(r.colour_writes, 0u);
        // Floats stored as their bit patterns: 0x40000000 is 2.0f and 0x3C23D70A is 0.01f.
        EXPECT_EQ(r.slope_bias, 0x40000000u);
        EXPECT_EQ(r.depth_bias, 0x3C23D70Au);
        EXPECT_EQ(r.vertex_variant, 1);
        expect_near(r.view_projection, view_projection, 1e-6f);
        // A colour target is bound next to the depth map although no colour is written, and the
        // two come from different entries of the app's target table.
        EXPECT_EQ(r.render_target, dummy.surface->id());
        EXPECT_EQ(r.depth, map.surface->id());
    }

    // Depth only was cleared, to 1; the states are given back.
    EXPECT_EQ(gpu().counters().clear, clears + 1);
    EXPECT_EQ(map.surface->cleared_depth, 1.0f);
    const gpu::gpu_device_state_t& state = gpu().state();
    EXPECT_EQ(state.render_states[gpu::gpu_rs::colorwriteenable], 0xFu);
    EXPECT_EQ(state.render_states[gpu::gpu_rs::slopescaledepthbias], 0u);
    EXPECT_EQ(state.render_states[gpu::gpu_rs::depthbias], 0u);
    EXPECT_EQ(qorrender::vertex_shader_variant_index, 7);
    // The device turned down no call during the pass, so the combination of targets and states was
    // acceptable to it.
    EXPECT_EQ(gpu().counters().refused, refused);

    // What receivers read.
    EXPECT_EQ(constant("qor_shadow_fade"), float4(1.0f / 200.0f, -300.0f / 200.0f, 0, 0));
    expect_near(matrix_constant("mtxShadow"), view_projection * clip_to_texture, 1e-6f);
    EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_SHADOWMAP")), map.texture);
    EXPECT_EQ(qorrender::slot_sampler_block(slot("QOR_TEXTURE_SHADOWMAP")), block("clamp_bilinear.ssb"));
    EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_PROJECTOR")), named("white"));
    EXPECT_EQ(qorrender::slot_sampler_block(slot("QOR_TEXTURE_PROJECTOR")), block("clamp_bilinear.ssb"));
    const float4 p = app->shadow_light_position;
    EXPECT_EQ(constant("light_pos"), p - float4(camera.translation(), 1));
}

TEST_F(Shadow, TheDefaultPlanesFadeFrom650To800) {
    app->set_resolution(320, false);
    // Puts the planes and the mode back to their defaults before the pass. The fade is then 0 at
    // 650, 0.5 at 725 and 1 at 800.
    qor3d::reset_shadow_settings(*app);
    EXPECT_EQ(app->shadow_type, qor3d::shadow_mode::world_tight);
    qor3d::render_shadows(*app, camera_at({0, 0, 0}), frame_projection);
    EXPECT_EQ(constant("qor_shadow_fade"), float4(1.0f / 150.0f, -650.0f / 150.0f, 0, 0));
}

TEST_F(Shadow, TheSpotPassKeepsTheFadeAndProjectsTheSpotTexture) {
    app->set_resolution(320, true);
    app->shadow_light_position = {0, 300, 0, 1};
    app->shadow_light_direction = {0.2f, -1, 0.1f, 0};
    app->shadow_light_tan_half_angle = 0.7f;
    // About 200 units down the light's axis, so between the caster's near plane of 2 and its far
    // plane of 1000.
    caster_t* below = caster(float3(20, 100, 10));
    // Four distinct values that the pass must not touch: unlike the directional path, a spot
    // writes no fade.
    qorrender::set_constant_float4("qor_shadow_fade", {9, 8, 7, 6});
    const float4x4 camera = camera_at({5, 6, 7});
    const qor3d::shadow_projection_t s = project(camera);
    qor3d::render_shadows(*app, camera, frame_projection);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].who, below);
    EXPECT_EQ(constant("qor_shadow_fade"), float4(9, 8, 7, 6));
    expect_near(matrix_constant("mtxShadow"), s.view * s.receiver * clip_to_texture, 1e-6f);
    EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_PROJECTOR")), named("spot"));
    EXPECT_EQ(qorrender::slot_sampler_block(slot("QOR_TEXTURE_PROJECTOR")), block("clamp_bilinear.ssb"));
    // (0, 300, 0, 1) minus the camera's (5, 6, 7, 1). The w of a full spot comes out as 0.
    EXPECT_EQ(constant("light_pos"), float4(-5, 294, -7, 0));
    EXPECT_EQ(constant("light_dir"), float4(0.2f, -1, 0.1f, 0));
}

} // namespace
