#pragma once
// kdr_laser_entity_t: a straight beam that grows from the entity along its depth axis, stops at the
// first thing it hits and damages it every frame. A player laser cuts enemy bullets and hurts enemies
// through their hit spheres and colliders; an enemy laser hurts the ships, ends harmlessly at player
// 0's reflection shield and kills outright from 1000 damage up. It is drawn as a ribbon laid as a
// straight line every frame; a cloner as first child shows the impact, a child "lasertip" the free end.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/Actors/Bullets/tracer.h"

class kdr_collider_t;
class kelodrav_camera_t;
class kelodrav_enemy_t;

// The parameter in [0, 1] along s -> e at which a circle of radius q around c is first reached: 0
// when s is strictly inside; false when the path misses it, runs away from it or has no length.
bool sweep_hits_circle(const float2& s, const float2& e, const float2& c, float q, float& t);
// The same in three dimensions for a sphere.
bool sweep_hits_sphere(const float3& s, const float3& e, const float3& c, float q, float& t);
// A parameter along the projected beam taken to the parameter along the 3D beam, from the
// virtual3d depths of its ends and the camera's focal distance.
float perspective_correct(float t, float z_start, float z_end, float focal_distance);

class kdr_laser_entity_t : public entity_t {
    KD_ENTITY_CLASS(kdr_laser_entity_t)
public:
    // Damage from which an enemy laser kills player 0 or 1 outright.
    static constexpr float lethal_damage = 1000.0f;

    // Lists the ribbon in the render world, sets it up from the properties and starts the beam at 0.
    void on_activated() override;
    // Flicker, growth, the hit search and the damage of this frame; the ribbon ages by a frame.
    void update() override;
    // Takes the ribbon out of the render world.
    void on_deactivated() override;

    // The ribbon's set-up block.
    kdr_tracer_params_t tracer_params() const;

    // Reflected.
    float max_length = 500.0f;
    float speed = 500.0f; // world units per second
    float width = 10.0f;
    float hit_width = 1.0f;
    float damage = 10.0f; // per frame of contact
    float remeges_rate = 0.0f;
    stringhash texture{"textures/laser_03"};
    int32_t animframe_count = 1;
    int32_t anim_start_frame = 0;
    float anim_speed = 1.0f;
    float tile_per_section = 1.0f;
    float section_length = 1000.0f;
    uint8_t _3d_collision = 0;
    uint8_t atm1_rajtad = 0; // the drawn beam runs through what it hits
    uint8_t player_laser = 0;
    uint8_t _3d_render = 1;

    // Saved: the beam's length, world units.
    float beam_length = 0.0f;

    kdr_tracer_t tracer;
    entity_ref_t<entity_t> tip; // the descendant "lasertip", found at activation

    // This frame's outcome, for the drawing and the tests: the hit parameter along the beam (1 without
    // a hit) and whether anything was hit.
    float hit_t = 1.0f;
    bool hit = false;

private:
    // The nearest target along S -> E; `best` the parameter. Returns what to damage.
    struct target_t {
        kelodrav_enemy_t* enemy = nullptr;
        kdr_collider_t* collider = nullptr;
        int32_t ship = -1; // 0 or 1
        bool shielded = false;
    };
    target_t search_player_laser(const float3& s3, const float3& e3, float& best);
    target_t search_enemy_laser(const float3& s3, const float3& e3, float& best);
    void apply(const target_t& target);
};
