#pragma once
// The global game data: the one process-wide record of the game. It holds the tuning tables that the
// document "scenes/global_data" sets, the state of the run being played (mode, difficulty, stage,
// score, power level, pools, rank value, continues, checkpoint copies) and the nine control-binding
// presets. Every game-side class reads it through kdr_global_data, which is null until the document's
// post-load (or the start-up's defaults, when there is no document) makes it; both also point the
// records that the lower layers read of it (current_locale, logo_screen_timing) at it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/Math/vector.h"
#include "Core/locale.h"
#include "Core/scene.h"
#include "Game/World/GlobalData/control_bindings.h"
#include "Game/World/GlobalData/relaxed_flag.h"
#include "Game/World/GlobalData/tuning.h"
#include "Json/json_value.h"

// Filled when a checkpoint fires; a continue restores it.
struct checkpoint_snapshot_t {
    int8_t power_level = 0;
    int8_t secondary_pool = 0;
    float gunner_pool = 0;
    uint16_t kills = 0;
    uint16_t missed = 0;
    int32_t score = 0;
    float shield = 0;
    float extra_time = 0;
    float time_at_rank_level[3] = {};

    bool operator==(const checkpoint_snapshot_t&) const = default;
};

// Filled at every stage start; a stage restart restores it.
struct stage_start_snapshot_t {
    int8_t power_level = 0;
    int8_t secondary_pool = 0;
    float gunner_pool = 0;
    float shield = 0;
    float extra_time = 0;
    float rank = 0;
    int32_t kill_chain = 0;
    int32_t score = 0;

    bool operator==(const stage_start_snapshot_t&) const = default;
};

// The fields of kdr_global_data_t apart from its entity part, in declaration order, so that a loaded
// instance's values are copied into the singleton whole while the entity part (id, links, flags,
// name index), which belongs to the loaded tree, stays behind. The locale (language, button pictures,
// credits text mode) comes first, as the record the text and the GUI read.
struct kdr_global_data_fields_t : locale_record_t {
    // Set by the stage while it re-activates itself for a checkpoint restart; intro effects are skipped.
    bool restarting_at_checkpoint = false;

    control_bindings_gamepad_t control_bindings_a{12, 13, 11};
    control_bindings_gamepad_t control_bindings_b{12, 14, 15};
    control_bindings_gamepad_t control_bindings_c{12, 13, 14};
    control_bindings_mouse_t control_bindings_mouse_a, control_bindings_mouse_b, control_bindings_mouse_c;
    control_bindings_keyboard_t control_bindings_keyboard_a, control_bindings_keyboard_b, control_bindings_keyboard_c;

    // Input tuning: the profile maps its stored sensitivity byte into the mouse range; the frontend's
    // idle test uses the idle time. The touch values have no reader on this platform.
    sensitivity_range_t mouse_sensitivity{0.02f, 5.0f, 2.0f};
    float mouse_max_move = tuning_defaults::mouse_max_move;
    int32_t mouse_idle_time_msec = 2000;
    sensitivity_range_t touch_sensitivity{0.02f, 5.0f, 1.0f};
    float touch_max_move = 20.0f;
    float touch_textscroll_speed = 1.0f;
    float touch_sidescroll_divider = 120.0f;

