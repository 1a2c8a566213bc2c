/*
 * Runs a tankoszto_t on the machinery stage and checks which child cannon it picks, when it wakes
 * it and when it leaves it alone. Each test builds its scene with make, steps whole frames with
 * update, then reads the cannon's state, its inactive flag and its weapon emitter, which stays on
 * once started.
 */
#include <gtest/gtest.h>

#include "Game/World/Machinery/cannon_dispenser.h"
#include "machinery_stage.h"

namespace {

class Dispenser : public MachineryStage {};

TEST_F(Dispenser, WakesItsLastCannonAndRestartsItWheneverItHasLeftPlay) {
    make(std::string(R"("tankoszto_t": {"name": "t", "child": {"kdr_cannon_t": {"name": "first", "child": {)") +
         weapon + R"(}}, "entity_t": {"name": "e"},
             "derived_cannon_t": {"name": "c", "activate_at_startup": false, "child": {)" +
         weapon + R"(}}, "entity_t": {"name": "after"}}})");
    auto* first = find<kdr_cannon_t>("first");
    auto* c = find<kdr_cannon_t>("c");
    ASSERT_EQ(find<tankoszto_t>("t")->cannon.get(), c); // the last, by kind
    ASSERT_FALSE(c->is_active());
    // Set by hand, so that the wake-up has a flag to clear.
    c->set_flag(kelodrav_enemy_t::inactive, true);

    update();
    EXPECT_TRUE(c->is_active()); // "activate"
    EXPECT_TRUE(weapons_running(c)); // "start"
    EXPECT_FALSE(c->has_flag(kelodrav_enemy_t::inactive));

    c->cannon_state = 1; // fighting: left alone
    // With the weapon off, a restart during the next three frames would show.
    weapon_of(c)->stop();
    update(3);
    EXPECT_FALSE(weapons_running(c));
    EXPECT_EQ(c->cannon_state, 1);

    c->cannon_state = 2;
    c->set_flag(kelodrav_enemy_t::inactive, true);
    update();
    EXPECT_TRUE(c->is_active());
    EXPECT_EQ(c->cannon_state, 0); // restarted from its activation
    EXPECT_TRUE(weapons_running(c)); // and started in the same frame
    EXPECT_FALSE(c->has_flag(kelodrav_enemy_t::inactive));
    EXPECT_FALSE(weapons_running(first));
}

TEST_F(Dispenser, WithoutACannonItDoesNothing) {
    // A spline enemy is no kind of cannon, so it is not picked and stays asleep.
    make(R"("tankoszto_t": {"name": "t", "child": {"spline_enemy_t": {"name": "s", "activate_at_startup": false}}})");
    update(2);
    EXPECT_FALSE(find<entity_t>("s")->is_active());
}

} // namespace
