// The stage scene's lifecycle and frame: begin, the frame driver's order, restarts and swaps, the own
// step, the clock and the time scale.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "App/application_hooks.h"
#include "App/run_summary.h"
#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Player/gunners.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/CameraTriggers/checkpoint.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/frontend_link.h"
#include "Gui/frontend_state.h"
#include "Gui/input.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"
#include "support/stage_fixture.h"

// Appends its name and the stage's recorded calls to the shared trace at each update, activation and
// message it receives.
class order_probe_t : public entity_t {
    KD_ENTITY_CLASS(order_probe_t)
public:
    // Only this writes to the trace. Activations and "trigger" messages are counted instead, so
    // the trace reads as the plain order of updates across the stage, its clones and the HUD.
    void update() override { trace().push_back("update " + label); }
    void on_activated() override { ++activations; }
    // The message is counted first and then still goes to entity_t, whose result is returned, so
    // the probe reacts like a plain entity.
    int handle_message(const stringhash& message, message_params_t* params) override {
        if (message == stringhash("trigger"))
            ++triggers;
        return entity_t::handle_message(message, params);
    }
    // One list serves every probe, whichever tree it lives in, so updates from different trees
    // fall into one sequence. It outlives the stages: make() empties it, and tests clear it again
    // after activation to keep only the frame under test.
    static std::vector<std::string>& trace() {
        static std::vector<std::string> t;
        return t;
    }
    std::string label = "probe";
    int activations = 0;
    int triggers = 0;
};
// Exposes label to the scene document. This is how a probe in the JSON children gets its own name
// in the trace, while one without a label stays "probe".
KD_ENTITY_FACTORY(order_probe_t, entity_t, nullptr) { add_string_property(this, "label", &order_probe_t::label); }

namespace {

// The frontend the stage asks for its continue screen and reads the pause mask of.
struct frontend_probe_t {
    // Installs the state and the hook for the lifetime of the probe. The lambda captures nothing
    // and reaches the log through the static pushes(), which is emptied here because it outlives
    // each probe.
    frontend_probe_t() {
        frontend_state = &state;
        pushes() = {};
        frontend_hooks.push_screen = [](stringhash name, bool replace) { pushes().push_back({name.value, replace}); };
    }
    // Both globals point at this object or its hook, so they are cleared before the probe's state
    // goes away.
    ~frontend_probe_t() {
        frontend_hooks.push_screen = nullptr;
        frontend_state = nullptr;
    }
    // One request for a screen: the hash of its name, since the text itself is not kept, and
    // whether it would replace the current one.
    struct push_t {
        uint32_t name;
        bool replace;
    };
    static std::vector<push_t>& pushes() {
        static std::vector<push_t> p;
        return p;
    }
    frontend_state_t state;
};

// Each test gets a stage from make(), which may be called again within a test to run table rows on
// fresh stages. The test drives whole frames with fixture->update(), or the stage's own step alone
// with stage->update(), and reads the results from the stage, the globals and the frontend probe.
class StageScene : public ::testing::Test {
protected:
    // Sets the globals first and builds the stage last, so that the stage is built and later
    // activated against known modes and flags. It does not activate: tests change the stage or the
    // globals in between when begin has to see the change. Global data fields not listed here are
    // left as they are.
    void make(const std::string& children = "", int32_t game_mode = 0, int32_t multi_mode = 0,
              const std::string& script = "") {
        // Without this the old stage would still exist while make_unique builds the new one,
        // because the assignment drops the old one only afterwards.
        fixture.reset();
        order_probe_t::trace().clear();
        kdr_global_data_t& g = ensure_global_data();
        g.game_mode = game_mode;
        g.multi_mode = multi_mode;
        g.extra_time = 0.0f;
        // -1 means no checkpoint was chosen. Begin then picks by game mode: the first checkpoint
        // in mode 0, none in mode 1.
        g.start_checkpoint = -1;
        g.restarting_at_checkpoint = false;
        stage_swapped = false;
        stage_swap_arrived = 0;
        versus_frame_counter = 0;
        fixture = std::make_unique<stage_fixture_t>(children, script);
        stage = fixture->stage;
    }
    void TearDown() override {
        // The stage goes first, while the global data it was running on still exists.
        fixture.reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
        stage_swapped = false;
        stage_swap_arrived = 0;
    }
    // Valid only after make(), which creates the global data, and until TearDown() deletes it.
    kdr_global_data_t& data() { return *kdr_global_data; }
    template <class T>
    T* find(const char* name) {
        return fixture->find<T>(name);
    }