    int32_t game_mode = 1;  // 0 "ARCADE", 1 "STORY"
    int32_t multi_mode = 0; // 0 "SINGLE", 1 "COOP", 2 "VERSUS"
    int32_t story_route = 0; // 0 normal, 1 the alternative narration chosen in the prologue
    int32_t start_checkpoint = -1; // where the run's first stage starts; -1 its start
    // Score attack: score_attack_flag set and challenge_flag clear; a challenge has both set.
    bool score_attack_flag = false;
    bool challenge_flag = false;
    // Per-stage counters.
    uint16_t restart_count = 0;
    uint16_t enemies_killed = 0;
    uint16_t enemies_missed = 0;
    uint16_t hits_taken = 0;
    float time_at_rank_level[3] = {}; // seconds at rank levels 1, 2 and 3 in this stage
    int16_t continues = 8;
    int16_t continues_at_start = 8; // the count set_difficulty granted
    int32_t score = 0;
    int32_t bonus_score = 0;
    int8_t power_level = 0;
    bool power_level_changed = false; // the HUD clears it when it redraws its primary panel
    int8_t secondary_pool = 0;        // sub-weapon charges, 0 to 5
    // The sub-weapon panel's refill highlight. The rewind's job copies it while the HUD clears it;
    // every other field of the run-state block is written only where no snapshot is being taken.
    relaxed_flag_t secondary_pool_changed = false;
    float gunner_pool = 0;            // pilot-ability energy, 0 to 100
    int16_t kill_chain = 0;
    float extra_time = 0; // refills the clock once when it runs out
    float shield = 0;
    int8_t difficulty = 0; // 0 easy, 1 normal, 2 hard, 3 insane
    // The frontend's choices of plane, primary weapon, sub-weapon and pilot ability.
    int8_t arcade_mode_player_plane_index = 0;
    int8_t arcade_mode_primary_weapon_index = 0;
    int8_t arcade_mode_secondary_weapon_index = 0;
    int8_t arcade_mode_gunner_index = 0;
    int32_t attract_text_index = 0;
    // The texts of the coming stage, for the mission-text screens.
    std::string chapter_text;
    std::string act_monologue_in = "moneta_in";
    std::string act_monologue_out = "bokumono_out";
    std::string monologue_in_head = "dryad";
    std::string monologue_out_head = "koss";
    int32_t story_stage = 0; // index into stages; 0 the prologue
    int32_t arcade_stage = 0;
    int32_t arcade_round = 0;
    int32_t boss_index = -1; // the boss of a boss-training run, else -1
    float rank = 0;
    int32_t score_pickup_index = 0;
    int32_t other_drop_counter = 0;
    int32_t score_drop_counter = 0;
    int32_t primary_drop_counter = 0;
    checkpoint_snapshot_t checkpoint_snapshot;
    stage_start_snapshot_t stage_start_snapshot;

    // ---- tuning (the keys of the data scene with their defaults)
    int32_t continue_count_easy = 8;
    int32_t continue_count_normal = 5;
    int32_t continue_count_arcade = 3; // hard and insane
    std::vector<std::string> arcade_mode_player_plane_list{
        "objects/playerfighters/playerfighter_a/player_a_lod1",
        "objects/playerfighters/playerfighter_b/playerfighter_b_lod0",
        "objects/playerfighters/playerfighter_c/playerfighter_c_lod0"};
    std::vector<int32_t> player_plane_primary_weapon_coupling =
        tuning_defaults::array(tuning_defaults::player_plane_primary_weapon_coupling);
    int32_t story_unlocked_stage_index = 0;
    int32_t arcade_unlocked_stage_index = 0;

    powerup_properties_t powerup_properties;
    piano_params_t piano_params;
    per_difficulty_t<speed_range_t> kipotyogo_primary_speed;

    std::vector<float> gyenge_e_a_weaponod_multiplier = tuning_defaults::array(tuning_defaults::weapon_time_multiplier);
    std::vector<float> gyenge_e_a_weaponod_addition = tuning_defaults::array(tuning_defaults::weapon_time_addition);
    int32_t szorozz_vagy_osszeaggy = 0; // which of the two arrays applies: 0 multiply, 1 add
    float playerbullet_damage_multiplier = 1.0f;
    float secondaryweapon_damage_multiplier = 1.0f;
    float gamespeed_multiplier = 1.0f;
    per_difficulty_t<float> enemy_bullet_multipliers{1.0f, 1.0f, 1.0f, 1.0f};
    per_difficulty_t<float> checkpointtime_multipliers{1.0f, 1.0f, 1.0f, 1.0f};

