// The script group "kelodrav_scene": what stage scripts ask of the stage being played. The scripts come
// with the data, so every wrapper checks what it is given: without a stage nothing happens and queries
// answer false or 0, a player index outside the stage's players is nobody, and an entity handle is an
// entity id looked up and kind-checked as a sound entity.
#include <cstring>
#include <string>
#include <string_view>

#include "App/script_registration.h"
#include "Core/Math/vector.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Sound/sound_entity.h"

using namespace AngelScript;

namespace {

// The name hash of a script string, up to its first NUL as the hash of a text.
stringhash hash_of(std::string_view text) {
    stringhash h;
    for (const char c : text) {
        if (c == '\0')
            break;
        h.value = (h.value + uint32_t(int32_t(static_cast<signed char>(c)))) * 65599u;
    }
    return h;
}

sound_entity_t* sound_entity_arg(asIScriptGeneric* g) {
    if (!current_stage)
        return nullptr;
    entity_t* e = entity_id_map_lookup(g->GetArgDWord(0));
    return e && e->is_kind_of(sound_entity_t::static_class_index()) ? static_cast<sound_entity_t*>(e) : nullptr;
}

// Debug text output is not kept: the arguments are read and dropped.
void print_screen(asIScriptGeneric* g) {
    (void)g->GetArgDWord(0);
    (void)g->GetArgDWord(1);
    (void)script_string_arg(g, 2);
}

// Declared without an argument: the damage read is 0, which costs nothing outside versus play and a
// life in it.
void add_player_damage(asIScriptGeneric*) {
    if (kelodrav_scene_t* stage = current_stage)
        stage->hit_player(0, 0.0f, false);
}

// The next update ends the run: the clock and the stored extension are emptied.
void kill_player(asIScriptGeneric*) {
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return;
    stage->time_left = 0.0f;
    if (kdr_global_data)
        kdr_global_data->extra_time = 0.0f;
}

// Play stops and the index is kept as the killed player's; the next update sets game over.
void kill_player_index(asIScriptGeneric* g) {
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return;
    stage->play_active = false;
    stage->killed_player = int32_t(g->GetArgDWord(0));
}

void is_player_hit(asIScriptGeneric* g) {
    const kelodrav_scene_t* stage = current_stage;
    const int32_t i = int32_t(g->GetArgDWord(0));
    g->SetReturnByte(stage && stage->player_at(i) && stage->hit_frames[i] > 0 ? 1 : 0);
}

void play_sfx(asIScriptGeneric* g) {
    if (kelodrav_scene_t* stage = current_stage)
        stage->play_sound_at(hash_of(script_string_arg(g, 0)), {0.0f, 0.0f, 0.0f});
}

void play_sfx_at(asIScriptGeneric* g) {
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return;
    float3 at;
    std::memcpy(&at, g->GetArgAddress(1), sizeof at);
    stage->play_sound_at(hash_of(script_string_arg(g, 0)), at);
}

void stop_sfx(asIScriptGeneric* g) {
    if (kelodrav_scene_t* stage = current_stage)
        stage->stop_sound_entity(hash_of(script_string_arg(g, 0)));
}

void play_sound_entity(asIScriptGeneric* g) {
    if (sound_entity_t* e = sound_entity_arg(g))
        e->play({0.0f, 0.0f, 0.0f});
}

void stop_sound_entity(asIScriptGeneric* g) {
    if (sound_entity_t* e = sound_entity_arg(g))
        e->stop();
}

void set_sound_entity_volume(asIScriptGeneric* g) {
    if (sound_entity_t* e = sound_entity_arg(g))
        e->set_volume(g->GetArgFloat(1));
}

// The configured volume, not the current one.
void get_sound_entity_default_volume(asIScriptGeneric* g) {
    const sound_entity_t* e = sound_entity_arg(g);
    g->SetReturnFloat(e ? e->volume : 0.0f);
}

// The owner's handle and a function of the module, run once the delay has passed in scaled stage time.
void add_script_timer(asIScriptGeneric* g) {
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return;
    entity_t* owner = entity_id_map_lookup(g->GetArgDWord(0));
    const std::string function(script_string_arg(g, 1));
    stage->add_script_timer(owner, function.c_str(), g->GetArgFloat(2));
}

[[maybe_unused]] const bool kelodrav_scene_functions_queued = (queue_kelodrav_scene_script_functions(), true);

} // namespace

void queue_kelodrav_scene_script_functions() {
    script_function_group = "kelodrav_scene";
    queue_script_function("void print_screen(int,int, const string& in)", print_screen);
    queue_script_function("void add_player_damage()", add_player_damage);
    queue_script_function("void kill_player()", kill_player);
    queue_script_function("void kill_player(int player_index)", kill_player_index);
    queue_script_function("bool is_player_hit(int player_index)", is_player_hit);
    queue_script_function("void play_sfx(const string& in)", play_sfx);
    queue_script_function("void play_sfx(const string& in,const float3& in)", play_sfx_at);
    queue_script_function("void stop_sfx(const string& in)", stop_sfx);
    queue_script_function("void play_sound_entity(int)", play_sound_entity);
    queue_script_function("void stop_sound_entity(int)", stop_sound_entity);
    queue_script_function("void set_sound_entity_volume(int,float)", set_sound_entity_volume);
    queue_script_function("float get_sound_entity_default_volume(int)", get_sound_entity_default_volume);
    queue_script_function("void add_script_timer(int,const string& in, float)", add_script_timer);
}
