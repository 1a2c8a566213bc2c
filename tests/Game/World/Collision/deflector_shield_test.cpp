#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/World/Collision/deflector_shield.h"
#include "collision_fixture.h"

namespace {

using request = kelodrav_scene_t::sound_request_t;

// Any action: the shields never run one, they only keep or drop it.
const kdr_bullet_action_t* some_action() {
    static const kdr_bullet_action_t action;
    return &action;
}

// A stage with the still camera, the bullet controller "bullets" (registered, its pass held), an anchoring
// descriptor "anchored", the enemy "boss" holding the shields given (members of its child object), and a
// record of the sounds.
class DeflectorShield : public ::testing::Test {
protected:
    void make(const std::string& shields) {
        stage.reset(); // the fixture owns the process-wide stage, camera and application
        pings.clear();
        stage = std::make_unique<collision_stage_t>(
            stage_fixture_t::bullet_controller() + R"(, "kdr_bullet_descriptor_t": {"name": "anchored", "_3d": true},
              "kelodrav_enemy_t": {"name": "boss", "child": {)" + shields + "}}");
        controller = stage->find<kdr_bullet_controller_t>("bullets");
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(stage->stage->get_bullet_controller(), controller);
        // The shields work in the tree; the pools' own pass, which would move the bullets on and run
        // their actions, is held (an inactive controller is not updated) so each case reads what the
        // shields left.
        controller->deactivate();
        boss = stage->find<kelodrav_enemy_t>("boss");
        anchored = stage->find<kdr_bullet_descriptor_t>("anchored");
        stage->stage->sound_observer = [this](request r, const stringhash& name, const float3& p) {
            if (r == request::play && name == stringhash("ping"))
                pings.push_back(p);
        };
        // The shields stand at the origin: their circle's centre and radius in the playfield.
        centre = stage->camera->world_to_playfield({0, 0, 0});
        radius = stage->camera->world_size_to_playfield({0, 0, 0}, 10.0f);
        ASSERT_GT(radius, 0.0f);
        // At the origin, so a bullet on the border lies exactly there.
        ASSERT_EQ(centre, float2(0, 0));
    }
    std::vector<kdr_bullet_t>& enemy() { return controller->pools[kdr_bullet_controller_t::enemy_pool].bullets; }
    std::vector<kdr_bullet_t>& player() { return controller->pools[kdr_bullet_controller_t::player_pool].bullets; }
    // A bullet at the playfield point that took its last step `step` (its direction and speed follow),
    // numbered by its damage, added to a pool.
    kdr_bullet_t& add(int pool, float2 pos, float2 step, float damage) {
        kdr_bullet_t b;
        b.pos = pos;
        b.prev_pos = {pos.x - step.x, pos.y - step.y};
        b.direction = std::atan2(step.y, step.x);
        b.speed = std::sqrt(step.x * step.x + step.y * step.y);
        b.damage = damage;
        b.action = some_action();
        controller->pools[pool].append(b);
        return controller->pools[pool].bullets.back();
    }
    kdr_bullet_t& add_enemy(float2 pos, float2 step, float damage) {
        return add(kdr_bullet_controller_t::enemy_pool, pos, step, damage);
    }
    kdr_bullet_t& add_player(float2 pos, float2 step, float damage) {
        return add(kdr_bullet_controller_t::player_pool, pos, step, damage);
    }
    float2 at(float dx, float dy) const { return {centre.x + dx, centre.y + dy}; }
    static std::vector<float> damages(const std::vector<kdr_bullet_t>& pool) {
        std::vector<float> out;
        for (const kdr_bullet_t& b : pool)
            out.push_back(b.damage);
        return out;
    }

