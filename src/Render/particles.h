#pragma once
// Particle systems: every smoke puff, spark, explosion and engine glow. A system emits sprite
// particles from a box in a cone around its Z axis, simulates them on the stage's time scales and
// draws them as camera-facing quads through an embedded render object (particle_draw.cpp). All of an
// effect's behaviour is data from the scene document. particle_system_loc_t takes one texture per
// language; with collision on, some particles hurt the players they touch and notify named entities.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/matrix.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Render/render_world.h"
#include "Render/resources.h"
#include "Render/vertexbuffer.h"

namespace qor3d {
struct material_t;
} // namespace qor3d

// A particle, stored by value in its system's array.
struct particle_t {
    float3 position; // in the system's space
    float3 velocity; // units per second
    float rotation = 0.0f;       // radians
    float rotation_speed = 0.0f; // radians per second
    float size = 0.0f;
    float size_velocity = 0.0f;
    float life = 0.0f;        // remaining seconds
    float frame = 0.0f;       // sprite frame, fractional
    float size_phase = 0.0f;  // of the size animation
    float life_factor = 1.0f; // in [lifetime_randomness, 1]; scales the three life phases
    float4 color;
};

// One sprite frame: the corners (left, top), (right, top), (right, bottom), (left, bottom) of its
// tile, each u and v of this frame then of the same corner of the next frame, in 1/32767 of the texture.
struct sprite_frame_t {
    uint16_t corners[4][4] = {};
};

enum particle_size_anim_loop_t : int32_t { size_anim_none = 0, size_anim_repeat = 1, size_anim_pingpong = 2 };
enum particle_space_t : int32_t { particle_space_world = 0, particle_space_local = 1, particle_space_screen = 2,
                                  particle_space_gui = 3 };

// The effect's parameters (properties "particle_desc.*"); angles in radians.
struct particle_desc_t {
    stringhash material{"particle.mtl"};
    stringhash texture;
    stringhash texture_override; // used instead of texture when not 0 (the localised variant)
    float spawn_freq = 5.0f;     // particles per step before time scaling
    int32_t emitter_lifespan = 1; // steps of emission; negative: until stopped
    float3 emitterbox_size;
    float particle_size_min = 5.0f;
    float particle_size_max = 10.0f;
    float particle_size_velocity = 0.0f;
    float particle_size_damping = 1.0f; // 1 = none
    float rotation_default_min = 0.0f;
    float rotation_default_max = 0.0f;
    float rotation_speed_min = -10.0f / 57.295776f;
    float rotation_speed_max = 1.0f / 57.295776f;
    float rotation_speed_damping = 1.0f;
    float velocity_min = 100.0f;
    float velocity_max = 100.0f;
    float velocity_damping = 1.0f;
    float3 velocity_mask{1, 1, 1};
    float3 wind;
    float gravity = 0.0f;
    float spawn_angle = 90.0f / 57.295776f; // full opening of the cone
    color4f global_color{1, 1, 1, 1};
    color4f color_random_min{1, 1, 1, 1};
    color4f color_random_max{1, 1, 1, 1};
    float fadein_time = 1.0f;
    float fadeout_time = 1.0f;
    float maradjonugy_time = 1.0f; // the hold between fade-in and fade-out
    float lifetime_randomness = 1.0f; // the lowest life factor
    int32_t tilecount_horizontal = 1;
    int32_t tilecount_vertical = 1;
    float anim_default_min = 0.0f; // initial frame, as a fraction of the frame count
    float anim_default_max = 0.0f;
    float anim_speed = 0.0f;       // frames per second
    float2 size_anim_start{1, 1};
    float2 size_anim_end{1, 1};
    float size_anim_speed = 0.0f;
    int32_t size_anim_loop = size_anim_none;
    color4f color_anim_start{1, 1, 1, 1};
    color4f color_anim_end{1, 1, 1, 1};
    float color_anim_duration = 1.0f; // share of the life over which the colour animates
    float inherit_emitter_velocity = 0.0f;
    uint8_t sorting = 0;    // draw back to front
    uint8_t autorotate = 0; // a second stream with the direction of motion
    int32_t HACKFLAGS = 0;  // 1 stretch and 2 hide outside 7:3; 4 shapes the fade-in by anim_speed
    std::string attractor_entity; // an entity of the stage scene that pulls the particles
    float attractor_strength = 0.0f; // units per second squared
    uint8_t player_particle = 0;     // the player's time scale instead of the enemies'
    float soft_fade_depth = 0.0f;
    std::vector<sprite_frame_t> sprite_frames; // built at post-load

    // Tile counts as every user reads them: below 1 as 1, above 256 as 256.
    uint32_t tiles_horizontal() const;
    uint32_t tiles_vertical() const;
    uint32_t frame_count() const { return tiles_horizontal() * tiles_vertical(); }
    // The table of the next power of two of frame_count() entries; entries past the frames repeat them.
    void build_sprite_frames();
};

