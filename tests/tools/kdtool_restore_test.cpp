// kdtool restore: a kept copy of the profile written back as the save, later than every copy, so the
// game loads it next; nothing else of the image changes, and no progress the save held goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/file_fixture.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Platform/System/wall_clock.h"
#include "tool_runner.h"

namespace {

std::string restore_image(uint64_t filetime, uint16_t credits) {
    cPlayerProfileData d;
    d.unlock_state.credits = credits;
    platform::scoped_wall_clock clock(filetime);
    cDataBuffer buffer;
    d.Serialise(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.bytes()), size_t(buffer.length()));
}

uint64_t saved_at(const std::string& bytes) {
    return image_load_u64(reinterpret_cast<const uint8_t*>(bytes.data()) + profile_image::tail_offset);
}

TEST(KdtoolRestore, WritesTheKeptCopyBackSavedAfterEveryCopy) {
    const uint64_t future = 200000000000000000ull; // past the machine's clock, so "one tick later" shows
    const std::string kept = restore_image(10, 1), cloud = restore_image(future, 2), own = restore_image(20, 3);
    for (bool save_is_cloud : {true, false}) {
        SCOPED_TRACE(save_is_cloud);
        scratch_folder_t dir("kdtool_restore");
        const std::string kept_path = dir.write("KeloDravVN.dat.unread", kept);
        const std::string cloud_path = dir.write("kelodravvn.bin", cloud);
        // The save as the last run left it: the cloud copy's bytes, or progress the cloud never had.
        const std::string out = dir.write("KeloDravVN.dat", save_is_cloud ? cloud : own);
        const tool_result r = run_tool(KDTOOL_PATH, {"restore", kept_path, out, cloud_path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kept_path + " restored as " + out + ", saved after every copy given" +
                             (save_is_cloud ? "" : "; the file that was there is kept as " + out + ".replaced") + "\n");
        const std::string restored = read_file_bytes(out);
        ASSERT_EQ(restored.size(), kept.size());
        EXPECT_EQ(saved_at(restored), future + 1);
        EXPECT_EQ(restored.substr(0, profile_image::tail_offset), kept.substr(0, profile_image::tail_offset));
        EXPECT_EQ(restored.substr(profile_image::tail_offset + 8), kept.substr(profile_image::tail_offset + 8));
        EXPECT_EQ(read_file_bytes(kept_path), kept) << "the kept copy stays";
        EXPECT_EQ(std::filesystem::exists(out + ".replaced"), !save_is_cloud);
        if (!save_is_cloud) {
            EXPECT_EQ(read_file_bytes(out + ".replaced"), own);
        }
    }
}

TEST(KdtoolRestore, AKeptCopyThatIsNotWholeIsNotWritten) {
    scratch_folder_t dir("kdtool_restore_damaged");
    const std::string whole = restore_image(10, 1);
    const std::string out = dir.write("KeloDravVN.dat", whole);
    for (const std::string& kept : {whole.substr(0, 300), std::string("PK\x03\x04 not a profile", 19)}) {
        const std::string kept_path = dir.write("kept.dat", kept);
        const tool_result r = run_tool(KDTOOL_PATH, {"restore", kept_path, out});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("; nothing written"), std::string::npos) << r.err;
        EXPECT_EQ(read_file_bytes(out), whole);
        EXPECT_FALSE(std::filesystem::exists(out + ".replaced"));
    }
    EXPECT_EQ(run_tool(KDTOOL_PATH, {"restore", out}).status, 1);
}

} // namespace
