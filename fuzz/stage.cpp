// Stage documents: a .bson document built into an entity tree with every class of the game, played as a
// stage for a few frames and deleted. A root of class kelodrav_scene_t is the stage; any other root is
// played as the only child of an empty stage of the harness. The stage chooses its ships by the game
// mode. Each frame updates the stage (its own step and clock, the tree, the sensor pass, the bullets
// and the clone upkeep, the HUD), then sends that frame's message of the document, which may also spawn
// a clone; the document may ask for hits. Then the stage restarts from its last
// checkpoint and from its start, swaps to a second scene of its list, stops, starts again for one frame
// and is deleted while it plays.
// The root's property object may steer the run: "fuzz_frames" (0 to 32, default 8), "fuzz_hits" (every
// n-th frame player 0 is hit for 1 s and a player bullet stands at the playfield's centre), "fuzz_mode" (bit 0 story mode, the rest
// the multi mode: 0 single, 1 co-op, 2 versus; default arcade single), "fuzz_time" (the clock at begin)
// and "fuzz_messages", an array of objects with "message" (to every entity of the stage, or to the ones
// named "to"; "scene_entity" names the stage), "spawn" (a clone of the entity of that name, following
// the one named "follow"), "rewind" and further parameters passed as they are; and the stage's
// services asked with the object's numbers: "hit" [player, damage, crash], "touch" and "push" [x, y, z,
// radius, damage], "fire" [x, y, radius], "box" [x, y, z, half extents, x scale], "shoot" and
// "enemy_shot" (a bullet: from, to, damage, reflected, hits, kind), "kill", "escape" and "bonus" (an
// enemy's or a wave's name), "count_unkilled", "volume" [group, volume], and "script", a function of
// the "kelodrav_scene" group called from a module of the harness with the arguments "a", "f", "n", "p".
// After the stop: nothing of the stage is left in its registries, the sensor pass or its list of live
// clones, and no stage is current; after every update, nothing is left queued for deletion and no other
// stage is current (a stage inside the stage is left out); after the deletion, nothing of it is in the
// render world.
// To keep every input quick the harness builds documents of at most 512 objects and ends a run early
// once 4,096 clones are alive or queued.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "App/application_hooks.h"
#include "Core/deferred_deletion.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/property_types.h"
#include "Core/random.h"
#include "Core/Math/vector.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Enemies/enemy_wave.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/Machinery/sphere_sensor.h"
#include "Json/json_bson.h"
#include "Render/camera_state.h"
#include "fuzz_target.h"

namespace {

constexpr int max_frames = 32;
constexpr size_t max_objects = 512;
constexpr size_t max_clones = 4096;

// Objects of the document, counted before anything is built (every entity is one).
size_t objects_in(const json_object_t& object, int depth = 0) {
    if (depth > 64)
        return max_objects + 1;
    size_t n = 1;
    for (const json_member_t& m : object.members) {
        if (const json_object_t* o = m.value.object())
            n += objects_in(*o, depth + 1);
        else if (const json_array_t* a = m.value.array())
            for (const json_value_t& v : a->elements)
                if (const json_object_t* e = v.object())
                    n += objects_in(*e, depth + 1);
        if (n > max_objects)
            return n;
    }
    return n;
}

struct harness_t {
    harness_t() {
        entity_id_map_reserve_zero();
        link_class_tree();
    }
};

// Every n-th frame: player 0 is hit for 1 s, and a player bullet stands at the playfield's centre for
// what the enemies and colliders ask.
void hit_in_frame(kelodrav_scene_t& stage, int32_t hits, int frame) {
    if (hits <= 0 || frame % hits != 0)
        return;
    stage.hit_player(0, 1.0f, false);
    if (kdr_bullet_controller_t* controller = stage.get_bullet_controller()) {
        kdr_bullet_t b;
        b.damage = 1.0f;
        controller->pools[kdr_bullet_controller_t::player_pool].append(b);
    }
}

const std::string* text_of(const json_object_t& o, const char* key) {
    const json_value_t* v = o.find(stringhash(key));
    return v ? v->string() : nullptr;
}

// The numbers of an array member, 0 for what is missing or no number.
struct numbers_t {
    const json_array_t* array = nullptr;
    float operator[](size_t i) const {
        float f = 0.0f;
        if (array && i < array->elements.size())
            read_float_value(array->elements[i], f);
        return f;
    }
    int32_t integer(size_t i) const {
        int32_t n = 0;
        if (array && i < array->elements.size())
            read_int_value(array->elements[i], n);
        return n;
    }
};
const json_array_t* array_of(const json_object_t& o, const char* key) {
    const json_value_t* v = o.find(stringhash(key));
    return v ? v->array() : nullptr;
}

kelodrav_enemy_t* enemy_named(kelodrav_scene_t& stage, const json_object_t& o, const char* key) {
    const std::string* name = text_of(o, key);
    entity_t* e = name ? stage.find_by_name(name->c_str()) : nullptr;
    return e && e->is_kind_of(kelodrav_enemy_t::static_class_index()) ? static_cast<kelodrav_enemy_t*>(e) : nullptr;
}

// The "kelodrav_scene" script functions, each called by "call_" and its name with the arguments in the
// module's globals: a (handle or index), f (damage, volume or delay), p (a position), and n, which picks
// the text: a sound's name, a timer function's declaration or name, one the module lacks, or nothing.
constexpr const char* script_module = R"script(
int a = 0;
float f = 0;
int n = 0;
float3 p;
string text() {
    switch (n & 7) {
    case 0: return "boom";
    case 1: return "void fuzz_timer(int)";
    case 2: return "fuzz_timer";
    case 3: return "void fuzz_timer(float)";
    case 4: return "void (";
    case 5: return "bo\0om";
    }
    return "";
}
void call_print_screen() { print_screen(a, a, text()); }
void call_add_player_damage() { add_player_damage(); }
void call_kill_player() { kill_player(); }
void call_kill_player_index() { kill_player(a); }
void call_is_player_hit() { is_player_hit(a); }
void call_play_sfx() { play_sfx(text()); }
void call_play_sfx_at() { play_sfx(text(), p); }
void call_stop_sfx() { stop_sfx(text()); }
void call_play_sound_entity() { play_sound_entity(a); }
void call_stop_sound_entity() { stop_sound_entity(a); }
void call_set_sound_entity_volume() { set_sound_entity_volume(a, f); }
void call_get_sound_entity_default_volume() { get_sound_entity_default_volume(a); }
void call_add_script_timer() { add_script_timer(a, text(), f); }
void fuzz_timer(int owner) { kill_player(); }
)script";

