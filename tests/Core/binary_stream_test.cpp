/*
 * Checks how binary_stream_t reads from a memory block, from the loaded file table and from disk,
 * and how it writes to disk. An open for reading tries the table first, then the disk; an open for
 * writing goes to the disk. Reads past the end come back short instead of failing, so callers must
 * look at the returned count. The table is shared by the whole process, so the test that loads it
 * holds a guard.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Core/binary_stream.h"
#include "file_fixture.h"

TEST(BinaryStream, MemoryReadsAreShortAtTheEnd) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    binary_stream_t s;
    s.open_memory(bytes, sizeof bytes);
    uint8_t out[10] = {};
    EXPECT_EQ(s.read(out, 4), 4u);
    EXPECT_EQ(s.read(out, 10), 4u); // 10 bytes at size - 4
    EXPECT_EQ(s.position(), 8u);
    EXPECT_EQ(s.read(out, 1), 0u);
}

TEST(BinaryStream, ReadU32PastTheEndGivesZeroAndStopsAtTheEnd) {
    const uint8_t bytes[6] = {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
    binary_stream_t s;
    s.open_memory(bytes, sizeof bytes);
    uint32_t v = 7;
    EXPECT_TRUE(s.read_u32(v));
    EXPECT_EQ(v, 0x12345678u);
    // Only 0xAA and 0xBB are left. They are consumed, and v becomes 0 instead of keeping its old
    // value or a half-read one.
    EXPECT_FALSE(s.read_u32(v));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(s.position(), s.size()); // a loop "until position equals size" ends
}

TEST(BinaryStream, SwapsCompleteGroupsOfTheUnit) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct {
        // Power of two of the group size: unit 1 swaps pairs, unit 2 groups of four. A rest too
        // short for a group keeps its order, so 6 bytes at unit 2 give 4 3 2 1 and then 5 6.
        int unit;
        uint32_t length;
        uint8_t expect[8];
    } cases[] = {
        {0, 6, {1, 2, 3, 4, 5, 6}},
        {1, 5, {2, 1, 4, 3, 5}},
        {2, 6, {4, 3, 2, 1, 5, 6}},
        {3, 8, {8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        binary_stream_t s;
        s.open_memory(bytes, sizeof bytes, true);
        uint8_t out[8] = {};
        ASSERT_EQ(s.read(out, c.length, c.unit), c.length);
        EXPECT_EQ(std::memcmp(out, c.expect, c.length), 0) << "unit " << c.unit;
    }
    binary_stream_t s;
    s.open_memory(bytes, sizeof bytes, true);
    uint32_t v = 0;
    s.read_u32(v);
    // The bytes 1 2 3 4 are reversed as one group of four, so the first byte ends up as the
    // highest.
    EXPECT_EQ(v, 0x01020304u);
}

TEST(BinaryStream, TableWinsOverTheDiskAndWritesGoToTheDisk) {
    memfile_guard_t guard;
    scratch_folder_t dir("stream_fixture");
    working_folder_t inside(dir.path()); // table names are relative, as content names are
    dir.write("data/level.json", "disk");
    const std::string disk = "data/level.json";
    // The entry's name differs from the opened one in case and slashes and must still match it.
    auto package = make_package({{"Data\\Level.json", "table"}});
    memfile_load(dir.write("memfile.bin", package).c_str());

    binary_stream_t s;
    ASSERT_TRUE(s.open(disk.c_str()));
    EXPECT_TRUE(s.is_memory());
    std::string text(s.size(), '\0');
    s.read(text.data(), s.size());
    EXPECT_EQ(text, "table");

    ASSERT_TRUE(s.open(disk.c_str(), "wb")); // re-opening frees the decoded buffer
    EXPECT_FALSE(s.is_memory());
    EXPECT_EQ(s.write("written", 7), 7u);
    s.close();
    // With the entry gone the open reaches the disk: 7 bytes of "written", not the 5 of "table".
    memfile_clear();
    ASSERT_TRUE(s.open(disk.c_str()));
    EXPECT_EQ(s.size(), 7u);
}

TEST(BinaryStream, DiskNamesFallBackToLowerCaseWithSlashes) {
    scratch_folder_t dir("stream_case_fixture");
    working_folder_t inside(dir.path());
    dir.write("stream_case/textures/sky.dds", "sky");
    binary_stream_t s;
    EXPECT_TRUE(s.open("Stream_Case\\Textures\\SKY.dds"));
    EXPECT_EQ(s.size(), 3u);
    EXPECT_FALSE(s.open(""));
    EXPECT_FALSE(s.open(nullptr));
    EXPECT_FALSE(s.open("stream_case/missing.dds"));
    EXPECT_FALSE(s.open("stream_case/textures")); // a folder is not a readable file
    // The first open succeeded and was never closed, so a failed open also lets go of the file
    // held before.
    EXPECT_FALSE(s.is_open());
}