    frontend_probe_t frontend;
    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
};

// ---- the clock

TEST_F(StageScene, AddTimeHoldsTheClockBelowAHundredAndLogsEachChange) {
    make();
    stage->activate(false);
    // 96 + 5 would be 101 and is held at 99.99. 99.99 + 0.01 would reach 100 and stays where it
    // was. 50 - 5 is below the limit and passes unchanged.
    struct {
        float before, amount, after;
    } const cases[] = {{96.0f, 5.0f, 99.99f}, {99.99f, 0.01f, 99.99f}, {50.0f, -5.0f, 45.0f}};
    for (const auto& c : cases) {
        stage->time_left = c.before;
        // The end counter runs on freely and is masked with 63 to find the slot in the ring of 64,
        // so the entry written by the next call sits at the old end.
        const uint32_t end = stage->time_changes_end;
        stage->add_time(c.amount);
        EXPECT_EQ(stage->time_left, c.after) << c.before << " + " << c.amount;
        EXPECT_EQ(stage->time_changes_end, end + 1);
        // The log keeps the amount asked for, not the amount gained: in the first case it holds 5
        // although the clock rose by only 3.99.
        EXPECT_EQ(stage->time_changes[end & 63].amount, c.amount);
        EXPECT_EQ(stage->time_changes[end & 63].shown, 1.0f);
    }
}

TEST_F(StageScene, TheClockRunsOutOnceRefilledByTheExtensionThenEndsTheRunAndAsksForTheContinueScreen) {
    make(stage_fixture_t::bullet_controller());
    stage->activate(false);
    data().extra_time = 30.0f;
    stage_tracker().extend_used = 0;
    // Less than one step of 1/60 (about 0.0167), so a single update runs the clock out.
    stage->time_left = 0.01f;
    fixture->update();
    // The extension becomes the new clock in full, with no step taken off it in that frame, and is
    // used up by it. The run goes on.
    EXPECT_EQ(stage->time_left, 30.0f);
    EXPECT_EQ(data().extra_time, 0.0f);
    EXPECT_EQ(stage_tracker().extend_used, 1);
    EXPECT_EQ(stage->game_over, 0);

    // The extension is now 0, so running out a second time ends the run.
    stage->time_left = 0.01f;
    fixture->update();
    EXPECT_EQ(stage->game_over, 1);
    EXPECT_EQ(stage->time_left, 0.0f);
    // The wait is still the full two seconds in the update that ends the run, which is why nothing
    // has been pushed yet.
    EXPECT_EQ(stage->game_over_wait, 2.0f);
    EXPECT_TRUE(frontend.pushes().empty());
}

TEST_F(StageScene, AKilledPlayerEndsTheRunAtTheNextUpdateAndTheContinueScreenIsAskedFromThe121stUntilTheGameIsHeld) {
    make();
    stage->activate(false);
    stage->time_left = 50.0f;
    stage->killed_player = 1; // as "kill_player(int)" leaves it
    stage->play_active = false;
    // The wait as the stage counts it: 1/60 less per update.
    int expected = 1;
    // The count is simulated in float because 120 steps of 1/60 come to exactly 2 only on paper,
    // and rounding decides which step first falls below zero. The starting 1 stands for that
    // crossing step, and the loop adds one for each step that does not cross.
    for (float wait = 2.0f; !(wait - 1.0f / 60.0f < 0.0f); wait -= 1.0f / 60.0f)
        ++expected;
    ++expected; // the update that ended the run comes first
    EXPECT_EQ(expected, 1 + 121) << "the 121st update after the run ended";
    int first_push = 0;
    // The bound lies just past the expected update 122, so a screen that is never asked for leaves
    // first_push at 0 and fails the check instead of looping forever.
    for (int update = 1; update <= 125 && !first_push; ++update) {
        fixture->update();
        if (update == 1) {
            EXPECT_EQ(stage->game_over, 1);
            EXPECT_EQ(stage->time_left, 0.0f);
        }
        if (!frontend.pushes().empty())
            first_push = update;
    }
    EXPECT_EQ(first_push, expected);
    EXPECT_EQ(frontend.pushes().back().name, stringhash("game_continue_screen").value);
    EXPECT_FALSE(frontend.pushes().back().replace);
    // The stage does not remember that it has asked: it repeats the request each frame until the
    // frontend holds the game.
    fixture->update();
    EXPECT_EQ(frontend.pushes().size(), 2u) << "every frame";
    // A nonzero mask stops the stage's own step, and the requests stop with it.
    frontend.state.audio_pause_mask = 4; // the continue screen holds the game
    fixture->update();
    EXPECT_EQ(frontend.pushes().size(), 2u);
}

TEST_F(StageScene, TheClockByPlayNoDamageStateThePianoAndTheKillMessage) {
    // Each row sets the stage up, runs one update and checks the clock. State 1 of no_damage still
    // lets the clock run and only 2 stops it. A frozen clock keeps 10, but 0.01 is less than one
    // step and still ends the run. The kill message ends the run from 50 and does not fall back on
    // the waiting extension of 30.
    struct {
        const char* what;
        bool play;
        int32_t no_damage;
        bool frozen;
        float before;
        bool message;
        float extension;
        float after;
        int32_t game_over;
    } const cases[] = {
        {"playing", true, 0, false, 10.0f, false, 0.0f, 10.0f - 1.0f / 60.0f, 0},
        {"no damage", true, 1, false, 10.0f, false, 0.0f, 10.0f - 1.0f / 60.0f, 0},
        {"the clock stands", true, 2, false, 10.0f, false, 0.0f, 10.0f, 0},
        {"play off", false, 0, false, 10.0f, false, 0.0f, 10.0f, 0},
        {"frozen", true, 0, true, 10.0f, false, 0.0f, 10.0f, 0},
        {"frozen within a step", true, 0, true, 0.01f, false, 0.0f, 0.0f, 1},
        {"kill_player with an extension", true, 0, false, 50.0f, true, 30.0f, 0.0f, 1},
    };
    for (const auto& c : cases) {
        // A fresh stage per row, since a row that ends the run would leave game_over and the
        // emptied clock to the next one.
        make();
        stage->activate(false);
        stage->play_active = c.play;
        stage->no_damage_state = c.no_damage;
        stage->clock_frozen = c.frozen;
        stage->time_left = c.before;
        data().extra_time = c.extension;
        if (c.message)
            stage->handle_message(stringhash("kill_player"), nullptr);
        fixture->update();
        EXPECT_FLOAT_EQ(stage->time_left, c.after) << c.what;
        EXPECT_EQ(stage->game_over, c.game_over) << c.what;
        // A frozen clock also takes control away: play_active was set to true above and must be
        // false after the update, together with the primary weapon.
        if (c.frozen) {
            EXPECT_FALSE(stage->play_active || stage->primary_weapon_enabled) << c.what;
        }
    }
}

TEST_F(StageScene, PlayOffAndGameOverCancelTheBulletsEveryFrame) {
    make(stage_fixture_t::bullet_controller());
    stage->activate(false);
    kdr_bullet_controller_t* bullets = stage->get_bullet_controller();
    ASSERT_NE(bullets, nullptr);
    auto& pool = bullets->pools[kdr_bullet_controller_t::enemy_pool].bullets;
    for (bool play : {true, false}) {
        // Refilled for each pass, so that bullets marked in one pass cannot count in the next.
        pool.assign(3, kdr_bullet_t{});
        stage->play_active = play;
        // Runs the stage's own step rather than the whole frame, so the marks are counted straight
        // after they are set.
        stage->update();
        int dead = 0;
        for (const kdr_bullet_t& b : pool)
            dead += b.vanish != 0 ? 1 : 0;
        // Cancelled bullets stay in the pool with vanish set, so the test counts marks and not the
        // pool's size.
        EXPECT_EQ(dead, play ? 0 : 3) << play;
    }
}

TEST_F(StageScene, TheTimeChangeRingLetsEntriesGoOutOfOrderAndKeepsTheNewest64) {
    make();
    stage->activate(false);
    stage->time_left = 50.0f;
    stage->add_time(1.0f);
    // The first entry now has half the life of the two that follow, so it expires while younger
    // ones are still showing.
    stage->time_changes[0].shown = 0.5f; // the older entry goes first
    stage->add_time(2.0f);
    stage->add_time(3.0f);
    // 0.5 lasts 30 updates of 1/60, and the 31st leaves room for rounding. The entries of 2 and 3
    // are then about halfway through.
    fixture->update(31);
    ASSERT_EQ(stage->time_changes_end - stage->time_changes_first, 2u);
    // Removal moves the last entry into the freed slot and shortens the ring by one. Slot order is
    // therefore not age order once an entry has expired early.
    EXPECT_EQ(stage->time_changes[0].amount, 3.0f) << "the newest took its place";
    EXPECT_EQ(stage->time_changes[1].amount, 2.0f);
    // 61 updates in all since the entries were added, one more than their full life of 60.
    fixture->update(30);
    EXPECT_EQ(stage->time_changes_end - stage->time_changes_first, 0u);

    // Six more than the ring holds. The count has to stop at 64 although the end counter moved on
    // by 70.
    for (int i = 0; i < 70; ++i)
        stage->add_time(float(i));
    EXPECT_EQ(stage->time_changes_end - stage->time_changes_first, 64u);
    fixture->update();
    EXPECT_EQ(stage->time_changes_end - stage->time_changes_first, 64u);
    // With a full ring and the end wrapped round, every slot must lose exactly one step: a slot
    // visited twice or skipped would show here.
    for (uint32_t j = 0; j < 64; ++j)
        EXPECT_FLOAT_EQ(stage->time_changes[j].shown, 1.0f - 1.0f / 60.0f) << "each aged once";
    fixture->update(60);
    EXPECT_EQ(stage->time_changes_end - stage->time_changes_first, 0u);
}

// ---- the time scale

TEST_F(StageScene, TheTimeScaleByCameraSlowDownVersusAndRewind) {
    // Normally the scale is camera speed times multiplier, 0.5 * 3 = 1.5, and without a camera the
    // multiplier alone. A held slow-down takes the camera's place: 0.25 * 2 = 0.5. Versus play
    // ignores the camera. Rewinding ignores all of these and follows the restore countdown.
    struct {
        const char* what;
        int32_t multi_mode;
        float camera_speed; // 0: no camera
        float multiplier;
        bool slowed;
        bool rewinding;
        int32_t frame_per_load;
        std::vector<float> scales; // of consecutive own steps
    } const cases[] = {
        {"camera", 0, 0.5f, 1.0f, false, false, 1, {0.5f, 0.5f}},
        {"camera x multiplier", 0, 0.5f, 3.0f, false, false, 1, {1.5f, 1.5f}},
        {"no camera", 0, 0.0f, 2.0f, false, false, 1, {2.0f}},
        {"slow-down", 0, 0.5f, 2.0f, true, false, 1, {0.25f * 2.0f, 0.25f * 2.0f}},
        {"versus does not compound", 2, 0.5f, 2.0f, false, false, 1, {2.0f, 2.0f, 2.0f}},
        {"versus with the slow-down", 2, 0.5f, 2.0f, true, false, 1, {0.5f, 0.5f}},
        {"rewinding at 1", 0, 0.5f, 3.0f, true, true, 1, {1.0f, 1.0f}},
        {"rewinding at 2", 0, 0.5f, 3.0f, false, true, 2, {1.0f, 2.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        // A speed of 0 leaves the camera out of the document altogether, so that row runs with
        // current_camera null.
        const std::string camera =
            c.camera_speed > 0.0f ? R"(, "kelodrav_camera_t": {"name": "camera"})" : std::string();
        make(R"("kdr_slow_down_gunner_t": {"name": "slow"})" + camera, 0, c.multi_mode);
        data().gamespeed_multiplier = c.multiplier;
        data().load_save_params.frame_per_load = c.frame_per_load;
        stage->activate(false);
        // Player 0 (the first ship, or the third in versus) holds its slow-down when the case says so.
        kelodrav_player_t* ship = stage->players[0] ? stage->players[0] : find<kelodrav_player_t>("player0");
        // In versus play the stage looks for player2, which this document does not have, so the
        // slot is filled by hand to give the slow-down a ship to hang on.
        stage->players[0] = ship;
        auto* slow = find<kdr_slow_down_gunner_t>("slow");
        ship->gunner = entity_ref_t<entity_t>(slow);
        slow->gunner_state = c.slowed ? 1 : 0;
        if (c.camera_speed > 0.0f) {
            ASSERT_NE(current_camera, nullptr) << c.what;
        }
        if (current_camera)
            current_camera->game_speed = c.camera_speed;
        stage->snapshot_driver.reset_snapshots();
        for (size_t i = 0; i < c.scales.size(); ++i) {
            // In the other rows time_scale keeps the result of the previous step. That is what
            // exposes compounding: a versus scale built on the old value would go 2, 4, 8 instead
            // of staying at 2.
            if (c.slowed)
                stage->time_scale = 0.25f; // what the held slow-down wrote last frame
            stage->rewinding = c.rewinding;
            // The countdown as the restores leave it: it steps down by one per restore.
            snapshot_ring.load_countdown = int32_t((c.frame_per_load - 1 - int32_t(i)) % c.frame_per_load +
                                                   c.frame_per_load) % c.frame_per_load;
            stage->update_time_scale();
            EXPECT_FLOAT_EQ(stage->time_scale, c.scales[i]) << c.what << " step " << i;
            // Outside a rewind the replay speed stays at 1 whatever the time scale is.
            EXPECT_FLOAT_EQ(stage->replay_speed, c.rewinding ? c.scales[i] : 1.0f) << c.what;
        }
    }
}

// ---- the frame's order, holds, swaps and restarts

constexpr const char* order_children = R"("order_probe_t": {"name": "tree", "label": "tree"},
    "folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
        "order_probe_t": {"name": "effect", "label": "clone"}}})";