    std::unique_ptr<collision_stage_t> stage;
    kdr_bullet_controller_t* controller = nullptr;
    kelodrav_enemy_t* boss = nullptr;
    kdr_bullet_descriptor_t* anchored = nullptr;
    std::vector<float3> pings;
    float2 centre;
    float radius = 0.0f;
};

TEST_F(DeflectorShield, SendsPlayerFireInsideBackAtPlayerZeroWithTheDamageOfTen) {
    make(R"("kdr_deflector_shield_t": {"name": "s", "hitsound": "ping"})");
    const float2 target{-8.0f, 2.0f};
    stage->player(0)->screen_pos = target;
    kdr_tracer_t tracer;
    kdr_bullet_t& border = add_player(at(radius, 0), {0.7f, 0}, 1); // on the border: caught
    border.set_tracer(&tracer);
    add_player(at(radius * 1.01f, 0), {0.7f, 0}, 2);                   // outside
    add_player(at(0, radius / 2), {0, 0.3f}, 3);                       // inside, examined after the swap
    boss->shield_glow = 0.3f;
    stage->update();

    EXPECT_EQ(damages(player()), std::vector<float>({2}));
    ASSERT_EQ(enemy().size(), 2u);
    const kdr_bullet_t& a = enemy()[0];
    EXPECT_EQ(a.damage, 10.0f);
    EXPECT_FLOAT_EQ(a.speed, 0.7f); // speed, action and the rest kept
    EXPECT_EQ(a.action, some_action());
    EXPECT_EQ(a.pos, at(radius, 0));
    EXPECT_FLOAT_EQ(a.direction, std::atan2(target.y - a.pos.y, target.x - a.pos.x));
    EXPECT_EQ(a.pool, &controller->pools[kdr_bullet_controller_t::enemy_pool]);
    EXPECT_EQ(tracer.attached, 0); // it fades out by itself
    EXPECT_NE(a.tracer, &tracer);  // and is fed no more: its slot can go to another bullet
    EXPECT_FLOAT_EQ(enemy()[1].direction, std::atan2(target.y - enemy()[1].pos.y, target.x - enemy()[1].pos.x));
    EXPECT_EQ(pings.size(), 2u);
    EXPECT_EQ(pings[0], float3(0, 0, 0));
    EXPECT_EQ(boss->shield_glow, 1.0f);

    // A glow still above 0.45 is not restarted; without a player 0 the bullet keeps its direction. The
    // enemy's own frame (before its shields') lowers the glow by 3.2 a second.
    boss->shield_glow = 0.55f;
    stage->stage->players[0] = nullptr;
    add_player(at(radius / 10, radius / 10), {0.1f, 0.2f}, 4);
    stage->update();
    EXPECT_FLOAT_EQ(boss->shield_glow, 0.55f - 3.2f / 60.0f);
    EXPECT_EQ(enemy().back().damage, 10.0f);
    EXPECT_FLOAT_EQ(enemy().back().direction, std::atan2(0.2f, 0.1f));
}

TEST_F(DeflectorShield, APlayerShieldTurnsEnemyBulletsIntoSlowPlayerBulletsFlyingStraightOut) {
    make(R"("kdr_deflector_shield_t": {"name": "s", "player_shield": true, "hitsound": "ping"})");
    kdr_bullet_t& b = add_enemy(at(0.3f * radius, -0.4f * radius), {0.5f, 0.5f}, 25);
    b.speed_lerp_on = b.direction_lerp_on = 1;
    add_enemy(at(1.1f * radius, 0), {0, 0}, 2); // outside
    // Anchored bullets are where their anchor puts them: one lying outside is brought in, one lying
    // inside is taken out.
    const float2 far{60.0f, 0.0f};
    const float3 anchor = stage->camera->virtual3d_to_world({far.x, far.y, 0.0f});
    const float3 v = stage->camera->world_to_virtual3d(anchor);
    kdr_bullet_t& brought_in = add_enemy({centre.x + radius / 2 - v.x, centre.y - v.y}, {0, 0}, 3);
    brought_in.descriptor = anchored;
    brought_in.anchor = anchor;
    kdr_bullet_t& taken_out = add_enemy(at(0, radius / 10), {0, 0}, 4);
    taken_out.descriptor = anchored;
    taken_out.anchor = anchor;
    boss->shield_glow = 0.0f;
    stage->update();

    EXPECT_EQ(damages(enemy()), std::vector<float>({4, 2}));
    ASSERT_EQ(player().size(), 2u);
    const kdr_bullet_t& out = player()[0];
    EXPECT_EQ(out.damage, 1.0f);
    EXPECT_EQ(out.speed, 0.25f);
    EXPECT_EQ(out.action, nullptr);
    EXPECT_EQ(out.speed_lerp_on, 0);
    EXPECT_EQ(out.direction_lerp_on, 0);
    EXPECT_EQ(out.reflected, 1);
    EXPECT_NEAR(out.direction, std::atan2(-4.0f, 3.0f), 1e-5f);
    EXPECT_EQ(out.pool, &controller->pools[kdr_bullet_controller_t::player_pool]);
    // The anchored one leaves from where it is, not from its pos.
    EXPECT_NEAR(player()[1].direction, 0.0f, 1e-3f);
    EXPECT_TRUE(pings.empty());
    EXPECT_EQ(boss->shield_glow, 0.0f);
}

TEST_F(DeflectorShield, AMirrorCircleBouncesIncomingBulletsOfBothPoolsStraightOut) {
    make(R"("kdr_deflector_shield_t": {"name": "s", "visszaver_ez_mindent": true, "hitsound": "ping"})");
    const float h = radius / 2;
    add_enemy(at(h, 0), {-0.1f, 0.05f}, 1); // coming in
    add_enemy(at(h, 0), {0.1f, 0}, 2);      // already going out: left alone
    add_enemy(at(0, h), {0.3f, 0}, 3);      // along the circle: caught
    add_enemy(at(radius * 2, 0), {-0.1f, 0}, 4); // outside
    kdr_tracer_t tracer;
    add_player(at(-h, 0), {0.2f, 0}, 5).set_tracer(&tracer);
    add_player(at(-h, 0), {-0.2f, 0}, 6);
    stage->update();

    // Survivors, then the bounced enemy bullets in catch order, then the bounced player bullet.
    EXPECT_EQ(damages(enemy()), std::vector<float>({4, 2, 1, 3, 5}));
    EXPECT_EQ(damages(player()), std::vector<float>({6}));
    EXPECT_FLOAT_EQ(enemy()[2].direction, 0.0f);
    EXPECT_FLOAT_EQ(enemy()[3].direction, std::atan2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(enemy()[4].direction, std::atan2(0.0f, -1.0f));
    EXPECT_FLOAT_EQ(enemy()[2].speed, std::sqrt(0.1f * 0.1f + 0.05f * 0.05f)); // speed and damage kept
    EXPECT_EQ(tracer.attached, 0);
    EXPECT_NE(enemy()[4].tracer, &tracer);
    EXPECT_EQ(pings.size(), 3u);
}

TEST_F(DeflectorShield, AStripeIsOneSided) {
    struct case_t {
        int side;
        float2 pos, step;
        bool caught;
        float2 bounce; // the new motion
    } cases[] = {
        {0, {0, 0.01f}, {0.1f, 0.2f}, true, {0.1f, -0.2f}},  // FENT: rising just above the line
        {0, {0, -0.01f}, {0.1f, 0.2f}, false, {}},           // below it
        {0, {0, 0.01f}, {0.1f, -0.2f}, false, {}},           // above, but falling
        {0, {100, 0.01f}, {0.1f, 0.2f}, false, {}},          // past the stripe's end
        {1, {0, -0.01f}, {0.1f, -0.2f}, true, {0.1f, 0.2f}}, // LENT
        {1, {0, 0.01f}, {0.1f, -0.2f}, false, {}},
        {2, {0.01f, 0}, {0.2f, 0.1f}, true, {-0.2f, 0.1f}},  // JOBB
        {2, {-0.01f, 0}, {0.2f, 0.1f}, false, {}},
        {3, {-0.01f, 0}, {-0.2f, 0.1f}, true, {0.2f, 0.1f}}, // BAL
        {3, {0.01f, 0}, {-0.2f, 0.1f}, false, {}},
        {7, {0, 0.01f}, {0.1f, 0.2f}, false, {}},            // not a side: nothing is solid
    };
    for (const case_t& c : cases) {
        make(R"("kdr_deflector_shield_t": {"name": "s", "visszaver_ez_mindent": true, "sphere": false,
                "csikhossz": 5, "csikutkozo_fajta": )" + std::to_string(c.side) + "}");
        add_enemy(at(c.pos.x, c.pos.y), c.step, 1);
        add_player(at(c.pos.x, c.pos.y), c.step, 2);
        stage->update();
        const std::string what = std::to_string(c.side) + " " + std::to_string(c.pos.x) + "," + std::to_string(c.pos.y);
        if (!c.caught) {
            EXPECT_EQ(damages(enemy()), std::vector<float>({1})) << what;
            EXPECT_EQ(damages(player()), std::vector<float>({2})) << what;
            EXPECT_FLOAT_EQ(enemy()[0].direction, std::atan2(c.step.y, c.step.x)) << what;
            continue;
        }
        ASSERT_EQ(damages(enemy()), std::vector<float>({1, 2})) << what;
        EXPECT_TRUE(player().empty()) << what;
        for (const kdr_bullet_t& b : enemy())
            EXPECT_FLOAT_EQ(b.direction, std::atan2(c.bounce.y, c.bounce.x)) << what;
    }
}

TEST_F(DeflectorShield, ASecondShieldSeesTheMovedBulletInItsNewDirection) {
    make(R"("kdr_deflector_shield_t": {"name": "first", "player_shield": true},
            "kdr_deflector_shield_t": {"name": "second"})");
    const float2 target{5.0f, -3.0f};
    stage->player(0)->screen_pos = target;
    add_enemy(at(radius / 5, 0), {0.1f, 0}, 25);
    stage->update();
    ASSERT_EQ(enemy().size(), 1u);
    EXPECT_TRUE(player().empty());
    const kdr_bullet_t& b = enemy()[0];
    EXPECT_EQ(b.damage, 10.0f);
    EXPECT_EQ(b.speed, 0.25f);
    EXPECT_EQ(b.reflected, 1);
    EXPECT_FLOAT_EQ(b.direction, std::atan2(target.y - b.pos.y, target.x - b.pos.x));
}

TEST_F(DeflectorShield, ManyBouncesInOneFrameComeBackInCatchOrder) {
    make(R"("kdr_deflector_shield_t": {"name": "s", "visszaver_ez_mindent": true})");
    add_enemy(at(radius * 3, 0), {0.1f, 0}, 0);
    for (int i = 1; i <= 20; ++i)
        add_enemy(at(radius / 2, float(i) * 0.01f), {-0.1f, 0}, float(i));
    stage->update();
    // Slot 1 is caught, the last bullet moves into it and is caught next, and so on down.
    std::vector<float> expected = {0, 1};
    for (int i = 20; i >= 2; --i)
        expected.push_back(float(i));
    EXPECT_EQ(damages(enemy()), expected);
    EXPECT_GE(stage->find<kdr_deflector_shield_t>("s")->bounced.capacity(), 20u); // kept for the next frame
}

} // namespace
