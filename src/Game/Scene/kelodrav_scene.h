#pragma once
// The stage scene: the root of a played stage. Still partial: it holds what the world and actor layers
// built so far read of it (players, time scales, run flags, drop prototypes, the collider registries
// and geometry queries, the triggers' clock, checkpoints, sounds and keyframes) and the least frame:
// the stage clock, the sphere sensors and the clones it spawns and owns. The game modes, time as
// health and hit handling come later.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/Math/aabb.h"
#include "Core/Math/matrix.h"
#include "Core/Math/vector.h"
#include "Core/scene.h"
#include "Game/Scene/owned_tree.h"
#include "Game/Scene/spawned_entities.h"
#include "Render/game_link.h"

class kelodrav_player_t;
class kdr_collider_t;
class kdr_trianglemesh_collider_t;
struct trimesh_part_t;
class kdr_bullet_controller_t;
class kdr_rank_system_t;
class kdr_checkpoint_t;
class kdr_keyframe_trigger_t;
class sound_entity_t;
class kelodrav_enemy_t;

// The stage holds the clock the renderer reads (enemy_time_scale: the world's time scale, lowered while
// the pilot's slow-down runs; player_time_scale) as its base.
class kelodrav_scene_t : public scene_t, public game_clock_t {
    KD_ENTITY_CLASS(kelodrav_scene_t)
public:
    kelodrav_scene_t() = default;
    kelodrav_scene_t(const kelodrav_scene_t&) = default;
    // The run-time clones go first, those queued for deletion included, while the lists they take
    // themselves out of still stand.
    ~kelodrav_scene_t() override;

    // Player 0 and player 1 (null when absent); ships of this stage's tree.
    kelodrav_player_t* players[2] = {};
    int32_t player_count = 0;

    float scaled_dt = 1.0f / 60.0f; // the step time times the world's time scale

    int32_t game_over = 0;         // 1 once the clock has run out: the countdown to the continue screen runs
    float game_over_wait = 0.0f;   // seconds left of that countdown
    bool play_active = true;       // the players steer their ships
    bool clock_frozen = false;     // the piano pick-up stopped play and the clock
    int32_t killed_player = -1;    // the player a script killed, -1 for none
    bool rewinding = false;        // the world replays its snapshots this frame

    void set_rewinding(bool flag) { rewinding = flag; }

    // Hits every player whose playfield circle overlaps the sphere (world point and radius) with the
    // damage when it is above 0; true when any player overlaps. Temporary: players are not hit yet, so
    // nothing is; the probe, when set, answers in their place.
    bool damage_players_near(const float3& point, float radius, float damage);
    std::function<bool(const float3& point, float radius, float damage)> damage_probe;

    // ---- Weapon and HUD switches, drop prototypes and run-time clones
    // Switches of the players' weapons and of the HUD panels; stage scripts set them.
    bool primary_weapon_enabled = true;
    bool secondary_weapon_enabled = true;
    bool gunner_enabled = true;
    bool primary_panel_enabled = true;
    bool secondary_panel_enabled = true;
    bool gunner_panel_enabled = true;
    bool timeleft_panel_enabled = true;
    // A killer piano may drop: a piano drop clears it, and the piano pick-up's going away sets it again.
    bool piano_ready = true;

    static constexpr int32_t powerup_kind_count = 8;
    static constexpr int32_t score_powerup_count = 16;
    // The drop prototypes by power-up kind (0 none, 1 "powerup_primary", 2 "powerup_subweapon",
    // 3 "powerup_gunner", 4 "powerup_time", 5 "powerup_invulnerability", 6 "powerup_time_extend",
    // 7 "powerup_piano") and the score pick-ups "powerup_score_01" to "powerup_score_16", as entity ids
    // (0 for none), found by name when the stage activates.
    uint32_t powerup_prototypes[powerup_kind_count] = {};
    uint32_t score_powerup_prototypes[score_powerup_count] = {};
    // Null for an index outside the table, a prototype the stage lacks or one that is gone.
    entity_t* powerup_prototype(int32_t kind) const;
    entity_t* score_powerup_prototype(int32_t index) const;
    void find_powerup_prototypes();