bool wants_scripts(const json_array_t* messages) {
    if (messages)
        for (const json_value_t& v : messages->elements)
            if (const json_object_t* o = v.object(); o && o->find(name_hash("script")))
                return true;
    return false;
}

template <class T>
T* script_global(const char* name) {
    asIScriptModule* m = application->script_host.engine->GetModule(nullptr, AngelScript::asGM_ONLY_IF_EXISTS);
    const int index = m ? m->GetGlobalVarIndexByName(name) : -1;
    return index >= 0 ? static_cast<T*>(m->GetAddressOfGlobalVar(AngelScript::asUINT(index))) : nullptr;
}

void call_script(const json_object_t& params) {
    const std::string* name = text_of(params, "script");
    if (!name || !application || !application->script_host.engine || name->size() > 64)
        return;
    if (int32_t* a = script_global<int32_t>("a")) {
        *a = 0;
        if (const json_value_t* v = params.find(name_hash("a")))
            read_int_value(*v, *a);
    }
    if (float* f = script_global<float>("f")) {
        *f = 0.0f;
        if (const json_value_t* v = params.find(name_hash("f")))
            read_float_value(*v, *f);
    }
    if (int32_t* n = script_global<int32_t>("n")) {
        *n = 0;
        if (const json_value_t* v = params.find(name_hash("n")))
            read_int_value(*v, *n);
    }
    if (float3* at = script_global<float3>("p")) {
        const numbers_t n{array_of(params, "p")};
        *at = {n[0], n[1], n[2]};
    }
    application->script_host.call_function(("call_" + *name).c_str());
}

