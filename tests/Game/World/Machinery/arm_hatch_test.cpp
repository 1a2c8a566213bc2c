/*
 * Steps two cooperating machines frame by frame and checks their states, timers, sounds and
 * weapons. A hatch under a cannon runs one cycle of opening, aiming, waiting, firing and closing,
 * while the arm above two such hatches turns toward the player and alternates between a laser
 * phase, which runs the hatches, and a rocket phase, which runs the launchers. The arm learns
 * about the hatches through is_cycle_done and controls them by starting and halting. A frame lasts
 * 1/64 s, so expected frame counts are seconds times 64, plus one where a limit must be exceeded
 * and not just reached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "Game/World/Machinery/arm_hatch.h"
#include "machinery_stage.h"

namespace {

constexpr float pi = 3.1415927f;
using request = kelodrav_scene_t::sound_request_t;

// ---- hatches

class Hatch : public MachineryStage {
protected:
    // Loads only the model. Each test builds its own scene afterwards, since the properties and
    // the parent type vary.
    void SetUp() override { load_hatch_model(); }
    // Builds a parent with the hatch as its child and the laser and aim entities below the hatch,
    // both switched off at startup so that any activity seen later comes from the cycle. Extra
    // properties are placed after the hatch's name as document text, without a leading comma.
    void make_hatch(const std::string& properties = "", const char* parent = "kdr_cannon_t") {
        make(std::string("\"") + parent + R"(": {"name": "hc", "object": "models/hatch",
                "initial_local_matrix": {"pos": [1, 2, 3], "rot": [0, 0, 0], "scale": [1, 1, 1]},
                "child": {"hangarkezelo_t": {"name": "h")" + (properties.empty() ? "" : ", " + properties) + R"(,
                    "child": {"entity_t": {"name": "laser", "activate_at_startup": false},
                              "entity_t": {"name": "aim", "activate_at_startup": false}}}, )" + weapon + "}}");
        hatch = find<hangarkezelo_t>("h");
        cannon = find<kdr_cannon_t>("hc");
        laser = find<entity_t>("laser");
        aim = find<entity_t>("aim");
        // Only the hatch is checked here. A test that passes another parent type must not rely on
        // the cannon pointer.
        ASSERT_NE(hatch, nullptr);
    }
    // Updates until the hatch reaches the state; the frames it took (-1 after `limit`).
    int until(int8_t state, int limit = 1000) {
        for (int frames = 1; frames <= limit; ++frames) {
            update();
            if (hatch->run.state == state)
                return frames;
        }
        return -1;
    }
    // Reads how far the animation has been posed. In the test model the x offset of this node
    // equals the animation time in seconds, so 10 frames give 10/64.
    float arm_x() const { return cannon->model.nodes[1].local_matrix.translation().x; }

    hangarkezelo_t* hatch = nullptr;
    kdr_cannon_t* cannon = nullptr;
    entity_t* laser = nullptr;
    entity_t* aim = nullptr;
};

TEST_F(Hatch, TheDefaultCycle) {
    make_hatch();
    EXPECT_EQ(hatch->run.state, hatch_halted);
    EXPECT_TRUE(cannon->has_flag(kelodrav_enemy_t::inactive));
    // Time alone does not start a halted hatch; it takes start_cycle.
    update(3);
    EXPECT_EQ(hatch->run.state, hatch_halted);

    hatch->start_cycle();
    EXPECT_EQ(hatch->run.state, hatch_opening);
    ASSERT_EQ(count("Sub-Boss arm hatch opens"), 1);
    // The sound is placed at the parent's position from the document, 1, 2, 3.
    EXPECT_EQ(sounds.back().position, float3(1, 2, 3));
    EXPECT_TRUE(weapons_running(cannon));
    EXPECT_FALSE(cannon->has_flag(kelodrav_enemy_t::inactive));
    update(10);
    // Exact comparison works because 1/64 and its multiples have exact float values, so adding up
    // frames brings no rounding.
    EXPECT_EQ(arm_x(), 10.0f / 64.0f); // the parent posed in the opening animation

    // Opening runs past the animation's 0.5 s, then 2 s aiming, 1 s waiting, 1 s of laser.
    EXPECT_EQ(until(hatch_aiming), 33 - 10);
    EXPECT_TRUE(aim->is_active());
    EXPECT_EQ(until(hatch_pre_shot), 128);
    // The aim entity stays on through the waiting second and is switched off only when the laser
    // fires.
    EXPECT_TRUE(aim->is_active());
    EXPECT_EQ(until(hatch_firing), 64);
    EXPECT_FALSE(aim->is_active());
    EXPECT_TRUE(laser->is_active());
    EXPECT_EQ(count("Sub-Boss blue laser launch"), 1);
    EXPECT_EQ(until(hatch_closing), 64);
    EXPECT_FALSE(laser->is_active());
    // The laser sound is ended by an explicit stop request when firing ends.
    EXPECT_EQ(count("Sub-Boss blue laser launch", request::stop), 1);
    EXPECT_FALSE(hatch->is_cycle_done());

    // The close sound once, on the frame the closing timer passes 1.2 s (between 76/64 and 77/64).
    update(76);
    EXPECT_EQ(count("Sub-Boss arm hatch closes"), 0);
    EXPECT_EQ(arm_x(), 76.0f / 64.0f); // posed in the closing animation
    update();
    EXPECT_EQ(count("Sub-Boss arm hatch closes"), 1);
    // 128 frames only reach 2 s and frame 129 goes past it. With 77 frames of closing already
    // done, 52 are left.
    EXPECT_EQ(until(hatch_closed), 129 - 77); // past the closing animation's 2 s
    EXPECT_TRUE(hatch->is_cycle_done());
    // A closed hatch does not open again by itself, and the closing sound is not repeated however
    // long it waits.
    update(200);
    EXPECT_EQ(hatch->run.state, hatch_closed);
    EXPECT_EQ(count("Sub-Boss arm hatch closes"), 1);
    EXPECT_TRUE(weapons_running(cannon)); // the arm halts the hatch, not the cycle
}

// Halting stops the cannon's weapons and marks it inactive but does not touch the laser entity.
// Starting a cycle begins again at opening from whatever point the hatch had reached.
TEST_F(Hatch, HaltingLeavesTheLaserOnAndAStartedCycleRestarts) {
    make_hatch();
    hatch->start_cycle();
    ASSERT_GT(until(hatch_firing), 0);
    update(5);
    hatch->halt();
    EXPECT_EQ(hatch->run.state, hatch_halted);
    EXPECT_TRUE(laser->is_active());
    EXPECT_FALSE(weapons_running(cannon));
    EXPECT_TRUE(cannon->has_flag(kelodrav_enemy_t::inactive));
    // Started by hand so that a second halt acting on the weapons would show up in the next check.
    weapon_of(cannon)->start();
    hatch->halt(); // already halted: the weapons are not stopped again
    EXPECT_TRUE(weapons_running(cannon));

    hatch->start_cycle();
    update(5);
    hatch->start_cycle(); // a running cycle starts over
    EXPECT_EQ(hatch->run.state, hatch_opening);
    // Five frames had already run, so a timer that was merely kept would read 5/64 here.
    EXPECT_EQ(hatch->run.timer, 0.0f);
}

// Finished is a final state. The hatch enters it on the first update after its cannon leaves play,
// switches off both child entities, and from then on ignores start_cycle and halt.
TEST_F(Hatch, ACannonThatLeavesPlayFinishesItForGood) {
    make_hatch();
    hatch->start_cycle();
    ASSERT_GT(until(hatch_pre_shot), 0);
    ASSERT_TRUE(aim->is_active()); // still on while waiting to shoot
    // Set directly to put the cannon out of play; TargetsDone uses 2 for the same purpose.
    cannon->cannon_state = 2;
    laser->activate_now(false);
    update();
    EXPECT_EQ(hatch->run.state, hatch_finished);
    EXPECT_TRUE(hatch->is_cycle_done());
    EXPECT_FALSE(laser->is_active());
    EXPECT_FALSE(aim->is_active());
    // The stop request is sent on finishing even though the cycle was still waiting and had not
    // reached firing.
    EXPECT_EQ(count("Sub-Boss blue laser launch", request::stop), 1);

    const size_t heard = sounds.size();
    // Stopped by hand so that a start_cycle which still started the weapons would be caught at the
    // end.
    weapon_of(cannon)->stop();
    hatch->start_cycle();
    hatch->halt();
    update(10);
    EXPECT_EQ(hatch->run.state, hatch_finished);
    EXPECT_EQ(sounds.size(), heard);
    EXPECT_FALSE(weapons_running(cannon)) << "no cycle starts the weapons";
}

TEST_F(Hatch, WithoutSoundsTheFiringTimeRunsOnIntoTheClosing) {
    make_hatch(R"("need_sound": false, "laser_time": 0.75)");
    hatch->start_cycle();
    ASSERT_GT(until(hatch_closing), 0);
    // The timer is not set back on entering the closing state here, so closing begins at 0.75 s,
    // which is 48 frames in. The sound then comes at 48 + 29 = 77 and the end at 48 + 81 = 129,
    // the same totals as in the default cycle.
    EXPECT_EQ(hatch->run.timer, 0.75f);
    EXPECT_FALSE(laser->is_active());
    // 1.2 s is passed 29 frames later, the 2 s of the animation 81 frames later.
    update(28);
    EXPECT_EQ(count("Sub-Boss arm hatch closes"), 0);
    update();
    EXPECT_EQ(count("Sub-Boss arm hatch closes"), 1); // the closing sound is not one the flag governs
    EXPECT_EQ(until(hatch_closed), 81 - 29);
    EXPECT_EQ(count("Sub-Boss arm hatch opens"), 0);
    EXPECT_EQ(count("Sub-Boss blue laser launch"), 0);
    EXPECT_EQ(count("Sub-Boss blue laser launch", request::stop), 0);
}

TEST_F(Hatch, UnderSomethingOtherThanACannonItDoesNothing) {
    make_hatch("", "kelodrav_enemy_t");
    hatch->start_cycle();
    // Far more than the 33 frames an opening takes, so a cycle that had started would have moved
    // on by now.
    update(100);
    EXPECT_EQ(hatch->run.state, hatch_halted);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(laser->is_active());
}

// ---- the arm

class Arm : public MachineryStage {
protected:
    void SetUp() override { load_hatch_model(); }
    // The arm of arm_document (prefix ""), started and running, in its laser phase.
    void make_arm(const std::string& properties = "") {
        // The arm sits in a folder named "boss", which make_arm then passes to resolve as the
        // place to look up the names in the arm's properties.
        make(R"("folder_t": {"name": "boss", "child": {)" + arm_document("", properties) + "}}");
        rot = find<raketa_hangar_forgato_t>("rot");
        ASSERT_NE(rot, nullptr);
        arm = find<entity_t>("arm");
        for (int i = 0; i < 2; ++i) {
            const std::string n = std::to_string(i + 1);
            hatches[i] = find<hangarkezelo_t>(("h" + n).c_str());
            hatch_cannons[i] = find<kdr_cannon_t>(("hc" + n).c_str());
            launchers[i] = find<kdr_cannon_t>(("l" + n).c_str());
        }
        t1 = find<kdr_cannon_t>("t1");
        t2 = find<kdr_cannon_t>("t2");
        // The order counts: resolve turns names into references, start uses them to set up the
        // first phase, and set_running lets the arm go on.
        rot->resolve(find<entity_t>("boss"));
        rot->start();
        rot->set_running(true);
    }
    // Updates until the arm reaches the state; the frames it took (-1 after `limit`).
    int until(int8_t state, int limit = 2000) {
        // Like the hatch version, this updates first and then looks, so a phase that is already
        // active is not reported as zero frames.
        for (int frames = 1; frames <= limit; ++frames) {
            update();
            if (rot->run.state == state)
                return frames;
        }
        return -1;
    }
    float arm_roll() const {
        // to_rotation fills all three angles, but the arm turns in the plane of x and y, so only
        // the roll matters.
        float yaw, pitch, roll;
        arm->local_matrix.to_rotation(yaw, pitch, roll);
        return roll;
    }

    // These pointers belong to the scene and are looked up again by each make_arm, so values kept
    // from an earlier scene must not be used.
    raketa_hangar_forgato_t* rot = nullptr;
    entity_t* arm = nullptr;
    hangarkezelo_t* hatches[2] = {};
    kdr_cannon_t* hatch_cannons[2] = {};
    kdr_cannon_t* launchers[2] = {};
    kdr_cannon_t* t1 = nullptr;
    kdr_cannon_t* t2 = nullptr;
};

TEST_F(Arm, WiringLeavesOutWhatItCannotFind) {
    make_arm();
    EXPECT_EQ(rot->hatches[0].get(), hatches[0]);
    EXPECT_EQ(rot->hatches[1].get(), hatches[1]);
    EXPECT_EQ(rot->launchers[1].get(), launchers[1]);
    ASSERT_EQ(rot->must_destroy.size(), 3u); // "missing" dropped
    // One launcher is listed as a target and also serves as a launcher, so both references must
    // lead to the same entity.
    EXPECT_EQ(rot->must_destroy[2].get(), launchers[0]);
    // Started: the laser phase, both launchers inactive, the rotation sound at the arm rotator.
    EXPECT_EQ(rot->run.state, arm_laser_phase);
    // Each phase starts with the full wait time of 2 s.
    EXPECT_EQ(rot->run.timer, 2.0f);
    EXPECT_TRUE(launchers[0]->has_flag(kelodrav_enemy_t::inactive));
    EXPECT_TRUE(launchers[1]->has_flag(kelodrav_enemy_t::inactive));
    EXPECT_EQ(count("Sub-Boss arm rotate"), 1);
    EXPECT_EQ(hatches[0]->run.state, hatch_opening);
}

TEST_F(Arm, AimTurnsTowardPlayerZeroAtMostTurnSpeedAFrame) {
    // About 0.0245 radians, the furthest the arm may turn in one frame.
    const float k = pi / 2 / 64; // turn_speed x dt
    struct case_t {
        float3 player;
        // Added to the heading before the turn is chosen: a heading of 0 with a correction of
        // -pi/2 turns the arm the negative way.
        float correction;
        float turn;
    } cases[] = {
        {{0, -10, 0}, 0, k},                                          // heading pi/2
        {{0, 10, 0}, 0, -k},                                          // heading -pi/2
        {{0, -10, 50}, 0, k},                                         // z plays no part
        {{-10 * std::cos(0.01f), -10 * std::sin(0.01f), 0}, 0, 0.01f}, // within one step: all of it
        {{-10, 0, 0}, pi, k},  // a heading of exactly pi after the offset: the full positive step
        {{10, 0, 0}, 0, -k},   // exactly -pi stays -pi
        {{-10, 0, 0}, -pi / 2, -k},
    };
    for (const case_t& c : cases) {
        // A new arm for each case starts with no roll, so the roll after a single update is
        // exactly the turn made in that frame.
        make_arm();
        rot->laser_aiming_correction = c.correction;
        fixture->player(0)->world_pos = c.player;
        update();
        EXPECT_NEAR(arm_roll(), c.turn, 1e-6f) << c.player.x << " " << c.player.y << " " << c.correction;
    }
    // Frame after frame, never more than a step.
    make_arm();
    fixture->player(0)->world_pos = {0, -10, 0};
    update(10);
    // Ten steps come to about 0.245, still well short of the quarter turn wanted, so no step was
    // cut short.
    EXPECT_NEAR(arm_roll(), 10 * k, 1e-5f);
    // Without player 0 it does not aim.
    stage->players[0] = nullptr;
    update();
    EXPECT_NEAR(arm_roll(), 10 * k, 1e-5f);
}

TEST_F(Arm, PhasesAlternateWhenTheHatchesAreDoneAndTheTimerHasRunOut) {
    make_arm();
    fixture->player(0)->world_pos = {0, -10, 0};
    // The laser phase lasts until both hatch cycles are over.
    int frames = 0;
    // The frame limit keeps the loop from running forever if a hatch never completes its cycle.
    while (!(hatches[0]->is_cycle_done() && hatches[1]->is_cycle_done()) && frames < 1000) {
        EXPECT_EQ(rot->run.state, arm_laser_phase);
        update();
        ++frames;
    }
    // The full cycle adds up to 33 + 128 + 64 + 64 + 129 = 418 frames.
    EXPECT_GT(frames, 400); // about 6.5 s of hatch cycle
    EXPECT_EQ(rot->run.state, arm_laser_phase);
    // The arm reacts one update after the hatches are done, by which time its own 2 s wait has
    // long run out.
    update();
    ASSERT_EQ(rot->run.state, arm_rocket_phase);
    EXPECT_EQ(rot->run.timer, 2.0f);
    for (int i = 0; i < 2; ++i) {
        // Closed hatches are halted by the phase change, which is what stops the weapons of their
        // cannons.
        EXPECT_EQ(hatches[i]->run.state, hatch_halted) << i;
        EXPECT_FALSE(weapons_running(hatch_cannons[i])) << i;
        EXPECT_FALSE(launchers[i]->has_flag(kelodrav_enemy_t::inactive)) << i;
        EXPECT_TRUE(weapons_running(launchers[i])) << i;
    }
    EXPECT_EQ(count("Sub-Boss arm rotate"), 2);

    // The rocket phase lasts its wait time, then the hatches open again.
    EXPECT_EQ(until(arm_laser_phase), 128);
    EXPECT_EQ(rot->run.timer, 2.0f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(launchers[i]->has_flag(kelodrav_enemy_t::inactive)) << i;
        EXPECT_FALSE(weapons_running(launchers[i])) << i;
    }
    EXPECT_EQ(count("Sub-Boss arm rotate"), 3);
    // Two hatches have each opened twice, once for each laser phase.
    EXPECT_EQ(count("Sub-Boss arm hatch opens"), 4);
}

TEST_F(Arm, BothLaunchersDownEndTheRocketPhaseAtOnce) {
    make_arm();
    // A timer at zero together with closed hatches meets both conditions for leaving the laser
    // phase, so the test need not run a whole cycle.
    rot->run.timer = 0.0f;
    for (hangarkezelo_t* h : hatches)
        h->run.state = hatch_closed;
    update();
    ASSERT_EQ(rot->run.state, arm_rocket_phase);
    // Only 5 of the 128 frames of waiting are used up, so a phase change on the next update cannot
    // come from the timer.
    update(5);
    ASSERT_TRUE(weapons_running(launchers[0]));
    // Done and finishing (a finishing cannon stops its own weapons).
    launchers[0]->cannon_state = 3;
    launchers[1]->cannon_state = 2;
    update();
    EXPECT_EQ(rot->run.state, arm_laser_phase);
    EXPECT_TRUE(weapons_running(launchers[0])); // out of play: left alone
}

// With no hatch able to run a cycle there is no laser phase to return to, so neither the timer nor
// the loss of both launchers ends the rocket phase.
TEST_F(Arm, WithBothHatchesFinishedTheRocketPhaseStaysForGood) {
    make_arm();
    hatch_cannons[0]->cannon_state = 2;
    hatch_cannons[1]->cannon_state = 2;
    // Finished hatches end the laser phase at once: only two frames of its 2 s wait have passed.
    update(2); // the hatches finish, then the arm switches
    ASSERT_EQ(rot->run.state, arm_rocket_phase);
    EXPECT_TRUE(weapons_running(launchers[0]));
    update(500);
    EXPECT_EQ(rot->run.state, arm_rocket_phase);
    launchers[0]->cannon_state = 2;
    launchers[1]->cannon_state = 2;
    update(10);
    EXPECT_EQ(rot->run.state, arm_rocket_phase);
    EXPECT_EQ(count("Sub-Boss arm hatch opens"), 2); // only the first cycle's
}

TEST_F(Arm, PausingRemembersThePhaseAndResumingTakesItUp) {
    make_arm();
    hatch_cannons[0]->cannon_state = 2;
    hatch_cannons[1]->cannon_state = 2;
    update(2);
    ASSERT_EQ(rot->run.state, arm_rocket_phase);

    // Started by hand so that a pause which wrongly stopped it would be seen.
    weapon_of(t2)->start();
    rot->set_running(false);
    EXPECT_EQ(rot->run.state, arm_paused);
    // The phase is stored on pausing, and resuming reads it back.
    EXPECT_EQ(rot->run.saved_state, arm_rocket_phase);
    for (kdr_cannon_t* c : {launchers[0], launchers[1], t1}) {
        EXPECT_FALSE(weapons_running(c));
        EXPECT_TRUE(c->has_flag(kelodrav_enemy_t::inactive));
    }
    EXPECT_TRUE(weapons_running(t2)); // not exactly a cannon: left alone
    // More than twice the rocket phase's 128 frames, so a timer still running during the pause
    // would have changed the state.
    update(300);
    EXPECT_EQ(rot->run.state, arm_paused);

    weapon_of(t2)->stop();
    rot->set_running(true);
    EXPECT_EQ(rot->run.state, arm_rocket_phase);
    for (kdr_cannon_t* c : {launchers[0], launchers[1], t1}) {
        EXPECT_TRUE(weapons_running(c));
        EXPECT_FALSE(c->has_flag(kelodrav_enemy_t::inactive));
    }
    EXPECT_FALSE(weapons_running(t2));
}

TEST_F(Arm, ResumingTheLaserPhaseRestartsTheHatches) {
    make_arm();
    // Frame 33 ends the opening, so after 40 frames the hatches are already aiming. Resuming must
    // take them back to opening and not continue from there.
    update(40);
    rot->set_running(false);
    EXPECT_EQ(hatches[0]->run.state, hatch_halted);
    EXPECT_EQ(hatches[1]->run.state, hatch_halted);
    // A spent timer, set so that the 2 s read after resuming can only come from starting the phase
    // afresh.
    rot->run.timer = -1.0f;
    rot->set_running(true);
    EXPECT_EQ(rot->run.state, arm_laser_phase);
    EXPECT_EQ(rot->run.timer, 2.0f);
    EXPECT_EQ(hatches[0]->run.state, hatch_opening);
    EXPECT_EQ(hatches[1]->run.state, hatch_opening);
}

// An empty list counts as done. A plain cannon is done once its state is 2 or higher, as the cases
// with 2 and 3 show, and any other entity is done while its active flag is set, so one open entry
// is enough to make the whole answer false.
TEST_F(Arm, TargetsDone) {
    make_arm();
    entity_t* plain = find<entity_t>("arm");
    struct case_t {
        const char* what;
        std::vector<entity_t*> list;
        int t1_state;
        bool plain_active;
        bool done;
    } cases[] = {
        {"none", {}, 0, true, true},
        {"a cannon in play", {t1}, 1, true, false},
        {"a cannon out of play", {t1}, 2, true, true},
        {"a derived cannon counts as any entity", {t2}, 0, true, true},
        {"an active entity", {plain}, 0, true, true},
        {"an inactive entity", {plain}, 0, false, false},
        {"all of them", {t1, t2, plain}, 3, true, true},
    };
    for (const case_t& c : cases) {
        // The wiring already filled this list with three targets, which would otherwise mix with
        // those of the case.
        rot->must_destroy.clear();
        for (entity_t* e : c.list)
            rot->must_destroy.push_back(entity_ref_t<entity_t>(e));
        t1->cannon_state = c.t1_state;
        if (c.plain_active)
            plain->flags |= entity_flag_active;
        else
            plain->flags &= ~entity_flag_active;
        EXPECT_EQ(rot->targets_done(), c.done) << c.what;
    }
    plain->flags |= entity_flag_active;
    // One deleted since does not count as done.
    rot->must_destroy = {entity_ref_t<entity_t>(t1)};
    // In state 2 this cannon would count as done if it still existed, so the false result comes
    // from the deletion alone.
    t1->cannon_state = 2;
    // Taken out of its parent first, so that the tree holds no pointer to the destroyed entity.
    t1->parent->remove_child(t1);
    destroy_tree(t1);
    EXPECT_FALSE(rot->targets_done());
}

} // namespace