    // ---- Colliders and level geometry (collider_queries.cpp)

    // The active colliders in registration order, each holding its index here.
    std::vector<kdr_collider_t*> colliders;
    // The active triangle-mesh colliders that have built their parts.
    std::vector<kdr_trianglemesh_collider_t*> mesh_colliders;

    // Appends the collider and stores its index in it.
    void register_collider(kdr_collider_t* collider);
    // The last collider takes the removed one's index and place; the removed one's index becomes -1.
    // Nothing for a collider not registered here.
    void unregister_collider(kdr_collider_t* collider);
    // The first collider with `player_collider` set, in registry order, that the sphere touches.
    bool point_in_colliders(const float3& point, float radius);
    // Of the colliders with `bullet_collider` set, the one whose segment test gives the smallest
    // parameter that is not negative (the earlier on ties), and that parameter in t (the largest finite
    // float when none); null when none.
    kdr_collider_t* raycast_colliders(const float3& from, const float3& to, float radius, float& t);
    // The parts of the active mesh colliders whose world box (the part's bounds through the collider's
    // world matrix) overlaps the box, in list order; `out` is emptied first.
    void collect_mesh_colliders(const aabb_t& box, std::vector<trimesh_part_t*>& out);
    // The segment against the parts whose world box overlaps the segment's bounds: the first part that
    // reports a crossing gives the world point and normal.
    bool segment_hits_geometry(float3& point, float3& normal, const float3& from, const float3& to);
    // The sphere against the parts whose world box overlaps centre +- radius: the first part that
    // reports a contact gives the face normal and the centre pushed out to touching.
    bool sphere_hits_geometry(float3& normal, float3& pushed_centre, const float3& centre, float radius);

    // ---- Hits the colliders hand to the stage (stage_hits.cpp). Temporary: each records its call and
    // answers what a test sets; the stage's hit handling and bullet tests replace them.

    struct hit_player_call_t {
        int32_t player;
        float damage;
        bool crash;
    };
    struct fire_query_t {
        float3 point;
        float radius;
    };
    struct box_query_t {
        float4x4 box;
        float3 half_extents;
    };
    // Hits the ship of that player index.
    void hit_player(int32_t player, float damage, bool crash);
    // The player fire that a world sphere takes this frame.
    float player_fire_damage_at_world(const float3& point, float radius);
    // The player bullets whose path of this frame crosses the box die; their summed damage.
    float player_bullets_hit_box(const float4x4& box, const float3& half_extents);
    // The enemy bullets whose path of this frame crosses the box die.
    void enemy_bullets_hit_box(const float4x4& box, const float3& half_extents);

    std::vector<hit_player_call_t> hit_player_calls;

    // "kill_player" (an enemy laser's lethal beam reached a ship) is counted; the rest goes to the
    // entity. Temporary: the kill itself comes with the stage's hit handling.
    int handle_message(const stringhash& message, message_params_t* params) override;
    uint32_t kill_player_messages = 0;
    std::vector<fire_query_t> fire_queries;
    std::vector<box_query_t> player_box_queries;
    std::vector<box_query_t> enemy_box_queries;
    std::function<float(const float3& point, float radius)> fire_damage_probe;      // 0 when unset
    std::function<float(const float4x4& box, const float3& half_extents)> box_fire_probe; // 0 when unset

