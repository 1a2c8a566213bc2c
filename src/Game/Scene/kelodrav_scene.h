#pragma once
// The stage scene: the root of a played stage and the game's referee. It owns the clock that is the
// players' health and ends the run, begins and stops the play (ships by game mode, prototypes, render
// settings, the HUD scene), and drives each frame in a fixed order: the snapshot wait, a stage swap or
// restart, then, unless the frontend holds the game, the tree (its own step first: clock, time scale,
// script timers, attract demo, render settings), the sensors, the bullet passes, the clones it spawns
// and owns; then the HUD, and last the snapshot submitted. Its registries serve the actors (colliders, enemies,
// checkpoints, sounds, keyframes), and it answers their hits: player damage, deaths, the fire and
// bullet tests, clones and sounds, and records itself for the rewind (snapshot_store.h).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/Math/aabb.h"
#include "Core/Math/matrix.h"
#include "Core/Math/vector.h"
#include "Core/scene.h"
#include "Game/Scene/attract_record.h"
#include "Game/Scene/owned_tree.h"
#include "Game/Scene/player_fire_grid.h"
#include "Game/Scene/snapshot_store.h"
#include "Game/Scene/spawned_entities.h"
#include "Render/game_link.h"
#include "Render/resources.h"

class kelodrav_player_t;
class kdr_collider_t;
class kdr_trianglemesh_collider_t;
struct trimesh_part_t;
class kdr_bullet_controller_t;
class kdr_bullet_system_t;
class kdr_rank_system_t;
class kdr_checkpoint_t;
class kdr_keyframe_trigger_t;
class sound_entity_t;
class kelodrav_enemy_t;
class enemy_wave_t;

// The stage holds the clock the renderer reads (time_scale: the world's time scale, lowered while
// the pilot's slow-down runs; replay_speed: the rewind's pace) as its base.
class kelodrav_scene_t : public scene_t, public game_clock_t {
    KD_ENTITY_CLASS(kelodrav_scene_t)
public:
    // Every property at its default, the attract record zeroed, the savers registered.
    kelodrav_scene_t();
    // Properties, texts and the attract record; the HUD and the run-time clones stay with the original.
    kelodrav_scene_t(const kelodrav_scene_t& other);
    // Waits for the snapshot job; the run-time clones go first, those queued for deletion included,
    // while the lists they take themselves out of still stand; then the HUD scene. No longer current.
    ~kelodrav_scene_t() override;

    // ---- Lifecycle (stage_lifecycle.cpp)

    // Loads "scenes/guiscene_ingame" as the HUD scene, which the stage owns.
    void post_load() override;
    // Current stage and camera, the tree's activation (begin), then the start checkpoint, or the
    // stage-swap point when the second scene has just arrived.
    void activate(bool force) override;
    // Begin: a fresh play of the stage (ships by mode, prototypes, render settings, clock, HUD).
    void on_activated() override;
    // Stop: audio reset, every clone stops (and is deleted at the next safe point), the HUD deactivates.
    void on_deactivated() override;
    // Waits for the snapshot job, deactivates as the current stage, then leaves none current.
    void deactivate() override;
    // "achievement_boss_destroyed", "controller vibration" ("time", "strength") and "kill_player"; then
    // the entity's own handling in every case.
    int handle_message(const stringhash& message, message_params_t* params) override;

    // ---- The frame (stage_update.cpp)

    // The per-frame driver of the whole stage (see the class comment); nothing while inactive or
    // paused. What its code asks to delete is deleted as it returns, unless an outer update runs.
    void update_tree() override;
    // The scene's own step, before its children.
    void update() override;
    // The frontend holds the game: an audio pause bit is set or the window lost its focus.
    static bool frontend_holds_game();
    // Step 10: the world's time scale (and the replay pace) of this frame.
    void update_time_scale();
    // Step 20: the stage-swap fade for the HUD.
    void update_swap_fade();
    // Co-op: both players holding role switch swap their pads, once per hold.
    void update_role_switch();