TEST_F(StageScene, TheFrameRunsTheOwnStepTheTreeTheServicesTheClonesThenTheHudAndOnlyTheHudWhileHeld) {
    make(order_children);
    fixture->set_hud(R"({"gui_scene_t": {"name": "hud", "child": {"order_probe_t": {"label": "hud"}}}})");
    stage->activate(false);
    // The prototype sits in a folder that is not started, so it never updates itself. A "clone"
    // entry in the trace can only come from this copy.
    stage->spawn_clone(stage->find_by_name("effect"), float4x4::identity_matrix());
    // Drops whatever building and activating the stage recorded, leaving one frame to compare.
    order_probe_t::trace().clear();
    fixture->update();
    EXPECT_EQ(order_probe_t::trace(), (std::vector<std::string>{"update tree", "update clone", "update hud"}));
    EXPECT_FLOAT_EQ(stage->stage_time, 1.0f / 60.0f) << "the own step ran";

    // The two holds are tried apart: first a pause mask with the focus kept, then lost focus with
    // an empty mask. Either one alone must stop the stage.
    for (int hold = 0; hold < 2; ++hold) {
        frontend.state.audio_pause_mask = hold == 0 ? 2 : 0;
        frontend.state.focus_lost = hold == 1;
        order_probe_t::trace().clear();
        fixture->update();
        EXPECT_EQ(order_probe_t::trace(), (std::vector<std::string>{"update hud"})) << hold;
        // The stage's time still stands at the single step of the frame before the holds.
        EXPECT_FLOAT_EQ(stage->stage_time, 1.0f / 60.0f);
    }
}

