#include <gtest/gtest.h>

#include <cmath>

#include "Game/Actors/Player/secondary_weapon.h"
#include "player_fixture.h"
#include "player_probes.h"

namespace {

class SecondaryWeapon : public PlayerTest {};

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
    m.axis(2) = {2, 0, 0};
    m.translation() = {5, 6, 7};
    holder->set_world_matrix(m);
    frame();
    const float4x4& r = w->get_world_matrix();
    EXPECT_EQ(r.translation(), (float3{5, 6, 7}));
    EXPECT_NEAR(r.m[2][0], 1.0f, 1e-6f);
    EXPECT_NEAR(r.m[0][2], -1.0f, 1e-6f) << "X: the camera's up across the depth axis";
    EXPECT_NEAR(r.m[1][1], 1.0f, 1e-6f);
}

} // namespace
