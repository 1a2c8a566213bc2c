/*
 * Builds profile images byte by byte and checks what kdtool's progress command prints for the
 * progress block and the run tracker. Writing the bytes by hand, without the profile classes, ties
 * the test to the layout itself: words from byte 20, the tracker at 176 and the end at 188. The
 * second test tries both sides of that smallest length.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/file_fixture.h"
#include "tool_runner.h"

namespace {

// A profile image of `length` bytes with the progress block at 20 and the run tracker at 176.
struct image_t {
    std::string bytes;
    // The explicit length 8 keeps the zero byte that ends the version field.
    explicit image_t(size_t length) : bytes(length, '\0') { bytes.replace(0, 8, std::string("KDUPF05\0", 8)); }
    // Stores the value lowest byte first on whatever machine runs the test. It replaces all four
    // bytes, so a word that shares its place with flags must be written before them.
    void word(size_t index, uint32_t value) {
        for (size_t b = 0; b < 4; ++b)
            bytes[20 + 4 * index + b] = char(value >> (8 * b));
    }
    // Flags count from the lowest bit of byte 20: flag 9 is bit 1 of byte 21. Other flags in the
    // byte are kept.
    void flag(uint32_t bit) {
        const size_t at = 20 + bit / 8;
        bytes[at] = char(uint8_t(bytes[at]) | 1u << (bit % 8));
    }
};

TEST(KdtoolProgress, PrintsTheBlockAndTheRunTracker) {
    scratch_folder_t dir("kdtool_progress");
    image_t image(509);
    // These cover the kinds of flag line: 41 and 115 are rules 0 and 74, counted from 41; 121 and
    // 132 are achievements 0 and 11, counted from 121; 9 and 140 print bare.
    for (uint32_t bit : {9u, 41u, 115u, 121u, 132u, 140u})
        image.flag(bit);
    // Words 5 to 22 are counters 0 to 17, so this and the next line set the first and the last.
    image.word(5, 200);
    image.word(22, 7);
    image.word(23, 0x7F);
    image.word(24, 1u << 12);
    // Words 25 and 26 form one bit set: bits 0 and 5 here, and bit 30 of the next word is chronome
    // 62.
    image.word(25, 1u | 1u << 5);
    image.word(26, 1u << 30);
    image.word(27 + 3, 0x207);
    image.word(35, 0x41);
    image.word(36, 3723);
    image.word(37, 3700);
    image.word(38, 0xABCDEF01u); // the guard byte 1, then unused bytes
    image.bytes[176] = 1;
    // The streak is wider than a byte: 3 + 1 * 256 gives the 259 in the report.
    image.bytes[180] = 3;
    image.bytes[181] = 1;
    image.bytes[184] = 0;
    const tool_result r = run_tool(KDTOOL_PATH, {"progress", dir.write("profile.dat", image.bytes)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "progress block (byte 20)\n"
              "  flag 9\n"
              "  flag 41: rule 0 met, achievement:1:complete_a_stage\n"
              "  flag 115: rule 74 met, achievement:10:finish_a_stage_on_insane_without_picking_up_anything\n"
              "  flag 121: ACHIEVEMENT_0 granted\n"
              "  flag 132: ACHIEVEMENT_11 granted\n"
              "  flag 140\n"
              "  counters 0-17: 200 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 7\n"
              "  bit set 0 (score-attack stages graded A): 0x0000007f, 7 of 7\n"
              "  bit set 1 (bosses by the primary weapon): 0x00001000, 1 of 13\n"
              "  chronomes: 3 of 63 0 5 62\n"
              "  stage words 0-7: 0x000 0x000 0x000 0x207 0x000 0x000 0x000 0x000\n"
              "  pilot bits: 0x41, 2 pilots\n"
              "  play seconds: 3723 (1 h 02 min 03 s)\n"
              "  piano second: 3700 (23 since)\n"
              "  guard byte: 1\n"
              "run tracker (byte 176)\n"
              "  continue used 1, clean stage streak 259, special used 0\n");
}

TEST(KdtoolProgress, AShortFileIsReportedWhereItEnds) {
    scratch_folder_t dir("kdtool_progress_short");
    // 188 bytes is the shortest image accepted, as the run tracker ends there; the 187 zeros below
    // are one byte short.
    image_t empty(188);
    tool_result r = run_tool(KDTOOL_PATH, {"progress", dir.write("whole.dat", empty.bytes)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  no flags\n"), std::string::npos) << r.out;

    r = run_tool(KDTOOL_PATH, {"progress", dir.write("short.dat", std::string(187, '\0'))});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kdtool: progress: " + dir.path("short.dat") +
                         ": ends at byte 187; a profile image holds the progress block at byte 20 and the run "
                         "tracker at 176 to 188\n");

    r = run_tool(KDTOOL_PATH, {"progress", dir.path("missing.dat")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kdtool: progress: "), std::string::npos) << r.err;
    r = run_tool(KDTOOL_PATH, {"progress"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kdtool: progress: give IMAGE\n");
}

} // namespace