    int32_t secondary_pool_game_start = 3;
    int32_t gunner_pool_game_start = 100;
    per_difficulty_t<int32_t> secondary_pool_increase_next_stage{1, 1, 1, 1};
    per_difficulty_t<int32_t> gunner_pool_increase_next_stage{50, 50, 50, 50};
    std::vector<std::string> stages{"scenes/prologue",        "scenes/moneta_point",
                                    "scenes/bokumono",        "scenes/imperial_aiborg_factory",
                                    "scenes/cardinal_canyon", "scenes/last_enkie_city",
                                    "scenes/tira",            "scenes/siriad"};
    std::string alternative_story_finish_stage;
    // Per boss {stage, checkpoint}.
    std::vector<int2> boss_checkpoints = tuning_defaults::array(tuning_defaults::boss_checkpoints);
    int32_t arcade_number_of_rounds = 2;
    std::vector<std::string> chaptertexts, arcade_chaptertexts, monologues, monologues_heads, monologues_out,
        monologues_out_heads, monologues_alternative, monologues_alternative_heads, monologues_out_alternative,
        monologues_out_alternative_heads, attracttexts;

    std::vector<int32_t> score_multiplier_killed_enemy_counts =
        tuning_defaults::array(tuning_defaults::score_multiplier_killed_enemy_counts);
    score_multipliers_t score_multipliers;
    rank_system_properties_t rank_system_properties;
    grade_system_t grade_system;
    scoring_system_t scoring_system;

    std::vector<std::string> font_materials; // "font:material"
    std::vector<std::string> pilot_heads{
        "textures/gui/gui_score_head_pytel", "textures/gui/gui_score_head_koss",  "textures/gui/gui_score_head_akyta",
        "textures/gui/gui_score_head_ytoo",  "textures/gui/gui_score_head_durak", "textures/gui/gui_score_head_myryan",
        "textures/gui/gui_score_head_garai"};
    std::vector<std::string> gunner_textures{"textures/gui/gui_gunner_speedup", "textures/gui/gui_gunner_rollback",
                                             "textures/gui/gui_gunner_reflection"};
    std::vector<std::string> subweapon_textures{
        "textures/gui/gui_secondary_sonicsword",     "textures/gui/gui_secondary_punkspirit",
        "textures/gui/gui_secondary_azimuthbattery", "textures/gui/gui_secondary_zebaothdriller",
        "textures/gui/gui_secondary_seekermissiles", "textures/gui/gui_secondary_gemnidrone",
        "textures/gui/gui_secondary_clusterbomb"};
    // Completed at load with the texture names and "_hl".
    std::vector<std::string> gunner_highlight_textures, subweapon_highlight_textures;
    std::vector<std::string> rank_level_textures{"textures/gui/gui_rank_c", "textures/gui/gui_rank_b",
                                                 "textures/gui/gui_rank_a"};
    float story_stage_blackout_time = 1.5f;
    float stage_fadein_speedmultiplier = 1.0f;
    float prologue_fadein_speedmultiplier = 0.3f;
    logo_screen_t logo_screen;
    float gamescreen_fadein_time = 1.0f;
    float gamescreen_gui_blink_time = 1.4f;
    int32_t gamescreen_gui_blink_count = 3;
    float evalscreen_label_fadetime = 0.5f;
    float evalscreen_element_fadetime = 0.3f;
    float evalscreen_element_time = 0.75f;
    float texttyper_time_per_char = 0.02f;
    float texttyper_gamescreen_delay = 0.5f;
    float texttyper_gamescreen_display_time = 1.75f;
    float texttyper_gamescreen_fadeout_time = 1.0f;
    float stage_swap_fadetime = 4.0f;
    int32_t gui_debugstep_counter = 12;
    load_save_params_t load_save_params;
    gamma_function_t gamma_function;

