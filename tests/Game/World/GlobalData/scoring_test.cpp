#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/Bullets/powerup.h"
#include "global_data_fixture.h"
#include "support/stage_fixture.h"

namespace {

TEST_F(GlobalDataTest, KillChainLevels) {
    EXPECT_EQ(get_kill_chain_level(), 1); // no game data yet
    kdr_global_data_t& g = data();
    const struct {
        int16_t chain;
        int32_t level;
    } rows[] = {{0, 1}, {9, 1}, {10, 2}, {16, 2}, {17, 3}, {100, 8}, {101, 9}, {30000, 9}, {-5, 1}};
    for (const auto& r : rows) {
        g.kill_chain = r.chain;
        EXPECT_EQ(get_kill_chain_level(), r.level) << r.chain;
    }
    // The count stops at the first entry the chain does not exceed, even before larger ones.
    g.score_multiplier_killed_enemy_counts = {5, 50, 2};
    g.kill_chain = 20;
    EXPECT_EQ(g.kill_chain_level(), 2);
    g.score_multiplier_killed_enemy_counts.clear();
    EXPECT_EQ(g.kill_chain_level(), 1);

    // The chain holds at its largest value instead of wrapping to a negative level.
    g.kill_chain = std::numeric_limits<int16_t>::max() - 1;
    g.on_enemy_destroyed({}, false);
    g.on_enemy_destroyed({}, false);
    EXPECT_EQ(g.kill_chain, std::numeric_limits<int16_t>::max());
    g.reset_kill_chain();
    EXPECT_EQ(g.kill_chain, 0);
}

TEST_F(GlobalDataTest, ScoreMultipliers) {
    kdr_global_data_t& g = data();
    g.score_multipliers = {1.25f, 1.5f, 2.5f, 4.0f, 1};
    g.kill_chain = 20; // level 3
    g.difficulty = 2;  // hard
    EXPECT_EQ(g.get_difficulty_score_multiplier(), 2.5f);
    g.add_score(1000, true); // the difficulty factor is for the tally only
    EXPECT_EQ(g.score, 3000);
    g.add_score(1000, false);
    EXPECT_EQ(g.score, 3000 + 7500);

    const struct {
        int32_t type;
        bool in_run;
        float multiplier;
    } rows[] = {{0, true, 7.5f}, {0, false, 3.0f}, {1, true, 3.0f}, {1, false, 7.5f}, {2, true, 7.5f}, {2, false, 7.5f}};
    for (const auto& r : rows) {
        g.score_multipliers.multiplier_type = r.type;
        EXPECT_EQ(g.get_score_multiplier(r.in_run), r.multiplier) << r.type << " " << r.in_run;
    }
    for (int8_t d : {int8_t(0), int8_t(1), int8_t(3), int8_t(-2), int8_t(9)}) {
        g.difficulty = d;
        const float expected = d <= 0 ? 1.25f : d == 1 ? 1.5f : 4.0f; // outside 0..3 the nearest
        EXPECT_EQ(g.get_difficulty_score_multiplier(), expected) << int(d);
    }

    // The product is truncated, held to the int32 range (NaN adds nothing), and the score saturates.
    g.difficulty = 0;
    g.score_multipliers = {0.3f, 1, 1, 1, 2};
    g.kill_chain = 0;
    g.score = 0;
    g.add_score(10, true);
    EXPECT_EQ(g.score, 3);
    g.add_score(-10, true);
    EXPECT_EQ(g.score, 0);
    g.score_multipliers.multiplier_story_easy = std::numeric_limits<float>::quiet_NaN();
    g.add_score(1000, true);
    EXPECT_EQ(g.score, 0);
    g.score_multipliers.multiplier_story_easy = 1e30f;
    g.add_score(2, true);
    EXPECT_EQ(g.score, std::numeric_limits<int32_t>::max());
    g.add_score(5, true);
    EXPECT_EQ(g.score, std::numeric_limits<int32_t>::max());
    g.add_score(-2, true);
    EXPECT_EQ(g.score, std::numeric_limits<int32_t>::max() + int64_t(std::numeric_limits<int32_t>::min()));
    g.add_score(-2, true);
    g.add_score(-2, true);
    EXPECT_EQ(g.score, std::numeric_limits<int32_t>::min());
    g.score_multipliers.multiplier_story_easy = std::numeric_limits<float>::infinity();
    g.score = 10;
    g.add_score(0, true); // 0 x infinity
    EXPECT_EQ(g.score, 10);
}

// A straight track along +x: on-screen and off-screen points come from its playfield.
constexpr const char* line_camera = R"("kelodrav_camera_t": {"name": "camera",
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";

const char* const other_kinds[5] = {"powerup_subweapon", "powerup_gunner", "powerup_time", "powerup_invulnerability",
                                    "powerup_time_extend"};

std::string score_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "powerup_score_%02d", i);
    return name;
}

