/*
 * Writes five scene trees as JSON text and hands each to add_bson_seed with the sink and a .bson
 * name. The fuzz_ keys sit beside the entity properties on the root, so one document carries both
 * the tree and the settings for its run. Entities refer to each other by name: the "to" of a
 * message, an attractor_entity and the receivers list all repeat a "name" given elsewhere in the
 * same text, except where a missing target is wanted. The seeds go from ordinary use, through
 * extreme numbers, to values of the wrong kind.
 */
#include <string>

#include "seeds/document_seeds.h"

// A child object repeats the key particle_system_t for each sibling, so passing the text through a
// tool that keeps unique keys would drop all but one of them. Each raw string ends at the first
// closing parenthesis followed by a quote, so the JSON must not contain that pair. When renaming
// an entity, change its messages too: "later" starts inactive in its folder and is named again by
// the last message of systems.bson. In stage.bson "missing" matches no entity on purpose, and
// "centre" shares the position of "magnet", 0, 50, 0, with zero velocity limits, which gives a
// zero distance to the attractor.
KD_FUZZ_SEEDS(particles_scene) {
    // Every space, sorted and turned quads, a sprite sheet, preemission, the localised variant under a
    // language, and start, stop and deactivation between frames.
    add_bson_seed(sink, "systems.bson", R"({"scene_t": {"fuzz_frames": 48, "fuzz_camera": true, "fuzz_language": 8,
        "child": {
        "particle_system_t": {"name": "smoke", "particle_desc.texture": "textures/fuzz/smoke.dds",
            "particle_desc.spawn_freq": 2.5, "particle_desc.emitter_lifespan": -1, "particle_desc.emitterbox_size": [4, 2, 1],
            "particle_desc.tilecount_horizontal": 4, "particle_desc.tilecount_vertical": 2, "particle_desc.anim_speed": 12,
            "particle_desc.anim_default_max": 1, "particle_desc.size_anim_loop": 2, "particle_desc.size_anim_speed": 1.5,
            "particle_desc.size_anim_end": [2, 0.5], "particle_desc.sorting": true, "particle_desc.autorotate": true,
            "particle_desc.color_random_min": [0.5, 0.5, 0.5, 0.2], "particle_desc.color_anim_end": [1, 0, 0, 0],
            "particle_desc.soft_fade_depth": 20, "particle_desc.gravity": 30, "particle_desc.wind": [5, 0, 0],
            "particle_desc.lifetime_randomness": 0.3, "particle_desc.HACKFLAGS": 5, "preemit_framecount": 30,
            "initial_local_matrix": {"p": [0, 10, 50], "r": [30, 0, 0], "s": [2, 2, 2]}},
        "particle_system_t": {"name": "local", "space": 1, "particle_desc.spawn_freq": 1, "particle_desc.emitter_lifespan": 3,
            "particle_desc.particle_size_velocity": -2, "particle_desc.particle_size_damping": 0.5,
            "particle_desc.inherit_emitter_velocity": 0.5, "particle_desc.HACKFLAGS": 1,
            "initial_local_matrix": {"p": [5, 0, 0], "r": [0, 90, 0], "s": [1, 1, 1]}},
        "particle_system_t": {"name": "screen", "space": 2, "particle_desc.spawn_freq": 4, "particle_desc.spawn_angle": 360,
            "particle_desc.rotation_speed_min": -180, "particle_desc.rotation_speed_max": 180, "z_sort_shift": -10},
        "particle_system_t": {"name": "gui", "space": 3, "particle_desc.HACKFLAGS": 2, "particle_desc.material": "none.mtl"},
        "particle_system_loc_t": {"name": "loc", "texture_eng": "eng", "texture_jap": "textures/fuzz/smoke",
            "particle_desc.fadeout_time": 0, "particle_desc.player_particle": true},
        "folder_t": {"activate_at_startup": false, "child": {"particle_system_t": {"name": "later"}}}},
        "fuzz_messages": [{}, {"message": "stop", "to": "smoke"}, {"message": "start", "to": "smoke"},
                          {"message": "deactivate", "to": "local"}, {"message": "activate", "to": "local"},
                          {"message": "stop"}, {}, {"message": "start"}, {"message": "pause", "to": "screen"},
                          {"message": "resume", "to": "screen"}, {"message": "activate", "to": "later"}]}})");

    // A stage: an attractor, collision with receivers that stop and deactivate systems, slowed enemies.
    add_bson_seed(sink, "stage.bson", R"({"kelodrav_scene_t": {"fuzz_frames": 64, "fuzz_stage": 0.333,
        "fuzz_player": 0.5, "fuzz_hits": 2, "child": {
        "folder_t": {"name": "magnet", "initial_local_matrix": {"p": [0, 50, 0], "r": [0, 0, 0], "s": [1, 1, 1]}},
        "particle_system_t": {"name": "pulled", "particle_desc.attractor_entity": "magnet",
            "particle_desc.attractor_strength": 400, "particle_desc.spawn_freq": 3, "particle_desc.emitter_lifespan": -1,
            "collision_params.collider": true, "collision_params.minden_ennedik": 3, "collision_params.size_multiplier": 2,
            "collision_params.damage": 5, "collision_params.message": "stop",
            "collision_params.receivers": ["pulled", "missing", "other"]},
        "particle_system_t": {"name": "other", "particle_desc.player_particle": true, "particle_desc.spawn_freq": 0.5,
            "particle_desc.emitter_lifespan": -1, "collision_params.collider": true, "collision_params.minden_ennedik": 0,
            "collision_params.message": "deactivate", "collision_params.receivers": ["magnet", "other"]},
        "particle_system_t": {"name": "centre", "particle_desc.attractor_entity": "magnet",
            "particle_desc.velocity_min": 0, "particle_desc.velocity_max": 0, "particle_desc.attractor_strength": 10,
            "initial_local_matrix": {"p": [0, 50, 0], "r": [0, 0, 0], "s": [1, 1, 1]}},
        "kelodrav_camera_t": {"name": "camera"}},
        "fuzz_messages": [{}, {}, {"message": "deactivate", "to": "magnet"}, {"message": "activate", "to": "magnet"},
                          {"message": "start", "to": "pulled"}]}})");

    // The bounds: a full system, tile counts beyond any sheet, an hour of preemission asked for.
    add_bson_seed(sink, "bounds.bson", R"({"kelodrav_scene_t": {"fuzz_frames": 12, "fuzz_stage": 1, "child": {
        "particle_system_t": {"particle_desc.spawn_freq": 30000, "particle_desc.emitter_lifespan": -1,
            "particle_desc.fadein_time": 1000, "particle_desc.sorting": true},
        "particle_system_t": {"particle_desc.tilecount_horizontal": 100000, "particle_desc.tilecount_vertical": -3,
            "particle_desc.anim_default_max": 1e30, "particle_desc.anim_speed": 1e30, "preemit_framecount": 5000},
        "particle_system_t": {"particle_desc.spawn_freq": 1e38, "particle_desc.emitter_lifespan": 2147483647,
            "particle_desc.size_anim_speed": 1e38, "particle_desc.fadein_time": -1}}}})");

    // Values of the wrong kinds and extremes.
    add_bson_seed(sink, "wrong_kinds.bson", R"({"scene_t": {"fuzz_frames": 1000, "fuzz_language": 42,
        "fuzz_cinematic": true, "fuzz_messages": 3, "child": {
        "particle_system_t": {"particle_desc.spawn_freq": "many", "particle_desc.emitterbox_size": [1],
            "particle_desc.global_color": {}, "particle_desc.tilecount_horizontal": 2.9, "space": 9,
            "particle_desc.size_anim_loop": -7, "collision_params.receivers": [1, 2], "particle_desc.sorting": "yes",
            "particle_desc.velocity_mask": [1e38, -1e38, 0], "particle_desc.lifetime_randomness": -5,
            "particle_desc.color_anim_duration": 0, "particle_desc.fadeout_time": 0, "particle_desc.maradjonugy_time": 0,
            "particle_desc.fadein_time": 0, "z_sort_shift": [], "particle_desc.soft_fade_depth": -0.0},
        "particle_system_loc_t": {"texture_eng": 7, "texture_ger": [], "particle_desc.texture": 12345}}}})");

    // A lone localised system as the root.
    add_bson_seed(sink, "loc_root.bson", R"({"particle_system_loc_t": {"texture_eng": "textures/fuzz/smoke",
        "texture_ger": "ger", "fuzz_language": 1, "fuzz_force": true, "activate_at_startup": false}})");
}
