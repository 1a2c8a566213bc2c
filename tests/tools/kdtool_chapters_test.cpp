// kdtool chapters: the profile a mode plays on when the content lacks the story's later chapters.
#include <gtest/gtest.h>

#include <string>

#include "Core/file_fixture.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_image_check.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Platform/System/wall_clock.h"
#include "tool_runner.h"

namespace {

// A story stage's word: completed with the normal narration (bit 3), on normal (bit 5).
constexpr uint32_t completed_on_normal = 1u << 3 | 1u << 5;

// An image with its own marks, saved at `filetime`.
std::string image(uint64_t filetime, uint32_t score) {
    cPlayerProfileData d;
    d.saved_run.score = score;
    d.progress.words[kdr_progress_data_t::first_stage_word + 1] = 1u << 4; // chapter I on easy
    d.progress.words[kdr_progress_data_t::first_stage_word + 3] = 1u << 6;
    platform::scoped_wall_clock clock(filetime);
    cDataBuffer buffer;
    d.Serialise(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.bytes()), size_t(buffer.length()));
}

cPlayerProfileData parsed(const std::string& bytes) {
    cPlayerProfileData d;
    EXPECT_EQ(check_profile_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).status,
              profile_image_status::whole);
    EXPECT_TRUE(d.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return d;
}

// Chapters II to VII count as completed on normal, the other bits of their words kept, chapter I and the
// prologue untouched.
void expect_chapters(const cPlayerProfileData& d) {
    EXPECT_EQ(d.progress.stage_word(0), 0u);
    for (int32_t stage = 2; stage <= 7; ++stage)
        EXPECT_EQ(d.progress.stage_word(stage) & completed_on_normal, completed_on_normal) << stage;
    EXPECT_FALSE(d.unlock_state.IsAlternativeNarrationAvailable()) << "the game unlocks it, not the tool";
    EXPECT_FALSE(d.unlock_state.IsEncyclopediaAvailable());
}

TEST(KdtoolChapters, StartsFromTheDefaultsWithoutACopy) {
    scratch_folder_t dir("kdtool_chapters_defaults");
    const std::string out = dir.path("KeloDravVN.dat");
    const tool_result r = run_tool(KDTOOL_PATH, {"chapters", out, dir.path("missing.dat")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "chapters II to VII completed on normal in " + out + " (from the defaults)\n");
    const cPlayerProfileData d = parsed(read_file_bytes(out));
    expect_chapters(d);
    EXPECT_EQ(d.progress.stage_word(1), 0u);
    EXPECT_EQ(d.saved_run.valid, 0);
}

// Of the copies the one the game loads, the later saved (the later one given on a tie), and the result
// saved after both, so the game loads it next.
TEST(KdtoolChapters, TakesTheCopyTheGameLoadsAndSavesAfterEveryCopy) {
    struct row {
        uint64_t local, cloud;
        uint32_t score; // of the copy taken
    };
    const uint64_t future = 200000000000000000ull; // past the machine's clock, so "one tick later" shows
    for (const row& c : {row{future, future - 5, 1}, row{future - 5, future, 2}, row{future, future, 2}}) {
        SCOPED_TRACE(c.score);
        scratch_folder_t dir("kdtool_chapters_copies");
        const std::string local = dir.write("KeloDravVN.dat", image(c.local, 1));
        const std::string cloud = dir.write("kelodravvn.bin", image(c.cloud, 2));
        const tool_result r = run_tool(KDTOOL_PATH, {"chapters", local, local, cloud});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = read_file_bytes(local);
        const cPlayerProfileData d = parsed(bytes);
        EXPECT_EQ(d.saved_run.score, c.score);
        expect_chapters(d);
        EXPECT_EQ(d.progress.stage_word(1), 1u << 4);
        EXPECT_EQ(d.progress.stage_word(3), completed_on_normal | 1u << 6);
        EXPECT_EQ(d.GetSaveTime(), std::max(c.local, c.cloud) + 1);
        // Nothing else of the image changed.
        std::string expected = c.score == 1 ? image(c.local, 1) : image(c.cloud, 2);
        for (int32_t stage = 2; stage <= 7; ++stage) {
            auto* word = reinterpret_cast<uint8_t*>(expected.data()) + profile_image::progress_offset +
                         4 * (kdr_progress_data_t::first_stage_word + uint32_t(stage));
            image_store_u32(word, image_load_u32(word) | completed_on_normal);
        }
        image_store_u64(reinterpret_cast<uint8_t*>(expected.data()) + profile_image::tail_offset, d.GetSaveTime());
        EXPECT_EQ(bytes, expected);
    }
}

// A copy the game would keep aside is not written over or in front of: nothing is written.
TEST(KdtoolChapters, RefusesADamagedCopyAndWritesNothing) {
    scratch_folder_t dir("kdtool_chapters_damaged");
    const std::string local = dir.write("KeloDravVN.dat", image(133000000000000000ull, 1));
    const std::string cloud = dir.write("kelodravvn.bin", "PK\x03\x04 not a profile");
    const tool_result r = run_tool(KDTOOL_PATH, {"chapters", local, local, cloud});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("kdtool: chapters: " + cloud + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; nothing written\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_file_bytes(local), image(133000000000000000ull, 1));

    const tool_result none = run_tool(KDTOOL_PATH, {"chapters"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "kdtool: chapters: give OUT and any COPY to start from\n");
}

} // namespace