// The shared generator's state after n draws from s.
uint32_t after(uint32_t s, int n) {
    for (int i = 0; i < n; ++i)
        s = random_step(s);
    return s;
}
float piano_draw(uint32_t v) { return float(v & 0xFFFF) / 65535.0f * (100.0f - 0.0001f) + 0.0001f; }
// The kind of step 9 that a weight draw v picks from weights 10, 20, 30, 40, 50.
int weighted_kind(uint32_t v) {
    const int64_t draw = int64_t(v) % 151;
    const int totals[5] = {10, 30, 60, 100, 150};
    for (int k = 0; k < 5; ++k)
        if (totals[k] >= draw)
            return k;
    return -1;
}

// A stage with the line camera and every drop prototype (weights 10 to 50 for the other five), the
// singleton with its defaults, and no piano due.
class Drops : public GlobalDataTest {
protected:
    void SetUp() override { GlobalDataTest::SetUp(); }
    void TearDown() override {
        fixture.reset();
        GlobalDataTest::TearDown();
    }

    void make(const std::string& prototypes = all_prototypes()) {
        fixture = std::make_unique<stage_fixture_t>(std::string(line_camera) + ", " + prototypes);
        ASSERT_NE(fixture->stage, nullptr);
        fixture->activate();
        ASSERT_NE(current_camera, nullptr);
        on_screen = current_camera->playfield_to_world({1, 1});
        off_screen = current_camera->playfield_to_world({30, 0});
    }
    static std::string all_prototypes() {
        std::string s = stage_fixture_t::powerup("powerup_primary") + ", " + stage_fixture_t::powerup("powerup_piano");
        for (int k = 0; k < 5; ++k)
            s += ", " + stage_fixture_t::powerup(other_kinds[k], 10 * (k + 1));
        for (int i = 1; i <= 16; ++i)
            s += ", " + stage_fixture_t::powerup(score_name(i));
        return s;
    }

    // The names of the prototypes of the clones made so far, in order.
    std::vector<std::string> dropped() const {
        std::vector<std::string> names;
        std::vector<std::string> candidates = {"powerup_primary", "powerup_piano"};
        candidates.insert(candidates.end(), std::begin(other_kinds), std::end(other_kinds));
        for (int i = 1; i <= 16; ++i)
            candidates.push_back(score_name(i));
        for (const spawned_entity_t& s : fixture->stage->pending_spawns.entries) {
            const entity_t* prototype = s.prototype.get();
            std::string name = "?";
            for (const std::string& c : candidates)
                if (prototype && prototype->name == stringhash(c.c_str()))
                    name = c;
            names.push_back(name);
        }
        return names;
    }
    void clear_drops() { fixture->stage->pending_spawns.destroy_all(); }
    // Counters due: the primary's and the others' reach their counts with the next kill.
    void prime(kdr_global_data_t& g, bool primary, bool other) {
        g.primary_drop_counter = primary ? g.powerup_properties.primary_powerup_enemy_count - 1 : 0;
        g.other_drop_counter = other ? g.powerup_properties.other_powerup_enemy_count - 1 : 0;
        g.score_drop_counter = 0;
    }
    void piano_due(uint32_t seconds_since) {
        progress_data().words[kdr_progress_data_t::play_seconds_word] = 100000 + seconds_since;
        progress_data().words[kdr_progress_data_t::piano_seconds_word] = 100000;
    }

    std::unique_ptr<stage_fixture_t> fixture;
    float3 on_screen, off_screen;
};