// The stage's services asked with the message's numbers: hits, contacts, push-outs, fire, boxes,
// bullets, kills, escapes, a wave's bonus, group volumes and the script functions.
void ask_services(kelodrav_scene_t& stage, const json_object_t& params) {
    if (const json_array_t* a = array_of(params, "hit")) {
        const numbers_t n{a};
        stage.hit_player(n.integer(0), n[1], n.integer(2) != 0);
    }
    if (const json_array_t* a = array_of(params, "touch")) {
        const numbers_t n{a};
        int32_t who = -1;
        stage.touch_players_2d({n[0], n[1]}, n[3], n[4], who);
        stage.touch_players_3d({n[0], n[1], n[2]}, n[3], n[4], who);
        stage.damage_players_near({n[0], n[1], n[2]}, n[3], n[4]);
    }
    if (const json_array_t* a = array_of(params, "push")) {
        const numbers_t n{a};
        stage.push_players_out_of_sphere({n[0], n[1], n[2]}, n[3]);
        stage.push_players_out_of_circle({n[0], n[1], n[2]}, n[3]);
    }
    if (const json_array_t* a = array_of(params, "fire")) {
        const numbers_t n{a};
        float2 at;
        int32_t who = 0, flags = 0;
        stage.player_fire_damage_at({n[0], n[1]}, n[2], &at, who, flags);
        stage.player_fire_damage_at_world({n[0], n[1], 0.0f}, n[2]);
        stage.player_bullets_hit_circle({n[0], n[1]}, n[2]);
        stage.destroy_shot_bullets();
        stage.player_bullets_hit_players();
    }
    if (const json_array_t* a = array_of(params, "box")) {
        const numbers_t n{a};
        float4x4 box = float4x4::identity_matrix();
        box.axis(0) = {n[6], 0.0f, 0.0f};
        box.translation() = {n[0], n[1], n[2]};
        stage.player_bullets_hit_box(box, {n[3], n[4], n[5]});
        stage.enemy_bullets_hit_box(box, {n[3], n[4], n[5]});
    }
    if (kdr_bullet_controller_t* controller = stage.get_bullet_controller()) {
        for (const char* key : {"shoot", "enemy_shot"})
            if (const json_array_t* a = array_of(params, key)) {
                const numbers_t n{a};
                kdr_bullet_system_t& pool = controller->pools[key[0] == 's' ? 1 : 0];
                if (pool.held() >= kdr_bullet_system_t::reserved_bullets)
                    continue;
                kdr_bullet_t b;
                b.prev_pos = {n[0], n[1]};
                b.pos = {n[2], n[3]};
                b.damage = n[4];
                b.reflected = uint8_t(n.integer(5) & 1);
                b.hits_left = int8_t(n.integer(6));
                b.prev_world = {n[0], n[1], 0.0f};
                b.world = {n[2], n[3], 0.0f};
                if (!pool.descriptors.empty())
                    b.descriptor = pool.descriptors[uint32_t(n.integer(7)) % pool.descriptors.size()];
                pool.append(b);
            }
    }
    if (kelodrav_enemy_t* e = enemy_named(stage, params, "kill"))
        stage.on_enemy_destroyed(e);
    if (kelodrav_enemy_t* e = enemy_named(stage, params, "escape"))
        stage.mark_enemy_escaped(e);
    if (params.find(name_hash("count_unkilled")))
        stage.count_unkilled_enemies();
    if (const std::string* name = text_of(params, "bonus")) {
        entity_t* e = stage.find_by_name(name->c_str());
        if (e && e->is_kind_of(enemy_wave_t::static_class_index()))
            stage.add_enemy_time_bonus(static_cast<enemy_wave_t*>(e));
    }
    if (const json_array_t* a = array_of(params, "volume")) {
        const numbers_t n{a};
        set_sound_group_volume(n.integer(0), n[1]);
    }
    call_script(params);
}

// The frame's message of the document: a clone, the rewind flag, and the message to its receivers.
void send(kelodrav_scene_t& stage, const json_object_t& params) {
    if (const std::string* name = text_of(params, "spawn")) {
        if (entity_t* clone = stage.spawn_clone(stage.find_by_name(name->c_str()), float4x4::identity_matrix()))
            if (const std::string* follow = text_of(params, "follow"))
                clone->parent = stage.find_by_name(follow->c_str());
    }
    ask_services(stage, params);
    if (const json_value_t* v = params.find(name_hash("rewind"))) {
        uint8_t on = 0;
        if (read_bool_value(*v, on))
            stage.set_rewinding(on != 0);
    }
    const std::string* message = text_of(params, "message");
    if (!message)
        return;
    const stringhash name = hash_string(*message);
    const std::string* to = text_of(params, "to");
    std::vector<entity_ref_t<entity_t>> receivers;
    if (to && *to == "scene_entity")
        receivers.emplace_back(&stage);
    else
        for (entity_t* e = &stage; e; e = e->next_in_tree(&stage))
            if (!to || e->name == hash_string(*to))
                receivers.emplace_back(e);
    // Held by id: a message may delete what a later one was meant for.
    for (const entity_ref_t<entity_t>& r : receivers)
        if (entity_t* e = r.get()) {
            json_object_t copy(params);
            e->handle_message(name, &copy);
        }
}