    // Not properties.
    std::map<stringhash, stringhash> font_material_map; // font name hash -> material name hash
    std::vector<std::string> challenge_stages{
        "scenes/aim_01",        "scenes/aim_02",        "scenes/aim_03",        "scenes/evade_01",
        "scenes/evade_02",      "scenes/evade_03",      "scenes/maneuver_01",   "scenes/maneuver_02",
        "scenes/maneuver_03",   "scenes/manipulate_01", "scenes/manipulate_02", "scenes/manipulate_03",
        "scenes/survive_01",    "scenes/survive_02",    "scenes/survive_03"};
    int32_t screen_slide_margin = 40;  // added to a stacked screen's width for its slide offset
    int32_t screen_layout_offset = 64; // given to the screens' layout helper

    // Player 1 red, player 2 blue: the ships' shader colour and the versus result panels.
    float4 player_colors[2] = {{1, 0, 0, 1}, {0, 0, 1, 1}};

    bool operator==(const kdr_global_data_fields_t&) const = default;
};

class kdr_global_data_t : public scene_t, public kdr_global_data_fields_t {
    KD_ENTITY_CLASS(kdr_global_data_t)
public:
    using control_bindings_t = ::control_bindings_t;
    using control_bindings_button_t = ::control_bindings_button_t;
    using control_bindings_gamepad_t = ::control_bindings_gamepad_t;
    using control_bindings_keyboard_t = ::control_bindings_keyboard_t;
    using control_bindings_mouse_t = ::control_bindings_mouse_t;
    using logo_screen_t = ::logo_screen_t;

    kdr_global_data_t() = default;
    kdr_global_data_t(const kdr_global_data_t&) = default;

    // After the document's values are applied: continues from continue_count_easy, the singleton
    // made when there is none, the font-material map built, the highlight lists completed, every
    // field copied into the singleton and, the first time, the game options built.
    void post_load() override;

    void set_player_plane_index(int8_t v) { arcade_mode_player_plane_index = v; }
    void set_arcade_secondary_weapon(int8_t v) { arcade_mode_secondary_weapon_index = v; }
    void set_arcade_gunner(int8_t v) { arcade_mode_gunner_index = v; }
    void set_game_mode(int32_t v) { game_mode = v; }
    void set_multi_mode(int32_t v) { multi_mode = v; }
    void set_score_attack_flag(bool v) { score_attack_flag = v; }
    void set_score(int32_t v) { score = v; }
    int32_t get_difficulty() const { return difficulty; }
    // Stores the difficulty byte and, for 0 to 3, the continues of that difficulty; in story mode the
    // profile's stored credits are added (at most 999 in all); the count becomes continues_at_start.
    void set_difficulty(int32_t d);
    // 1 in story mode or without limits; else 1 + the leading point limits the rank exceeds.
    int32_t get_rank_level() const;
    // Once per stage frame: 1/60 s more at the current rank level (levels above 3 count as 3).
    void accumulate_rank_level_time();
    int32_t get_player_plane_count() const { return int32_t(arcade_mode_player_plane_list.size()); }

    // The presets the active profile's settings word picks: bits 0-2 the pad's, 3-4 the mouse's,
    // 5-6 the keyboard's; 1 picks b, 2 picks c, any other value a. The pad index is stored into the
    // chosen pad preset.
    control_bindings_gamepad_t* get_gamepad_bindings(int32_t pad);
    control_bindings_mouse_t* get_mouse_bindings();
    control_bindings_keyboard_t* get_keyboard_bindings();
    // The nine presets in the order pad a, b, c, mouse a, b, c, keyboard a, b, c.
    void all_control_bindings(control_bindings_t* (&out)[9]);
    // update on all nine (once per stage frame); on_stage_start on all nine (at every stage start).
    void update_control_bindings();
    void reset_control_bindings();