TEST_F(Drops, AnOffScreenKillOnlyCounts) {
    make();
    kdr_global_data_t& g = data();
    random_seed = 777;
    g.on_enemy_destroyed(off_screen, true);
    EXPECT_EQ(g.kill_chain, 1);
    EXPECT_EQ(g.primary_drop_counter, 1);
    EXPECT_EQ(g.other_drop_counter, 1);
    EXPECT_EQ(g.score_drop_counter, 1);
    EXPECT_EQ(random_seed.load(), 777u);
    EXPECT_TRUE(dropped().empty());

    g.on_enemy_destroyed(on_screen, false); // a silent kill: only the chain
    EXPECT_EQ(g.kill_chain, 2);
    EXPECT_EQ(g.primary_drop_counter, 1);
    EXPECT_EQ(random_seed.load(), 777u);
}

TEST_F(Drops, TheDrawsComeInOrder) {
    make();
    kdr_global_data_t& g = data();
    piano_due(18000 + 1800); // chance 2.5
    // A seed whose four draws tell the steps apart: the second draw would drop the piano and the
    // primary, the third is the only one that keeps the primary back, and the fourth picks another kind.
    uint32_t seed = 0;
    for (uint32_t s = 1; s < 10000000 && !seed; ++s) {
        const uint32_t v1 = after(s, 1), v2 = after(s, 2), v3 = after(s, 3), v4 = after(s, 4);
        if (piano_draw(v1) > 2.6f && piano_draw(v2) <= 2.4f && v2 % 100 <= 80 && v3 % 100 >= 90 && v4 % 100 <= 80 &&
            weighted_kind(v4) != weighted_kind(v3) && weighted_kind(v4) != weighted_kind(v2))
            seed = s;
    }
    ASSERT_NE(seed, 0u);
    prime(g, true, true);
    random_seed = seed;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(random_seed.load(), after(seed, 4)); // piano, chance, primary, weight
    EXPECT_EQ(dropped(), std::vector<std::string>{other_kinds[weighted_kind(after(seed, 4))]});
    EXPECT_EQ(g.primary_drop_counter, 0);
    EXPECT_EQ(g.other_drop_counter, 0);
    const entity_t* clone = fixture->stage->pending_spawns.entries[0].entity;
    ASSERT_TRUE(clone->is_kind_of(kdr_powerup_t::static_class_index()));
    EXPECT_EQ(clone->initial_local_matrix.translation(), on_screen);
    EXPECT_EQ(clone->initial_local_matrix.axis(0), float3(1, 0, 0));
}

TEST_F(Drops, ThePianoComparesItsChanceWithItsDraw) {
    make();
    kdr_global_data_t& g = data();
    // Half the ramp after zero_chance_time: a chance of 2.5 (the 65536 draws step by about 0.0015).
    piano_due(18000 + 1800);
    g.powerup_properties.score_powerup_enemy_count = 1000; // no score pick-up in between
    uint32_t below = 0, above = 0;
    for (uint32_t s = 1; s < 100000000 && !(below && above); ++s) {
        const uint32_t low = after(s, 1) & 0xFFFF;
        if (low == 1638)
            below = s; // 2.49985
        else if (low == 1639)
            above = s; // 2.50137
    }
    ASSERT_LE(piano_draw(after(below, 1)), 2.5f);
    ASSERT_GT(piano_draw(after(above, 1)), 2.5f);

    random_seed = above;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_TRUE(dropped().empty());
    EXPECT_EQ(random_seed.load(), after(above, 2)); // went on to the chance draw
    EXPECT_TRUE(fixture->stage->piano_ready);

    random_seed = below;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(dropped(), std::vector<std::string>{"powerup_piano"});
    EXPECT_EQ(random_seed.load(), after(below, 1)); // the piano ends the decision
    EXPECT_FALSE(fixture->stage->piano_ready);

    // Not ready: no piano draw, unless more pianos are allowed on screen.
    clear_drops();
    random_seed = below;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_TRUE(dropped().empty());
    EXPECT_EQ(random_seed.load(), after(below, 1)); // the chance draw only
    g.piano_params.more_pianos_on_screen = 1;
    random_seed = below;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(dropped(), std::vector<std::string>{"powerup_piano"});

    // Before zero_chance_time no piano draw is made.
    clear_drops();
    piano_due(18000 - 1);
    random_seed = below;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(random_seed.load(), after(below, 1));
    EXPECT_TRUE(dropped().empty());

    // At the end of the ramp the chance is the maximum, also with a ramp of no length.
    g.piano_params.time_to_max_chance = 0;
    piano_due(18000);
    uint32_t four = 0;
    for (uint32_t s = 1; !four; ++s)
        if (piano_draw(after(s, 1)) > 4.0f && piano_draw(after(s, 1)) < 5.0f)
            four = s;
    random_seed = four;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(dropped(), std::vector<std::string>{"powerup_piano"});
}