TEST_F(StageScene, ResumeChangesNothingOfTheFrame) {
    make(std::string(order_children) + ", " + stage_fixture_t::bullet_controller());
    stage->activate(false);
    kdr_bullet_controller_t* bullets = stage->get_bullet_controller();
    ASSERT_NE(bullets, nullptr);
    // Sends the message to the stage and to each entity below it, so no member of the tree can
    // answer it with an extra step unnoticed.
    for (entity_t* e = stage; e; e = e->next_in_tree(stage))
        e->handle_message(stringhash("resume"), nullptr);
    // Starts at the origin with a speed of 0.05 per step, so its distance counts the steps: 0.05
    // after one, 0.1 after two.
    kdr_bullet_t b;
    b.speed = 0.05f;
    b.damage = 1.0f;
    bullets->pools[kdr_bullet_controller_t::enemy_pool].bullets.assign(1, b);
    order_probe_t::trace().clear();
    fixture->update();
    EXPECT_EQ(order_probe_t::trace(), (std::vector<std::string>{"update tree"})) << "one step, not two";
    const auto& moved = bullets->pools[kdr_bullet_controller_t::enemy_pool].bullets;
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(std::hypot(moved[0].pos.x, moved[0].pos.y), 0.05f, 1e-4f) << "the pools stepped once";
}

