/*
 * Checks the chronome index, one number that packs a plane type, a gunner and a secondary weapon,
 * and the loadout that is set from it. The first two tests take the arithmetic and the plane
 * tables alone. The last one, on the progress fixture, selects a chronome, then reads the loadout
 * back from the global data and the broadcast from the profile.
 */
#include "Game/Scene/chronome.h"
#include "progress_fixture.h"

TEST(Chronome, MakeAndDecodeEveryIndex) {
    // expected counts along with the loops, so the order is pinned too: the secondary runs
    // fastest, then the gunner, then the type. Parts 1, 2, 6 give 1 x 21 + 2 x 7 + 6 = 41.
    int32_t expected = 0;
    for (int32_t type = 0; type < 3; ++type)
        for (int32_t gunner = 0; gunner < 3; ++gunner)
            for (int32_t secondary = 0; secondary < 7; ++secondary, ++expected) {
                EXPECT_EQ(make_chronome_index(type, gunner, secondary), expected);
                chronome_parts_t parts;
                ASSERT_TRUE(decode_chronome(expected, parts));
                EXPECT_EQ(parts.plane_type, type);
                EXPECT_EQ(parts.gunner, gunner);
                EXPECT_EQ(parts.secondary, secondary);
            }
    EXPECT_EQ(expected, chronome_index_count);
    chronome_parts_t parts{2, 2, 2};
    EXPECT_FALSE(decode_chronome(63, parts));
    EXPECT_FALSE(decode_chronome(-1, parts));
    EXPECT_EQ(parts.plane_type, 2) << "nothing written";
    // The loadout's none values (gunner 3, secondary 7) make no chronome.
    EXPECT_EQ(make_chronome_index(0, 3, 0), -1);
    EXPECT_EQ(make_chronome_index(2, 2, 7), -1);
    EXPECT_EQ(make_chronome_index(3, 0, 0), -1);
}

TEST(Chronome, PlaneTypes) {
    const int32_t types[] = {0, 0, 0, 1, 1, 2, 2, 0, 0, -1};
    for (int32_t plane = 0; plane < 10; ++plane)
        EXPECT_EQ(plane_type(plane), types[plane]) << plane;
    EXPECT_EQ(plane_type(-1), -1);
    // Type 0 also has planes 7 and 8; the lowest plane number is the one that counts.
    EXPECT_EQ(first_plane_of_type(0), 0);
    EXPECT_EQ(first_plane_of_type(1), 3);
    EXPECT_EQ(first_plane_of_type(2), 5);
    EXPECT_EQ(first_plane_of_type(3), -1);
}

TEST_F(ProgressTest, SelectingAChronomeChangesThePlaneOnlyAcrossTypes) {
    const struct {
        int8_t plane;
        int32_t index;
        int8_t plane_after;
    } rows[] = {
        {4, make_chronome_index(1, 2, 6), 4}, // the same type: the plane stays
        {4, make_chronome_index(2, 0, 1), 5}, // another type: its first plane
        {8, make_chronome_index(0, 1, 3), 8}, // plane 8 is of type 0
        {9, make_chronome_index(0, 1, 3), 0}, // none chosen
    };
    for (const auto& row : rows) {
        profile.broadcasts.clear();
        globals->arcade_mode_player_plane_index = row.plane;
        select_chronome(row.index);
        chronome_parts_t parts;
        decode_chronome(row.index, parts);
        EXPECT_EQ(globals->arcade_mode_player_plane_index, row.plane_after) << row.index;
        EXPECT_EQ(globals->arcade_mode_gunner_index, parts.gunner);
        EXPECT_EQ(globals->arcade_mode_secondary_weapon_index, parts.secondary);
        // Reading back goes through the plane's type: plane 8 with gunner 1 and secondary 3 gives
        // 0 x 21 + 1 x 7 + 3 = 10.
        EXPECT_EQ(current_chronome_index(), row.index);
        EXPECT_EQ(profile.broadcasts,
                  std::vector<std::string>{std::to_string(stringhash("UIMessage/Chronome/Changed").value) + "//0"});
    }
    profile.broadcasts.clear();
    // One past the last index, which is 2 x 21 + 2 x 7 + 6 = 62.
    select_chronome(63);
    EXPECT_TRUE(profile.broadcasts.empty());
}