    // ---- Clock (stage_clock.cpp)

    // Step 21: the clock (time as health), the end of the run and the continue screen, the audio
    // pitches; then the time-change ring ages.
    void update_clock();
    void age_time_changes();

    // ---- Render settings (stage_render_settings.cpp)

    // Begin: fog, shadows, the environment cube and the bullet atlas; the caustics frames.
    void reset_render_state();
    void find_caustics_textures();
    // Every frame: the stage's render values, the slow-motion look, the caustics, "qor_vegetation" and
    // the bloom's drift with the slow motion.
    void apply_render_settings();
    void apply_slow_motion_look();
    void apply_caustics();
    void apply_vegetation();
    void apply_bloom_drift();

    // ---- Properties (in registration order where they are declared here)
    uint8_t players_hurt_each_other = 0; // player bullets hit the other player
    float time_to_complete = 180.0f;     // the clock at begin
    stringhash reflection_cube{"textures/cubemap1"};
    float ocean_speed = 1.0f;
    float ocean_tiling = 0.001f;
    float ocean_detail_tiling = 0.01f;
    float ocean_normalstrength = 0.001f;
    float ocean_amplitude = 100.0f; // the ocean spectrum's gain; a change regenerates the spectrum
    float ocean_reflectivity = 1.0f;
    float ocean_distortion = 0.1f;
    float ocean_depth_fade = 75.0f;
    color4f ocean_color{0.0f, 0.0f, 0.0f, 1.0f};
    float bloom_exposure = 1.0f;  // stored only
    float bloom_intensity = 1.0f; // stored only
    float paint_steps = 4.0f;     // "qor_constant_paint" x, y, z
    float paint_steepness = 4.0f;
    float paint_intensity = 0.0f;
    float normal_buffer_distance = 500.0f; // stored only
    float3 shadow_planes{0.0f, 650.0f, 800.0f};
    float shadow_drop = 0.0f;
    float mirror_drop = 0.0f;
    std::string caustics_filename; // the frames are this name followed by 00, 01, ...
    float caustics_speed = 16.0f;  // frames per second of stage time
    float4 qor_vegetation{0.1f, 0.1f, 2.0f, 4.0f};
    // A text block the stage shows: four lines and a colour no property sets.
    struct stage_text_t {
        std::string nulladik_sor, elso_sor, masodik_sor, harmadik_sor;
        float4 color{1.0f, 1.0f, 1.0f, 1.0f};
    };
    stage_text_t palya_eleje_szoveg;  // at the stage's start
    stage_text_t palya_kozepe_szoveg; // after the stage swap
    uint8_t prologue_stage = 0;       // stored only

    // ---- Run state
    kdr_snapshot_driver_t snapshot_driver;
    bool role_switch_latch = true;    // co-op role switch re-armed: neither player holds it
    bool restart_requested = false;   // carried out at the next update, from the checkpoint or the start
    bool hud_panel_flag = false;      // the HUD's own
    int32_t no_damage_state = 0;      // 1 players take no damage; 2 also the clock stands
    float swap_fade_timer = -1.0f;    // seconds since the stage swap; -1 while no swap fade runs
    float swap_fade = 0.0f;           // 0 to 1, for the HUD
    int32_t hit_frames[2] = {};       // per player: 2 after a hit, counted down each world update
    float last_explosion_time = 0.0f; // stage time of the last bullet explosion
    entity_ref_t<entity_t> boss_hp_bar; // the HUD's "boss_hp_bar"
    // The world's update was skipped (the frontend holds the game) in the last frame.
    bool world_held = false;
    std::vector<qor3d::texture_ref_t> caustics_textures;
    qor3d::texture_ref_t bullet_atlas_texture;
    kdr_attract_record_t attract_record; // the attract demo (attract_record.h)
    int32_t attract_cursor = 0;          // stage updates since begin