// The bound on one system's live particles; a draw takes 16,384 of them.
constexpr uint32_t particle_limit = 65536;
// The live particles a description reaches once emission and deaths balance, held to the limit:
// the room a system takes when it starts, so that a running system does not grow its list.
size_t expected_live_particles(const particle_desc_t& d);
// The most steps the first update after activation runs.
constexpr int32_t particle_preemit_limit = 3600;

// The drawable part of a particle system: its particles and emission state.
class particle_renderobject_t : public qor3d::renderobject_t {
public:
    particle_renderobject_t();
    // The desc pointer is the source's: the owner points it at its own.
    particle_renderobject_t(const particle_renderobject_t& other) = default;
    particle_renderobject_t& operator=(const particle_renderobject_t& other) = default;

    // At every activation: the desc, the stream formats, material (layer mask 0 without one) and
    // texture, a place in the render world, no particles, not emitting, identity space matrix,
    // emitter at the origin, remainder 1.
    void init(const particle_desc_t* d);
    // One emission step from the emission matrix (rows X, Y, Z, T) at time scale s: the step's
    // share of particles, each drawn with sixteen values of the shared generator.
    void emit(const float4x4& m, float s);
    // One simulation step of dt seconds; the bounds only when wanted (empty without particles).
    void simulate(bool want_bounds, float dt);
    // Every live particle as one batch of quads (particle_draw.cpp).
    void draw(uint32_t layer) override;

    bool emitting = false;
    int32_t emission_steps_left = 0;
    float emission_remainder = 1.0f; // particles carried to the next step
    float3 emitter_position;
    float3 previous_emitter_position;
    bool emitter_placed = false; // false until the first emission after set-up or "start"
    const particle_desc_t* desc = nullptr;
    // The attractor's world translation while one pulls.
    bool attracting = false;
    float3 attractor_position;
    float4x4 space_matrix = float4x4::identity_matrix(); // particle space to world
    std::vector<particle_t> particles;
    vertexbuffer_t quad_stream;
    vertexbuffer_t direction_stream;
    qor3d::material_t* material = nullptr;
    qor3d::texture_ref_t texture; // draws with none once its level is released
};

struct particle_collision_t {
    uint8_t collider = 0;
    float minden_ennedik = 1.0f; // every n-th particle is tested
    float size_multiplier = 1.0f;
    float damage = 1.0f;
    stringhash message;
    std::vector<std::string> receivers;
};

class particle_system_t : public entity_t {
    KD_ENTITY_CLASS(particle_system_t)
public:
    particle_system_t();
    // The whole system: parameters, sprite frames, collision, particles and state; outside the
    // render world until activated.
    particle_system_t(const particle_system_t& other);
    // Leaves the render world when still in it.
    ~particle_system_t() override;

    void on_activated() override;
    void update() override;
    void on_deactivated() override;
    // The entity's post-load, then the sprite-frame table.
    void post_load() override;
    // "start" and "stop"; the rest goes to the entity. Returns 0.
    int handle_message(const stringhash& message, message_params_t* params) override;
    // Stops emission; the particles live on.
    void request_stop() override { object.emitting = false; }
    // Not emitting and no particle alive.
    bool is_finished() override { return !object.emitting && object.particles.empty(); }

    // Every live particle's remaining life := fadeout_time x lifetime_randomness.
    void fade_out_particles();
    // Changes the material by name: the descriptor's, the drawn one and its layer mask together (the
    // drawn ones are otherwise taken once, at activation).
    void set_material(stringhash name);

    // The time scale and the step of this system: the stage's player scale (step scale / 60) with
    // player_particle, else the enemy scale (step: the application's step times it); 1 and 1/60
    // without a stage.
    float time_scale() const;
    float time_step() const;

    int32_t steps = 1; // simulation steps of the next update
    particle_renderobject_t object;
    uint32_t attractor_id = 0; // looked up at each step, so a deleted attractor stops pulling

    // Reflected.
    particle_desc_t particle_desc;
    float z_sort_shift = 0.0f;
    int32_t space = particle_space_world;
    int32_t preemit_framecount = 0;
    particle_collision_t collision_params;

private:
    // How the world box that the queue culls by follows from the particles' own box.
    enum class bounds_rule { none, particle_box, through_space_matrix };
    // The sort value and the space matrix of this update; returns the emission matrix. GUI particles
    // are no part of the 3D world and get no box; in the other spaces the box is the particles' own,
    // taken to the world by the space matrix where that is not the identity.
    float4x4 place(bounds_rule& rule);
    void follow_attractor();
    void collide();
};

// The same system with one texture per language, chosen at activation.
class particle_system_loc_t : public particle_system_t {
    KD_ENTITY_CLASS(particle_system_loc_t)
public:
    void on_activated() override;

    // Reflected.
    stringhash texture_eng, texture_ger, texture_spa, texture_ita, texture_fre, texture_por, texture_brz,
        texture_jap, texture_chi;
};
