#pragma once
// kelodrav_player_t: a player's ship, the model the player flies through the playfield, with its guns,
// its secondary weapon, its pilot ability, its collision spheres, its engine sounds and its cockpit
// panels. A stage holds one ship or two (players 0 and 1 of the stage); everything else reaches a ship
// through the stage's list. The loadout (model, guns, sub-weapon holder, pilot ability) is chosen at
// activation and by the "set_plane" message (player_ship.cpp); the flight, placement and collisions
// run in the update (player_flight.cpp), which also drives the sub-weapon (secondary_weapon.cpp); the
// pilot ability is a child that runs itself (gunners.h); the "player" script group is in
// player_script.cpp.
//
// Positions: `playfield_pos` is in flight-plane coordinates, camera distances along the camera's X
// and Y axes from its eye point, the authority from which the world position is derived; at a
// 60-degree field of view the screen spans about +-1.35 by +-0.58 of them. `screen_pos` and the three
// circles are in the 21 x 9 playfield.
#include <array>
#include <cstdint>

#include "Core/Math/sphere.h"
#include "Core/Math/vector.h"
#include "Render/model_entity.h"

class control_bindings_t;
class kdr_bullet_emitter_t;
class kdr_secondary_weapon_t;

// A circle in the 21 x 9 playfield.
struct playfield_circle_t {
    float2 center;
    float radius = 0.0f;
};

class kelodrav_player_t;

// The co-op second ship's visibility while it fades in or out; each ship's construction and
// activation set it to 1.
extern float coop_join_fade;

// The plane kind (engine sound) of planes 0 to 8; other planes have none (-1).
int32_t plane_kind(int32_t plane);
// The run's plane: in story mode the stage's, by the stage swap; else the arcade choice.
int32_t current_plane();

// Every mesh part of the model whose material is named `from` takes the material named `to`, when that
// one is loaded; the touched meshes and then the model recompute their layer masks. The meshes are
// shared with the loaded model, so every instance of it shows the change.
void replace_model_material(model_data_t& model, stringhash from, stringhash to);

// The shader-constant overrides that every node of a ship and of its panels refers to, and the value
// blocks its entries point at (value, then room for what the register held). A copy's entries point at
// the copy's own blocks.
struct ship_material_overrides_t {
    static constexpr int32_t capacity = 3;
    // The entries in the order the ship adds them.
    static constexpr size_t material_modifier = 0, object_marker = 1, paint_color = 2;

    ship_material_overrides_t() { list.reserve(capacity); }
    ship_material_overrides_t(const ship_material_overrides_t& other);
    ship_material_overrides_t& operator=(const ship_material_overrides_t&) = delete;

    void clear() { list.clear(); }
    // Appends the register with the value (spare zero); nothing past the capacity.
    void add(uint32_t reg, const float4& value);
    // The value of entry i; null past the list.
    float4* value(size_t i) { return i < list.size() ? &list[i].block[0] : nullptr; }

    shader_constant_overrides_t list;
    float4 blocks[capacity][2];
};

// The angle brought into [-pi, pi] (fmod by 2 pi, then one turn added or taken).
float wrap_angle(float a);
// The rotation about X by the angle at the origin.
float4x4 rotation_about_x(float a);
// A critically damped spring from `from` toward `to` over the smooth time (at least 0.0001), its
// speed limited to max_speed; `velocity` carries over between calls. It never passes the target.
float smooth_critically_damped(float from, float to, float& velocity, float smooth_time, float max_speed, float dt);
// One device released the primary button while neither of the other two holds it.
bool any_release_alone(const control_bindings_t& gamepad, const control_bindings_t& mouse,
                       const control_bindings_t& keyboard);

// The ship an entity belongs to: its nearest ancestor whose class is exactly the ship's; null for none.
kelodrav_player_t* owning_ship(const entity_t* e);
// The n-th direct child (from 0); null for a null parent, a negative n or one past the last child.
entity_t* nth_child(const entity_t* parent, int32_t n);

class kelodrav_player_t : public model_t {
    KD_ENTITY_CLASS(kelodrav_player_t)
public:
    static constexpr int32_t max_guns = 20;
    static constexpr int32_t max_fire_nodes = 20;
    static constexpr int32_t max_rotors = 20;

    kelodrav_player_t();
    // Member by member. The model's nodes keep naming the original's override list until the copy's
    // activation binds its model again and points them at its own; the copy is in no render list
    // before that.
    kelodrav_player_t(const kelodrav_player_t& other) = default;

    // The model's activation, then the run-time state, the loadout, the engine sound, the start
    // position and placement for path time 0; the panels stay off.
    void on_activated() override;
    // The flight half of the frame (player_flight.cpp).
    void update() override;
    // Removes the shield bar, finishes a running secondary weapon, ends the invulnerability effect,
    // leaves rendering and takes the paint material back, then the model's deactivation.
    void on_deactivated() override;
    // "set_plane" ("plane_index", "gunner_index"; a missing one reads -1); the rest to the model.
    int handle_message(const stringhash& message, message_params_t* params) override;

