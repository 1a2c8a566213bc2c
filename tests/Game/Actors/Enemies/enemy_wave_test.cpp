/*
 * Checks how a wave counts its enemies and what time bonus a kill gives back. Both tests build a
 * small scene from text, let activation do the counting, and read the result from the wave. The
 * bonus depends on that count, on the difficulty and, if the wave asks for it, on the player's
 * power level.
 */
#include <gtest/gtest.h>

#include <string>

#include "Game/Actors/Enemies/enemy_wave.h"
#include "enemy_fixture.h"

// A wave of a derived class: enemies belong to the nearest wave of exactly the wave class.
class derived_wave_t : public enemy_wave_t {
    KD_ENTITY_CLASS(derived_wave_t)
};
KD_ENTITY_FACTORY(derived_wave_t, enemy_wave_t, nullptr) {}

namespace {

// Gives comma-separated entries without outer braces: members(2) names m0 and m1, and zero gives
// an empty string. The same key repeats for each enemy, so the scene text relies on repeated keys
// being kept.
std::string members(int count, const char* prefix = "m") {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string(i ? ", " : "") + R"("kelodrav_enemy_t": {"name": ")" + prefix + std::to_string(i) + "\"}";
    return out;
}

class EnemyWave : public EnemyTest {};

// The bonus is divided by the member count and cut, not rounded, to tenths: 10 / 3 gives 3.3.
TEST_F(EnemyWave, EachKillGivesBackTheWavesBonusSharedOutInTenths) {
    struct row_t {
        int count;
        int8_t difficulty;
        bool by_weapon;
        int32_t add; // szorozz_vagy_osszeaggy
        int8_t power_level;
        float expected;
    } rows[] = {
        {4, 2, false, 0, 0, 2.5f}, {3, 2, false, 0, 0, 3.3f}, {3, 3, false, 0, 0, 3.3f}, // hard and insane: 10
        {4, 0, false, 0, 0, 1.5f}, {3, 1, false, 0, 0, 2.3f},                          // easy 6, normal 7
        {4, 2, true, 0, 2, 5.0f},  {4, 2, true, 0, 9, 7.5f},                            // x 2; past the table: x 3
        {4, 2, true, 1, 1, 2.8f},  {4, 2, false, 1, 1, 2.5f},                           // + 0.37, cut; not asked
        {0, 2, false, 0, 0, 0.0f},                                                       // no members: nothing
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << r.count << " members, difficulty " << int(r.difficulty));
        data().difficulty = r.difficulty;
        data().power_level = r.power_level;
        data().szorozz_vagy_osszeaggy = r.add;
        // The power level indexes these tables. Level 2 doubles the share, 10 / 4 * 2 = 5.0, and
        // level 9 uses the last entry, 3. In adding mode level 1 gives 2.5 + 0.37 = 2.87, cut to
        // 2.8, so the addition goes to the share and not to the whole bonus.
        data().gyenge_e_a_weaponod_multiplier = {1, 1, 2, 3};
        data().gyenge_e_a_weaponod_addition = {0, 0.37f};
        // Only the easy and normal maxima are given here; the 10 expected for difficulties 2 and 3
        // does not come from this text.
        make(R"("enemy_wave_t": {"name": "w", "maxtimebonus_easy": 6, "maxtimebonus_normal": 7,
                "primary_strengthtol_fuggo_idonyeremeny": )" + std::string(r.by_weapon ? "true" : "false") +
             (r.count ? R"(, "child": {)" + members(r.count) + "}" : "") + "}");
        auto* w = find<enemy_wave_t>("w");
        EXPECT_EQ(w->enemy_count, r.count);
        EXPECT_FLOAT_EQ(w->kill_time_bonus(), r.expected);
    }
}

// Neither a folder, another enemy nor a derived wave in between breaks the link to w.
TEST_F(EnemyWave, MembersAreTheEnemiesBelowTheNearestExactWaveCountedAsTheyActivate) {
    make(R"("enemy_wave_t": {"name": "w", "child": {)" + members(2) + R"(,
              "folder_t": {"name": "f", "child": {"kelodrav_enemy_t": {"name": "deep", "child": {)" +
         members(1, "nested") + R"(}}}}, "derived_wave_t": {"name": "d", "child": {)" + members(1, "d") + R"(}},
              "kelodrav_enemy_t": {"name": "late", "activate_at_startup": false}}},
            "kelodrav_enemy_t": {"name": "outside"})");
    auto* w = find<enemy_wave_t>("w");
    EXPECT_EQ(w->enemy_count, 5) << "two, the deep one and its nested one, and the derived wave's";
    EXPECT_EQ(find<enemy_wave_t>("d")->enemy_count, 0);
    EXPECT_EQ(find("d0")->wave.get(), w);
    EXPECT_EQ(find("outside")->wave.get(), nullptr);
    find("late")->activate_now(false);
    EXPECT_EQ(w->enemy_count, 6) << "counted when it activates";
    EXPECT_EQ(find("late")->wave.get(), w);
    // The count starts afresh with the wave's activation instead of being added to the earlier 6.
    w->deactivate();
    w->activate_now(false);
    EXPECT_EQ(w->enemy_count, 5) << "counted again from the wave's activation (late stays off)";
}

} // namespace
