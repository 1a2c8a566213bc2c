/*
 * Checks the path helpers and the reader of length-prefixed names against tables of inputs and
 * exact results. The path cases are plain text in and out, so each row stands alone. The reader
 * cases run a fresh in-memory stream per row and check both the hash left in the target and the
 * stream position, since a later read would start from there.
 */
#include <gtest/gtest.h>

#include "Core/binary_stream.h"
#include "Core/string_utils.h"

TEST(PathUtils, TakesPathsApart) {
    struct {
        const char* path;
        const char* extension;
        const char* stripped;
        const char* directory;
        const char* file;
    } cases[] = {
        {"textures/sky.dds", "dds", "textures/sky", "textures/", "sky.dds"},
        {"readme", "", "readme", "", "readme"},
        {"name.", "", "name", "", "name."},
        {"my.folder/file", "folder/file", "my", "my.folder/", "file"},
        {"a/b.c/d.e", "e", "a/b.c/d", "a/b.c/", "d.e"},
        {"dir\\file.txt", "txt", "dir\\file", "", "dir\\file.txt"},
    };
    // The extension starts after the last dot of the whole path, even one inside a folder name:
    // "my.folder/file" gives "folder/file" and strips to "my". Directory and file name split at
    // the last forward slash only, so "dir\\file.txt" has no directory.
    for (const auto& c : cases) {
        EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
        EXPECT_EQ(path_strip_extension(c.path), c.stripped) << c.path;
        EXPECT_EQ(path_directory(c.path), c.directory) << c.path;
        EXPECT_EQ(path_file_name(c.path), c.file) << c.path;
    }
}

TEST(PathUtils, NormalisesCaseAndSlashes) {
    EXPECT_EQ(path_normalise("Scenes\\Stage01\\Boss.BSON"), "scenes/stage01/boss.bson");
    EXPECT_EQ(path_lower("A\\B\xC3\x89"), "a\\b\xC3\x89"); // bytes of 0x80 and above unchanged
    EXPECT_TRUE(path_is_normalised("scenes/stage01.bson"));
    EXPECT_FALSE(path_is_normalised("scenes\\stage01.bson"));
    EXPECT_FALSE(path_is_normalised("Scenes/stage01.bson"));
}

TEST(PathUtils, ResolvesDotsAndRepeatedSlashes) {
    const struct {
        const char* path;
        const char* resolved;
    } cases[] = {
        {"m", "m"},           {"./m", "m"},         {"././m", "m"},     {"gui//m", "gui/m"},
        {"gui/./m/", "gui/m"}, {"gui/x/../m", "gui/m"}, {"a/b/../../m", "m"}, {"../m", "../m"},
        {"a/../../m", "../m"}, {"../../m", "../../m"}, {"/a/../../m", "/m"}, {".", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_resolve_dots(c.path), c.resolved) << c.path;
}

TEST(ReadHashedString, ReadsLengthPrefixedNames) {
    struct {
        const char* name;
        // Built with an explicit size, because the bytes contain NULs that would end a plain
        // literal early.
        std::string bytes;
        uint32_t expect; // the target starts as 0x1234
        uint32_t position;
    } cases[] = {
        {"length 0 leaves the target", std::string("\0\0\0\0", 4), 0x1234, 4},
        {"three letters", std::string("\3\0\0\0dds", 7), stringhash("dds").value, 7},
        {"text ends at NUL", std::string("\5\0\0\0ab\0cd", 9), stringhash("ab").value, 9},
        {"length past the end", std::string("\xff\xff\xff\x7f" "ab", 6), stringhash("ab").value, 6},
        {"no length", std::string("\1\0", 2), 0x1234, 2},
    };
    // The length is four bytes, low byte first. "\5\0\0\0ab\0cd" consumes 4 + 5 = 9 bytes though
    // only "ab" is hashed; a length past the end stops at the last byte.
    for (const auto& c : cases) {
        binary_stream_t s;
        s.open_memory(c.bytes.data(), uint32_t(c.bytes.size()));
        stringhash target(0x1234u);
        read_hashed_string(target, s);
        EXPECT_EQ(target.value, c.expect) << c.name;
        EXPECT_EQ(s.position(), c.position) << c.name;
    }
}