    // ---- Stage triggers: the clock, checkpoints, stage swap, keyframes, HUD, bullets and sounds
    float time_left = 0.0f;     // the clock, seconds: the player's health
    float time_at_start = 0.0f; // the time left at the last completed segment's end
    // The recent changes of the clock that the HUD shows, each for one second: {seconds still shown,
    // amount}, slot = index & 63; older entries are overwritten when more than 64 come within a second.
    struct time_change_t {
        float shown = 0.0f;
        float amount = 0.0f;
    };
    static constexpr uint32_t time_change_slots = 64;
    time_change_t time_changes[time_change_slots];
    uint32_t time_changes_first = 0;
    uint32_t time_changes_end = 0;
    // time_left += seconds (a loss when negative), held below 100 (99.99), and the change logged in the
    // ring (stage_clock.cpp).
    void add_time(float seconds);
    // The checkpoints in activation order; each registers itself when it activates.
    static constexpr int32_t max_checkpoints = 8;
    entity_ref_t<kdr_checkpoint_t> checkpoints[max_checkpoints];
    int32_t checkpoint_count = 0;
    int32_t last_checkpoint = -1; // the index of the last checkpoint fired, -1 for none
    // Raised while a segment's remaining time is tallied into score; the HUD reads them.
    bool segment_tally_running = false;
    bool segment_tally_pending = false;
    float swap_path_time = -2000.0f; // the stage-swap trigger's path time; -2000 for none
    bool stage_swap_pending = false; // a stage-swap trigger fired: the stage continues in its second scene
    // The in-game HUD, a tree of its own whose elements are found by name; null when none.
    owned_tree_t hud_scene;
    entity_ref_t<kdr_bullet_controller_t> bullet_controller; // set by the controller's activation
    entity_ref_t<kdr_rank_system_t> rank_system;             // set by the rank system's activation
    // Reflected: the texture atlas of the bullet sprites, which the pools find when the controller starts.
    stringhash stage_bullet_atlas{"textures/bullet_atlas"};
    // Every sound entity of the tree (exact class) in pre-order, with its name, listed at begin.
    struct stage_sound_t {
        stringhash name;
        entity_ref_t<sound_entity_t> entity;
    };
    std::vector<stage_sound_t> sound_entities;
    // The keyframe triggers by exact class, sorted by path time; among equal times the one later in the
    // tree comes first. Listed at begin; a keyframe deleted since is skipped.
    struct keyframe_list_t {
        std::vector<float> times;
        std::vector<entity_ref_t<kdr_keyframe_trigger_t>> triggers;
    };
    std::map<uint32_t, keyframe_list_t> keyframe_triggers;

    // Begin: the checkpoint list, tally flags, stage swap, bullet controller and rank system reset, the
    // sounds and keyframes listed.
    void begin_stage_triggers();
    // Appends the checkpoint; its index, or -1 when the list is full.
    int32_t register_checkpoint(kdr_checkpoint_t* checkpoint);
    // Null for an index outside the list or a checkpoint that is gone.
    kdr_checkpoint_t* checkpoint(int32_t index) const;
    kdr_bullet_controller_t* get_bullet_controller() const;
    // Called when a checkpoint fires; nothing to do.
    void noop_hook() {}
    void list_keyframe_triggers();
    // For each class: the keyframe before the current camera's path time applies the blend with the one
    // after it. Nothing without a camera.
    void drive_keyframe_triggers();
    void drive_keyframe_triggers_at(float path_time);
    void list_sound_entities();
    // The first listed sound entity with that name that is still there; null for none.
    sound_entity_t* find_sound_entity(const stringhash& name) const;
    // That sound entity plays at the position, stops, or lets its loop play out; nothing for none.
    void play_sound_at(const stringhash& name, const float3& position);
    void stop_sound_entity(const stringhash& name);
    void release_sound_loop(const stringhash& name);

    // ---- the stage clock, run-time clones and the HUD scene (stage_upkeep.cpp)

    // The least frame of a stage: its own step (the clock), the tree, the sphere-sensor pass, the bullet
    // controller, then the upkeep of the run-time clones; nothing while inactive or paused. What its
    // code asks to delete is deleted as it returns, unless an outer update runs.
    void update_tree() override;
    // The clock: stage_time += scaled_dt.
    void update() override;
    // The clock starts from 0, no clone is left from an earlier play, the drop prototypes are found,
    // the triggers' and the ships' sides begin and the HUD scene activates.
    void on_activated() override;
    // Every clone goes: the active ones are deactivated first, then all leave the lists and are deleted
    // at the next safe point (the stop may come from a clone's own code). The HUD scene deactivates.
    void on_deactivated() override;

