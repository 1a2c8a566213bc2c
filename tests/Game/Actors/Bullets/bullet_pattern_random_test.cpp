// Random action trees, as a damaged or careless scene document could hold them, fired from emitters
// into both pools for 600 frames while trees go mid-flight: nothing the sanitizers catch, and the pools
// stay within their limit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "pattern_fixture.h"

namespace {

// Writes random pattern trees as JSON text. container, action and fire each return one member, a
// quoted type and its braces, with no comma around it, so callers join members themselves and wrap
// them in a child object. The generator is the only state: one more draw anywhere changes
// everything written after it, and a seed then gives a different document.
class tree_writer_t {
public:
    explicit tree_writer_t(uint32_t seed) : rng_(seed) {}

    // A container of random children; every one ends in a short wait, so that no endless round runs
    // without blocking (a document that loops for ever without a wait hangs by its own design).
    std::string container(int depth) {
        std::string children;
        // The recursion ends here. action passes its own depth on to container, which adds one for
        // its children, so a container at depth 7 is still written but holds just the closing
        // wait.
        const int n = depth > 6 ? 0 : pick(0, 3);
        for (int i = 0; i < n; ++i)
            children += action(depth + 1) + ", ";
        // The two ends are drawn apart, so the minimum can exceed the maximum, as in 4 and 1.
        children += R"("kdr_bullet_wait_t": {"wait_tick_min": )" + std::to_string(pick(1, 4)) + R"(, "wait_tick_max": )" +
                    std::to_string(pick(1, 4)) + "}";
        return R"("kdr_bullet_action_container_t": {"repeat_count": )" + one_of({"-2", "-1", "0", "1", "2", "3", "65537"}) +
               R"(, "rank_repeat_multiplier": )" + one_of({"0", "0.5", "-1", "1e30", "-1e30"}) + R"(, "child": {)" +
               children + "}}";
    }

    std::string action(int depth) {
        // Fifteen outcomes: 0 to 8 name a kind each and 9 to 14 fall to fire, so 6 actions in 15
        // shoot.
        switch (pick(0, 14)) {
        case 0: return depth < 8 ? container(depth) : R"("kdr_bullet_action_container_t": {})";
        case 1:
            return R"("kdr_bullet_wait_t": {"wait_tick_min": )" + number_int() + R"(, "wait_tick_max": )" + number_int() +
                   R"(, "reciprocal_rank": )" + boolean() + R"(, "rank_wait_multiplier": )" + number() + "}";
        case 2:
            return R"("kdr_bullet_accel_t": {"timespan_min": )" + number() + R"(, "timespan_max": )" + number() +
                   R"(, "accel_vertical": )" + small() + R"(, "accel_horizontal": )" + small() + "}";
        case 3:
            return R"("kdr_bullet_change_speed_t": {"speed_min": )" + small() + R"(, "speed_max": )" + small() +
                   R"(, "rank_speed_multiplier": )" + small() + R"(, "timespan_min": )" + number() +
                   R"(, "timespan_max": )" + number() + "}";
        case 4:
            return R"("kdr_bullet_change_dir_t": {"direction_type": )" + type() + R"(, "dir_min": )" + number() +
                   R"(, "dir_max": )" + number() + R"(, "timespan_min": )" + number() + R"(, "timespan_max": )" +
                   number() + "}";
        case 5:
            return R"("kdr_init_last_bullet_t": {"direction_type": )" + type() + R"(, "dir_min": )" + number() +
                   R"(, "dir_max": )" + number() + R"(, "speed": )" + small() + "}";
        case 6: return R"("kdr_bullet_vanish_t": {})";
        case 7: return R"("kdr_bullet_sound_t": {"sound_file": ")" + one_of({"boom", "", "nothing"}) + "\"}";
        // run_random_stage creates both fx and plain, but plain is a folder, so the name can lead
        // to an entity that is no particle system.
        case 8: return R"("kdr_bullet_particle_t": {"particle_name": ")" + one_of({"fx", "plain", ""}) + "\"}";
        default: return fire(depth);
        }
    }

    std::string fire(int depth) {
        std::string f = R"("kdr_bullet_fire_t": {"direction_type": )" + type() + R"(, "dir_min": )" + number() +
                        R"(, "dir_max": )" + number() + R"(, "rank_dir_multiplier": )" + small() +
                        R"(, "dir_reciprocal_rank": )" + boolean() + R"(, "speed_min": )" + speed() +
                        R"(, "speed_max": )" + speed() + R"(, "rank_speed_multiplier": )" + small() +
                        R"(, "max_shooting_range": )" + one_of({"360", "360", "360", "90", "0", "-5", "1e30"}) +
                        R"(, "bullet_index": )" + one_of({"-1", "0", "0", "1", "2", "2", "3", "99"}) + R"(, "speed_sequence": )" +
                        boolean();
        // The object is still open here, so that a child can follow its last property. Below depth
        // 5, one fire in three carries a container.
        if (depth < 5 && pick(0, 2) == 0)
            f += R"(, "child": {)" + container(depth + 1) + "}";
        return f + "}";
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // An entry listed twice is twice as likely: 360 fills three of the seven places in
    // max_shooting_range. The list must not be empty, as pick would then get a range of 0 to -1.
    std::string one_of(std::initializer_list<const char*> v) { return *(v.begin() + pick(0, int(v.size()) - 1)); }
    std::string boolean() { return pick(0, 1) ? "true" : "false"; }
    std::string type() { return std::to_string(pick(-1, 5)); }
    std::string number_int() { return one_of({"0", "1", "3", "-4", "30", "2147483647", "-2147483648"}); }
    std::string number() { return one_of({"0", "1", "2.5", "-3", "45", "360", "1e30", "-1e30", "1e-30"}); }
    std::string small() { return one_of({"0", "0.01", "-0.02", "0.1", "0.5", "-1", "1e-30"}); }
    std::string speed() { return one_of({"0", "0.05", "0.1", "0.3", "0.6", "-0.2"}); }

    std::mt19937 rng_;
};

