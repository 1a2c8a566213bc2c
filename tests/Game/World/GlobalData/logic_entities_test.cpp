/*
 * Builds small stages from text, runs them frame by frame and checks how cloners spawn, carry,
 * release and delete their clones, how delayers hold back their children and how a timer counts. A
 * test calls make, sets the frame time or the random seed if it needs them, activates the stage
 * and then updates it. A new clone waits in pending_spawns until an update moves it to spawned,
 * and it is found by id because it may already be deleted. Probes stand in for real content and
 * write to one static log, which has to be cleared before the part whose entries are compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/property_types.h"
#include "Core/random.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "support/matrix_expect.h"
#include "support/stage_fixture.h"

// Notes, in one log shared by every probe, the stop requests and messages it gets; finishes when told.
class logic_probe_t : public entity_t {
    KD_ENTITY_CLASS(logic_probe_t)
public:
    // Only logs and does not call the base, so the entity_flag_stop_requested that the tests find
    // on a probe is set outside this method.
    void request_stop() override { log.emplace_back(name, name_hash("request_stop")); }
    // The entry is written before the base handles the message, so the log shows the order in
    // which the probes were reached. The base's result is passed on unchanged.
    int handle_message(const stringhash& message, message_params_t* params) override {
        log.emplace_back(name, message);
        return entity_t::handle_message(message, params);
    }
    bool is_finished() override { return finished != 0; }

    // Static, so it outlives a stage and a test; make empties it, and tests empty it again just
    // before the step they compare.
    static inline std::vector<std::pair<stringhash, stringhash>> log; // {entity name, what}
    // On by default, so a plain probe never holds up the end of a released clone. "trail_b" turns
    // it off through the property registered below, and the test turns it on again by hand.
    uint8_t finished = 1;
};
KD_ENTITY_FACTORY(logic_probe_t, entity_t, nullptr) { add_bool_property(this, "finished", &logic_probe_t::finished); }

namespace {

// Prototypes kept inactive in the stage: "trail" (a probe with two children, one of which has not
// finished, and a grandchild) and "flash", "spark", "ember" (plain probes).
constexpr const char* prototypes = R"("folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
    "logic_probe_t": {"name": "trail", "child": {
        "logic_probe_t": {"name": "trail_a", "child": {"logic_probe_t": {"name": "trail_a1"}}},
        "logic_probe_t": {"name": "trail_b", "finished": false}}},
    "logic_probe_t": {"name": "flash"},
    "logic_probe_t": {"name": "spark"},
    "logic_probe_t": {"name": "ember", "excluded": true}}})";

// The translation sits in the last row, so at(4, 5, 6) moves a child at the origin of its parent
// to (4, 5, 6).
float4x4 at(float x, float y, float z) { return matrix_rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}); }

class LogicEntities : public ::testing::Test {
protected:
    // The prototypes and a folder "carrier" holding what the test gives.
    void make(const std::string& carried) {
        fixture.reset(); // an earlier stage puts the globals back to none as it goes: before the new one
        // Both folders use the key "folder_t" and the carried text often repeats "cloner_t", so
        // these stages rely on a reader that keeps repeated keys as separate entities in their
        // written order.
        fixture = std::make_unique<stage_fixture_t>(std::string(prototypes) +
                                                    R"(, "folder_t": {"name": "carrier", "child": {)" + carried + "}}");
        stage = fixture->stage;
        logic_probe_t::log.clear();
    }
    template <class T>
    T* find(const char* name) const {
        return fixture->find<T>(name);
    }
    // Goes through the id map at each call instead of keeping a pointer, so a clone that is gone
    // gives null. Tests assert on that before they use the result.
    entity_t* clone_of(const cloner_t* c) const { return entity_id_map_lookup(c->clone_id); }
    // Takes the id and not the entity, because a pointer to a deleted entity could not be asked.
    // Tests copy the id before the update that deletes it.
    static bool alive(uint32_t id) { return entity_id_map_lookup(id) != nullptr; }
    // The prototype of the clone listed or queued last.
    const entity_t* last_prototype() const {
        // Activation puts a clone in the pending list and an update moves it on, so the pending
        // list, when it has entries, holds the newer ones.
        const spawned_list_t& list = stage->pending_spawns.entries.empty() ? stage->spawned : stage->pending_spawns;
        return list.entries.empty() ? nullptr : list.entries.back().prototype.get();
    }

    std::unique_ptr<stage_fixture_t> fixture;
    // Belongs to the fixture and is valid only until the next make or the end of the test.
    kelodrav_scene_t* stage = nullptr;
};

// The link between the two runs one way: the clone has the cloner as its parent and takes its
// transform, but the cloner's child list stays empty. Code that walks first_child therefore does
// not meet the clone.
TEST_F(LogicEntities, ACloneFollowsItsClonerWithoutJoiningItsChildren) {
    make(R"("cloner_t": {"name": "cloner", "prototype_names": ["flash"]})");
    fixture->activate();
    cloner_t* cloner = find<cloner_t>("cloner");
    entity_t* clone = clone_of(cloner);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name, stringhash("flash"));
    EXPECT_EQ(clone->parent, cloner);
    EXPECT_EQ(cloner->first_child, nullptr);
    EXPECT_EQ(stage->pending_spawns.entries.size(), 1u);
    // The carrier moves before the first update, so the clone has to take its place from the
    // cloner's current world matrix and not from the one at activation.
    find<entity_t>("carrier")->set_local_matrix(at(4, 5, 6));
    fixture->update();
    EXPECT_TRUE(clone->is_active());
    EXPECT_EQ(clone->get_world_matrix().translation(), float3(4, 5, 6));
    EXPECT_EQ(stage->spawned.entries.size(), 1u);
}

// A lifetime of 0 in the data reads back as 0.1, while a cloner given no lifetime is still running
// after more than a thousand frames. The end comes only when more than the lifetime has passed:
// two frames of 0.05 make 0.1 and keep it alive, the third makes 0.15 and ends it.
TEST_F(LogicEntities, LifetimeCountsStageTimeFromTheActivation) {
    make(R"("cloner_t": {"name": "zero", "lifetime": 0}, "cloner_t": {"name": "forever"})");
    fixture->set_frame_time(0.05f); // two frames make exactly 0.1f
    fixture->activate();
    cloner_t* zero = find<cloner_t>("zero");
    EXPECT_EQ(zero->lifetime, 0.1f);
    EXPECT_EQ(zero->start_time, 0.0f);
    fixture->update(2);
    EXPECT_TRUE(zero->is_active()); // 0.1 s have passed: not yet more
    fixture->update();
    EXPECT_FALSE(zero->is_active());
    zero->activate_now(false); // from the stage time of the new activation
    EXPECT_EQ(zero->start_time, stage->stage_time);
    fixture->update(2);
    EXPECT_TRUE(zero->is_active());
    fixture->update(1000);
    EXPECT_FALSE(zero->is_active());
    EXPECT_TRUE(find<cloner_t>("forever")->is_active());
}

TEST_F(LogicEntities, ThePrototypeIsDrawnFromTheSharedGenerator) {
    make(R"("cloner_t": {"name": "cloner", "prototype_names": ["trail", "flash", "spark"]})");
    // Set after make and right before the activation, so that the one draw of this cloner is the
    // first step from 1.
    random_seed = 1;
    fixture->activate();
    EXPECT_EQ(random_seed, 16807u);
    EXPECT_EQ(last_prototype(), fixture->stage->find_by_name("flash")); // 16807 mod 3 = 1
    cloner_t* cloner = find<cloner_t>("cloner");
    cloner->deactivate();
    cloner->activate_now(false); // a new draw each activation
    const char* names[] = {"trail", "flash", "spark"};
    // Exactly one further step, so an activation draws once and deactivating draws nothing.
    EXPECT_EQ(random_seed, random_step(16807));
    // The names array has to keep the order of prototype_names above, since the drawn number
    // modulo 3 is used as the index.
    EXPECT_EQ(last_prototype(), fixture->stage->find_by_name(names[random_step(16807) % 3]));
}

// Three ways to have nothing to clone: a name the stage lacks, a prototype marked "excluded" and
// no names given. Each cloner stays active with clone_id 0, unlike a "no_parent" cloner, which
// stops itself.
TEST_F(LogicEntities, AMissingOrExcludedPrototypeSpawnsNothing) {
    make(R"("cloner_t": {"name": "missing", "prototype_names": ["nothing"]},
            "cloner_t": {"name": "excluded", "prototype_names": ["ember"]},
            "cloner_t": {"name": "none"})");
    fixture->activate();
    for (const char* name : {"missing", "excluded", "none"}) {
        EXPECT_EQ(find<cloner_t>(name)->clone_id, 0u) << name;
        EXPECT_TRUE(find<cloner_t>(name)->is_active()) << name;
    }
    EXPECT_TRUE(stage->pending_spawns.entries.empty());
    fixture->update();
    EXPECT_TRUE(stage->spawned.entries.empty());
}

// The clone's place is worked out once, at activation: the carrier's (10, 0, 0) plus the cloner's
// own (1, 2, 3) gives (11, 2, 3). With no parent, later moves of the carrier do not reach it.
TEST_F(LogicEntities, WithoutParentTheCloneStaysWhereTheClonerWasAndTheClonerStops) {
    make(R"("cloner_t": {"name": "cloner", "prototype_names": ["flash"], "no_parent": true,
            "initial_local_matrix": {"pos": [1, 2, 3], "rot": [0, 0, 0], "scale": [1, 1, 1]}})");
    // Set before the activation, so that the cloner's world position already includes it when the
    // clone is placed.
    find<entity_t>("carrier")->initial_local_matrix = at(10, 0, 0);
    fixture->activate();
    cloner_t* cloner = find<cloner_t>("cloner");
    EXPECT_FALSE(cloner->is_active());
    // The cloner has stopped and keeps no id, so the clone can only be reached through the pending
    // list below.
    EXPECT_EQ(cloner->clone_id, 0u);
    ASSERT_EQ(stage->pending_spawns.entries.size(), 1u);
    entity_t* clone = stage->pending_spawns.entries[0].entity;
    EXPECT_EQ(clone->parent, nullptr);
    fixture->update();
    EXPECT_TRUE(clone->is_active());
    EXPECT_EQ(clone->get_world_matrix().translation(), float3(11, 2, 3));
    find<entity_t>("carrier")->set_local_matrix(at(-5, 0, 0));
    fixture->update();
    EXPECT_EQ(clone->get_world_matrix().translation(), float3(11, 2, 3));
}

TEST_F(LogicEntities, NothingIsClonedWhileTheStageRewinds) {
    make(R"("cloner_t": {"name": "follows", "prototype_names": ["flash"]},
            "cloner_t": {"name": "alone", "prototype_names": ["flash"], "no_parent": true})");
    fixture->activate();
    // A restore activates them again while the world rewinds.
    for (const char* name : {"follows", "alone"})
        find<cloner_t>(name)->deactivate();
    // Without this the clones of the first activation would still be pending, and the check for an
    // empty list at the end could not tell them from new ones.
    stage->pending_spawns.queue_all(); // what their first activation cloned
    destroy_queued_trees();
    // Raised only around the two activations, because the flag is read while a cloner activates.
    stage->rewinding = true;
    for (const char* name : {"follows", "alone"})
        find<cloner_t>(name)->activate_now(false);
    stage->rewinding = false;
    destroy_queued_trees();
    EXPECT_EQ(find<cloner_t>("follows")->clone_id, 0u);
    // The two kinds differ only in what they do afterwards: the following cloner stays active
    // without a clone, while the "no_parent" one still stops itself.
    EXPECT_TRUE(find<cloner_t>("follows")->is_active());
    EXPECT_FALSE(find<cloner_t>("alone")->is_active());
    EXPECT_TRUE(stage->pending_spawns.entries.empty());
}

// With frames of 0.5 s, two updates bring the cloner to exactly its lifetime of 1 s, which does
// not end it yet. The clone is deactivated in that gap, so the third update both ends the cloner
// and finds a clone with nothing left to wind down.
TEST_F(LogicEntities, ACloneAlreadyInactiveAtItsClonersEndGoesInThatUpdate) {
    make(R"("cloner_t": {"name": "cloner", "prototype_names": ["flash"], "lifetime": 1})");
    fixture->set_frame_time(0.5f);
    fixture->activate();
    cloner_t* cloner = find<cloner_t>("cloner");
    fixture->update(2);
    entity_t* clone = clone_of(cloner);
    ASSERT_NE(clone, nullptr);
    const uint32_t id = clone->id;
    clone->deactivate();
    fixture->update(); // the cloner ends in the tree; the upkeep after it deletes the clone
    EXPECT_FALSE(cloner->is_active());
    EXPECT_EQ(cloner->clone_id, 0u);
    EXPECT_FALSE(alive(id));
    EXPECT_TRUE(stage->spawned.entries.empty());
}

// Compares three ways a cloner can let go when it is deactivated. By default the clone is
// detached, keeps its world position and runs until all its probes have finished; "instant_kill"
// deactivates it at once; without release it stays attached and is only asked to stop.
TEST_F(LogicEntities, AReleasedCloneStaysPutAndWindsDown) {
    make(R"("cloner_t": {"name": "cloner", "prototype_names": ["trail"]},
            "cloner_t": {"name": "killer", "prototype_names": ["flash"], "instant_kill": true},
            "cloner_t": {"name": "holder", "prototype_names": ["flash"], "release_parent_on_deactivate": false})");
    fixture->activate();
    cloner_t* cloner = find<cloner_t>("cloner");
    entity_t* carrier = find<entity_t>("carrier");
    for (int i = 1; i <= 3; ++i) { // the carrier moves every frame
        carrier->set_local_matrix(at(float(i), 0, 0));
        fixture->update();
    }
    entity_t* clone = clone_of(cloner);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->get_world_matrix().translation(), float3(3, 0, 0));
    // No update follows before the deactivation, so the clone's last updated position is still (3,
    // 0, 0). The release has to work out the current world matrix to leave it at (4, 0, 0).
    carrier->set_local_matrix(at(4, 0, 0)); // moved since the clone's last update
    logic_probe_t::log.clear();
    cloner->deactivate();
    EXPECT_EQ(cloner->clone_id, 0u);
    EXPECT_EQ(clone->parent, nullptr);
    EXPECT_TRUE(clone->flags & entity_flag_stop_requested);
    EXPECT_EQ(clone->get_world_matrix().translation(), float3(4, 0, 0));
    // The place is also stored as the initial matrix, since the clone now has no parent to be
    // placed by.
    EXPECT_EQ(clone->initial_local_matrix.translation(), float3(4, 0, 0));
    // A parent comes before its children and a whole branch before the next sibling, so "trail_a1"
    // stands before "trail_b".
    const std::vector<std::pair<stringhash, stringhash>> preorder = {
        {"trail", "request_stop"}, {"trail_a", "request_stop"}, {"trail_a1", "request_stop"},
        {"trail_b", "request_stop"}};
    EXPECT_EQ(logic_probe_t::log, preorder);
    for (int i = 5; i <= 7; ++i) {
        carrier->set_local_matrix(at(float(i), 0, 0));
        fixture->update();
    }
    EXPECT_TRUE(clone->is_active()); // "trail_b" has not finished
    EXPECT_EQ(clone->get_world_matrix().translation(), float3(4, 0, 0));
    // Looked up below the clone and not in the stage, because the inactive prototype has a child
    // of the same name.
    static_cast<logic_probe_t*>(clone->find_by_name("trail_b"))->finished = 1;
    const uint32_t id = clone->id;
    fixture->update();
    EXPECT_FALSE(alive(id));

    // "instant_kill" deactivates the clone at once, and the upkeep deletes it.
    cloner_t* killer = find<cloner_t>("killer");
    // Copied first, because the cloner may drop its clone_id when it is deactivated.
    const uint32_t killed = killer->clone_id;
    killer->deactivate();
    EXPECT_FALSE(entity_id_map_lookup(killed)->is_active());
    fixture->update();
    EXPECT_FALSE(alive(killed));

    // Without release the clone winds down where its cloner takes it.
    cloner_t* holder = find<cloner_t>("holder");
    entity_t* held = clone_of(holder);
    holder->deactivate();
    EXPECT_EQ(held->parent, holder);
    EXPECT_TRUE(held->flags & entity_flag_stop_requested);
}

// The messages are sent right after the activation, before any update, so they have to reach a
// clone that is still pending. Each message passes through the whole clone before the next one is
// sent.
TEST_F(LogicEntities, StopAndStartReachTheWholeClone) {
    make(R"("cloner_t": {"name": "cloner", "prototype_names": ["trail"]})");
    fixture->activate();
    cloner_t* cloner = find<cloner_t>("cloner");
    logic_probe_t::log.clear();
    EXPECT_EQ(cloner->handle_message("stop", nullptr), 1);
    EXPECT_EQ(cloner->handle_message("start", nullptr), 1);
    const std::vector<std::pair<stringhash, stringhash>> expected = {
        {"trail", "stop"},  {"trail_a", "stop"},  {"trail_a1", "stop"},  {"trail_b", "stop"},
        {"trail", "start"}, {"trail_a", "start"}, {"trail_a1", "start"}, {"trail_b", "start"}};
    EXPECT_EQ(logic_probe_t::log, expected);
    // Other messages are the entity's own.
    cloner->handle_message("pause", nullptr);
    EXPECT_TRUE(cloner->flags & entity_flag_paused);
    cloner->deactivate(); // releases the clone
    logic_probe_t::log.clear();
    EXPECT_EQ(cloner->handle_message("stop", nullptr), 1); // no clone any more: handled, nothing sent
    EXPECT_TRUE(logic_probe_t::log.empty());
}

// With frames of 0.5 s and a delay of 2 s, three updates reach 1.5 s and the fourth reaches the
// delay. "activate_children" decides whether a child that is not active at startup is started at
// that moment; the other children run in both cases.
TEST_F(LogicEntities, ADelayerHoldsItsChildrenPausedForItsDelay) {
    // Each pass builds its own stage, so the children found in the first pass must not be used in
    // the second.
    for (bool activate_children : {false, true}) {
        SCOPED_TRACE(activate_children);
        make(std::string(R"("delayer_t": {"name": "delayer", "delay": 2, "activate_children": )") +
             (activate_children ? "true" : "false") + R"(, "child": {
                 "dologfajta_t": {"name": "one"}, "dologfajta_t": {"name": "two"},
                 "dologfajta_t": {"name": "late", "activate_at_startup": false}}})");
        fixture->set_frame_time(0.5f);
        fixture->activate();
        dologfajta_t* children[] = {find<dologfajta_t>("one"), find<dologfajta_t>("two"), find<dologfajta_t>("late")};
        fixture->update(3);
        // "late" is paused too, although it is not active.
        for (dologfajta_t* c : children) {
            EXPECT_EQ(c->elapsed, 0.0f);
            EXPECT_TRUE(c->flags & entity_flag_paused);
        }
        fixture->update(); // 2 s: the children run in this very frame
        // One whole frame, so the delayer has to lift the pause before its children get their turn
        // in the same update.
        EXPECT_EQ(children[0]->elapsed, 0.5f);
        EXPECT_EQ(children[1]->elapsed, 0.5f);
        EXPECT_FALSE(children[0]->flags & entity_flag_paused);
        EXPECT_EQ(children[2]->is_active(), activate_children);
        EXPECT_EQ(children[2]->elapsed, activate_children ? 0.5f : 0.0f);
        // The next update brings this child from 0.5 to 1.0, the same as if it had never been
        // paused.
        children[1]->flags |= entity_flag_paused; // paused later: the delayer lets it run again
        fixture->update();
        EXPECT_EQ(children[1]->elapsed, 1.0f);
        // Past its delay a stop request leaves the delayer to its children.
        find<delayer_t>("delayer")->request_stop();
        EXPECT_TRUE(find<delayer_t>("delayer")->is_active());
    }
}

// Covers the two cases in which a stop request ends a delayer at once: one update is not enough
// for the delay of "waiting", whose held child goes inactive with it, and "empty" is past its
// delay of 0 but has no children to wait for.
TEST_F(LogicEntities, ADelayerAskedToStopBeforeItsDelayOrWithoutChildrenEnds) {
    make(R"("delayer_t": {"name": "waiting", "delay": 2, "child": {"dologfajta_t": {"name": "held"}}},
            "delayer_t": {"name": "empty", "delay": 0})");
    fixture->activate();
    fixture->update();
    find<delayer_t>("waiting")->request_stop();
    EXPECT_FALSE(find<delayer_t>("waiting")->is_active());
    EXPECT_FALSE(find<dologfajta_t>("held")->is_active());
    find<delayer_t>("empty")->request_stop();
    EXPECT_FALSE(find<delayer_t>("empty")->is_active());
}

TEST_F(LogicEntities, ATimerFinishesOnTheScaledStageTime) {
    make(R"("dologfajta_t": {"name": "timer", "duration": 1.0})");
    // At a third of a step, 180 frames add up to 60 whole steps, which is the timer's duration of
    // 1.0. A timer counting unscaled steps would finish after 60 frames.
    fixture->set_frame_time(application->step * (1.0f / 3.0f)); // the slow-down's third
    fixture->activate();
    dologfajta_t* timer = find<dologfajta_t>("timer");
    EXPECT_FALSE(timer->is_finished());
    fixture->update(179);
    EXPECT_FALSE(timer->is_finished());
    fixture->update();
    EXPECT_TRUE(timer->is_finished());
    // Being finished does not deactivate the timer; the new activation is what puts elapsed back
    // to zero.
    timer->deactivate();
    timer->activate_now(false); // a new activation starts again
    EXPECT_FALSE(timer->is_finished());
    EXPECT_EQ(timer->elapsed, 0.0f);
}

} // namespace
