/*
 * Keeps the process-wide game record behind one pointer and fills it from a loaded document or
 * from built-in defaults. Both paths finish by building the script-visible options and handing the
 * locale and logo timing to lower layers. The rest reads or changes that record: difficulty and
 * continues, rank level, the binding preset picked by the profile's settings word, and a packed
 * copy of the run counters. Saving and restoring that copy share one field walk, so the two
 * directions agree on the layout.
 */
#include "Game/World/GlobalData/global_data.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Game/Scene/game_modes.h"
#include "Game/World/GlobalData/profile_records.h"

kdr_global_data_t* kdr_global_data = nullptr;

KD_ENTITY_FACTORY(kdr_global_data_t, scene_t, nullptr) { add_tuning_properties(this); }

namespace {

// Appends the texture at the same index with "_hl" while the highlight list is the shorter.
void complete_highlights(std::vector<std::string>& highlights, const std::vector<std::string>& textures) {
    while (highlights.size() < textures.size())
        highlights.push_back(textures[highlights.size()] + "_hl");
}

// Extracts one packed choice from the settings word. With options 42 (binary 0101010), shift 0 and
// mask 7 give 2, shift 3 and mask 3 give 1, and shift 5 and mask 3 give 1: pad preset c, mouse b,
// keyboard b.
int32_t preset_choice(uint32_t options, int shift, uint32_t mask) { return int32_t((options >> shift) & mask); }

// Points the records the lower layers read (the locale, the logo timing) at the game's data, or clears them.
void publish_global_data(kdr_global_data_t* data) {
    // A null argument clears both pointers. Otherwise they point into the object itself, so it has
    // to outlive their use.
    current_locale = data;
    logo_screen_timing = data ? &data->logo_screen : nullptr;
}

} // namespace

void kdr_global_data_t::post_load() {
    scene_t::post_load();
    continues = continues_at_start = int16_t(continue_count_easy);
    if (!kdr_global_data)
        kdr_global_data = new kdr_global_data_t();

    // Emptied first so that a repeated post-load doesn't keep old pairs.
    font_material_map.clear();
    for (const std::string& entry : font_materials) {
        // The split is at the first colon, so "a:b:c" maps a to "b:c". Entries without a colon are
        // skipped, and insert keeps the first of two entries for the same font.
        const size_t colon = entry.find(':');
        if (colon != std::string::npos)
            font_material_map.insert({hash_string(entry.substr(0, colon)), hash_string(entry.substr(colon + 1))});
    }
    // Done before the copy below, so the singleton receives complete lists. With three textures
    // and one highlight given, only the second and third names are generated.
    complete_highlights(gunner_highlight_textures, gunner_textures);
    complete_highlights(subweapon_highlight_textures, subweapon_textures);

    // The loaded tree is deleted right after; only the game's own fields carry over.
    if (kdr_global_data != this)
        static_cast<kdr_global_data_fields_t&>(*kdr_global_data) = *this;
    // Called on the singleton because the field copy does not carry game_options, which lies
    // outside the copied base.
    kdr_global_data->build_game_options();
    publish_global_data(kdr_global_data);
}

void kdr_global_data_t::build_game_options() {
    // Scripts get a handle on this very object, so a second build would append duplicate options
    // to what they already hold.
    if (!game_options.members.empty())
        return;
    const struct {
        const char* name;
        int32_t value, count;
    } options[] = {
        {"subtitles", 0, 2},   {"language", 0, 2},    {"platform", 1, 2},
        {"music_volume", 100, 3}, {"sfx_volume", 100, 3}, {"voice_volume", 100, 3},
        {"3d_stereoscopic_rendering", 0, 3}, {"brightness", 100, 3}, {"3d brightness", 100, 3},
        {"art_filter", 0, 4},  {"replay_recording", 0, 2},
    };
    for (const auto& o : options) {
        game_options.members.push_back({stringhash(o.name), {}});
        json_object_t& option = game_options.members.back().value.make_object();
        option.get_or_add(name_hash("value")).set_int(o.value);
        option.get_or_add(name_hash("count")).set_int(o.count);
    }
}

void kdr_global_data_t::set_difficulty(int32_t d) {
    difficulty = int8_t(d);
    // The unsigned cast turns negative values into huge ones, so a single comparison rejects both
    // ends; outside 0 to 3 the count is left as it was.
    if (uint32_t(d) <= 3)
        continues = int16_t(d == 0 ? continue_count_easy : d == 1 ? continue_count_normal : continue_count_arcade);
    // Reads game_mode, so the mode must be set before the difficulty. Normal with a count of 5 and
    // 4 credits gives 9; the cap applies before narrowing to 16 bits.
    if (game_mode == 1)
        continues = int16_t(std::min<int32_t>(continues + GetActiveUnlockState()->GetCredits(), 999));
    continues_at_start = continues;
}

int32_t kdr_global_data_t::get_rank_level() const {
    if (game_mode == 1)
        return 1;
    int32_t level = 1;
    // Counting stops at the first limit not exceeded, so the limits need to ascend. With limits
    // 100 and 200, rank 150 gives level 2, while exactly 100 still gives 1.
    for (int32_t limit : rank_system_properties.point_limits) {
        if (!(rank > float(limit)))
            break;
        ++level;
    }
    return level;
}

void kdr_global_data_t::accumulate_rank_level_time() {
    // Only levels 1 to 3 have a slot; a document whose limits allow a higher level counts it as 3.
    const int32_t level = std::clamp(get_rank_level(), 1, 3);
    time_at_rank_level[level - 1] += 1.0f / 60.0f;
}

