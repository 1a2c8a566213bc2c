/*
 * Drives the ship's sub-weapon state machine frame by frame with simulated buttons and checks what
 * each step does to the weapon, the pool, the records and the sounds. State 0 is idle, 1 a press
 * that was taken and 2 a running weapon. A press and its start lie one frame apart, so two frames
 * are needed to see a start. make_armed builds the ship with its weapon and hooks up the sound
 * list, frame_with feeds the buttons and runs one frame, and the probe weapon counts its hook
 * calls for the checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Game/Actors/Player/drone_laser_blade.h"
#include "Game/Actors/Player/secondary_weapon.h"
#include "Game/World/GlobalData/control_bindings.h"
#include "player_fixture.h"
#include "player_probes.h"

namespace {

constexpr int pad_secondary = 13; // the pad preset's sub-weapon button
constexpr int key_secondary = 56; // the keyboard preset's (Left Alt)

class SecondaryWeapon : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // Three charges and a rank of zero are the base for the exact values checked later, such
        // as a pool of 2 and a rank of 50 after one use.
        data().secondary_pool = 3;
        data().rank = 0.0f;
    }

    // Player 0 with one holder whose weapon holds for that many frames; more holders after it.
    void make_armed(int hold_frames, bool suspendable = false, const std::string& weapon_class = "probe_weapon_t",
                    int players = 1, const std::string& extra = "") {
        // The extra text lands in front of hold_frames, so it has to end with its own comma, as in
        // "duration": 0, followed by a space.
        make(R"("child": {"folder_t": {"name": "secondary", "child": {"folder_t": {"name": "holder", "child": {
                ")" + weapon_class + R"(": {"name": "w", "sound_effect": "whoosh", )" + extra + R"("hold_frames": )" +
                 std::to_string(hold_frames) + R"(, "suspendable": )" + (suspendable ? "true" : "false") + "}}}}}}",
             "", "", players);
        // The observer only appends and make_armed does not empty the list, so a test that arms
        // twice must clear it before it counts requests.
        stage->sound_observer = [this](kelodrav_scene_t::sound_request_t r, const stringhash& name, const float3& p) {
            sounds.push_back({r, name, p});
        };
    }
    probe_weapon_t* weapon() const { return fixture->find<probe_weapon_t>("w"); }

    // A frame with the sub-weapon button of the pad (and of the keyboard) down or up.
    void frame_with(bool pad_down, bool key_down = false) {
        // Both devices are set in each call, also when they are up, so no button stays down from
        // an earlier frame by accident.
        if (pad_down)
            pad({pad_secondary});
        else
            pad({});
        if (key_down)
            keys({key_secondary});
        else
            keys({});
        // Set again before each frame, so a 0 afterwards means this very frame broke the chain,
        // and a 9 means it was left alone.
        data().kill_chain = 9;
        if (stage->rewinding) { // a rewinding frame, as the stage runs it after a restore
            // Without this poll a button pressed during the rewind would first be noticed in the
            // next normal frame and would count as a new press there.
            input->poll();
            fixture->rewind_update();
        } else {
            frame();
        }
    }
    // A press of the pad's button (down for one frame, then up for one).
    void press() {
        // The first frame takes the press and the second starts the weapon, although the button is
        // up again by then.
        frame_with(true);
        frame_with(false);
    }

    struct sound_t {
        kelodrav_scene_t::sound_request_t request;
        stringhash name;
        float3 position;
    };
    // Requests in the order they were made. Indexes in the checks count from the last clear.
    std::vector<sound_t> sounds;
};

using request = kelodrav_scene_t::sound_request_t;

TEST_F(SecondaryWeapon, TheOwnerIsTheNearestShipOfExactlyTheShipsClass) {
    make(R"("child": {"folder_t": {"name": "secondary", "child": {"folder_t": {"name": "holder", "child": {
            "kdr_secondary_weapon_t": {"name": "w", "sound_effect": "boom", "suspendable": true}}}}}})",
         "", R"("kdr_secondary_weapon_t": {"name": "loose"})");
    auto* w = fixture->find<kdr_secondary_weapon_t>("w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->owner.get(), ship());
    EXPECT_FALSE(w->interrupted);
    EXPECT_EQ(w->sound_effect, stringhash("boom"));
    EXPECT_EQ(w->suspendable, 1);
    // This one lies outside the ship's tree, so the search upwards meets no ship and the owner
    // stays null.
    EXPECT_EQ(fixture->find<kdr_secondary_weapon_t>("loose")->owner.get(), nullptr);

    // The base starts nothing, is over at once and deals no damage.
    w->on_start();
    w->on_abort();
    w->on_finish();
    EXPECT_FALSE(w->on_hold());
    EXPECT_EQ(w->damage_at({0, 0}, 100.0f), 0.0f);
}

TEST_F(SecondaryWeapon, ItFollowsItsHolderUprightToTheScreen) {
    make(R"("child": {"folder_t": {"name": "holder", "child": {"kdr_secondary_weapon_t": {"name": "w"}}}})");
    auto* w = fixture->find<kdr_secondary_weapon_t>("w");
    entity_t* holder = fixture->find<entity_t>("holder");
    // The holder points along +x, rolled; the weapon keeps the depth axis but stands up.
    float4x4 m = float4x4::identity_matrix();
    m.axis(0) = {0, 0.6f, -0.8f};
    m.axis(1) = {0, 0.8f, 0.6f};
    // The depth axis has length 2, so the 1 expected below also shows that the weapon does not
    // take over its holder's scale.
    m.axis(2) = {2, 0, 0};
    m.translation() = {5, 6, 7};
    holder->set_world_matrix(m);
    frame();
    const float4x4& r = w->get_world_matrix();
    EXPECT_EQ(r.translation(), (float3{5, 6, 7}));
    EXPECT_NEAR(r.m[2][0], 1.0f, 1e-6f);
    // With up (0, 1, 0) and depth (1, 0, 0) the cross product is (0, 0, -1), hence the -1 in the
    // third component.
    EXPECT_NEAR(r.m[0][2], -1.0f, 1e-6f) << "X: the camera's up across the depth axis";
    EXPECT_NEAR(r.m[1][1], 1.0f, 1e-6f);
}

// Bindings that answer the sub-weapon queries as set.
struct fake_bindings_t : control_bindings_t {
    // The flags are independent of each other, so whoever sets pressed has to set held too if the
    // device is to look like a real one.
    bool pressed = false, held = false;
    bool is_secondary_pressed() const override { return pressed; }
    bool is_secondary_held() const override { return held; }
};

TEST(AnyPressAlone, APressCountsOnlyWhileNoOtherDeviceHolds) {
    // Each device: 0 up, 1 held, 2 pressed (and so held).
    const struct {
        // In {2, 1, 0} the pad presses but the mouse is already held, so the press does not count.
        // In {2, 2, 0} both press in the same frame, and as each is also held, each rules out the
        // other.
        int pad, mouse, keyboard;
        bool expected;
    } cases[] = {
        {0, 0, 0, false}, {2, 0, 0, true},  {0, 2, 0, true},  {0, 0, 2, true},  {1, 0, 0, false},
        {2, 1, 0, false}, {1, 0, 2, false}, {0, 1, 2, false}, {2, 2, 0, false}, {2, 0, 2, false},
        {2, 2, 2, false}, {1, 1, 1, false},
    };
    for (const auto& c : cases) {
        fake_bindings_t d[3];
        const int state[3] = {c.pad, c.mouse, c.keyboard};
        for (int i = 0; i < 3; ++i) {
            d[i].pressed = state[i] == 2;
            d[i].held = state[i] >= 1;
        }
        EXPECT_EQ(any_press_alone(d[0], d[1], d[2]), c.expected) << c.pad << c.mouse << c.keyboard;
    }
}

// Four frames in all: the press (state 1), the start with the first hold (state 2), the second
// hold, then the third hold with the finish (state 0). The pool goes from 3 to 2 in the second
// frame.
TEST_F(SecondaryWeapon, APressSpendsOneChargeAndTheWeaponRunsFromItsStartToItsFinish) {
    make_armed(3);
    probe_weapon_t* w = weapon();
    kelodrav_player_t* s = ship();

    frame_with(true); // the press
    EXPECT_EQ(s->secondary_state, 1);
    // The use is recorded with the press, one frame before the charge leaves the pool.
    EXPECT_EQ(progress_data().counter(2), 1u);
    EXPECT_EQ(stage_tracker().special_used, 1);
    EXPECT_EQ(stage_tracker().boss_special_used, 0) << "no boss fight runs";
    EXPECT_EQ(data().secondary_pool, 3);
    EXPECT_EQ(w->starts, 0);

    frame_with(true); // starts, and holds in the same frame; the held button starts nothing more
    EXPECT_EQ(s->secondary_state, 2);
    EXPECT_EQ(data().secondary_pool, 2);
    EXPECT_EQ(w->starts, 1);
    EXPECT_EQ(w->holds, 1);
    EXPECT_EQ(data().kill_chain, 0) << "the start frame breaks the kill chain too";
    EXPECT_EQ(data().rank, 50.0f) << "the growth per sub-weapon use";
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].request, request::play);
    EXPECT_EQ(sounds[0].name, stringhash("whoosh"));
    EXPECT_EQ(sounds[0].position, float3(0, 0, 0));

    frame_with(true);
    EXPECT_EQ(data().kill_chain, 0);
    EXPECT_EQ(w->finishes, 0);
    frame_with(false); // the third hold ends it
    EXPECT_EQ(w->holds, 3);
    EXPECT_EQ(w->finishes, 1);
    EXPECT_EQ(s->secondary_state, 0);
    EXPECT_FALSE(w->interrupted);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[1].request, request::release_loop) << "its sound plays out";
    EXPECT_EQ(sounds[1].name, stringhash("whoosh"));

    frame_with(false);
    EXPECT_EQ(data().kill_chain, 9) << "an idle machine leaves the kill chain alone";
    EXPECT_EQ(w->aborts, 0);

    // Another press, another charge.
    press();
    // The weapon went back to idle by itself, so no other reset is needed before a second use.
    EXPECT_EQ(w->starts, 2);
    EXPECT_EQ(data().secondary_pool, 1);
    EXPECT_EQ(progress_data().counter(2), 2u);
}

TEST_F(SecondaryWeapon, ALasersSoundStopsAtOnceWhenItFinishes) {
    make_armed(0, false, "kdr_laser_weapon_t", 1, R"("duration": 0, )");
    press(); // without time it is over at once: it finishes in its start frame
    EXPECT_EQ(ship()->secondary_state, 0);
    EXPECT_EQ(data().secondary_pool, 2);
    // Both requests come from the single start frame. The probe weapon's finish asks for
    // release_loop, while the laser's asks for stop.
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].request, request::play);
    EXPECT_EQ(sounds[1].request, request::stop);
    EXPECT_EQ(sounds[1].name, stringhash("whoosh"));
}

// Each case presses while one condition blocks the start, lifts the block with the button still
// down and expects that nothing was started, spent or recorded.
TEST_F(SecondaryWeapon, APressThatCannotStartIsForgotten) {
    const struct {
        const char* name;
        std::function<void(kelodrav_scene_t&, bool)> block; // true blocks, false lifts
    } cases[] = {
        {"empty pool", [](kelodrav_scene_t&, bool on) { kdr_global_data->secondary_pool = on ? 0 : 3; }},
        {"rewinding", [](kelodrav_scene_t& st, bool on) { st.rewinding = on; }},
        {"sub-weapon disabled", [](kelodrav_scene_t& st, bool on) { st.secondary_weapon_enabled = !on; }},
        {"no play", [](kelodrav_scene_t& st, bool on) { st.play_active = !on; }},
        {"no shooting", [](kelodrav_scene_t& st, bool on) { st.primary_weapon_enabled = !on; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_armed(100);
        frame_with(false); // the button up from the case before
        reset_records();
        // The pool case leaves its own value behind, so each case sets the full pool before it
        // blocks.
        data().secondary_pool = 3;
        c.block(*stage, true);
        frame_with(true);
        // A second blocked frame, since a start would come one frame after its press.
        frame_with(true);
        c.block(*stage, false);
        frame_with(true); // still held: no new press
        // Again one frame more than the press needs, so that a remembered press would have had
        // time to start the weapon.
        frame_with(true);
        EXPECT_EQ(ship()->secondary_state, 0);
        EXPECT_EQ(weapon()->starts, 0);
        EXPECT_EQ(data().secondary_pool, 3);
        EXPECT_EQ(progress_data().counter(2), 0u);
        EXPECT_EQ(stage_tracker().special_used, 0);
    }
}

TEST_F(SecondaryWeapon, AKeyboardPressWhileThePadHoldsIsNoPress) {
    make_armed(100);
    frame_with(true);
    frame_with(false); // the pad's press: a start
    frame_with(false);
    ASSERT_EQ(weapon()->starts, 1);
    // The value stays 0 from here on, so each later start is over within its own frame and the
    // state is back at 0 for the next press.
    weapon()->hold_frames = 0; // over at the next hold
    frame_with(false);
    ASSERT_EQ(ship()->secondary_state, 0);

    frame_with(true);  // a new pad press ...
    frame_with(true);  // ... starts it again
    ASSERT_EQ(weapon()->starts, 2);
    // The keyboard goes down here while the pad is still held. Two frames later the pad is
    // released, but the keyboard is then merely held, which is no press either.
    frame_with(true, true); // the keyboard presses while the pad holds
    frame_with(true, true);
    frame_with(false, true);
    EXPECT_EQ(weapon()->starts, 2);
    EXPECT_EQ(ship()->secondary_state, 0);
    // Both buttons have to be up for a frame before the keyboard can press anew.
    frame_with(false, false);
    frame_with(false, true); // alone, it counts
    frame_with(false, false);
    EXPECT_EQ(weapon()->starts, 3);
}

// Both kinds of weapon are cut short the same way. They differ in what happens once control
// returns: one starts again unasked, the other waits for a press, and neither pays a second
// charge.
TEST_F(SecondaryWeapon, ACutSceneInterruptsAndASuspendableWeaponRestartsByItselfForFree) {
    for (bool suspendable : {true, false}) {
        SCOPED_TRACE(suspendable);
        make_armed(1000, suspendable);
        probe_weapon_t* w = weapon();
        frame_with(false);
        press();
        ASSERT_EQ(w->starts, 1);
        ASSERT_EQ(data().secondary_pool, 2);
        // Drops the play request of the start, and in the second round those of the first, so the
        // release is the only entry.
        sounds.clear();

        stage->play_active = false; // a cut-scene
        frame_with(false);
        // The frame that loses control aborts and finishes the weapon. Later frames without
        // control abort again but do not finish again, which gives 3 aborts after three frames.
        EXPECT_EQ(w->aborts, 1);
        EXPECT_EQ(w->finishes, 1);
        EXPECT_TRUE(w->interrupted);
        EXPECT_EQ(ship()->secondary_state, 0);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].request, request::release_loop);
        frame_with(false);
        frame_with(false);
        EXPECT_EQ(w->aborts, 3) << "every frame without control";
        EXPECT_EQ(w->starts, 1);

        stage->play_active = true;
        frame_with(false);
        // Two frames, as for a press: the restart is taken in the first and carried out in the
        // second.
        frame_with(false);
        EXPECT_EQ(w->aborts, 3);
        if (suspendable) {
            EXPECT_EQ(w->starts, 2);
            // The mark is still set when the weapon starts and is gone afterwards, so on_start can
            // tell a resumed run from a new one.
            EXPECT_TRUE(w->interrupted_at_start);
            EXPECT_FALSE(w->interrupted);
            // The restart counts as a second use in the records, even though it takes no charge.
            EXPECT_EQ(progress_data().counter(2), 2u);
        } else {
            EXPECT_EQ(w->starts, 1) << "it waits for a press";
            press();
            EXPECT_EQ(w->starts, 2);
            EXPECT_TRUE(w->interrupted_at_start);
        }
        EXPECT_EQ(data().secondary_pool, 2) << "the restart is free";
        EXPECT_EQ(ship()->secondary_state, 2);

        // Shooting switched off cuts it short as well.
        stage->primary_weapon_enabled = false;
        frame_with(false);
        EXPECT_TRUE(w->interrupted);
        EXPECT_EQ(w->finishes, 2);
        stage->primary_weapon_enabled = true;
        // The next round's press has to bring the pool from 3 to 2 again.
        data().secondary_pool = 3;
    }
}

TEST_F(SecondaryWeapon, TheClockRunningOutFinishesTheWeaponWithoutInterruptingIt) {
    // Suspendable on purpose: this is the kind that would restart by itself if the end of the
    // clock marked it as interrupted.
    make_armed(1000, true);
    probe_weapon_t* w = weapon();
    press();
    ASSERT_EQ(ship()->secondary_state, 2);
    stage->game_over = 1;
    frame_with(false);
    EXPECT_EQ(w->aborts, 1);
    EXPECT_EQ(w->finishes, 1);
    EXPECT_FALSE(w->interrupted);
    EXPECT_EQ(ship()->secondary_state, 0);
    stage->game_over = 0;
    frame_with(false);
    // Two frames would be enough for such a restart, as the cut-scene test shows.
    frame_with(false);
    EXPECT_EQ(w->starts, 1) << "not cut short: no restart by itself";
}

TEST_F(SecondaryWeapon, ControlLostBetweenThePressAndTheStartSpendsNothing) {
    make_armed(1000);
    frame_with(true);
    ASSERT_EQ(ship()->secondary_state, 1);
    stage->game_over = 1;
    // The state falls from 1 back to 0 without passing 2. The charge is taken at the start and not
    // at the press, so the pool is still full.
    frame_with(false);
    EXPECT_EQ(ship()->secondary_state, 0);
    EXPECT_EQ(weapon()->starts, 0);
    EXPECT_EQ(data().secondary_pool, 3);
}

TEST_F(SecondaryWeapon, AHolderWithoutAWeaponReturnsToIdleAndSpendsNothing) {
    // The holder has a child, but a plain folder, so the press is taken and then finds no weapon
    // to start.
    make(R"("child": {"folder_t": {"name": "secondary", "child": {"folder_t": {"name": "holder", "child": {
            "folder_t": {"name": "not_a_weapon"}}}}}})");
    press();
    frame_with(false);
    EXPECT_EQ(ship()->secondary_state, 0);
    EXPECT_EQ(data().secondary_pool, 3);
    EXPECT_EQ(data().kill_chain, 9);

    // A ship without any holder likewise.
    make();
    press();
    EXPECT_EQ(ship()->secondary_state, 0);
    EXPECT_EQ(data().secondary_pool, 3);
}

TEST_F(SecondaryWeapon, AUseDuringABossFightIsNotedForTheFight) {
    make_armed(0);
    stage_tracker().current_boss = 4;
    press();
    // The boss count goes up in addition to the stage's count, not in its place.
    EXPECT_EQ(stage_tracker().special_used, 1);
    EXPECT_EQ(stage_tracker().boss_special_used, 1);
}

TEST_F(SecondaryWeapon, DeactivatingTheShipFinishesARunningWeapon) {
    make_armed(1000);
    press();
    ASSERT_EQ(ship()->secondary_state, 2);
    // No frame runs before the checks, so deactivate itself has to finish the weapon and bring the
    // state back to 0.
    ship()->deactivate();
    EXPECT_EQ(weapon()->finishes, 1);
    EXPECT_EQ(ship()->secondary_state, 0);
}

} // namespace
