/*
 * Gives each HudTest a screen that runs without the real frontend. SetUp() builds the global data,
 * the stage and the profile records, replaces the hooks with ones that write to fe, and makes the
 * screen last; TearDown() takes it all down with the screen first. A test calls open(), steps with
 * frames() and reads the results from fe, the stage and the HUD nodes. The hooks reach fe through
 * one static pointer, so one fixture can be in use at a time.
 */
#pragma once
// The HUD screen over a HUD scene, with what the frontend would be behind the game's hooks: a record of
// the frontend's state (the attached HUD scene, the lost focus, the audio pause mask, the last input
// device) and a recorder of what the screen asks of the frontend (screens pushed, states, game starts,
// returns to the menu, menu sounds). The stage (two ships, not begun) is current; the global game data is
// an arcade run unless a test says otherwise; one user's profile records are the active ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/scene_loader.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Game/frontend_link.h"
#include "Gui/frontend_state.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_scene.h"
#include "Gui/gui_text.h"
#include "Gui/gui_texture.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Platform/Audio/audio_system.h"
#include "Sound/sound.h"
#include "support/stage_fixture.h"

// The vectors and credits_from_game record what the screen asked for, in call order; signed_out
// and pause_request are answers a test sets for the screen to read. menu_open is both: a push sets
// it and a test may clear it.
struct hud_frontend_t {
    frontend_state_t state;
    std::vector<std::string> pushed;
    std::vector<int32_t> states;
    std::vector<bool> start_games;
    std::vector<int32_t> main_menu_returns;
    std::vector<int32_t> sounds;
    std::vector<bool> saves;
    // The next pause bit to hand out, doubled at each request: 1, 2, 4 and so on. Eight requests
    // fit before it would meet own_bit, 0x100.
    uint32_t next_bit = 1;
    uint32_t own_bit = 0x100; // the frontend's own, as PauseGameAudio sets it
    bool signed_out = false;
    bool menu_open = false;
    uint32_t menu_bit = 0x200;
    bool credits_from_game = false;
    bool pause_request = false;

    // The hooks are lambdas without captures, so they find the running test's recorder here;
    // TearDown() sets it back to null.
    static inline hud_frontend_t* current = nullptr;
};

// Owns what a test works on. The screen, the HUD and the stage are freed in TearDown() rather than
// left to the destructor, because the globals and hooks around them are taken down there as well.
class HudTest : public ::testing::Test {
public:
    void SetUp() override {
        // Each test starts from new global data; data left by another test would bring its values
        // along.
        ASSERT_EQ(kdr_global_data, nullptr);
        platform::reset_audio_config();
        ASSERT_TRUE(sound_system_init(nullptr));
        globals = &ensure_global_data();
        globals->game_mode = 0;
        globals->arcade_stage = 2;
        stage_fixture = std::make_unique<stage_fixture_t>();
        stage = stage_fixture->stage;
        stage_swapped = false;
        stage_tracker() = kdr_stage_tracker_t{};
        // The game's records point at this fixture's members, so a test can set them directly and
        // see what the screen writes. TearDown() has to clear the pointers before the members go.
        active_profile_records = {&settings, &unlocks, &saved_run, &progress, &tracker, &notices, &selections};

        // The assignments below change the global hook tables themselves, so copies are kept for
        // TearDown() to put back.
        hooks_before = frontend_hooks;
        gui_hooks_before = gui_hooks;
        hud_frontend_t::current = &fe;
        frontend_state = &fe.state;
        frontend_hooks.push_screen = [](stringhash name, bool) {
            auto& f = *hud_frontend_t::current;
            // A hash does not give its name back, so the two expected names are tried against it;
            // a push of another screen is not recorded.
            for (const char* n : {"ingame_menu", "credits_screen"})
                if (name == stringhash(n))
                    f.pushed.push_back(n);
            // Plays the opened menu: from now on ingame_menu_open answers true, until the test
            // clears the flag.
            if (name == stringhash("ingame_menu"))
                f.menu_open = true;
        };
        frontend_hooks.alloc_audio_pause_bit = [](bool) {
            auto& f = *hud_frontend_t::current;
            const uint32_t bit = f.next_bit;
            f.next_bit <<= 1;
            return bit;
        };
        frontend_hooks.set_audio_pause = [](uint32_t bits, bool on) {
            auto& m = hud_frontend_t::current->state.audio_pause_mask;
            // Touches the given bits and leaves those of other holders alone: a mask of 0x101 with
            // 0x100 switched off keeps 0x1.
            m = on ? m | bits : m & ~bits;
        };
        // Goes through set_audio_pause, so the frontend's own pause lands in the same mask as the
        // screen's.
        frontend_hooks.pause_game_audio = [](bool on) { frontend_hooks.set_audio_pause(hud_frontend_t::current->own_bit, on); };
        frontend_hooks.request_state = [](int32_t s, int32_t) { hud_frontend_t::current->states.push_back(s); };
        frontend_hooks.start_game = [](bool a) { hud_frontend_t::current->start_games.push_back(a); };
        frontend_hooks.return_to_main_menu = [](int32_t r) { hud_frontend_t::current->main_menu_returns.push_back(r); };
        frontend_hooks.signed_out_pending = [] { return hud_frontend_t::current->signed_out; };
        frontend_hooks.ingame_menu_open = [] { return hud_frontend_t::current->menu_open; };
        frontend_hooks.ingame_menu_pause_bit = [] { return hud_frontend_t::current->menu_bit; };
        frontend_hooks.credits_from_game = [] { hud_frontend_t::current->credits_from_game = true; };
        frontend_hooks.profile_pause_requested = [] { return hud_frontend_t::current->pause_request; };
        frontend_hooks.request_profile_save = [](bool now) { hud_frontend_t::current->saves.push_back(now); };
        gui_hooks.play_menu_sound = [](int32_t n) { hud_frontend_t::current->sounds.push_back(n); };

        // Made only when the global data, the stage and the hooks are in place: a new screen
        // already has its pause bit, which alloc_audio_pause_bit hands out.
        screen = std::make_unique<cUIGameScreen>();
        screen->ParkGui();
    }

