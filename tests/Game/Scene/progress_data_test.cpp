/*
 * Exercises the progress block through the fixture's published records: setters and queries run on
 * `progress`, and results are read back from its words, from the credits in `unlocks` or from
 * flags 41 and 42. Writing a word directly changes state without an evaluation, while the setters
 * add the range checks, the story prologue guard and the rule evaluation. Several tests use that
 * difference to prepare a met rule and then see which call notices it. Word and bit positions are
 * spelled out as numbers, so a change of layout shows up here.
 */
#include <cstring>

#include "Game/Scene/achievement_rules.h"
#include "progress_fixture.h"

namespace {
// Flag 41 + rule id: the rule was found met by an evaluation. Rule 0 holds through flag 9, rule 1
// through counter 0 >= 200.
constexpr uint32_t rule_0_met = 41, rule_1_met = 42;
} // namespace

TEST_F(ProgressTest, TheAccessorsGiveTheActiveProfilesRecordsElseTheFallbacks) {
    EXPECT_EQ(&progress_data(), &progress);
    EXPECT_EQ(&run_tracker(), &tracker);
    // With no records published the accessors return static objects shared by the whole process.
    // The fixture's TearDown resets them after unpublishing, otherwise flag 9 would leak into
    // later tests.
    publish(false);
    EXPECT_NE(&progress_data(), &progress);
    EXPECT_NE(&run_tracker(), &tracker);
    progress_data().set_flag(9); // recorded on the fallback, never saved
    EXPECT_TRUE(progress_data().test_flag(9));
    EXPECT_FALSE(progress.test_flag(9));
}

TEST_F(ProgressTest, NothingChangesInTheStoryPrologue) {
    story_prologue();
    // The value must not be zero: a piano reset that got past the guard would then copy 100 into
    // its own word and show in the comparison. Likewise 100 + 4000 would cross 1800 and 3600 and
    // add credits.
    progress.words[kdr_progress_data_t::play_seconds_word] = 100;
    const kdr_progress_data_t before = progress;
    progress.set_flag(9);
    progress.add_counter(0, 500);
    progress.set_set_bit(0, 1);
    progress.set_chronome_bit(5);
    progress.set_stage_bits(2, 0xFF);
    progress.set_stage_plane_type(2, 3);
    progress.set_pilot_bit(2);
    progress.add_play_seconds(4000);
    progress.reset_piano_timer();
    stage_tracker().update(3.0f, true);
    EXPECT_EQ(std::memcmp(&before, &progress, sizeof progress), 0);
    EXPECT_EQ(unlocks.GetCredits(), 0);

    // set_bit is not guarded, but the evaluation it runs returns at once.
    progress.words[0] |= 1u << 9;
    // Flag 9 is already in place, so rule 0 would be found met and flag 41 set if the evaluation
    // went ahead in the prologue.
    progress.set_bit(130);
    EXPECT_TRUE(progress.test_flag(130));
    EXPECT_FALSE(progress.test_flag(rule_0_met));
    EXPECT_TRUE(profile.unlocked.empty());
}

TEST_F(ProgressTest, PlaySecondsAddCreditsForTheThresholdsCrossed) {
    const struct {
        uint32_t old_seconds, seconds;
        uint16_t credits_before, credits;
    } rows[] = {
        {1799, 1801, 0, 2},                      // 1800 and 3600 in one call
        {1800, 1799, 0, 0},                      // 1800 was crossed before; 3599 is short of 3600
        {0, 36000, 5, 11},                       // six thresholds
        {53999, 1, 0, 999},                      // fifteen hours
        {53999, 1, 500, 999},                    // capped by the unlock record
        {0, 60000, 0, 999},                      // six and 999
        {0xFFFFFFF0u, 0x20, 0, 0},               // the sum wraps: nothing is crossed
        {0xFFFFFF00u, 0x10, 0, 0},               // at the top, unsigned
    };
    for (const auto& row : rows) {
        progress = kdr_progress_data_t{};
        progress.words[kdr_progress_data_t::play_seconds_word] = row.old_seconds;
        // The block is renewed for each row but the unlock record is not, so its credits have to
        // be set here or the previous row's would carry over.
        unlocks.credits = row.credits_before;
        progress.add_play_seconds(row.seconds);
        // The expected sum is 32-bit unsigned and wraps like the stored one: 0xFFFFFFF0 + 0x20
        // gives 0x10.
        EXPECT_EQ(progress.play_seconds(), row.old_seconds + row.seconds) << row.old_seconds << "+" << row.seconds;
        EXPECT_EQ(unlocks.GetCredits(), row.credits) << row.old_seconds << "+" << row.seconds;
    }
}

TEST_F(ProgressTest, ASetBitThatIsSetEvaluatesNothingACounterAlwaysEvaluates) {
    progress.words[0] |= 1u << 9; // flag 9 recorded without an evaluation
    progress.set_flag(9);
    EXPECT_FALSE(progress.test_flag(rule_0_met)) << "the flag was set: nothing evaluated";
    progress.words[kdr_progress_data_t::first_counter_word] = 200;
    // Adding 0 leaves the counter at 200 but still evaluates. The evaluation covers more than the
    // counter's own rule: it also finds rule 0 met through the flag written earlier.
    progress.add_counter(0, 0);
    EXPECT_TRUE(progress.test_flag(rule_0_met));
    EXPECT_TRUE(progress.test_flag(rule_1_met));

    // Counters wrap silently.
    progress.words[kdr_progress_data_t::first_counter_word + 3] = 0xFFFFFFFFu;
    progress.add_counter(3, 2);
    EXPECT_EQ(progress.counter(3), 1u);
}