    // ---- Operations other parts call
    // A request longer than the one running replaces it; a shorter or equal one is ignored.
    void vibrate(float duration, float strength);
    // One versus life less, the hit flash at full; at no lives left play stops and this ship lost.
    void lose_versus_life();
    // The damage the chosen holder's secondary weapons deal to a playfield circle this frame.
    float sub_weapon_damage_at(const float2& point, float radius);
    // The flight-plane position of the world position moved by the offset, at once.
    void move_by(const float3& offset);
    // Aims and faces left at once.
    void set_reverse_direction();
    // The world position and orientation for path time t, the push out of level geometry, the
    // control surfaces, the model root and the playfield circles (player_flight.cpp).
    void place(float t);
    // "set_player_panel": the panels off, or on (activated when the ship is active) sharing the
    // ship's material overrides. Nothing without panels.
    void set_panel(bool on);

    // ---- Loadout (player_ship.cpp); -1 takes the run's choice
    void select_secondary(int32_t index);
    void select_gunner(int32_t index);
    void select_model(int32_t index);
    void select_guns(int32_t index);
    void find_model_nodes();

    // The weapon the chosen holder holds now (its first child, when that is a secondary weapon).
    kdr_secondary_weapon_t* holder_weapon() const;
    // The gamepad binding of the ship's pad, the mouse and the keyboard bindings; neutral ones
    // without the global game data.
    struct bindings_t {
        control_bindings_t* pad;
        control_bindings_t* mouse;
        control_bindings_t* keyboard;
    };
    bindings_t bindings() const;
    // The rendering state: the model instance is in a render list.
    bool is_rendered() const { return model.render_list != nullptr; }

    // ---- Reflected
    int32_t frame_per_one_shot = 4; // frames a released gun stays blocked
    float speed = 1.0f;             // flight-plane units per second
    float accel_rate = 0.4f;        // per-frame smoothing toward the steered velocity
    float speed_underwater = 0.4f;
    float accel_rate_underwater = 0.05f;
    float roll_angle = 0.5235988f;  // radians of bank at full vertical input (30 degrees)
    float roll_speed = 6.1086524f;  // rate of the bank smoothing, per second (350 degrees)
    sphere_t bullet_scratching_sphere{{0.0f, 0.0f, 0.0f}, 15.0f}; // graze; model-space centre, world radius
    // Tested against the stage's geometry and colliders.
    sphere_t background_colli_sphere{{0.0f, 0.0f, 0.0f}, 5.0f};
    sphere_t hit_sphere{{0.0f, 0.0f, 0.0f}, 2.5f}; // enemy bullets and enemies hit it
    int32_t shot_frequency = 5;     // frames between two shot events
    int32_t max_shot_frequency = 16; // kept and copied; nothing reads it
    float2 start_pos{-0.5f, 0.0f};   // kept and copied; the stage gives the start positions
    float invulnerability_time = 1.0f;
    float sec_player_shield_hp = 300.0f;
    float sec_player_shield_reload_time = 3.0f;
    float background_collision_damage = 20.0f; // touching level geometry on hard and insane
    float ennyire_lokjon_el_a_talaj = 0.003f;  // kept and copied; nothing reads it
    // The enemies' hit flash, read from player 0: level, threshold, decay per second.
    struct enemy_flash_t {
        float max = 0.75f;
        float treshold = 0.05f;
        float speed = 3.0f;
    };
    enemy_flash_t enemy_flash;

    // ---- Run-time state
    int32_t player_index = 0; // 0 for the first ship, 1 for the second
    int32_t pad_index = -2;   // the pad binding: -2 the active user's pad (player 0), -3 all others

    float2 playfield_pos;
    float2 frame_velocity; // smoothed displacement per frame
    float2 input_vector;   // this frame's steering, after the precision factor; length at most 1
    float current_speed = 1.0f; // in use; the player-velocity trigger replaces them
    float current_accel_rate = 0.4f;
    float roll = 0.0f;        // bank, radians
    float roll_target = 0.0f; // its first smoothing stage
    // A scripted move to a flight-plane position (the player-control trigger starts it).
    float move_duration = 1.0f;
    float move_time_left = 0.0f;
    float2 move_target;
    float2 move_start;
    float2 rewind_target; // where the ship eases to while the stage rewinds (the rewind restore writes it)
    float3 world_pos;      // after the last placement
    float3 prev_world_pos; // before it
    float2 screen_pos;     // world_pos in the playfield

    playfield_circle_t background_circle;
    playfield_circle_t hit_circle;   // enemy bullets hit it
    playfield_circle_t graze_circle; // enemy bullets graze it
    float3 background_sphere_world;  // world centres of the background and hit spheres
    float3 hit_sphere_world;

    float invulnerability_left = 0.0f; // seconds; the stage's hit handling and pick-ups set it
    entity_ref_t<entity_t> invulnerability_effect; // shown while invulnerable, a clone of the stage's effect
    float hit_flash = 0.0f;   // 1 right after a hit, down by 3 a second
    float blink_flash = 0.0f; // the invulnerability blink, 0 to 0.5
    float vibration_time = 0.0f;
    float vibration_strength = 0.0f;
    uint8_t shot_counter = 0; // frames until the next shot event
    uint8_t refire_delay = 0; // frames released guns stay blocked