    void TearDown() override {
        // The screen goes first, while the HUD scene, the hooks, the stage and the global data are
        // still there for its destructor.
        screen.reset();
        if (hud)
            destroy_tree(hud);
        frontend_hooks = hooks_before;
        gui_hooks = gui_hooks_before;
        frontend_state = nullptr;
        hud_frontend_t::current = nullptr;
        active_profile_records = {};
        stage_fixture.reset();
        stage_swapped = false;
        stage_tracker() = kdr_stage_tracker_t{};
        run_tracker() = kdr_run_tracker_t{};
        progress_data() = kdr_progress_data_t{};
        // Deleted after the screen and the stage are gone; the null is what the next SetUp()
        // asserts.
        delete kdr_global_data;
        kdr_global_data = nullptr;
        sound_system_shutdown();
        platform::reset_audio_config();
    }

    // The HUD's full scene: every node the screen and its panels bind.
    static std::string full_hud() {
        // Ten pools for the firepower row, and five below for the subweapon, numbered from pool_0.
        // The comma goes in front of every entry but the first, so the list fits between braces as
        // it is. The key gui_elem_t repeats within one object, and each occurrence is a child of
        // its own.
        std::string pools;
        for (int i = 0; i < 10; ++i)
            pools += std::string(i ? ", " : "") + R"("gui_elem_t": {"name": "pool_)" + std::to_string(i) +
                     R"(", "child": {"gui_texture_t": {"name": "texture", "color": [0.5, 0.6, 0.7, 0.8]},
                        "gui_texture_t": {"name": "glow"}}})";
        std::string sub_pools;
        for (int i = 0; i < 5; ++i)
            sub_pools += std::string(i ? ", " : "") + R"("gui_elem_t": {"name": "pool_)" + std::to_string(i) +
                         R"(", "child": {"gui_texture_t": {"name": "texture", "color": [0.5, 0.6, 0.7, 0.8]},
                            "gui_texture_t": {"name": "glow"}}})";
        // Returns the children without enclosing braces, since make_hud() places them inside the
        // game_screen node. Names such as text, texture and integerpart_text occur under more than
        // one parent, so look those up from their own panel.
        return R"("gui_elem_t": {"name": "subtitle_items"}, "gui_elem_t": {"name": "enemy"},
            "gui_elem_t": {"name": "boss", "child": {"gui_elem_t": {"name": "boss_hp_bar"}}},
            "gui_elem_t": {"name": "cutscene_text"},
            "gui_elem_t": {"name": "stage_info", "child": {"gui_text_t": {"name": "stage_label"},
                "gui_text_t": {"name": "stage"}, "gui_text_t": {"name": "difficulty"},
                "gui_text_t": {"name": "total_playtime_label"}, "gui_text_t": {"name": "total_playtime"}}},
            "gui_elem_t": {"name": "gui_main", "child": {
                "gui_elem_t": {"name": "playerui_0", "child": {
                    "gui_elem_t": {"name": "timeleft", "child": {"gui_text_t": {"name": "integerpart_text"},
                        "gui_text_t": {"name": "fractionalpart_text"}}},
                    "gui_elem_t": {"name": "score_rank_head", "child": {"gui_texture_t": {"name": "head"},
                        "gui_elem_t": {"name": "score", "child": {"gui_text_t": {"name": "text"}}},
                        "gui_text_t": {"name": "multiplier_text"},
                        "gui_elem_t": {"name": "rank", "child": {"gui_texture_t": {"name": "level"},
                            "gui_texture_t": {"name": "bar", "width": 200}}}}},
                    "gui_elem_t": {"name": "gunner_panel", "child": {
                        "gui_elem_t": {"name": "gunner", "child": {
                            "gui_elem_t": {"name": "name", "child": {"gui_texture_t": {"name": "texture"},
                                "gui_texture_t": {"name": "glow"}}},
                            "gui_elem_t": {"name": "bar", "child": {"gui_texture_t": {"name": "texture", "width": 100}}}}},
                        "gui_elem_t": {"name": "firepower", "child": {"gui_elem_t": {"name": "pools", "child": {)" +
               pools + R"(}}}},
                        "gui_elem_t": {"name": "subweapon", "child": {
                            "gui_elem_t": {"name": "name", "child": {"gui_texture_t": {"name": "texture"},
                                "gui_texture_t": {"name": "glow"}}},
                            "gui_elem_t": {"name": "pools", "child": {)" +
               sub_pools + R"(}}}}}}}},
                "gui_elem_t": {"name": "time_extend", "child": {"gui_text_t": {"name": "integerpart_text"},
                    "gui_text_t": {"name": "fractionalpart_text"}}},
                "gui_elem_t": {"name": "extra", "child": {"gui_texture_t": {"name": "time_extend_texture"},
                    "gui_texture_t": {"name": "shield_texture"}}}}},
            "gui_elem_t": {"name": "prologue_route_selector"}, "gui_elem_t": {"name": "prologue_instructions"},
            "gui_elem_t": {"name": "texttyper"},
            "gui_texture_t": {"name": "start_fade_texture"}, "gui_texture_t": {"name": "fade_white_texture"},
            "gui_texture_t": {"name": "fade_texture"})";
    }

    // The HUD scene (the screen's root "game_screen" with these children), active and attached.
    void make_hud(const std::string& children = full_hud()) {
        // A second open() in one test replaces the scene, so the old tree is freed first.
        if (hud)
            destroy_tree(hud);
        hud = create_from_text(R"({"gui_scene_t": {"name": "hud", "child": {"gui_elem_t": {"name": "game_screen", "child": {)" +
                               children + "}}}}}");
        ASSERT_NE(hud, nullptr);
        hud->activate(false);
        // The cast holds because the outermost object of the text is a gui_scene_t. The screen
        // gets its HUD through this reference, so open() makes the scene before it opens the
        // screen.
        fe.state.attached_scene = entity_ref_t<gui_scene_t>(static_cast<gui_scene_t*>(hud));
    }

    // The screen opens on the HUD, with focus, as the frontend opens it.
    void open(const std::string& children = full_hud()) {
        make_hud(children);
        screen->Open(0);
        screen->GiveFocus();
    }
    // Frames of the screen as the frontend steps it (input first while focused).
    void frames(int n, const ui_input_t& in = {}) {
        for (int i = 0; i < n; ++i) {
            if (screen->HasFocus())
                screen->HandleInput(in);
            screen->UpdateTransition();
            // Asked after UpdateTransition(), so a transition that closes the screen is not
            // followed by an Update() in the same frame.
            if (screen->IsOpen())
                screen->Update();
        }
    }
    // Frames until the phase changes (at most `limit`); how many it took.
    int frames_in_phase(int limit = 10000) {
        const int32_t p = screen->phase;
        int n = 0;
        // The frame that changes the phase is counted too. At the limit the count comes back
        // without an error, so the caller's own check has to notice it.
        while (screen->phase == p && n < limit) {
            frames(1);
            ++n;
        }
        return n;
    }
    gui_elem_t* node(const char* name) const { return hud ? as_gui_elem(hud->find_by_name(name)) : nullptr; }
    // For names that occur more than once: looks for path1 below the node path0 only. Null when
    // either is missing.
    gui_elem_t* panel_node(const char* path0, const char* path1) const {
        gui_elem_t* p = node(path0);
        return p ? as_gui_elem(p->find_by_name(path1)) : nullptr;
    }
    // -1 lies outside the range of an alpha, so a missing node fails the comparison instead of
    // crashing the test.
    static float alpha(const gui_elem_t* e) { return e ? e->get_color().w : -1.0f; }
    static std::string text_of(const gui_elem_t* e) {
        // The kind is checked before the cast; a missing node or one that holds no text gives "?",
        // which is not the same as an empty text.
        return e && e->is_kind_of(gui_text_t::static_class_index()) ? static_cast<const gui_text_t*>(e)->get_text() : "?";
    }
    static float master_volume() { return sound_groups.master ? sound_groups.master->volume() : -1.0f; }

    hud_frontend_t fe;
    kdr_global_data_t* globals = nullptr;
    std::unique_ptr<stage_fixture_t> stage_fixture;
    kelodrav_scene_t* stage = nullptr;
    std::unique_ptr<cUIGameScreen> screen;
    // A plain pointer that the fixture owns: make_hud() and TearDown() free it with
    // destroy_tree().
    entity_t* hud = nullptr;
    cProfileSettings settings;
    cUnlockState unlocks;
    cSavedRun saved_run;
    kdr_progress_data_t progress;
    kdr_run_tracker_t tracker;
    cUnlockNoticeList notices;
    cProfileSelections selections;
    frontend_hooks_t hooks_before;
    gui_hooks_t gui_hooks_before;
};