TEST_F(StageScene, ASwapAsksForTheSecondSceneAndReturnsAOneSceneListOnlyClearsTheFlag) {
    make(order_children);
    stage->activate(false);
    // With two scene names there is a scene to swap to: index 1 becomes pending and both swap
    // globals are set. With one name the request is dropped and the frame goes on as usual.
    for (int32_t names : {2, 1}) {
        fixture->app->scene_name_count = names;
        // Clears the index left pending by the first pass, so the second can show that none is
        // set.
        fixture->app->pending_scene_index = application_t::no_switch;
        stage->stage_swap_pending = true;
        order_probe_t::trace().clear();
        fixture->update();
        EXPECT_FALSE(stage->stage_swap_pending);
        EXPECT_EQ(stage_swapped, names == 2);
        EXPECT_EQ(stage_swap_arrived, names == 2 ? 1 : 0);
        EXPECT_EQ(fixture->app->pending_scene_index, names == 2 ? 1 : application_t::no_switch);
        // A frame that starts a swap ends there and the tree does not update. A dropped request
        // still runs the tree.
        EXPECT_EQ(order_probe_t::trace().empty(), names == 2) << names;
        stage_swapped = false;
        stage_swap_arrived = 0;
    }
    fixture->app->scene_name_count = 0;
}

TEST_F(StageScene, AStageStartRestartBeginsTheFirstSceneAgainOrReloadsTheListAfterASwap) {
    make(order_children);
    stage->activate(false);
    application_t& app = *fixture->app;
    // The restart works on the application's scene list, so the stage is entered there by hand as
    // its first and root scene.
    app.scenes[0] = stage;
    app.scene_count = 1;
    app.root_scene = stage;
    auto* tree = find<order_probe_t>("tree");
    const int activations = tree->activations;

    stage->time_left = 3.0f;
    stage->restart_requested = true;
    order_probe_t::trace().clear();
    fixture->update();
    EXPECT_EQ(tree->activations, activations + 1);
    EXPECT_EQ(order_probe_t::trace(), (std::vector<std::string>{"update tree"})) << "the new play's first frame";
    // The restart and the new play's first step share one update, so the clock stands one step
    // below its full time. The 3 seconds left before it are gone.
    EXPECT_EQ(stage->time_left, stage->time_to_complete - 1.0f / 60.0f);
    EXPECT_FALSE(stage->restart_requested);
    EXPECT_EQ(app.root_scene, stage);

    // In the second scene: the first is gone, the whole list loads again.
    stage_swapped = true;
    stage->restart_requested = true;
    fixture->update();
    EXPECT_FALSE(stage_swapped);
    // The stage only asks for the reload and stops itself. The list is still in place afterwards.
    EXPECT_EQ(app.pending_scene_index, application_t::switch_all);
    EXPECT_FALSE(stage->is_active());
    // Takes the stage out of the application's list again before the fixture tears it down.
    app.scenes[0] = nullptr;
    app.scene_count = 0;
    app.root_scene = nullptr;
}

TEST_F(StageScene, ACheckpointRestartTriggersItsChildrenAgainAndPlacesTheCamera) {
    make(R"("kelodrav_camera_t": {"name": "camera"},
            "kdr_checkpoint_t": {"name": "cp", "path_time": 5, "child": {"order_probe_t": {"name": "cp_child"}}})");
    stage->activate(false);
    ASSERT_EQ(stage->checkpoint_count, 1);
    const uint16_t restarts = data().restart_count;
    stage->last_checkpoint = 0;
    stage->restart_requested = stage->restart_from_checkpoint = true;
    auto* child = find<order_probe_t>("cp_child");
    // Read after activation, because beginning in mode 0 already triggers the first checkpoint's
    // children once.
    const int triggers = child->triggers;
    fixture->update();
    EXPECT_EQ(child->triggers, triggers + 1);
    // Stored as the one before, so the camera at its point fires it again in the same frame.
    EXPECT_EQ(stage->last_checkpoint, 0);
    EXPECT_FALSE(stage->restart_from_checkpoint || stage->restart_requested);
    // The flag is up only while the restart runs and must not leak into later frames.
    EXPECT_FALSE(data().restarting_at_checkpoint);
    EXPECT_EQ(data().restart_count, restarts + 1);
    ASSERT_NE(current_camera, nullptr);
    // At least 5 rather than exactly 5, since the frame that restarts also lets the camera move
    // on.
    EXPECT_GE(current_camera->state.path_time, 5.0f);
    // The previous time is placed too. Left at its old value, the stretch from previous to current
    // would span the whole jump.
    EXPECT_GE(current_camera->state.previous_path_time, 5.0f);
}