    int32_t gun_set = 0; // the child "Playerloves %d" of gun_set + 1
    entity_ref_t<entity_t> gun_set_node;
    // The emitters of the gun set in tree order: the first half main guns by power level, the second
    // their partners.
    std::array<entity_ref_t<kdr_bullet_emitter_t>, max_guns> guns{};
    int32_t gun_count = 0;
    float aim_angle = 0.0f;
    float base_aim = 0.0f; // 0, or pi after set_reverse_direction
    float smoothed_aim = 0.0f;
    float facing_yaw = 0.0f;
    float facing_yaw_velocity = 0.0f;

    int32_t coop_role = 0; // the co-op second ship: 0 shooting, 1 shield
    float role_switch_highlight = 0.0f; // 1 when the co-op players swapped pads; the HUD fades it
    entity_ref_t<entity_t> shield_entity;
    float shield_fade = 0.0f;
    float shield_hp = 0.0f;
    entity_ref_t<entity_t> shield_bar;      // in the HUD
    entity_ref_t<entity_t> hp_bar_template; // the HUD's "enemy_hp_bar-template"
    int32_t versus_lives = 0;

    int32_t model_index = -1; // the model bound explicitly, -1 when it follows the plane
    float ship_scale = 1.0f;
    float4 model_bounds[2];   // the model's local box after binding: minimum, maximum
    entity_ref_t<entity_t> secondary_holder;
    entity_ref_t<kdr_secondary_weapon_t> secondary_weapon;
    int32_t secondary_state = 0; // 0 idle, 1 starting, 2 running
    entity_ref_t<entity_t> gunner;
    float rotor_speed = 1.0f;

    // Model nodes by index into the instance's nodes, -1 when missing.
    int32_t rudder_node = -1;
    int32_t trim_nodes[3] = {-1, -1, -1}; // "htrim1", "htrim2", "vtrim"
    float3 trim_rest[3];                  // their rest rotations (yaw, pitch, roll)
    int32_t fire_nodes[max_fire_nodes] = {};
    int32_t fire_node_count = 0;
    int32_t rotors[max_rotors] = {};
    int32_t rotor_count = 0;

    // The constants that every node of the ship and of its panels sets while it draws: the
    // "material_modifier", the "object_marker" (the update writes it every frame) and, in versus
    // play, the "paint_color".
    ship_material_overrides_t material_overrides;
    entity_ref_t<entity_t> panels;
    bool panels_on = false;
    bool appear_effect_pending = false;

private:
    // The model's nodes (and those of the panels' models) refer to the override list.
    void share_overrides(model_data_t& m) const;
    // The first direct child of that name, or null.
    entity_t* child_named(stringhash name) const;
    // The engine sound of plane kind k starts with the ship (pending) or now (set_plane).
    void choose_engine_sound(int32_t kind, bool now);

    // The secondary-weapon machine (secondary_weapon.cpp): player 0's weapon aborts every frame without
    // control, and goes from idle through its start to running and back; the co-op role switch first.
    void update_secondary();

public:
    // Enemy bullets within the shield's rim and arc are spent on the shield.
    void absorb_with_shield();

private:
    // The firing half's steps of the update (player_firing.cpp): the co-op shield bar, the co-op second
    // ship's role switch and its fading, and the guns, aim, shield, facing, versus push-apart and
    // appear effect.
    void update_shield_bar();
    void switch_coop_role();
    void update_coop_join();
    void update_firing();
    // The guns of the power level on, the rest off; false when the set has no pair.
    bool choose_guns(kdr_bullet_emitter_t*& main, kdr_bullet_emitter_t*& partner);
    void fire(kdr_bullet_emitter_t* main, kdr_bullet_emitter_t* partner, bool dual_axis);
    void hold_fire(kdr_bullet_emitter_t* main, kdr_bullet_emitter_t* partner);
    void shot_event();
    void update_facing();
    void push_other_ship_apart();
    void spawn_appear_effect();
    // The co-op shield raised this frame, or lowered (reloading when empty, with `reload`).
    void raise_shield();
    void lower_shield(bool reload);
    void pose_shield(bool is_new);
    void create_shield_bar();
    void destroy_shield_bar();

    // The flight's steps (player_flight.cpp).
    bool is_dead() const;
    void die();
    void update_vibration(control_bindings_t& pad);
    void update_blink();
    void steer(control_bindings_t& pad, control_bindings_t& mouse, control_bindings_t& keyboard);
    void clamp_to_screen();
    void bank();
    void update_move_to();
    // The world matrix of the model root for the ship's position, aim and facing.
    float4x4 root_matrix() const;
    // The rudder by the roll; the trims from their rest by the bank angle (the keys' roll and the roll).
    void pose_control_surfaces(float bank_angle);
    void update_circles(const float4x4& root);
};