    // A clone of the prototype's subtree whose initial local matrix is the transform, queued to be
    // activated and listed by the next upkeep; the stage owns it from now on.
    entity_t* spawn_clone(const entity_t* prototype, const float4x4& transform);
    // The same; the clone's id, also written to `id`.
    uint32_t spawn_clone_id(uint32_t& id, const entity_t* prototype, const float4x4& transform);
    // Once per frame after the tree: the clones queued before it began are activated (or deleted when
    // the entity they follow is inactive; what their activation queues waits for the next upkeep), the
    // listed ones updated, the stopped ones whose subtree has finished
    // deactivated, and every inactive one deleted. While rewinding, what they queued is dropped.
    // Deletions wait until the upkeep (or the stage update it runs in) returns.
    void update_spawned();

    float stage_time = 0.0f; // the sum of the scaled frame times since the stage began
    spawned_list_t pending_spawns; // clones made this frame
    spawned_list_t spawned;        // the live run-time clones, in the order they were listed
    uint32_t spawn_epoch = 0;      // counts the stage's starts and stops, each of which empties both lists

    // ---- Stage machinery: script timers and a listener on the stage's sounds (script_timers.cpp)

    // A script function of the stage's module to run once `time` seconds of stage time have passed,
    // given its owner's handle.
    struct script_timer_t {
        float time = 0.0f;
        std::string function;
        entity_ref_t<entity_t> owner;
    };
    std::vector<script_timer_t> script_timers;
    // Appends the timer. Temporary: timers are recorded; counting them down and running their functions
    // come with the stage's frame.
    void add_script_timer(entity_t* owner, const char* function, float delay);

    // What a play, stop or loop release asked of the stage's sounds, whether a sound entity of that name
    // exists or not; tests listen through it.
    enum class sound_request_t { play, stop, release_loop };
    std::function<void(sound_request_t request, const stringhash& name, const float3& position)> sound_observer;

    // ---- The ships' side of the stage (ship_stage.cpp): what the player ships read and write of it

    // Reflected (registered by register_ship_stage_properties).
    int32_t versus_hp = 10;          // lives of each ship in versus play
    uint8_t dual_axis_control = 0;   // both ships aim with the right stick
    float water_level = -999.0f;     // a ship below this height flies under water
    uint8_t visszajatszas = 0;       // the stage replays its attract record into player 0's pad
    float2 player_startpos_singleplayer; // flight-plane start of the ship outside versus play
    float2 player1_startpos_multiplayer; // of player 0 in versus play
    float2 player2_startpos_multiplayer; // of player 1 in versus play
    // Story mode's plane, pilot and pilot ability before the stage swap and after it.
    struct story_mode_params_t {
        int32_t player_plane_index = 0;
        int32_t character_index = 0;
        int32_t gunner_index = 0;
    };
    story_mode_params_t story_mode_params_start;
    story_mode_params_t story_mode_params_end;

    int32_t versus_loser = -1;            // the player who lost a versus fight, -1 for none
    bool restart_from_checkpoint = false; // the stage re-activates itself for a checkpoint restart
    // The effect prototypes have switched to their "_underwater" forms (player 0 went below the water
    // level); it never switches back during the play.
    bool underwater_effects = false;

    // "explosion_player" (its "_underwater" form after the switch) and the invulnerability effect
    // "a_jel", as entity ids (0 for none), found by name when the stage activates.
    uint32_t player_explosion_prototype_id = 0;
    uint32_t invulnerability_effect_prototype_id = 0;
    // Begin: no versus loser, the effects above water, the prototypes found.
    void begin_ship_stage();
    // Null for a prototype the stage lacks or one that is gone.
    entity_t* player_explosion_prototype() const;
    entity_t* invulnerability_effect_prototype() const;
    // Once player 0 is below the water level: the player explosion becomes "explosion_player_underwater"
    // (none when the stage lacks it) and the underwater flag is set.
    void switch_underwater_effects();
    // The bullet-explosion effect at a world point, at most once per 0.2 s of stage time. Temporary:
    // the call is recorded; the effect comes with the stage's hit handling.
    void spawn_bullet_explosion(const float3& point);
    std::vector<float3> bullet_explosion_calls;