// In versus play the ship that lost its last life is the killed player (the arena's script says so):
// the round it ends is the other player's, counted once for the run's closing line.
TEST_F(StageScene, AVersusRoundEndedByAKilledPlayerIsWonByTheOtherOne) {
    // killed counts players from 0, so 0 is the first player and not "nobody". With player 0
    // killed the round goes to slot 1. Index 5 names no player: the run still ends but nobody is
    // given the round. Outside mode 2 no round is counted.
    struct {
        const char* what;
        int32_t multi_mode, killed;
        uint32_t won[2];
    } const cases[] = {
        {"versus, player 1 killed", 2, 0, {0, 1}},
        {"versus, player 2 killed", 2, 1, {1, 0}},
        {"versus, no such player", 2, 5, {0, 0}},
        {"co-op", 1, 1, {0, 0}},
        {"single play", 0, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        make("", 0, c.multi_mode);
        stage->activate(false);
        game_figures = {};
        stage->killed_player = c.killed;
        // The second update runs with the game already over, and must not count the same round
        // again.
        fixture->update();
        fixture->update();
        EXPECT_EQ(stage->game_over, 1) << c.what;
        EXPECT_EQ(game_figures.versus_rounds_won[0], c.won[0]) << c.what;
        EXPECT_EQ(game_figures.versus_rounds_won[1], c.won[1]) << c.what;
    }
    game_figures = {};
}

// ---- begin and activate

TEST_F(StageScene, BeginChoosesTheShipsByModeAndStartsTheClock) {
    struct {
        int32_t multi_mode;
        const char* p0;
        const char* p1; // the second slot
        int32_t count;
    } const cases[] = {{0, "player0", "player1", 1}, {1, "player0", "player1", 2}, {2, "player2", "player3", 2}};
    for (const auto& c : cases) {
        // The class name serves as the key, so the same key appears twice in one object and each
        // occurrence makes its own entity. Neither ship starts by itself: in versus play it is the
        // stage's begin that has to start them.
        make(R"("kelodrav_player_t": {"name": "player2", "activate_at_startup": false},
                "kelodrav_player_t": {"name": "player3", "activate_at_startup": false})",
             0, c.multi_mode);
        // Set before activation, because begin copies it into the clock.
        stage->time_to_complete = 5.0f;
        stage->activate(false);
        EXPECT_EQ(stage->players[0], find<kelodrav_player_t>(c.p0)) << c.multi_mode;
        // Outside two-player play the second slot keeps what it held (here the fixture's second ship).
        EXPECT_EQ(stage->players[1], find<kelodrav_player_t>(c.p1)) << c.multi_mode;
        EXPECT_EQ(stage->player_count, c.count);
        for (int i = 0; i < c.count; ++i)
            if (stage->players[i]) {
                // The index follows the slot and not the name: in versus play player2 gets index 0
                // and player3 index 1.
                EXPECT_EQ(stage->players[i]->player_index, i);
                EXPECT_TRUE(stage->players[i]->is_active()) << c.multi_mode << " " << i;
            }
        if (c.multi_mode == 2) {
            EXPECT_FALSE(find<kelodrav_player_t>("player0")->is_active());
        }
        EXPECT_EQ(stage->time_left, 5.0f);
        EXPECT_EQ(stage->time_at_start, 5.0f);
        EXPECT_TRUE(stage->play_active);
    }
}

TEST_F(StageScene, StoryModeStartsWithoutControlAndTypesTheStartText) {
    make("", 1);
    // The stage is never handed this screen, yet its start text arrives here, so the screen has to
    // exist before the stage is activated.
    cUIGameScreen screen;
    fixture->set_hud(R"({"gui_scene_t": {"name": "hud"}})");
    fixture->app->root_scene = stage;
    stage->activate(false);
    EXPECT_FALSE(stage->play_active);
    EXPECT_EQ(screen.typer.lines.size(), 4u);
    EXPECT_EQ(screen.typer.color, float4(1, 1, 1, 1));
    EXPECT_EQ(screen.typer.start_delay, data().texttyper_gamescreen_delay);
    fixture->app->root_scene = nullptr;
}

TEST_F(StageScene, TheStartCheckpointByModeAndTheSwapPoint) {
    const std::string children = R"("kelodrav_camera_t": {"name": "camera"},
        "kdr_checkpoint_t": {"name": "cp0", "path_time": 100, "child": {"order_probe_t": {"name": "c0"}}},
        "kdr_checkpoint_t": {"name": "cp1", "path_time": 200, "child": {"order_probe_t": {"name": "c1"},
            "kdr_stage_swap_trigger_t": {"name": "swap", "path_time": 250}}})";
    // Mode 0 without a choice starts at the first checkpoint, mode 1 at none. An explicit index
    // works in mode 1 too, and an index past the last checkpoint starts at path time 0 with
    // nothing triggered. After a swap the start is the swap trigger's 250, not the 200 of the
    // checkpoint holding it, though that checkpoint's children are triggered.
    struct {
        int32_t game_mode;
        int32_t start;
        bool arrived;
        const char* triggered; // null: none
        float path_time;
    } const cases[] = {
        {0, -1, false, "c0", 100.0f}, {1, -1, false, nullptr, 0.0f}, {1, 1, false, "c1", 200.0f},
        {0, 5, false, nullptr, 0.0f}, {0, -1, true, "c1", 250.0f},
    };
    for (const auto& c : cases) {
        make(children, c.game_mode);
        // These come after make(), which resets them, and before activate(), which reads them.
        data().start_checkpoint = c.start;
        stage_swapped = c.arrived;
        stage_swap_arrived = c.arrived ? 1 : 0;
        stage->activate(false);
        for (const char* name : {"c0", "c1"})
            EXPECT_EQ(find<order_probe_t>(name)->triggers, c.triggered && std::string(name) == c.triggered ? 1 : 0)
                << c.game_mode << " " << c.start << " " << name;
        ASSERT_NE(current_camera, nullptr);
        EXPECT_EQ(current_camera->state.path_time, c.path_time);
        EXPECT_EQ(current_camera->state.previous_path_time, c.path_time);
        // 0 starts the fade-in on arrival, while -1 means no fade is running.
        EXPECT_EQ(stage->swap_fade_timer, c.arrived ? 0.0f : -1.0f);
    }
}