TEST_F(Drops, AMissingPianoEndsTheDecisionWithoutADrop) {
    std::string prototypes = all_prototypes();
    prototypes.replace(prototypes.find("powerup_piano"), 13, "not_a_piano__");
    make(prototypes);
    kdr_global_data_t& g = data();
    piano_due(18000 + 3600); // chance 5
    uint32_t seed = 1;
    while (piano_draw(after(seed, 1)) > 4.0f)
        ++seed;
    prime(g, true, true);
    random_seed = seed;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_TRUE(dropped().empty());
    EXPECT_EQ(random_seed.load(), after(seed, 1));
    EXPECT_TRUE(fixture->stage->piano_ready);
}

TEST_F(Drops, EveryFifthKillDropsTheNextScorePickUp) {
    make();
    kdr_global_data_t& g = data();
    g.powerup_properties.other_powerup_chance_easy = 0; // the chance draw stops every other drop
    std::vector<std::string> expected;
    for (int kill = 1; kill <= 90; ++kill) {
        g.on_enemy_destroyed(on_screen, true);
        if (kill % 5 == 0)
            expected.push_back(score_name(std::min(kill / 5, 16)));
    }
    EXPECT_EQ(dropped(), expected); // 01 to 16, then the sixteenth again
    EXPECT_EQ(g.score_pickup_index, 16);

    // A lost score pick-up starts the sequence again.
    clear_drops();
    g.score_pickup_index = 0;
    for (int kill = 0; kill < 5; ++kill)
        g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(dropped(), std::vector<std::string>{score_name(1)});
}

TEST_F(Drops, MissingScorePickUps) {
    // Only the first two: the second repeats.
    make(stage_fixture_t::powerup(score_name(1)) + ", " + stage_fixture_t::powerup(score_name(2)));
    kdr_global_data_t& g = data();
    g.powerup_properties.other_powerup_chance_easy = 0;
    for (int kill = 0; kill < 20; ++kill)
        g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(dropped(), (std::vector<std::string>{score_name(1), score_name(2), score_name(2), score_name(2)}));
    EXPECT_EQ(g.score_pickup_index, 2);
}

TEST_F(Drops, ScorePrototypesThatAreNoPowerUps) {
    // The first is a plain entity: it is taken and drops nothing, and the decision goes on.
    make(R"("entity_t": {"name": "powerup_score_01"}, )" + stage_fixture_t::powerup("powerup_time"));
    kdr_global_data_t& g = data();
    g.score_drop_counter = 4;
    g.other_drop_counter = 5;
    g.secondary_pool = 5;
    g.gunner_pool = 100;
    random_seed = 99;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(g.score_pickup_index, 1);
    EXPECT_EQ(random_seed.load(), after(99, 2)); // chance and weight
    // The weight draw picks the sub-weapon (missing: nothing) or the time pick-up.
    const std::vector<std::string> none, time{"powerup_time"};
    EXPECT_EQ(dropped(), after(99, 2) % 101 == 0 ? none : time);

    // Without any score prototype nothing drops from the score step and the decision goes on.
    fixture.reset();
    make(stage_fixture_t::powerup("powerup_primary"));
    data().score_drop_counter = 4;
    data().primary_drop_counter = 5;
    data().score_pickup_index = 0;
    random_seed = 5;
    data().on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(data().score_pickup_index, 0);
    EXPECT_EQ(random_seed.load(), after(5, 2));
    EXPECT_EQ(dropped(), after(5, 2) % 100 <= 89 ? std::vector<std::string>{"powerup_primary"} : none);
}