    // ---- The enemies' side of the stage (stage_enemies.cpp). Temporary: the registry is whole; the
    // kill and escape accounting only marks the enemy counted and records it, and the players' side of
    // the hit, touch and push services records each call and answers what a test sets; the stage's hit
    // handling replaces them.

    // The registered enemies, each holding its index here.
    std::vector<entity_ref_t<kelodrav_enemy_t>> enemies;
    // Appends the enemy and stores its index in it.
    void register_enemy(kelodrav_enemy_t* enemy);
    // The last enemy takes the removed one's index and place; the removed one's index becomes -1.
    // Nothing for an enemy not registered here.
    void unregister_enemy(kelodrav_enemy_t* enemy);
    // A kill to count: nothing when the enemy is counted already, else it is marked counted.
    void on_enemy_destroyed(kelodrav_enemy_t* enemy);
    // An escape to count: the same.
    void mark_enemy_escaped(kelodrav_enemy_t* enemy);
    // The enemies the weapons may aim at: registered, active, neither dead nor inactive, taking player
    // fire on hit spheres, the first of which is on screen (non-strict). Temporary: the stage's frame
    // does not rebuild it yet; tests fill it or call the rebuild.
    std::vector<entity_ref_t<kelodrav_enemy_t>> targetable_enemies;
    void rebuild_targetable_enemies();
    std::vector<uint32_t> destroyed_enemies; // ids, in the order counted
    std::vector<uint32_t> escaped_enemies;
    int32_t last_kill_bits = 0; // the kill bits of the last enemy that died

    // The player fire that a playfield circle takes this frame: the damage, the player it came from and
    // the hit flags (1 secondary weapon, 2 reflected bullet); the hit point when asked for.
    float player_fire_damage_at(const float2& centre, float radius, float2* hit_point, int32_t& player,
                                int32_t& hit_flags);
    struct fire_circle_query_t {
        float2 centre;
        float radius;
    };
    std::vector<fire_circle_query_t> fire_circle_queries;
    // 0, player 0 and no flags when unset.
    std::function<float(const float2& centre, float radius, int32_t& player, int32_t& hit_flags)> fire_circle_probe;

    // Hits every vulnerable player whose playfield circle (2d) or world hit sphere (3d) overlaps; true
    // when one was hit, its index in `player`.
    bool touch_players_2d(const float2& centre, float radius, float damage, int32_t& player);
    bool touch_players_3d(const float3& centre, float radius, float damage, int32_t& player);
    struct touch_call_t {
        bool _3d;
        float3 centre; // z 0 for the playfield
        float radius;
        float damage;
    };
    std::vector<touch_call_t> touch_calls;
    std::function<bool(const touch_call_t& call, int32_t& player)> touch_probe; // false when unset

    // Moves every player whose world hit sphere (sphere) or playfield circle (circle) overlaps out to
    // the touching distance.
    void push_players_out_of_sphere(const float3& centre, float radius);
    void push_players_out_of_circle(const float3& centre, float radius);
    struct push_call_t {
        bool circle;
        float3 centre;
        float radius;
    };
    std::vector<push_call_t> push_calls;
};

// The stage's ship properties, registered by its factory.
class entity_metaobject_t;
void register_ship_stage_properties(entity_metaobject_t* factory);

// The stage being played; null outside a stage (menus, logo screens).
extern kelodrav_scene_t* current_stage;
// Makes the stage (or none) the one being played, and its clock the one the renderer reads.
void set_current_stage(kelodrav_scene_t* stage);
// The stage's scaled frame time; outside a stage the application's step, else 1/60 s.
float stage_frame_time();
// The stage's second scene is playing (a stage-swap trigger switched to it); a stage start or a restart
// from the stage start clears it.
extern bool stage_swapped;
