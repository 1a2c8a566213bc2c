/*
 * Keeps the globals that name the stage being played, registers the stage's properties and
 * resolves its power-up prototypes. set_current_stage switches the stage together with the clock
 * the renderer reads, and stage_frame_time follows whichever stage is current. The factory ties
 * property names to members, with two helpers that expand a text or story block into dotted names,
 * while the constructor sets starting values. find_powerup_prototypes stores entity ids found by
 * name, and the two prototype getters turn them back into entities at each call, so they return
 * null until it has run.
 */
#include "Game/Scene/kelodrav_scene.h"

#include <cstdio>

#include <string>

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

kelodrav_scene_t* current_stage = nullptr;
// stage_work_scope_t writes this and puts the outer value back when it ends, so nested scopes
// unwind to the stage that was at work before.
kelodrav_scene_t* stage_at_work = nullptr;

// The two pointers must change together, or the renderer would read the clock of a stage that is
// no longer current. A null stage gives a null clock as well.
void set_current_stage(kelodrav_scene_t* stage) {
    current_stage = stage;
    game_clock = stage;
}

float stage_frame_time() {
    // The stage's step already carries the world's time scale; the application's step used outside
    // a stage is not scaled by it.
    if (current_stage)
        return current_stage->scaled_dt;
    return application ? application->step : 1.0f / 60.0f;
}

int32_t versus_frame_counter = 0;

// The search is by this class's index, which is what makes the downcast valid; a null tree or a
// tree without a camera gives null.
kelodrav_camera_t* first_camera_of(entity_t* tree) {
    entity_t* e = tree ? tree->find_by_class(kelodrav_camera_t::static_class_index()) : nullptr;
    return static_cast<kelodrav_camera_t*>(e);
}

namespace {

const file_hint_t texture_hint = {"texture files(*.dds)|*.dds", "textures"};
const range_hint_t speed_range = {0.0f, 2.0f, 1000};
const range_hint_t tiling_range = {0.0f, 0.01f, 1000};
const range_hint_t detail_tiling_range = {0.0f, 0.1f, 1000};
const range_hint_t unit_range = {0.0f, 1.0f, 1000};
const range_hint_t amplitude_range = {0.0f, 1000000.0f, 1000};

// A name's position is the number the property holds: player_plane_index 4 is "SOPRANO_B".
// Reordering would change what stored numbers mean, and the closing null must stay last because no
// count is passed with the list.
const char* const plane_names[] = {"PLANE_0", "MERENSTEIN_C", "MERENSTEIN_B", "PLANE_3",
                                   "SOPRANO_B", "PLANE_5",   "LIBERATOR_B",  "MERENSTEIN_D", nullptr};
const char* const pilot_names[] = {"PYTEL",         "AKYTA_DRYAD", "DURAK", "LYNTHEE_YTOO", "RONOTRA_KOSS",
                                   "MYRYAN_MAGUSA", "GARAI",       nullptr};
const char* const gunner_names[] = {"SPEED_UP", "ROLL_BACK", "REFLECTION", nullptr};

// The placeholder verse of the text blocks' lines 1 to 3.
const char* const placeholder_lines[3] = {
    "Bus duledekeiden, Husztnak romvara megallek; Csend vala, felleg alol szallt fel az ejjeli hold.",
    "Szel kele most, mint sir szele kel; s a csarnok elontott Oszlopi kozt lebego remalak inte felem.",
    "Es mond: Honfi, mit er epedo kebel e romok orman? Regi kor arnya fele visszamerengni mit er?..."};

// Takes the block as a pointer to member, so one helper serves both texts: with
// "palya_eleje_szoveg" it registers "palya_eleje_szoveg.nulladik_sor" and three more. Each joined
// name is a temporary that ends with its statement, so its pointer is good only during the call.
void add_text_block(entity_metaobject_t* m, const char* block, kelodrav_scene_t::stage_text_t kelodrav_scene_t::*record) {
    using T = kelodrav_scene_t::stage_text_t;
    const std::string p = std::string(block) + ".";
    add_record_property<string_property_t>(m, (p + "nulladik_sor").c_str(), property_string, record, &T::nulladik_sor);
    add_record_property<string_property_t>(m, (p + "elso_sor").c_str(), property_string, record, &T::elso_sor);
    add_record_property<string_property_t>(m, (p + "masodik_sor").c_str(), property_string, record, &T::masodik_sor);
    add_record_property<string_property_t>(m, (p + "harmadik_sor").c_str(), property_string, record, &T::harmadik_sor);
}

// The same dotted scheme for the story blocks, each field an enum with its own name list:
// "story_mode_params_start.gunner_index" chooses from gunner_names.
void add_story_params(entity_metaobject_t* m, const char* block,
                      kelodrav_scene_t::story_mode_params_t kelodrav_scene_t::*record) {
    using P = kelodrav_scene_t::story_mode_params_t;
    const std::string p = std::string(block) + ".";
    add_record_property<enum_property_t>(m, (p + "player_plane_index").c_str(), property_enum, record,
                                         &P::player_plane_index, plane_names);
    add_record_property<enum_property_t>(m, (p + "character_index").c_str(), property_enum, record,
                                         &P::character_index, pilot_names);
    add_record_property<enum_property_t>(m, (p + "gunner_index").c_str(), property_enum, record, &P::gunner_index,
                                         gunner_names);
}

} // namespace