control_bindings_gamepad_t* kdr_global_data_t::get_gamepad_bindings(int32_t pad) {
    const int32_t choice = preset_choice(GetActiveSettings()->options, 0, 7);
    control_bindings_gamepad_t* preset =
        choice == 1 ? &control_bindings_b : choice == 2 ? &control_bindings_c : &control_bindings_a;
    preset->pad_index = pad;
    return preset;
}

control_bindings_mouse_t* kdr_global_data_t::get_mouse_bindings() {
    const int32_t choice = preset_choice(GetActiveSettings()->options, 3, 3);
    return choice == 1   ? &control_bindings_mouse_b
           : choice == 2 ? &control_bindings_mouse_c
                         : &control_bindings_mouse_a;
}

control_bindings_keyboard_t* kdr_global_data_t::get_keyboard_bindings() {
    const int32_t choice = preset_choice(GetActiveSettings()->options, 5, 3);
    return choice == 1   ? &control_bindings_keyboard_b
           : choice == 2 ? &control_bindings_keyboard_c
                         : &control_bindings_keyboard_a;
}

void kdr_global_data_t::all_control_bindings(control_bindings_t* (&out)[9]) {
    control_bindings_t* const nine[9] = {
        &control_bindings_a,          &control_bindings_b,          &control_bindings_c,
        &control_bindings_mouse_a,    &control_bindings_mouse_b,    &control_bindings_mouse_c,
        &control_bindings_keyboard_a, &control_bindings_keyboard_b, &control_bindings_keyboard_c};
    std::copy(std::begin(nine), std::end(nine), std::begin(out));
}

// Unselected presets are updated too, so one chosen later has been through the same updates.
void kdr_global_data_t::update_control_bindings() {
    control_bindings_t* nine[9];
    all_control_bindings(nine);
    for (control_bindings_t* b : nine)
        b->update();
}

void kdr_global_data_t::reset_control_bindings() {
    control_bindings_t* nine[9];
    all_control_bindings(nine);
    for (control_bindings_t* b : nine)
        b->on_stage_start();
}

namespace {

// Copies fields to and from the run-state block, each at the next offset, in the block's order.
template <class Block>
struct run_state_walk_t {
    // Moves past each field without padding, so later fields can sit at unaligned addresses; hence
    // memcpy instead of typed access.
    Block* at;
    template <class T>
    void field(T& value) {
        // The constness of the block picks the direction: a const block is read into the fields, a
        // mutable one is written from them.
        if constexpr (std::is_const_v<Block>)
            std::memcpy(&value, at, sizeof value);
        else
            std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    }
    // Used when saving, where the data is const. The flag goes through load and store as one byte
    // because another thread may touch it meanwhile.
    void flag(const relaxed_flag_t& f) { *at++ = f.load(); }
    void flag(relaxed_flag_t& f) {
        if constexpr (std::is_const_v<Block>)
            f.store(*at++);
        else
            *at++ = f.load();
    }
};

// The order here is the block's format. The first seven fields and the flag take 27 bytes, and
// seven 4-byte fields bring it to 55; a field added or resized must change run_state_size as well.
template <class Data, class Walk>
void walk_run_state(Data& g, Walk& w) {
    w.field(g.restart_count);
    w.field(g.enemies_killed);
    w.field(g.enemies_missed);
    w.field(g.hits_taken);
    w.field(g.time_at_rank_level);
    w.field(g.score);
    w.field(g.power_level);
    w.field(g.secondary_pool);
    w.flag(g.secondary_pool_changed);
    w.field(g.extra_time);
    w.field(g.shield);
    w.field(g.rank);
    w.field(g.score_pickup_index);
    w.field(g.other_drop_counter);
    w.field(g.score_drop_counter);
    w.field(g.primary_drop_counter);
}

} // namespace

// The buffer must hold run_state_size bytes, as the walk does no bounds check.
void kdr_global_data_t::save_run_state(uint8_t* out) const {
    run_state_walk_t<uint8_t> w{out};
    walk_run_state(*this, w);
}

void kdr_global_data_t::restore_run_state(const uint8_t* in) {
    run_state_walk_t<const uint8_t> w{in};
    walk_run_state(*this, w);
}

kdr_global_data_t& ensure_global_data() {
    if (!kdr_global_data)
        kdr_global_data = new kdr_global_data_t();
    kdr_global_data->build_game_options();
    publish_global_data(kdr_global_data);
    return *kdr_global_data;
}

bool is_score_attack() {
    return kdr_global_data && kdr_global_data->score_attack_flag && !kdr_global_data->challenge_flag;
}

bool is_boss_training() { return kdr_global_data && kdr_global_data->boss_index >= 0; }

void get_game_context(int32_t& mode, int32_t& difficulty, int32_t& value, int32_t& rank_level) {
    // Without the data: the context of its defaults, the first story stage.
    mode = 0;
    difficulty = 0;
    value = 0;
    rank_level = 1;
    const kdr_global_data_t* g = kdr_global_data;
    if (!g)
        return;
    // Story mode is tested first, so a boss index left set has no effect there; outside it, the
    // boss index takes precedence over the score-attack flags.
    if (is_story_mode()) {
        mode = 0;
        value = g->story_stage;
    } else if (g->boss_index >= 0) {
        mode = 3;
        value = g->boss_index;
    } else {
        mode = is_score_attack() ? 2 : 1;
        value = g->arcade_stage;
    }
    difficulty = g->difficulty;
    rank_level = g->get_rank_level();
}