// Clones spawned while the stage stood wait, inactive, for its next start.
void check_stopped(const kelodrav_scene_t& stage) {
    if (!stage.colliders.empty() || !stage.mesh_colliders.empty() || !stage.enemies.empty() ||
        kdr_sphere_sensor_t::registered_count() != 0 || !stage.spawned.entries.empty() || current_stage)
        __builtin_trap();
    for (const spawned_entity_t& s : stage.pending_spawns.entries)
        if (s.entity->is_active())
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static harness_t harness;
    (void)harness;
    auto doc = json_read_bson(data, size);
    if (!doc || doc->members.empty() || objects_in(*doc) > max_objects)
        return 0;

    auto app = std::make_unique<application_t>();
    application = app.get();
    app->gui_width = 1280.0f;
    app->gui_height = 720.0f;
    app->view.m[3][2] = -9.0f; // 9 units before the harness camera's plane
    current_stage = nullptr;
    current_camera = nullptr;
    stage_swapped = false;
    stage_swap_arrived = 0;
    versus_frame_counter = 0;
    random_seed = 1;
    qor3d::reset_camera_state();
    delete kdr_global_data;
    kdr_global_data = nullptr;
    ensure_global_data();

    const json_object_t* controls = doc->members.front().value.object();
    const json_array_t* messages = nullptr;
    if (controls)
        if (const json_value_t* v = controls->find(name_hash("fuzz_messages")))
            messages = v->array();
    // The script functions need a host and a module calling them, made before the stage's script
    // entities look their functions up.
    if (wants_scripts(messages) &&
        (!app->script_host.init() || !app->script_host.build_module_from({{"fuzz", script_module}})))
        __builtin_trap();

    entity_t* root = create_from_document(*doc);
    if (!root) {
        app->script_host.shutdown();
        application = nullptr;
        return 0;
    }
    kelodrav_scene_t* stage;
    if (root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        stage = static_cast<kelodrav_scene_t*>(root);
    } else {
        stage = static_cast<kelodrav_scene_t*>(kelodrav_scene_t::get_factory()->create());
        stage->name = stringhash("stage");
        stage->post_load();
        stage->add_child(root);
    }
    current_stage = stage;

    int32_t frames = 8, hits = 0, mode = 0;
    float time = -1.0f;
    if (controls) {
        if (const json_value_t* v = controls->find(name_hash("fuzz_frames")))
            read_int_value(*v, frames);
        if (const json_value_t* v = controls->find(name_hash("fuzz_hits")))
            read_int_value(*v, hits);
        if (const json_value_t* v = controls->find(name_hash("fuzz_mode")))
            read_int_value(*v, mode);
        if (const json_value_t* v = controls->find(name_hash("fuzz_time")))
            read_float_value(*v, time);
    }
    frames = std::clamp(frames, 0, max_frames);
    kdr_global_data->game_mode = mode & 1;
    kdr_global_data->multi_mode = (mode >> 1) % 3;
    if (time >= 0.0f)
        stage->time_to_complete = time;
    // The application's list: this stage, and a second scene for the swap.
    app->scenes[0] = stage;
    app->scene_count = 1;
    app->root_scene = stage;

    stage->activate(false);
    // Every update's end is a safe point, and one stage plays.
    auto after_update = [&] {
        if (queued_tree_count() != 0 || (current_stage && current_stage != stage))
            __builtin_trap();
    };
    auto update = [&] {
        stage->update_tree();
        after_update();
    };
    for (int f = 0; f < frames; ++f) {
        {
            entity_update_scope_t scope;
            hit_in_frame(*stage, hits, f);
        }
        stage->update_tree();
        if (current_stage && current_stage != stage)
            __builtin_trap();
        if (messages && size_t(f) < messages->size())
            if (const json_object_t* p = messages->elements[size_t(f)].object()) {
                entity_update_scope_t scope;
                send(*stage, *p);
            }
        after_update();
        if (stage->spawned.entries.size() + stage->pending_spawns.entries.size() > max_clones)
            break;
    }

    // Restarts from the last checkpoint and from the start; then a swap asks for the second scene and
    // leaves the frame at once. A stage the document paused does not step, so it swaps nothing.
    if (stage->is_active()) {
        stage->restart_requested = stage->restart_from_checkpoint = true;
        update();
        stage->restart_requested = true;
        update();
    }
    if (stage->is_active() && !(stage->flags & entity_flag_paused)) {
        app->scene_name_count = 2;
        stage->stage_swap_pending = true;
        const float before = stage->stage_time;
        update();
        if (!stage_swapped || app->pending_scene_index != 1 || stage->stage_time != before)
            __builtin_trap();
        app->scene_name_count = 0;
        app->pending_scene_index = application_t::no_switch;
        stage_swapped = false;
    }

    stage->deactivate();
    check_stopped(*stage);
    destroy_queued_trees();
    stage->set_rewinding(false);
    stage_swap_arrived = 0;
    stage->activate(false); // outside an update: what its begin lets go waits for the flush below
    stage->update_tree();
    app->scenes[0] = nullptr;
    app->scene_count = 0;
    app->root_scene = nullptr;
    destroy_tree(stage); // deleted while it plays: everything leaves
    destroy_queued_trees();
    if (kdr_sphere_sensor_t::registered_count() != 0 || !app->render_world.objects.empty() ||
        !app->render_world.models.empty())
        __builtin_trap();

    current_stage = nullptr;
    current_camera = nullptr;
    delete kdr_global_data;
    kdr_global_data = nullptr;
    app->script_host.shutdown();
    app.reset();
    application = nullptr;
    return 0;
}