// The 47 properties, in this order.
KD_ENTITY_FACTORY(kelodrav_scene_t, scene_t, "Icons\\world.png") {
    using S = kelodrav_scene_t;
    add_bool_property(this, "dual_axis_control", &S::dual_axis_control);
    add_int_property(this, "versus_hp", &S::versus_hp);
    add_bool_property(this, "players_hurt_each_other", &S::players_hurt_each_other);
    add_bool_property(this, "visszajatszas", &S::visszajatszas);
    add_float_property(this, "time_to_complete", &S::time_to_complete);
    add_float_property(this, "water_level", &S::water_level);
    add_stringhash_property(this, "reflection_cube", &S::reflection_cube, &texture_hint);
    add_float_property(this, "ocean_speed", &S::ocean_speed, &speed_range);
    add_float_property(this, "ocean_tiling", &S::ocean_tiling, &tiling_range);
    add_float_property(this, "ocean_detail_tiling", &S::ocean_detail_tiling, &detail_tiling_range);
    add_float_property(this, "ocean_normalstrength", &S::ocean_normalstrength, &unit_range);
    add_float_property(this, "ocean_amplitude", &S::ocean_amplitude, &amplitude_range);
    add_float_property(this, "ocean_reflectivity", &S::ocean_reflectivity, &unit_range);
    add_float_property(this, "ocean_distortion", &S::ocean_distortion, &unit_range);
    add_float_property(this, "ocean_depth_fade", &S::ocean_depth_fade);
    add_color4f_property(this, "ocean_color", &S::ocean_color);
    add_float_property(this, "bloom_exposure", &S::bloom_exposure);
    add_float_property(this, "bloom_intensity", &S::bloom_intensity);
    add_float_property(this, "paint_steps", &S::paint_steps);
    add_float_property(this, "paint_steepness", &S::paint_steepness);
    add_float_property(this, "paint_intensity", &S::paint_intensity);
    add_float_property(this, "normal_buffer_distance", &S::normal_buffer_distance);
    add_float3_property(this, "shadow_planes", &S::shadow_planes);
    add_float_property(this, "shadow_drop", &S::shadow_drop);
    add_float_property(this, "mirror_drop", &S::mirror_drop);
    add_string_property(this, "caustics_filename", &S::caustics_filename);
    add_float_property(this, "caustics_speed", &S::caustics_speed);
    add_float4_property(this, "qor_vegetation", &S::qor_vegetation);
    add_float2_property(this, "player_startpos_singleplayer", &S::player_startpos_singleplayer);
    add_float2_property(this, "player1_startpos_multiplayer", &S::player1_startpos_multiplayer);
    add_float2_property(this, "player2_startpos_multiplayer", &S::player2_startpos_multiplayer);
    // Each text block adds four properties and each story block three: 33 single ones, 2 * 4 and 2
    // * 3 make the 47.
    add_text_block(this, "palya_eleje_szoveg", &S::palya_eleje_szoveg);
    add_text_block(this, "palya_kozepe_szoveg", &S::palya_kozepe_szoveg);
    add_bool_property(this, "prologue_stage", &S::prologue_stage);
    add_story_params(this, "story_mode_params_start", &S::story_mode_params_start);
    add_story_params(this, "story_mode_params_end", &S::story_mode_params_end);
    add_stringhash_property(this, "stage_bullet_atlas", &S::stage_bullet_atlas, &texture_hint);
}