    // ---- Player damage and drops (stage_damage.cpp)
    // Begin: the drop table from the chances of the prototypes of kinds 2 to 7, each kind's share in whole
    // percent (weights below 0 count 0), the rest the kind of the largest weight (the earlier on ties),
    // all 0 when none of them exists.
    void build_drop_table();
    static constexpr int32_t drop_table_size = 100;
    uint8_t drop_table[drop_table_size] = {};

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

    // Sets or clears the rewind ability's request on the snapshot store; the stage rewinds once a
    // snapshot is held.
    void set_rewinding(bool flag) { snapshot_driver.set_rewinding(flag); }

    // The one way a player loses time (see stage_damage.cpp): nothing for an invulnerable player, with
    // play off or while no damage is taken; versus play costs a life instead. `crash`: the body of an
    // enemy hit the ship.
    void hit_player(int32_t player, float damage, bool crash);
    // The ship of that index, null outside 0 to player_count - 1.
    kelodrav_player_t* player_at(int32_t index) const;
    // A hit cost player 0 weapon levels: the levels go, scattered as primary pick-ups around the ship.
    void lose_weapon_levels(kelodrav_player_t& ship);
    // Hits (when the damage is above 0) every player whose playfield collision circle overlaps the
    // world sphere taken into the playfield; true when any player overlaps. False without a camera.
    bool damage_players_near(const float3& point, float radius, float damage);
    // Hits every vulnerable player whose playfield hit circle (2d) or world hit sphere (3d) overlaps,
    // strictly; true when one was hit, the last one's index in `player`. False with play off.
    bool touch_players_2d(const float2& centre, float radius, float damage, int32_t& player);
    bool touch_players_3d(const float3& centre, float radius, float damage, int32_t& player);
    // An enemy died by damage: counted once; its blast, the kill counters, the rank and its wave's time
    // bonus (nothing but the count once the run has ended).
    void on_enemy_destroyed(kelodrav_enemy_t* enemy);
    // The wave's bonus of one kill (cut to tenths) onto the clock as add_time adds; nothing for 0.
    void add_enemy_time_bonus(const enemy_wave_t* wave);
    // An enemy left unkilled: counted once, as missed when it counts for the hit ratio in a wave.
    void mark_enemy_escaped(kelodrav_enemy_t* enemy);
    // The stage ends: every live enemy that has been seen and is not counted yet escaped, in the active
    // part of the tree and of the run-time clones.
    void count_unkilled_enemies();
    int32_t last_kill_hit_flags = 0; // the hit flags of the last enemy that died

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

    // ---- Player fire and bullet tests (stage_fire_tests.cpp). The pools are walked in place, in pool
    // order; a bullet path is its last step, from its previous to its current (effective) position.

    // The player fire a playfield circle takes this frame: the players' secondary weapons, then every
    // live player bullet whose path meets the circle (it dies, a hit effect shows where it met); the sum
    // times "playerbullet_damage_multiplier". `player`: the player it came from; `hit_flags`: 1 a
    // secondary weapon, 2 a reflected bullet; the last bullet's hit point when asked for.
    float player_fire_damage_at(const float2& centre, float radius, float2* hit_point, int32_t& player,
                                int32_t& hit_flags);
    // The same for a world sphere, taken into the playfield.
    float player_fire_damage_at_world(const float3& point, float radius);
    // The first live player bullet (in pool order) whose path meets the circle dies with its hit effect;
    // false when none.
    bool player_bullets_hit_circle(const float2& centre, float radius);
    // The player bullets whose path, taken to the world, crosses the oriented box die with their hit
    // effect; their summed damage (not scaled).
    float player_bullets_hit_box(const float4x4& box, const float3& half_extents);
    // The enemy bullets whose world path of this frame crosses the box (a scaled orthogonal basis) die,
    // with a bullet explosion where they entered.
    void enemy_bullets_hit_box(const float4x4& box, const float3& half_extents);
    // Once per frame: each enemy bullet that has hit points loses one for every frame a player bullet
    // meets its hit circle, and dies at the last with its "explosion_effect".
    void destroy_shot_bullets();
    // Once per frame with "players_hurt_each_other": a moving player bullet that reaches the other
    // player's hit circle hits that player and dies.
    void player_bullets_hit_players();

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
    // Two-player play needs the active user's pad and another user's pad connected; one player always
    // has what it needs (stage_sounds.cpp).
    bool controllers_ready() const;

