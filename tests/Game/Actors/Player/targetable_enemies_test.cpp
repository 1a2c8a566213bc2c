/*
 * Checks which enemies rebuild_targetable_enemies puts on the stage's list. Two of the six enemies
 * qualify, and the other four each fail one condition. A frame has to run before the first rebuild
 * so that the enemies are registered, and a later change to an enemy shows in the list after
 * another rebuild.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "player_fixture.h"

namespace {

using TargetableEnemies = PlayerTest;

// The text in more goes without a leading comma, which is added here when it is not empty.
std::string enemy(const char* name, float x, const std::string& more = "") {
    return std::string(R"("kelodrav_enemy_t": {"name": ")") + name +
           R"(", "hp": 10, "hp_easy": 10, "hp_normal": 10, "initial_local_matrix": {"pos": [)" + std::to_string(x) +
           R"(, 0, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]})" + (more.empty() ? "" : ", " + more) + "}";
}

TEST_F(TargetableEnemies, AreTheLiveEnemiesTakingFireOnHitSpheresWhoseFirstSphereIsOnScreen) {
    const std::string sphere = R"("hit_spheres": [{"center": [0, 0, 0], "radius": 1}])";
    make("", "",
         enemy("seen", 0, sphere) + ", " + enemy("far", 5000, sphere) + ", " +
             enemy("armoured", 0, sphere + R"(, "hit_spheres_bullet": false)") + ", " +
             enemy("dead", 0, sphere) + ", " + enemy("off", 0, sphere + R"(, "activate_at_startup": false)") +
             ", " + enemy("second_seen", 10, sphere));
    frame(); // the enemies join the registry in their frame
    auto* dead = fixture->find<kelodrav_enemy_t>("dead");
    // Its hp is still 10, so the flag alone keeps it off the list.
    dead->set_flag(kelodrav_enemy_t::dead, true);
    stage->rebuild_targetable_enemies();
    std::vector<std::string> names;
    for (const auto& ref : stage->targetable_enemies)
        if (kelodrav_enemy_t* e = ref.get())
            names.push_back(e == fixture->find<kelodrav_enemy_t>("seen") ? "seen"
                            : e == fixture->find<kelodrav_enemy_t>("second_seen") ? "second_seen"
                                                                                 : "other");
    // Sorted, so the check does not depend on the order of the list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"second_seen", "seen"}));

    // A destroyed enemy leaves the list at the next rebuild; the stage keeps its room.
    fixture->find<kelodrav_enemy_t>("seen")->deactivate();
    stage->rebuild_targetable_enemies();
    // The size also counts empty references, which the loop above skips.
    ASSERT_EQ(stage->targetable_enemies.size(), 1u);
    EXPECT_EQ(stage->targetable_enemies[0].get(), fixture->find<kelodrav_enemy_t>("second_seen"));
}

} // namespace
