#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "seeds/document_seeds.h"

namespace {

// A camera whose track runs along +x, 50 units back and unturned.
constexpr const char* camera = R"("kelodrav_camera_t": {"name": "camera", "vel": 10,
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";

// A stage with the two ships and the camera before the children, and the harness's controls.
const char* stage_text(const std::string& controls, const std::string& children) {
    static std::string text;
    text = R"({"kelodrav_scene_t": {"name": "stage", )" + controls + R"(, "child": {
        "kelodrav_player_t": {"name": "player0"}, "kelodrav_player_t": {"name": "player1"}, )" +
           camera + ", " + children + "}}}";
    return text.c_str();
}

} // namespace

KD_FUZZ_SEEDS(stage) {
    // The content's own documents, each played as the only child of a stage.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(KD_CONTENT_SOURCE_DIR "/memfile/scenes", ec)) {
        if (entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        add_bson_seed(sink, ("content_" + entry.path().stem().string() + ".bson").c_str(), text.c_str());
    }

    // Clones that stop the stage from their own code: at their first update, as they meet, as they are
    // hit, as they activate; and a cloner whose clone follows it.
    add_bson_seed(sink, "clones_stop_the_stage.bson", stage_text(R"("fuzz_frames": 12, "fuzz_hits": 1, "fuzz_messages": [
            {"spawn": "stopper"}, {}, {"message": "activate", "to": "scene_entity"}, {"spawn": "range_stopper"}, {},
            {"message": "activate", "to": "scene_entity"}, {"spawn": "sensor"}, {"spawn": "sensor"}, {},
            {"message": "activate", "to": "scene_entity"}, {"spawn": "hit", "follow": "player0"}, {"spawn": "cloner"}])",
        R"("folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
            "kdr_message_trigger_t": {"name": "stopper", "trigger_on_activate": true,
                                      "receivers": ["scene_entity", "stopper"], "message": "deactivate"},
            "kdr_message_range_trigger_t": {"name": "range_stopper", "initial_local_matrix": {"p": [0, 0, 0],
                "r": [0, 0, 0], "s": [1000, 1000, 1000]}, "in.receivers": ["scene_entity"], "in.message": "deactivate"},
            "kdr_sphere_sensor_t": {"name": "sensor", "receiver": "stage", "message": "deactivate", "radius": 5},
            "kdr_sphere_collider_t": {"name": "hit", "kellebulletmessage": true, "message": "deactivate",
                                      "receivers": ["stage"], "spheres": [{"center": [0, 0, 0], "radius": 3}]},
            "cloner_t": {"name": "cloner", "prototype_names": ["stopper"], "lifetime": 0.05,
                         "release_parent_on_deactivate": true}}})"));

    // Enemies with colliders and hit spheres, a bullet controller with kinds and patterns fired by
    // emitters, drops and a watcher of the enemies' deaths.
    add_bson_seed(sink, "enemies_and_bullets.bson", stage_text(R"("fuzz_frames": 24, "fuzz_hits": 3, "fuzz_messages": [
            {}, {"message": "trigger", "to": "dead_watch"}, {"spawn": "powerup_time"}, {}, {"message": "pause"},
            {"message": "resume"}, {"message": "deactivate", "to": "e1"}, {"rewind": true}, {"spawn": "e0"},
            {"rewind": false}, {"message": "activate", "to": "e1"}])",
        R"("kdr_bullet_controller_t": {"name": "bullets", "child": {
            "kdr_bullet_descriptor_t": {"name": "d0", "kepernyo_szeletol_nem_megijedo": true},
            "kdr_bullet_descriptor_t": {"name": "d1", "damage": 5, "hp": 3}}},
        "folder_t": {"name": "patterns", "child": {
            "kdr_bullet_action_container_t": {"name": "ring", "repeat_count": 8, "child": {
                "kdr_bullet_fire_t": {"bullet_index": 1}, "kdr_bullet_wait_t": {"wait_tick_min": 2, "wait_tick_max": 4},
                "kdr_bullet_change_dir_t": {}, "kdr_bullet_accel_t": {}}}}},
        "kdr_powerup_t": {"name": "powerup_time", "activate_at_startup": false, "chance": 100},
        "enemy_wave_t": {"name": "wave", "child": {
            "kelodrav_enemy_t": {"name": "e0", "hp": 3, "score": 100, "child": {
                "kdr_sphere_collider_t": {"spheres": [{"center": [0, 0, 0], "radius": 2}], "vulnerability_multiplier": 1},
                "kdr_bullet_emitter_t": {"name": "gun", "bullet_pattern": "ring", "time": 0.1}}},
            "kelodrav_enemy_t": {"name": "e1", "hp": 1e30, "child": {
                "kdr_box_collider_t": {"extent": [1, 2, 3], "damage": 1, "message": "stop", "receivers": ["e0"]}}}}},
        "kdr_on_enemy_dead_t": {"name": "dead_watch", "message": "deactivate", "message_recipients": ["wave"]})"));

    // Triggers and machinery along the camera's path: messages, activation, checkpoints, doors, rotators,
    // delays and sensors that meet.
    add_bson_seed(sink, "triggers_and_machinery.bson", stage_text(R"("fuzz_frames": 32, "fuzz_messages": [
            {"message": "trigger", "to": "later"}, {}, {"message": "trigger", "to": "later", "delay": 0.05}])",
        R"("kdr_message_trigger_t": {"name": "early", "path_time": 0.01, "receivers": ["box", "scene_entity"],
                                  "message": "pause"},
        "kdr_message_trigger_t": {"name": "later", "path_time": 5, "receivers": ["scene_entity"], "message": "resume"},
        "kdr_activate_trigger_t": {"name": "switch", "path_time": 0.02, "m_activate": ["rotor"], "m_deactivate": ["box"]},
        "kdr_checkpoint_t": {"name": "cp", "path_time": 0.03, "player_time": 30},
        "delayer_t": {"name": "wait", "delay": 0.1, "activate_children": true, "child": {
            "kdr_rotate_t": {"name": "rotor", "axis": [0, 1, 0], "rotspeed": 90, "child": {"folder_t": {"name": "box"}}}}},
        "kdr_door_t": {"name": "door", "spawn_time": 0.05},
        "kdr_sphere_sensor_t": {"name": "s0", "receiver": "box", "message": "deactivate", "radius": 2},
        "kdr_sphere_sensor_t": {"name": "s1", "receiver": "s0", "message": "deactivate", "radius": 2})"));

    // The run's end by the clock, by "kill_player" and by the versus frame rule, in each mode, with
    // checkpoints to restart from, a stage swap point and effects that turn underwater.
    const std::string flow = R"("kdr_checkpoint_t": {"name": "cp0", "path_time": 0.01, "player_time": 0.1, "child": {
            "kdr_stage_swap_trigger_t": {"name": "swap", "path_time": 0.02}}},
        "kdr_checkpoint_t": {"name": "cp1", "path_time": 0.04},
        "kdr_slow_down_gunner_t": {"name": "slow"},
        "folder_t": {"name": "effects", "activate_at_startup": false, "child": {
            "folder_t": {"name": "bullet_explosion"}, "folder_t": {"name": "bullet_hit_underwater"}}})";
    const struct {
        const char* name;
        const char* controls;
    } runs[] = {
        {"clock_runs_out.bson", R"("fuzz_frames": 32, "fuzz_time": 0.1, "water_level": 1000)"},
        {"story_coop.bson", R"("fuzz_frames": 16, "fuzz_mode": 3, "fuzz_messages": [{"message": "kill_player",
            "to": "scene_entity"}, {"message": "controller vibration", "to": "scene_entity", "time": 2, "strength": 0.5}])"},
        {"versus.bson", R"("fuzz_frames": 24, "fuzz_mode": 4, "visszajatszas": true, "fuzz_messages": [
            {"message": "achievement_boss_destroyed", "to": "scene_entity"}, {"rewind": true}])"},
    };
    for (const auto& r : runs)
        add_bson_seed(sink, r.name, stage_text(r.controls, flow));

    // A cloner inside its own prototype: each upkeep activates one more, never looping.
    add_bson_seed(sink, "cloner_of_its_own_prototype.bson", stage_text(R"("fuzz_frames": 6, "fuzz_messages": [
            {"spawn": "self_cloner"}, {"spawn": "self_cloner"}])",
        R"("folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
            "folder_t": {"name": "self_cloner", "child": {
                "cloner_t": {"prototype_names": ["self_cloner"], "lifetime": -1}}}}})"));

    // The stage's services asked directly: hits and contacts, fire on destroyable bullets, boxes, kills
    // and escapes of a wave's enemies, and the script functions with good and bad arguments.
    add_bson_seed(sink, "services_and_scripts.bson", stage_text(R"("fuzz_frames": 20, "players_hurt_each_other": true,
        "fuzz_messages": [
            {"hit": [0, 2, 1]}, {"hit": [1, 0.005, 0], "touch": [0, 0, 0, 3, 1]},
            {"shoot": [-3, 0, 3, 0, 2, 1, 0, 0], "enemy_shot": [0, 0, 0, 0, 0, 0, 3, 1], "fire": [0, 0, 1]},
            {"push": [0, 0, 0, 5], "box": [0, 0, 0, 1, 1, 1, 2]},
            {"kill": "e0", "escape": "e1", "bonus": "wave", "count_unkilled": true},
            {"script": "add_player_damage"}, {"script": "is_player_hit", "a": 7},
            {"script": "play_sfx_at", "n": 0, "p": [1, 2, 3]}, {"script": "play_sound_entity", "a": 3},
            {"script": "set_sound_entity_volume", "a": 4, "f": 0.5}, {"script": "add_script_timer", "a": 2, "n": 1},
            {"script": "add_script_timer", "a": 0, "n": 4, "f": -1}, {"script": "print_screen", "n": 5},
            {"script": "kill_player_index", "a": -3}, {"volume": [5, 0.5]}, {"script": "no_such_function"},
            {"script": "kill_player"}])",
        R"("sound_entity_t": {"name": "boom"}, "folder_t": {"name": "playerhit_cloner"},
        "kdr_powerup_t": {"name": "powerup_primary", "activate_at_startup": false},
        "folder_t": {"name": "a_jel", "activate_at_startup": false},
        "kdr_bullet_controller_t": {"name": "bullets", "child": {
            "kdr_bullet_descriptor_t": {"name": "d0"},
            "kdr_bullet_descriptor_t": {"name": "d1", "hp": 3, "explosion_effect": "boom"}}},
        "enemy_wave_t": {"name": "wave", "maxtimebonus": 5, "child": {
            "kelodrav_enemy_t": {"name": "e0", "robbannyal_fel_ha_kilonek": true, "explosion_radius": 100},
            "kelodrav_enemy_t": {"name": "e1"}}})"));

    // A bare tree that is no stage, and a stage without ships or camera.
    add_bson_seed(sink, "plain_root.bson", R"({"folder_t": {"name": "root", "fuzz_frames": 3, "child": {
        "kdr_trigger_t": {"trigger_on_activate": true}, "entity_t": {"name": "x"}}}})");
    add_bson_seed(sink, "empty_stage.bson", R"({"kelodrav_scene_t": {"fuzz_frames": 2}})");

    // Stages inside the stage: a child, one under a prototype that a clone copies, and one told to
    // start; the stage records and rewinds beside them.
    add_bson_seed(sink, "stages_inside_the_stage.bson", stage_text(R"("fuzz_frames": 12, "fuzz_messages": [
            {}, {"spawn": "carrier"}, {"message": "activate", "to": "inner"}, {"rewind": true}, {}, {"rewind": false},
            {"message": "kill_player", "to": "inner"}])",
        R"("kelodrav_scene_t": {"name": "inner", "child": {"kelodrav_player_t": {"name": "inner_ship"}}},
        "folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
            "folder_t": {"name": "carrier", "child": {"kelodrav_scene_t": {"name": "cargo"}}}}})"));
}