TEST_F(StageScene, AVersusStageEndsOnItsTwentiethUpdateAndAsksForTheContinueScreenThen) {
    make("", 0, 2);
    stage->activate(false);
    fixture->update(19);
    EXPECT_EQ(stage->game_over, 0);
    EXPECT_TRUE(frontend.pushes().empty());
    fixture->update();
    EXPECT_EQ(stage->game_over, 1);
    // The screen is asked for in the very update that ends the stage, without the two seconds of
    // waiting that follow a lost run in single play.
    EXPECT_EQ(frontend.pushes().size(), 1u);
}

TEST_F(StageScene, TheSwapFadeRisesAtTheSwapPointAndFallsAFadeTimeAfterTheSwap) {
    make(R"("kelodrav_camera_t": {"name": "camera"})", 1);
    stage->activate(false);
    kelodrav_camera_t* camera = current_camera;
    ASSERT_NE(camera, nullptr);
    stage->swap_path_time = 50.0f;
    camera->state.speed = 60.0f;
    // Just short of the swap point the fade is all but complete, hence the tolerance. At 40 it is
    // exactly 0.
    camera->state.path_time = 50.0f - 1e-4f;
    stage->update_swap_fade();
    EXPECT_NEAR(stage->swap_fade, 1.0f, 1e-3f);
    camera->state.path_time = 40.0f;
    stage->update_swap_fade();
    EXPECT_EQ(stage->swap_fade, 0.0f);

    camera->state.path_time = 60.0f;
    stage_swapped = true;
    // From here the timer drives the fade instead of the camera's distance: at 0 the fade is full.
    stage->swap_fade_timer = 0.0f;
    stage->update_swap_fade();
    EXPECT_EQ(stage->swap_fade, 1.0f);
    for (int i = 0; i < 241; ++i)
        stage->update();
    // The timer stops exactly at the fade time instead of running past it, so the two can be
    // compared for equality.
    EXPECT_EQ(stage->swap_fade_timer, data().stage_swap_fadetime) << "held there";
    EXPECT_EQ(stage->swap_fade, 0.0f);
}

// ---- the own step

TEST_F(StageScene, TheEffectsTurnUnderwaterOnceWhenPlayer0GoesBelowTheWaterLevel) {
    make(R"("folder_t": {"name": "effects", "activate_at_startup": false, "child": {
        "folder_t": {"name": "bullet_explosion"}, "folder_t": {"name": "bullet_hit"},
        "folder_t": {"name": "explosion_player"}, "folder_t": {"name": "bullet_explosion_underwater"},
        "folder_t": {"name": "bullet_hit_underwater"}}})");
    // The document names no underwater form of explosion_player, to show what the lookup gives
    // after the switch: null, not the dry effect.
    stage->water_level = 0.0f;
    stage->activate(false);
    fixture->hold_ships();
    EXPECT_EQ(stage->explosion_prototype(), stage->find_by_name("bullet_explosion"));
    stage->players[0]->world_pos.y = 1.0f;
    fixture->update();
    EXPECT_FALSE(stage->underwater_effects);
    stage->players[0]->world_pos.y = -1.0f;
    fixture->update();
    EXPECT_TRUE(stage->underwater_effects);
    EXPECT_EQ(stage->explosion_prototype(), stage->find_by_name("bullet_explosion_underwater"));
    EXPECT_EQ(stage->bullet_hit_prototype(), stage->find_by_name("bullet_hit_underwater"));
    EXPECT_EQ(stage->player_explosion_prototype(), nullptr) << "the stage has no underwater form";
    // The switch works one way only. Back above the water the flag stays up, so the underwater
    // prototypes stay in use.
    stage->players[0]->world_pos.y = 1.0f;
    fixture->update();
    EXPECT_TRUE(stage->underwater_effects) << "it never goes back";
}

// At file scope because the hook's lambda captures nothing.
static int ingame_menu_pushes = 0;

// A stage whose document does not start it at start-up does not play: it is not left the current stage,
// and its stop has nothing to undo.
TEST_F(StageScene, AStageThatDoesNotStartIsNotTheCurrentOne) {
    make();
    stage->activate_at_startup = false;
    stage->activate(false);
    EXPECT_FALSE(stage->is_active());
    EXPECT_EQ(current_stage, nullptr);
    EXPECT_EQ(current_camera, nullptr);
    stage->deactivate();
    EXPECT_EQ(current_stage, nullptr);
}

TEST_F(StageScene, ALostPadInTwoPlayerPlayOpensTheIngameMenu) {
    // Replaces the hook the frontend probe installed and counts only the ingame menu, so a request
    // for another screen does not disturb the count.
    frontend_hooks.push_screen = [](stringhash name, bool) { ingame_menu_pushes += name == stringhash("ingame_menu"); };
    for (int32_t multi : {0, 1, 2}) {
        make("", 0, multi);
        cUIGameScreen screen;
        ingame_menu_pushes = 0;
        stage->activate(false);
        stage->update(); // no input object: every pad reads disconnected
        // Exactly one request although both pads are missing. Single play asks for none.
        EXPECT_EQ(ingame_menu_pushes, multi == 0 ? 0 : 1) << multi;
    }
    frontend_hooks.push_screen = nullptr;
}