    // ---- Run-time clones (stage_upkeep.cpp)

    // Begin: no clone is left from an earlier play (those still listed stop and are deleted at the next
    // safe point), the lists keep their room.
    void reset_spawned();
    // Stop: every clone goes: the active ones are deactivated first, then all leave the lists and are
    // deleted at the next safe point (the stop may come from a clone's own code).
    void stop_spawned();

    // A clone of the prototype's subtree whose initial local matrix is the transform, queued to be
    // activated and listed by the next upkeep; the stage owns it from now on.
    //
    // The spawner may make the clone follow an entity without being its child (a cannon's smoke, an
    // enemy's muzzle flash, a cloner's clone): its `parent` points at the spawner (or the spawner's
    // parent), which is active as it spawns. That pointer never outlives what it names: what a clone
    // follows is either an entity of the stage's tree, which goes only with the stage, after the
    // stage's clones, or a part of another clone, which only this upkeep deletes, after letting every
    // follower of it go in place.
    entity_t* spawn_clone(const entity_t* prototype, const float4x4& transform);
    // The same; the clone's id, also written to `id`.
    uint32_t spawn_clone_id(uint32_t& id, const entity_t* prototype, const float4x4& transform);
    // Every clone spawn_clone has made, for a frame's census (a frame that spawns none allocates
    // nothing); never reset, never recorded.
    uint64_t clones_spawned = 0;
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
    // Narrows the player-fire tests of a frame to the bullets near each circle; forgotten each frame.
    player_fire_grid_t fire_grid;
    std::vector<uint32_t> fire_candidates; // the records a fire test met, its room kept
    // Calls visit(i) for each of the pool's records near the circle; false: walk the pool whole.
    template <class Visit>
    bool near_player_bullets(const kdr_bullet_system_t& pool, const float2& centre, float radius, Visit visit) {
        // Padded past the circle's box, so that rounding in the exact test never reaches a bullet left out.
        const float reach = std::fabs(radius) + 0.01f;
        return fire_grid.for_each_candidate(pool, centre.x - reach, centre.y - reach, centre.x + reach,
                                            centre.y + reach, visit);
    }

    // ---- Stage machinery: script timers and a listener on the stage's sounds (script_timers.cpp)

    // A function of the script module to run, given its owner's handle, once `time` seconds of scaled
    // stage time have passed. Plain bytes, so the rewind copies them.
    struct script_timer_t {
        float time = 0.0f;
        int32_t function = 0; // the module function's id
        uint32_t owner = 0;   // the owner's entity id (0 none)
    };
    static_assert(sizeof(script_timer_t) == 12);
    std::vector<script_timer_t> script_timers;
    // Appends the timer. The function is found once, here: by its declaration ("void f(int)"), or by
    // its name alone. One the module lacks, or that does not take a single 32-bit integer, is not added.
    void add_script_timer(entity_t* owner, const char* function, float delay);
    // Step 12: every timer counts down by the scaled frame time; one at 0 or below runs on a free
    // context of the script host with its owner's handle, and the last timer takes its place.
    void run_script_timers();

    // What a play, stop or loop release asked of the stage's sounds, whether a sound entity of that name
    // exists or not; tests listen through it.
    enum class sound_request_t { play, stop, release_loop };
    std::function<void(sound_request_t request, const stringhash& name, const float3& position)> sound_observer;