    // ---- run and stage progression
    // Starts a run: a boss index other than -1 takes stage and checkpoint from boss_checkpoints (a boss
    // outside that table keeps the ones given); a stage other than -1 becomes both stage indexes and the
    // arcade round 0; score and per-stage counters are cleared and the stage begins; outside boss
    // training the power level and both pools take their run-start values; the checkpoint snapshot, the
    // shield, extra time, kill chain, drop counters and rank are cleared.
    void start_new_game(int32_t stage, int32_t checkpoint, int32_t boss);
    // Per-stage start: counters cleared, the pools raised by their per-stage increase (outside boss
    // training), the stage-start snapshot taken, the stage-swap flag cleared, the bindings reset.
    void begin_stage();
    // Begins the stage and queues the scene list of the mode, stage and route (nothing for a mode
    // without one).
    void start_play();
    // The scene list start_play queues and whether its scenes load at once; also raises the unlocked
    // stage index and sets the closing monologue in story mode. False for a mode without a list. A stage
    // outside its list, or a versus arena above 2, gives an empty list.
    bool build_scene_list(std::vector<std::string>& names, bool& load_all);
    // Moves to the next stage (next true) or keeps it, and fills the stage texts. False when the run
    // is over: the campaign is complete (story), the last round is done (arcade), or the mode has no
    // stages.
    bool advance_stage(bool next);
    // A continue: the checkpoint snapshot comes back, a continue is used up where the mode counts them,
    // the restart is counted and the rank lowered.
    void restart_from_checkpoint();
    // The stage from its start: the stage-start snapshot comes back.
    void restart_stage();
    void restart_game_at_stage(int32_t stage);
    void restart_game_from_first_stage();

    // ---- scoring and drops
    // score += points x get_score_multiplier(in_run), truncated; the product is held to the int32
    // range (a NaN adds nothing) and the score saturates instead of wrapping.
    void add_score(int32_t points, bool in_run);
    // The kill-chain level, times the difficulty's score multiplier unless multiplier_type keeps that
    // factor to the other kind of score (1: tally only, 0: in-run only).
    float get_score_multiplier(bool in_run) const;
    float get_difficulty_score_multiplier() const;
    // 1 + the leading entries of score_multiplier_killed_enemy_counts that the chain exceeds.
    int32_t kill_chain_level() const;
    void reset_kill_chain() { kill_chain = 0; }
    // An enemy died at position: the kill chain grows (holding at its largest value) and, with drops
    // allowed and the position on screen, a power-up may drop there (a piano, a score pick-up, a
    // primary weapon or one of the other five by weight), drawn from the shared generator.
    void on_enemy_destroyed(const float3& position, bool drops_allowed);

    // The run-state block of a rewind snapshot, 55 bytes in this order: restart_count,
    // enemies_killed, enemies_missed, hits_taken (2 bytes each), time_at_rank_level (3 floats),
    // score, power_level, secondary_pool, secondary_pool_changed (1 byte each), extra_time, shield,
    // rank, score_pickup_index, other_drop_counter, score_drop_counter, primary_drop_counter (4 each).
    static constexpr size_t run_state_size = 55;
    void save_run_state(uint8_t* out) const;
    void restore_run_state(const uint8_t* in);

    // Builds the game-options object once (the first post-load, or ensure_global_data); later calls
    // change nothing.
    void build_game_options();

    // The fixed game-options object that scripts read as a map: eleven options, each {value, count}.
    // It belongs to this object alone and is never copied from a loaded instance.
    json_object_t game_options;
};

extern kdr_global_data_t* kdr_global_data;

// The singleton, made with its defaults (and its game options) when no document has made it.
kdr_global_data_t& ensure_global_data();

// The kill-chain level of the singleton (1 without it), for the HUD.
int32_t get_kill_chain_level();

// Score attack: the score-attack flag set and the challenge flag clear.
bool is_score_attack();
bool is_boss_training();
// The context the evaluation screen reports: mode 0 story (value the story stage), 3 boss training
// (the boss), 2 score attack, 1 arcade (both the arcade stage); the difficulty; the rank level.
void get_game_context(int32_t& mode, int32_t& difficulty, int32_t& value, int32_t& rank_level);