// The wrong-signature function adds 100, so calling it by mistake would stand out from the correct
// count of 2.
constexpr const char* timer_script = R"(
int fired = 0;
int last_owner = -1;
void tick(int owner) { fired++; last_owner = owner; }
void no_argument() { fired += 100; }
)";

// The name must be a global int of the loaded script: the lookup is not checked and the address is
// read as an int.
static int script_global(const char* name) {
    asIScriptModule* module = application->script_host.engine->GetModule(nullptr);
    return *static_cast<int*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName(name)));
}

TEST_F(StageScene, ScriptTimersAreFoundOnceByDeclarationOrNameAndFollowTheScaledTime) {
    make(R"("folder_t": {"name": "owner"})", 0, 0, timer_script);
    stage->activate(false);
    entity_t* owner = stage->find_by_name("owner");
    // A full declaration and a bare name both lead to tick, giving two separate timers. The
    // unknown function, the one without the int parameter and the null name are dropped at once,
    // so nothing is left to fail when a timer comes due.
    stage->add_script_timer(owner, "void tick(int)", 0.0f);
    stage->add_script_timer(owner, "tick", 0.0f);
    stage->add_script_timer(owner, "void missing(int)", 0.0f);
    stage->add_script_timer(owner, "no_argument", 0.0f);
    stage->add_script_timer(owner, nullptr, 0.0f);
    ASSERT_EQ(stage->script_timers.size(), 2u) << "a function the module lacks, or of another kind, is not kept";
    fixture->update();
    EXPECT_EQ(script_global("fired"), 2) << "a delay of 0 runs at the next step";
    EXPECT_EQ(script_global("last_owner"), int(owner->id));
    // A timer runs once and is then removed.
    EXPECT_TRUE(stage->script_timers.empty());

    // One second at a third of the speed: 180 updates.
    data().gamespeed_multiplier = 1.0f / 3.0f;
    stage->add_script_timer(owner, "tick", 1.0f);
    // Each update advances the timer by 1/60 * 1/3 = 1/180 second, so it must still be waiting
    // after 179. The next two updates allow for rounding around the 180th.
    fixture->update(179);
    EXPECT_EQ(script_global("fired"), 2);
    fixture->update(2);
    EXPECT_EQ(script_global("fired"), 3);
}

TEST_F(StageScene, ControllerVibrationTakesIntOrFloatParameters) {
    make();
    stage->activate(false);
    json_object_t params;
    // The two members differ in type on purpose: an int for the time and a float for the strength.
    // Both must arrive as floats on the first player's ship.
    params.members.resize(2);
    params.members[0].key = stringhash("time");
    params.members[0].value.set_int(2);
    params.members[1].key = stringhash("strength");
    params.members[1].value.set_float(0.5f);
    stage->handle_message(stringhash("controller vibration"), &params);
    EXPECT_EQ(stage->players[0]->vibration_time, 2.0f);
    EXPECT_EQ(stage->players[0]->vibration_strength, 0.5f);
}

TEST_F(StageScene, ADeletedCurrentStageLeavesNoneCurrent) {
    make();
    stage->activate(false);
    ASSERT_EQ(current_stage, stage);
    destroy_tree(stage);
    // The tree is already destroyed, so the fixture must not keep a pointer to it for its own
    // teardown.
    fixture->stage = nullptr;
    EXPECT_EQ(current_stage, nullptr);
}

// ---- stop

TEST_F(StageScene, StopLetsEveryCloneGoAndResetsTheGroups) {
    // The sound groups used below need a running sound system. It is started before the stage and
    // shut down only after their values have been checked.
    ASSERT_TRUE(sound_system_init(nullptr));
    make(order_children);
    stage->activate(false);
    stage->spawn_clone(stage->find_by_name("effect"), float4x4::identity_matrix());
    fixture->update();
    // After one frame the first clone is in the spawned list, while the second, made after that
    // frame, is still pending. Stop has to empty both lists. Ids are kept rather than pointers
    // because the clones are destroyed before the last lookup.
    const uint32_t listed = stage->spawned.entries[0].entity->id;
    const uint32_t queued = stage->spawn_clone(stage->find_by_name("effect"), float4x4::identity_matrix())->id;
    sound_groups.effect_code_player->set_pitch(0.5f);
    sound_groups.voice_code->set_volume(0.2f);
    sound_groups.voice_code->set_mute(true);
    stage->deactivate();
    EXPECT_TRUE(stage->spawned.entries.empty());
    EXPECT_TRUE(stage->pending_spawns.entries.empty());
    // Stop only queues the clones for deletion. This carries it out, and then neither id may lead
    // to an entity any more.
    destroy_queued_trees();
    EXPECT_EQ(entity_id_map_lookup(listed), nullptr);
    EXPECT_EQ(entity_id_map_lookup(queued), nullptr);
    // Each property changed above must be back at its neutral value: pitch and volume at 1, and
    // the mute off.
    EXPECT_EQ(sound_groups.effect_code_player->pitch(), 1.0f);
    EXPECT_EQ(sound_groups.voice_code->volume(), 1.0f);
    EXPECT_FALSE(sound_groups.voice_code->muted());
    EXPECT_EQ(current_stage, nullptr);
    sound_system_shutdown();
}

} // namespace