kelodrav_scene_t::kelodrav_scene_t() {
    register_snapshot_savers();
    snapshot_driver.bind(this);
    for (stage_text_t* t : {&palya_eleje_szoveg, &palya_kozepe_szoveg}) {
        // nulladik_sor is left empty; the placeholders fill the other three lines of both blocks.
        t->elso_sor = placeholder_lines[0];
        t->masodik_sor = placeholder_lines[1];
        t->harmadik_sor = placeholder_lines[2];
    }
    // This block starts black, while the other keeps the white default of stage_text_t.
    palya_kozepe_szoveg.color = {0.0f, 0.0f, 0.0f, 1.0f};
    attract_record.resize(kdr_attract_record_t::capacity);
}

// Member by member (the lists and the HUD start empty through their own copies); the snapshot driver
// belongs to this copy.
kelodrav_scene_t::kelodrav_scene_t(const kelodrav_scene_t& other) = default;

// ---- Weapon and HUD switches, drop prototypes and run-time clones

bool stage_swapped = false;

namespace {

entity_t* lookup(const uint32_t* ids, int32_t count, int32_t index) {
    // The bounds are tested before the array is read, and id 0 means no prototype. With 8 kinds,
    // kind 8 and kind -1 both give null without touching the table.
    return index >= 0 && index < count && ids[index] ? entity_id_map_lookup(ids[index]) : nullptr;
}

} // namespace

entity_t* kelodrav_scene_t::powerup_prototype(int32_t kind) const {
    return lookup(powerup_prototypes, powerup_kind_count, kind);
}

// The index counts from 0 while the names count from 1: index 0 is "powerup_score_01" and index 15
// "powerup_score_16".
entity_t* kelodrav_scene_t::score_powerup_prototype(int32_t index) const {
    return lookup(score_powerup_prototypes, score_powerup_count, index);
}

// Every slot is written on each run, with 0 where the name is not found, so no id from an earlier
// run survives. Ids are kept instead of pointers, so a prototype deleted later is noticed at
// lookup.
void kelodrav_scene_t::find_powerup_prototypes() {
    // The position is the power-up kind, so the order must match the kind numbers used elsewhere.
    // Kind 0 has no name and keeps id 0; a kind added to the count without a name here would also
    // be null and be skipped.
    static const char* const kinds[powerup_kind_count] = {
        nullptr,        "powerup_primary",         "powerup_subweapon",   "powerup_gunner",
        "powerup_time", "powerup_invulnerability", "powerup_time_extend", "powerup_piano"};
    for (int32_t k = 0; k < powerup_kind_count; ++k) {
        entity_t* e = kinds[k] ? find_by_name(kinds[k]) : nullptr;
        powerup_prototypes[k] = e ? e->id : 0;
    }
    for (int32_t i = 0; i < score_powerup_count; ++i) {
        char name[32];
        // Two digits with a leading zero: i = 0 gives "powerup_score_01" and i = 9
        // "powerup_score_10". The longest name is 16 characters, well within the buffer.
        std::snprintf(name, sizeof name, "powerup_score_%02d", int(i + 1));
        entity_t* e = find_by_name(name);
        score_powerup_prototypes[i] = e ? e->id : 0;
    }
}