    // ---- The ships' side of the stage (ship_stage.cpp): what the player ships read and write of it

    // Reflected.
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
    // "bullet_explosion" and "bullet_hit" (their "_underwater" forms after the switch), as entity ids.
    uint32_t explosion_prototype_id = 0;
    uint32_t bullet_hit_prototype_id = 0;
    entity_t* explosion_prototype() const;
    entity_t* bullet_hit_prototype() const;
    // Once player 0 is below the water level: the three effect prototypes become their "_underwater"
    // forms (none where the stage lacks one) and the underwater flag is set.
    void switch_underwater_effects();
    // The bullet-explosion effect at a world point (stop-requested), at most once per 0.2 s of stage
    // time; nothing without the prototype.
    void spawn_bullet_explosion(const float3& point);

    // ---- The enemies' side of the stage (stage_enemies.cpp): their registry, the enemies the weapons
    // aim at, and the push-outs of their spheres.

    // The registered enemies, each holding its index here.
    std::vector<entity_ref_t<kelodrav_enemy_t>> enemies;
    // Appends the enemy and stores its index in it.
    void register_enemy(kelodrav_enemy_t* enemy);
    // The last enemy takes the removed one's index and place; the removed one's index becomes -1.
    // Nothing for an enemy not registered here.
    void unregister_enemy(kelodrav_enemy_t* enemy);
    // The enemies the weapons may aim at: registered, active, neither dead nor inactive, taking player
    // fire on hit spheres, the first of which is on screen (non-strict); rebuilt by the stage's own step.
    std::vector<entity_ref_t<kelodrav_enemy_t>> targetable_enemies;
    void rebuild_targetable_enemies();
    // Both lists' room, taken as the stage begins so that no frame of play grows them.
    void reserve_enemy_room();

    // Moves every player whose world collision sphere (sphere) or playfield collision circle (circle)
    // overlaps, strictly, out to the touching distance; its flight-plane position follows. A player at
    // the very centre stays.
    void push_players_out_of_sphere(const float3& centre, float radius);
    void push_players_out_of_circle(const float3& centre, float radius);
};

// The stage being played; null outside a stage (menus, logo screens).
extern kelodrav_scene_t* current_stage;
// Makes the stage (or none) the one being played, and its clock the one the renderer reads.
void set_current_stage(kelodrav_scene_t* stage);
// The stage whose start or frame is under way, null between them. One stage plays at a time, and one
// save job records the one snapshot store: a stage that would start within another's start or frame
// (a stage inside the stage, or a clone of one) is left out, and none runs a frame within another's.
extern kelodrav_scene_t* stage_at_work;
class stage_work_scope_t {
public:
    explicit stage_work_scope_t(kelodrav_scene_t* stage) : outer_(stage_at_work) { stage_at_work = stage; }
    ~stage_work_scope_t() { stage_at_work = outer_; }
    stage_work_scope_t(const stage_work_scope_t&) = delete;
    stage_work_scope_t& operator=(const stage_work_scope_t&) = delete;

private:
    kelodrav_scene_t* outer_;
};
// The volume of audio group 0 "effect", 1 "local_music", 2 "voice", 3 "menusound" or 5 the master
// group; other numbers, and a group the audio system lacks, change nothing.
void set_sound_group_volume(int32_t group, float volume);
// The stage's scaled frame time; outside a stage the application's step, else 1/60 s.
float stage_frame_time();
// The stage's second scene is playing (a stage-swap trigger switched to it); a stage start or a restart
// from the stage start clears it.
extern bool stage_swapped;
// Versus play: stage updates since the versus screen reset it; the twentieth ends the run.
extern int32_t versus_frame_counter;
// The first camera of the tree in pre-order (exact class), or null.
class kelodrav_camera_t;
kelodrav_camera_t* first_camera_of(entity_t* tree);