TEST_F(Drops, AllWeightsZeroPickTheSubWeapon) {
    std::string prototypes = stage_fixture_t::powerup("powerup_subweapon", 10) + ", " +
                             stage_fixture_t::powerup("powerup_gunner", 10) + ", " +
                             stage_fixture_t::powerup("powerup_time", -50) + ", " +
                             stage_fixture_t::powerup("powerup_invulnerability", 10) + ", " +
                             stage_fixture_t::powerup("powerup_time_extend", 10);
    make(prototypes);
    kdr_global_data_t& g = data();
    // Pools full, shield and extra time held, and the time weight negative: counted as none.
    g.secondary_pool = 5;
    g.gunner_pool = 100;
    g.shield = 1;
    g.extra_time = 1;
    for (uint32_t seed : {1u, 2u, 12345u}) {
        clear_drops();
        prime(g, false, true);
        random_seed = seed;
        g.on_enemy_destroyed(on_screen, true);
        EXPECT_EQ(dropped(), std::vector<std::string>{"powerup_subweapon"}) << seed;
        EXPECT_EQ(g.other_drop_counter, 0);
    }

    // A kind the stage lacks drops nothing when it is picked, and the count starts again.
    fixture.reset();
    make(stage_fixture_t::powerup("powerup_time", 0));
    clear_drops();
    prime(g, false, true);
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_TRUE(dropped().empty());
    EXPECT_EQ(g.other_drop_counter, 0);
}

TEST_F(Drops, APrimaryDropsWhenItsDrawIsWithinTheChance) {
    make();
    kdr_global_data_t& g = data();
    int drops = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        clear_drops();
        prime(g, true, false);
        random_seed = seed;
        g.on_enemy_destroyed(on_screen, true);
        // The chance of 100 never stops the decision; the primary draw is the second.
        EXPECT_EQ(random_seed.load(), after(seed, 2)) << seed;
        const bool drop = after(seed, 2) % 100 <= 89;
        EXPECT_EQ(dropped(), drop ? std::vector<std::string>{"powerup_primary"} : std::vector<std::string>{}) << seed;
        drops += drop;
        EXPECT_EQ(g.primary_drop_counter, 0);
    }
    EXPECT_GT(drops, 200);

    // The chance of the power level, nearest entry beyond the table.
    g.powerup_properties.weapon_powerup_chance = {100, 0};
    for (int8_t level : {int8_t(1), int8_t(7)}) {
        clear_drops();
        g.power_level = level;
        prime(g, true, false);
        g.on_enemy_destroyed(on_screen, true);
        EXPECT_TRUE(dropped().empty()) << int(level);
    }
    g.power_level = 0;
    prime(g, true, false);
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(dropped(), std::vector<std::string>{"powerup_primary"});
}

TEST_F(Drops, APrimaryThatIsNoPowerUpEndsTheDecision) {
    make(R"("entity_t": {"name": "powerup_primary"}, )" + stage_fixture_t::powerup("powerup_time"));
    kdr_global_data_t& g = data();
    uint32_t seed = 1;
    while (after(seed, 2) % 100 > 89)
        ++seed;
    prime(g, true, true);
    random_seed = seed;
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_TRUE(dropped().empty());
    EXPECT_EQ(random_seed.load(), after(seed, 2)); // no weight draw
    EXPECT_EQ(g.other_drop_counter, g.powerup_properties.other_powerup_enemy_count);
}

TEST_F(Drops, TwoKillsInAFrameContinueOneSequence) {
    make();
    kdr_global_data_t& g = data();
    const uint32_t seed = 4242;
    prime(g, true, false);
    random_seed = seed;
    g.on_enemy_destroyed(on_screen, true);
    prime(g, true, false);
    g.on_enemy_destroyed(on_screen, true);
    EXPECT_EQ(random_seed.load(), after(seed, 4));
    const std::vector<std::string> both = dropped();

    // The second decision is the one a single kill makes from where the first left the generator.
    clear_drops();
    prime(g, true, false);
    random_seed = after(seed, 2);
    g.on_enemy_destroyed(on_screen, true);
    std::vector<std::string> expected = after(seed, 2) % 100 <= 89 ? std::vector<std::string>{"powerup_primary"}
                                                                    : std::vector<std::string>{};
    const std::vector<std::string> second = dropped();
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(both, expected);
}

TEST_F(Drops, WithoutAStageNothingDrops) {
    kdr_global_data_t& g = data();
    ASSERT_EQ(current_stage, nullptr);
    ASSERT_EQ(current_camera, nullptr);
    g.score_drop_counter = 4;
    prime(g, true, true);
    g.score_drop_counter = 4;
    random_seed = 3;
    g.on_enemy_destroyed({1000, 0, 0}, true); // no camera: nothing is off screen
    EXPECT_EQ(g.score_pickup_index, 0);
    EXPECT_EQ(g.score_drop_counter, 0);
    EXPECT_NE(random_seed.load(), 3u);
}

} // namespace