// Builds one stage from a seed and runs it: twelve named patterns, an emitter for each by name,
// and six enemy prototypes with a pattern of their own. An ASSERT that fails leaves just this
// function, so the caller goes on to its next seed.
void run_random_stage(uint32_t seed) {
    tree_writer_t w(seed);
    std::string patterns, prototypes, emitters;
    constexpr int pattern_count = 12, enemy_kinds = 6;
    for (int i = 0; i < pattern_count; ++i) {
        std::string p = i % 4 == 3 ? w.action(1) : w.container(1);
        // Name the tree's root.
        p.insert(p.find('{') + 1, R"("name": "p)" + std::to_string(i) + R"(", )");
        patterns += (i ? ", " : "") + p;
        emitters += R"(, "kdr_bullet_emitter_t": {"bullet_pattern": "p)" + std::to_string(i) +
                    R"(", "player_emitter": )" + (i % 3 == 0 ? "true" : "false") + R"(, "time": )" +
                    std::to_string(i % 5) + "}";
    }
    for (int i = 0; i < enemy_kinds; ++i)
        prototypes += R"(, "probe_enemy_t": {"name": "enemy)" + std::to_string(i) +
                      R"(", "child": {"kdr_bullet_emitter_t": {"weapon_index": 2, "child": {)" + w.container(1) + "}}}}";
    pattern_stage_t s(patterns, R"("folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
        "particle_system_t": {"name": "fx"}, "folder_t": {"name": "plain"})" + prototypes + "}}" + emitters);
    kelodrav_scene_t* stage = s.fixture->stage;
    ASSERT_NE(stage, nullptr);
    kelodrav_camera_t camera; // fixed: bullets leave its screen and go
    for (int i = 0; i < 2; ++i) // the ships out of the way, so that bullets live on
        s.fixture->player(i)->hit_circle = s.fixture->player(i)->graze_circle = {{1000, 1000}, 1};
    const float scales[] = {1.0f, 1.0f / 3.0f, 0.25f, 2.0f};
    // Seeded apart from the writer, so a change in how trees are drawn leaves this sequence as it
    // was.
    std::mt19937 rng(seed + 1);
    size_t most = 0;
    for (int f = 0; f < 600; ++f) {
        // Scale, rank, spawning and removal change with periods of 37, 50, 20 and 45 frames, so
        // they meet in shifting combinations. Frame 150, for instance, has 150 / 37 = 4, back at
        // scale 1, and rank level 1 + 3 = 4.
        stage->time_scale = scales[(f / 37) % 4];
        stage->scaled_dt = stage->time_scale / 60.0f;
        s.set_rank_level(1 + (f / 50) % 5);
        if (f % 20 == 0) {
            const std::string name = "enemy" + std::to_string(rng() % enemy_kinds);
            stage->spawn_clone(stage->find_by_name(name.c_str()), float4x4::identity_matrix());
        }
        // Spawned enemies go mid-flight, their own patterns with them.
        if (f % 45 == 44 && !stage->spawned.entries.empty())
            stage->spawned.entries[rng() % stage->spawned.entries.size()].entity->deactivate();
        // A named pattern goes mid-flight.
        if (f == 300) {
            // Pattern 1 is one that container wrote, and emitter 1 refers to it by name. It is
            // unlinked from its parent before it is destroyed, so the parent is not left with a
            // freed child.
            entity_t* p = stage->find_by_name("p1");
            ASSERT_NE(p, nullptr);
            p->parent->remove_child(p);
            destroy_tree(p);
        }
        s.fixture->update();
        for (int i = 0; i < 2; ++i) {
            most = std::max(most, s.pool(i).bullets.size());
            ASSERT_LE(s.pool(i).bullets.size(), 2 * bullet_pool_limit) << "frame " << f;
        }
    }
    // Without this, a stage whose trees never fired would pass the limit check with empty pools.
    EXPECT_GT(most, 0u) << seed;
}

TEST(BulletPatternRandom, RandomTreesFiredForSixHundredFramesStayCleanAndBounded) {
    for (uint32_t seed : {20240611u, 7u, 99u}) {
        SCOPED_TRACE(seed);
        run_random_stage(seed);
    }
}

} // namespace