TEST_F(ProgressTest, IndexesOutsideTheirRangesChangeNothing) {
    const kdr_progress_data_t before = progress;
    // The first index past the end is tried for each kind: 160 flags, 18 counters, 4 set words of
    // 32 bits, 63 chronome bits, 8 stages and 7 pilots. Signed indexes are tried at -1 too.
    progress.set_flag(160);
    progress.add_counter(18, 1);
    progress.set_set_bit(4, 0);
    progress.set_set_bit(0, 32);
    progress.set_chronome_bit(63);
    progress.set_chronome_bit(70); // a loadout's none values would give up to 70
    progress.set_chronome_bit(-1);
    progress.set_stage_bits(8, 1);
    progress.set_stage_bits(-1, 1);
    progress.set_stage_plane_type(0, 9); // no plane chosen: no type
    progress.set_stage_plane_type(0, -1);
    progress.set_pilot_bit(7);
    progress.set_pilot_bit(-1);
    EXPECT_EQ(std::memcmp(&before, &progress, sizeof progress), 0);

    progress.set_stage_plane_type(2, 8); // plane 8 takes the first type
    progress.set_stage_plane_type(2, 6);
    // Plane 8 gives type bit 0 and plane 6 type bit 2. The second call adds to the first, so the
    // word is 1 | 4 = 5.
    EXPECT_EQ(progress.stage_word(2), 1u | 4u);
    progress.set_chronome_bit(62);
    EXPECT_TRUE(progress.test_chronome_bit(62));
    // Chronome bits start at word 25: bit 62 is 32 + 30, so it lands in word 26 at bit 30.
    EXPECT_EQ(progress.words[26], 1u << 30);
}

TEST_F(ProgressTest, QueriesOverTheWords) {
    progress.words[25] = 0x0000000Fu;
    progress.words[26] = 0x40000001u;
    // Four bits in the first word and two in the second, bits 0 and 30, make six.
    EXPECT_EQ(progress.chronome_count(), 6u);
    EXPECT_TRUE(progress.test_chronome_bit(32));
    EXPECT_FALSE(progress.test_chronome_bit(33));

    EXPECT_FALSE(progress.any_stage_with_all_plane_types());
    progress.words[kdr_progress_data_t::first_stage_word + 7] = 3;
    EXPECT_FALSE(progress.any_stage_with_all_plane_types());
    // The low three bits are the plane types. Bit 9 is set as well to show that other bits in the
    // word don't disturb the check, which 3 fails for want of the third type.
    progress.words[kdr_progress_data_t::first_stage_word + 7] = 7 | 1u << 9;
    EXPECT_TRUE(progress.any_stage_with_all_plane_types());

    progress.words[kdr_progress_data_t::play_seconds_word] = 700;
    progress.words[kdr_progress_data_t::piano_seconds_word] = 650;
    EXPECT_EQ(progress.play_time_since_piano(), 50u);
    progress.reset_piano_timer();
    EXPECT_EQ(progress.play_time_since_piano(), 0u);
}

TEST_F(ProgressTest, ClearZeroesTheBlockUpToTheGuardByte) {
    std::memset(progress.words, 0xAB, sizeof progress.words);
    progress.clear();
    uint8_t bytes[kdr_progress_data_t::byte_count];
    std::memcpy(bytes, progress.words, sizeof bytes);
    // Byte 152 is the first byte of word 38 and is the last one cleared. The three bytes after it
    // keep their old content.
    for (size_t i = 0; i <= 152; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    for (size_t i = 153; i < 156; ++i)
        EXPECT_EQ(bytes[i], 0xAB) << i;
}

TEST_F(ProgressTest, TheImageBytesAreLittleEndianWords) {
    uint8_t bytes[kdr_progress_data_t::byte_count] = {};
    bytes[0] = 0x00, bytes[1] = 0x02; // flag 9
    // Word 36 holds the play seconds: 0x0E10 is 3600.
    bytes[4 * 36] = 0x10, bytes[4 * 36 + 1] = 0x0E; // 3600 play seconds
    bytes[152] = 1;
    progress.read_bytes(bytes);
    EXPECT_TRUE(progress.test_flag(9));
    EXPECT_EQ(progress.play_seconds(), 3600u);
    EXPECT_EQ(progress.guard_byte(), 1);

    // The two latches take one byte each, at offsets 0 and 8, and the 9s after them must be
    // ignored. The streak is the word at offset 4: 3 + 1 * 256 = 259.
    const uint8_t tracker_bytes[12] = {1, 9, 9, 9, 3, 1, 0, 0, 1, 9, 9, 9};
    tracker.read_bytes(tracker_bytes);
    EXPECT_EQ(tracker.continue_used, 1);
    EXPECT_EQ(tracker.clean_stage_streak, 259u);
    EXPECT_EQ(tracker.special_used, 1);
}
