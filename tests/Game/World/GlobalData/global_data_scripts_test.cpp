/*
 * Calls the global data functions through a real AngelScript module and checks their effects on
 * the screen, trackers, unlock state, progress flags, stage and settings. The module wraps the
 * host functions in small script functions, which the fixture finds by name, prepares, fills with
 * arguments and executes. Results come back through the script context or are read from the shared
 * game state that the call changed. The fixture needs its stage before the script host starts, and
 * takes them down in reverse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/json_script.h"
#include "App/script_host.h"
#include "App/script_registration.h"
#include "Game/Scene/game_screen.h"
#include "global_data_fixture.h"
#include "support/stage_fixture.h"

using namespace AngelScript;

namespace {

// The wrappers give each call a plain name for lookup. Building the module also checks the
// registered signatures, because a call that doesn't match its declaration fails to compile and
// stops SetUp.
const char* script = R"(
void completed() { stage_completed(); }
void route(int p) { show_prologue_route_selector(p); }
void instruction(int i) { show_prologue_instruction(i); }
void fake(int i) { fake_prologue_instruction(i); }
void boss(const string &in name) { unlock_boss(name); }
void kolobok() { achievement_every_leg_of_kolobok_cut_down(); }
void siriad() { achievement_siriad_destroyed(); }
void matouschka() { achievement_weak_spot_of_matouschka_found(); }
void switches(bool on) {
  gui_set_primarypanel_enabled(on); gui_set_secondarypanel_enabled(on); gui_set_gunnerpanel_enabled(on);
  gui_set_timeleft_enabled(on); player_set_secondary_weapon_enabled(on); player_set_gunner_enabled(on);
  player_set_primary_weapon_enabled(on);
}
void pool(int rate) { set_gunner_pool(rate); }
int control() { return get_control_type(); }
int mode() { return get_game_mode(); }
int option(const string &in name, const string &in field) { return get_game_options().at(name).get_obj().at(field).get_i(); }
int option_count() { return get_game_options().size(); }
map options() { return get_game_options(); }
)";

// A stage being played, its script host with the test module, and the global data.
class GlobalDataScripts : public GlobalDataTest {
protected:
    // The base check for a leftover singleton has to run before data() makes one. The ASSERTs end
    // SetUp early, so a module is built only on a host that started.
    void SetUp() override {
        GlobalDataTest::SetUp();
        fixture = std::make_unique<stage_fixture_t>();
        ASSERT_NE(fixture->stage, nullptr);
        ASSERT_TRUE(host().init()) << host().startup_error;
        ASSERT_TRUE(host().build_module_from({{"global_data", script}}));
        data();
    }
    // The host shuts down while the stage still exists, and the base deletes the singleton last,
    // after both of its users are gone.
    void TearDown() override {
        host().shutdown();
        fixture.reset();
        GlobalDataTest::TearDown();
    }

    static script_host_t& host() { return application->script_host; }
    // Prepare has to come before the arguments, since it sets up the context for the chosen
    // function. The context is handed back so that the caller can read the return value, which
    // should be done before another run.
    asIScriptContext* run(const char* name, const std::function<void(asIScriptContext*)>& args = {}) {
        asIScriptContext* c = host().get_free_context();
        EXPECT_GE(c->Prepare(host().find_function(name)), 0) << name;
        if (args)
            args(c);
        EXPECT_EQ(c->Execute(), asEXECUTION_FINISHED) << name;
        return c;
    }
    // The argument slot takes raw 32 bits, so a negative value passes through the unsigned cast
    // with its bits unchanged.
    void run_int(const char* name, int32_t value) {
        run(name, [&](asIScriptContext* c) { c->SetArgDWord(0, uint32_t(value)); });
    }
    // SetArgObject takes a non-const pointer, hence the cast; the script parameter itself is
    // const. The text stays alive for the whole call because run executes before it returns.
    void run_string(const char* name, const std::string& text) {
        run(name, [&](asIScriptContext* c) { c->SetArgObject(0, const_cast<std::string*>(&text)); });
    }

    std::unique_ptr<stage_fixture_t> fixture;
};

// Compares order and exact declaration text, parameter names included, so moving a row or renaming
// a parameter fails here. Rows of other groups are skipped, wherever they stand in the table.
TEST_F(GlobalDataScripts, NineteenRowsInOrder) {
    std::vector<std::string> declarations;
    for (int32_t i = 0; i < script_function_count; ++i)
        if (std::strcmp(script_function_table[i].group, "global_data") == 0)
            declarations.push_back(script_function_table[i].declaration);
    const std::vector<std::string> expected = {
        "void stage_completed()",
        "void show_prologue_route_selector(int userparam)",
        "void show_prologue_instruction(int index)",
        "void fake_prologue_instruction(int index)",
        "void unlock_boss(const string &in)",
        "void achievement_every_leg_of_kolobok_cut_down()",
        "void achievement_siriad_destroyed()",
        "void achievement_weak_spot_of_matouschka_found()",
        "void gui_set_primarypanel_enabled(bool enabled)",
        "void gui_set_secondarypanel_enabled(bool enabled)",
        "void gui_set_gunnerpanel_enabled(bool enabled)",
        "void set_gunner_pool(int rate)",
        "void gui_set_timeleft_enabled(bool enabled)",
        "void player_set_secondary_weapon_enabled(bool enabled)",
        "void player_set_gunner_enabled(bool enabled)",
        "void player_set_primary_weapon_enabled(bool enabled)",
        "map get_game_options()",
        "int get_control_type()",
        "int get_game_mode()",
    };
    EXPECT_EQ(declarations, expected);
}

TEST_F(GlobalDataScripts, HudCallsNeedTheGameScreen) {
    run("completed"); // no screen: nothing
    run_int("route", 1);
    // The screen is declared only now so that the first two calls run without one. The route sent
    // then was 1, and the selector later holds 3, from the call made with the screen present.
    cUIGameScreen screen;
    run("completed");
    run_int("route", 3);
    run_int("instruction", 4);
    run_int("fake", 5);
    EXPECT_EQ(screen.phase, cUIGameScreen::FadeOut);
    EXPECT_EQ(screen.end_kind, cUIGameScreen::EndStageCompleted);
    EXPECT_EQ(screen.route_selector.owner, 3);
    EXPECT_EQ(screen.instruction_panel.first, "prologue_instructions_05");
}

TEST_F(GlobalDataScripts, UnlockBossByItsExactName) {
    // The match is exact: neither a different case nor a trailing space selects a boss, and the
    // tracker and unlock state stay untouched.
    run_string("boss", "kolobok");
    run_string("boss", "Kolobok ");
    EXPECT_EQ(stage_tracker().current_boss, kdr_stage_tracker_t::no_boss);
    EXPECT_FALSE(GetActiveUnlockState()->IsBossAvailable(0));
    // Set to a nonzero value first, so that the reset to 0 by a successful unlock can be seen.
    stage_tracker().boss_special_used = 1;
    run_string("boss", "Kolobok");
    EXPECT_EQ(stage_tracker().current_boss, 0);
    EXPECT_EQ(stage_tracker().boss_special_used, 0);
    EXPECT_TRUE(GetActiveUnlockState()->IsBossAvailable(0));
    // A second unlock replaces the current boss, here with index 12, and sets bit 37 of the unlock
    // state.
    run_string("boss", "Siriad");
    EXPECT_EQ(stage_tracker().current_boss, 12);
    EXPECT_TRUE(GetActiveUnlockState()->TestBit(37));
}

TEST_F(GlobalDataScripts, AchievementsByMode) {
    struct row_t {
        const char* what;
        std::function<void(kdr_global_data_t&)> mode;
        // How many stages, counted from 1, get bit 9 in their progress word before the script
        // runs. With 5 the sixth word stays 0, and the arcade siriad flag 25 is not set.
        int stage_words_with_bit_9;
        std::vector<uint32_t> kolobok, siriad, matouschka; // the flags each script sets
    };
    // The inner lambda captures by value because it is stored in the table and runs after the
    // outer call has returned.
    auto story = [](int32_t stage) { return [=](kdr_global_data_t& g) { g.game_mode = 1, g.story_stage = stage; }; };
    auto arcade = [](bool score_attack, bool challenge) {
        return [=](kdr_global_data_t& g) { g.game_mode = 0, g.score_attack_flag = score_attack, g.challenge_flag = challenge; };
    };
    const row_t rows[] = {
        {"story", story(3), 6, {}, {24}, {32}},
        {"prologue", story(0), 6, {}, {}, {}},
        {"arcade, six stages", arcade(false, false), 6, {33}, {25}, {32}},
        {"arcade, five stages", arcade(false, false), 5, {33}, {}, {32}},
        {"score attack", arcade(true, false), 6, {33}, {25}, {32}},
        {"challenge", arcade(true, true), 6, {}, {25}, {32}},
    };
    for (const row_t& r : rows) {
        // The singleton is kept from row to row and a mode sets only its own fields. The story
        // rows come first, before any arcade row touches the score-attack and challenge flags.
        r.mode(data());
        const auto flags_after = [&](const char* function) {
            // Progress is wiped before each script, so a flag can come only from the function just
            // run.
            progress_data() = kdr_progress_data_t{};
            for (int stage = 1; stage <= r.stage_words_with_bit_9; ++stage)
                progress_data().words[kdr_progress_data_t::first_stage_word + stage] = 1u << 9;
            run(function);
            std::vector<uint32_t> set;
            // Scanning the full range also catches flags that should not have been set. They are
            // gathered in ascending order, as the expected lists must be.
            for (uint32_t bit = 0; bit < kdr_progress_data_t::flag_count; ++bit)
                if (progress_data().test_flag(bit))
                    set.push_back(bit);
            return set;
        };
        EXPECT_EQ(flags_after("kolobok"), r.kolobok) << r.what;
        EXPECT_EQ(flags_after("siriad"), r.siriad) << r.what;
        EXPECT_EQ(flags_after("matouschka"), r.matouschka) << r.what;
    }
}

TEST_F(GlobalDataScripts, SwitchesActOnTheStage) {
    kelodrav_scene_t* stage = fixture->stage;
    bool* const switches[] = {&stage->primary_panel_enabled,    &stage->secondary_panel_enabled,
                              &stage->gunner_panel_enabled,     &stage->timeleft_panel_enabled,
                              &stage->secondary_weapon_enabled, &stage->gunner_enabled,
                              &stage->primary_weapon_enabled};
    // A script bool is one byte wide, so it is passed with SetArgByte.
    run("switches", [](asIScriptContext* c) { c->SetArgByte(0, 0); });
    for (bool* s : switches)
        EXPECT_FALSE(*s);
    // Without a stage (a menu scene) nothing changes.
    current_stage = nullptr;
    // Passes true on purpose: the switches are already false, so passing false again could not
    // show that the call was ignored.
    run("switches", [](asIScriptContext* c) { c->SetArgByte(0, 1); });
    for (bool* s : switches)
        EXPECT_FALSE(*s);
    current_stage = stage;
    run("switches", [](asIScriptContext* c) { c->SetArgByte(0, 1); });
    for (bool* s : switches)
        EXPECT_TRUE(*s);

    // The script passes an int, and the pool keeps it as a float.
    run_int("pool", 42);
    EXPECT_EQ(data().gunner_pool, 42.0f);
}

TEST_F(GlobalDataScripts, SettingsModeAndOptions) {
    GetActiveSettings()->options = 0x1BA07; // pad bits 7: preset a, but reported as they are
    EXPECT_EQ(run("control")->GetReturnDWord(), 7u);
    // Only the last hex digit differs from the value before, and the result goes from 7 to 2, so
    // the higher bits do not reach it.
    GetActiveSettings()->options = 0x1BA02;
    EXPECT_EQ(run("control")->GetReturnDWord(), 2u);
    data().game_mode = 0;
    EXPECT_EQ(run("mode")->GetReturnDWord(), 0u);
    data().game_mode = 1;
    EXPECT_EQ(run("mode")->GetReturnDWord(), 1u);

    EXPECT_EQ(run("option_count")->GetReturnDWord(), 11u);
    const struct {
        const char* name;
        int32_t value, count;
    } options[] = {{"subtitles", 0, 2},   {"language", 0, 2},    {"platform", 1, 2},
                   {"music_volume", 100, 3}, {"sfx_volume", 100, 3}, {"voice_volume", 100, 3},
                   {"3d_stereoscopic_rendering", 0, 3}, {"brightness", 100, 3}, {"3d brightness", 100, 3},
                   {"art_filter", 0, 4},  {"replay_recording", 0, 2}};
    for (const auto& o : options) {
        // The argument lambdas hold references to these strings, so they must be named locals that
        // outlive both runs.
        const std::string name = o.name, value = "value", count = "count";
        auto args = [&](const std::string& field) {
            return [&name, &field](asIScriptContext* c) {
                c->SetArgObject(0, const_cast<std::string*>(&name));
                c->SetArgObject(1, const_cast<std::string*>(&field));
            };
        };
        EXPECT_EQ(int32_t(run("option", args(value))->GetReturnDWord()), o.value) << o.name;
        EXPECT_EQ(int32_t(run("option", args(count))->GetReturnDWord()), o.count) << o.name;
    }
    script_map_t handle;
    // GetReturnObject gives the address of the returned map value, whose bytes are copied into a
    // local handle to compare the object it refers to.
    std::memcpy(&handle, run("options")->GetReturnObject(), sizeof handle);
    EXPECT_EQ(handle.get(), &data().game_options); // the object itself, not a copy
}

} // namespace
