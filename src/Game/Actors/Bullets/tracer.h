#pragma once
// kdr_tracer_t: a textured ribbon drawn through a trail of points: the trail of a bullet (one of the
// bullet controller's slots), of a tracer entity, or the straight body of a beam. Its nodes live in a
// fixed ring of 128 and age away; every draw writes two vertices per node into the shared dynamic
// vertex buffer and draws them as one triangle strip.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Core/Math/vector.h"
#include "Json/stringhash.h"
#include "Render/render_world.h"
#include "Render/resources.h"
#include "Render/vertexbuffer.h"

namespace qor3d {
struct material_t;
}

// How a ribbon is set up, passed by value to init. The layout is fixed: every caller fills the same
// 60 bytes.
struct kdr_tracer_params_t {
    float fade_in = 0.0f;          // share of the ribbon, at its newest end, over which the weight falls to 0
    float section_length = 1.0f;   // distance between nodes
    float width = 1.0f;            // ribbon width
    float node_lifespan = 1.0f;    // seconds a node lives
    float tiles_per_section = 1.0f; // texture repeats per section
    stringhash texture;            // the texture's file name
    uint8_t screen_relative = 0;   // nodes are in the camera's virtual3d space, not the world
    int32_t mode = 3;              // 3: take it from screen_relative (stored as 0 or 1); stored only
    int32_t frame_count = 1;       // rows of the texture animation
    float anim_speed = 0.0f;       // rows per second
    uint8_t no_taper = 0;          // every node has weight 1
    int32_t loop_start_frame = 0;  // first row of the looped part of the animation
    uint8_t material_3d = 0;       // "tracer.mtl" when set, else "tracer2d.mtl"
    float initial_fade = 0.0f;     // the fade value init starts from
    uint8_t unscaled_time = 0;     // the animation ignores the world's time scale
};
static_assert(sizeof(kdr_tracer_params_t) == 60);
static_assert(offsetof(kdr_tracer_params_t, section_length) == 4 && offsetof(kdr_tracer_params_t, width) == 8 &&
              offsetof(kdr_tracer_params_t, node_lifespan) == 12 &&
              offsetof(kdr_tracer_params_t, tiles_per_section) == 16 && offsetof(kdr_tracer_params_t, texture) == 20 &&
              offsetof(kdr_tracer_params_t, screen_relative) == 24 && offsetof(kdr_tracer_params_t, mode) == 28 &&
              offsetof(kdr_tracer_params_t, frame_count) == 32 && offsetof(kdr_tracer_params_t, anim_speed) == 36 &&
              offsetof(kdr_tracer_params_t, no_taper) == 40 && offsetof(kdr_tracer_params_t, loop_start_frame) == 44 &&
              offsetof(kdr_tracer_params_t, material_3d) == 48 && offsetof(kdr_tracer_params_t, initial_fade) == 52 &&
              offsetof(kdr_tracer_params_t, unscaled_time) == 56);

struct kdr_tracer_node_t {
    float3 position;
    float life = 0.0f; // seconds left
};

// Everything of a ribbon that changes while it runs, in one plain value: the rewind snapshots copy it
// on a worker while the frame is drawn, and only the stage update writes it.
struct kdr_tracer_ring_t {
    static constexpr uint32_t capacity = 128;

    kdr_tracer_node_t nodes[capacity];
    uint32_t head = 0;  // the oldest node, taken modulo the capacity; grows without bound
    uint8_t count = 0;  // 0 to 128
    float anim_time = 0.0f; // animation row, with the blend toward the next in its fraction
    float fade = 0.0f;      // handed to the shader; 1 makes the ribbon fade out

    // Node i counted from the oldest (i < count).
    kdr_tracer_node_t& at(uint32_t i) { return nodes[(head + i) % capacity]; }
    const kdr_tracer_node_t& at(uint32_t i) const { return nodes[(head + i) % capacity]; }
};
static_assert(std::is_trivially_copyable_v<kdr_tracer_ring_t>);

// One vertex as the tracer shaders read it: two per node, 56 bytes.
struct kdr_tracer_vertex_t {
    float3 position;  // the node
    float3 to_next;   // toward the next node (the newest node repeats the previous vector)
    float shape[4];   // width (negated on the node's second vertex), weight, animation fraction, fade
    float uv[4];      // u, v, u, v
};
static_assert(sizeof(kdr_tracer_vertex_t) == 56);

// POSITION FLOAT3, TEXCOORD0 FLOAT3, TEXCOORD1 FLOAT4, TEXCOORD2 FLOAT4: 56 bytes.
constexpr vertex_format_t tracer_vertex_format = 0x44444303ull;

class kdr_tracer_t : public qor3d::renderobject_t {
public:
    static constexpr uint32_t capacity = kdr_tracer_ring_t::capacity;

    kdr_tracer_t();
    // A copy is not listed in the render world (its place starts empty) and shares no vertex memory.
    kdr_tracer_t(const kdr_tracer_t& other) = default;
    kdr_tracer_t& operator=(const kdr_tracer_t& other) = default;
    // Leaves the render world when it is still listed there.
    ~kdr_tracer_t() override;

    // Takes the parameters (mode 3 becomes 1 when screen relative, else 0), empties the ring, attaches,
    // starts the fade at the initial fade and the animation at 0, and finds the material ("tracer.mtl"
    // or "tracer2d.mtl", with its layer mask) and the texture. Does not list the tracer anywhere.
    void init(const kdr_tracer_params_t& block);
    // Extends the trail to the point: the first two points are kept as they are; after that nodes are
    // laid one section length apart from the second newest, and the newest follows the point. The
    // oldest nodes beyond 128 are dropped.
    void add_point(const float3& p);
    // Replaces the nodes by the straight line from start to end: nodes one section length apart from
    // start, and a last one on end.
    void set_line(const float3& start, const float3& end);
    // Ages the nodes by dt seconds (the dead ones leave from the oldest end) and advances the
    // animation by the stage's frame time (its unscaled step with unscaled_time set).
    void update(float dt);
    // Draws the ribbon for the layer: nothing with fewer than 2 nodes or without the material's pass.
    void draw(uint32_t layer) override;

    // Switches the material (the secondary weapons follow the bullet controller's 3D mode); the layer
    // mask follows it, 0 without one.
    void set_material(stringhash name);
    // Lists it in, or takes it out of, the application's render world (nothing without one).
    void add_to_render_world();
    void remove_from_render_world();

    uint32_t node_count() const { return ring.count; }
    // Node i counted from the oldest (i < node_count()).
    const kdr_tracer_node_t& node(uint32_t i) const { return ring.at(i); }
    // The newest node (node_count() > 0).
    const kdr_tracer_node_t& newest() const { return ring.at(uint32_t(ring.count) - 1); }
    // Starts the fade-out (cancelled or blasted bullets): the fade value becomes 1.
    void start_fade() { ring.fade = 1.0f; }

    kdr_tracer_params_t params;
    kdr_tracer_ring_t ring;
    // 1 while its owner still feeds it; a slot tracer whose owner has let it go fades out by ageing,
    // and the bullet controller frees its slot once fewer than 2 nodes are left.
    uint8_t attached = 1;

    vertexbuffer_t stream{0, tracer_vertex_format}; // reserves in the shared dynamic buffer
    qor3d::material_t* material = nullptr;         // materials live until the resources shut down
    qor3d::texture_ref_t texture;                   // null once its level is released
};
