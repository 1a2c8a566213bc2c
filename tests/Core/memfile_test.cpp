/*
 * Checks the package table kept in memory: packages are built as bytes, written to a scratch
 * folder, loaded with memfile_load and then searched by path or by hash. Rows pile up in the
 * shared memfile_table and damage reports in content_damages, so a test that loads several files
 * clears them where it counts from nothing. The damage tests compare whole report texts, which
 * ties them to the byte layout of an entry. The last test reads documents through the same table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Core/binary_stream.h"
#include "Core/content_damage.h"
#include "Core/document_file.h"
#include "Core/memfile.h"
#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Json/json_text.h"
#include "file_fixture.h"

namespace {

// Gives an entry as text, with "<missing>" for a failed look-up, so that one comparison checks
// both presence and content.
std::string find_text(const char* path) {
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t size = 0;
    if (!memfile_find_path(path, &buffer, &size))
        return "<missing>";
    // The length comes from size and not from a terminator, so an entry of zero bytes gives "" and
    // stays distinct from a missing one.
    return std::string(reinterpret_cast<char*>(buffer.get()), size);
}

} // namespace

TEST(Memfile, FindsEntriesByPathInAnyCaseAndSlash) {
    memfile_guard_t guard;
    scratch_folder_t dir("memfile_fixture");
    auto package = make_package({
        {"scenes/stage01.bson", "stage"},
        {"scripts/main.cpp", "void main() {}"},
        {"scripts/util.cpp", ""},
        {"textures/sky.dds", "sky"},
    });
    ASSERT_TRUE(memfile_load(dir.write("memfile.bin", package).c_str()));
    // The empty util.cpp has a row of its own like the others.
    ASSERT_EQ(memfile_table.size(), 4u);

    EXPECT_EQ(find_text("SCENES\\Stage01.BSON"), "stage");
    EXPECT_EQ(find_text("scripts/util.cpp"), "");
    // The extension is part of the key, and so is the folder: neither a different extension nor
    // the bare file name finds the entry.
    EXPECT_EQ(find_text("scenes/stage01.json"), "<missing>");
    EXPECT_EQ(find_text("stage01.bson"), "<missing>");

    // The decoded buffer has three spare zero bytes after the data.
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t size = 0;
    // The hashed look-up takes the path without its extension, and the extension without its dot.
    ASSERT_TRUE(memfile_find(stringhash("textures/sky"), stringhash("dds"), &buffer, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(buffer.get(), "sky\0\0\0", 6), 0);
    // Both outputs may be null when only the answer is wanted.
    EXPECT_TRUE(memfile_find(stringhash("textures/sky"), stringhash("dds"), nullptr, nullptr));
    // Rows keep the order of the package, so row 3 is the sky; its second hash covers the file
    // name with extension but without folder.
    EXPECT_EQ(memfile_table[3].header.second_hash, stringhash("sky.dds").value);

    // The 99 must be gone afterwards: collecting replaces what the vector held and does not append
    // to it.
    std::vector<uint32_t> scripts{99};
    memfile_collect_by_extension(scripts, "cpp");
    EXPECT_EQ(scripts, (std::vector<uint32_t>{stringhash("scripts/main").value, stringhash("scripts/util").value}));

    binary_stream_t s;
    EXPECT_TRUE(s.open_package("scripts/main", "cpp"));
    // The 14 characters of "void main() {}"; the spare zero bytes are not part of the size.
    EXPECT_EQ(s.size(), 14u);
    EXPECT_FALSE(s.open_package("scripts/main", "dds"));
}

TEST(Memfile, LoadAppendsAndTheFirstRowWins) {
    memfile_guard_t guard;
    scratch_folder_t dir("memfile_append_fixture");
    ASSERT_TRUE(memfile_load(dir.write("a.bin", make_package({{"x/one.txt", "first"}})).c_str()));
    ASSERT_TRUE(memfile_load(dir.write("b.bin", make_package({{"x/one.txt", "second"}, {"x/two.txt", "2"}})).c_str()));
    // One row and two rows make three: the repeated path keeps its second row, but a search stops
    // at the first.
    EXPECT_EQ(memfile_table.size(), 3u);
    EXPECT_EQ(find_text("x/one.txt"), "first");
    EXPECT_EQ(find_text("x/two.txt"), "2");
    EXPECT_FALSE(memfile_load(dir.path("missing.bin").c_str()));
    memfile_clear();
    EXPECT_TRUE(memfile_table.empty());
}

TEST(Memfile, DamagedTablesKeepTheEntriesBeforeTheDamage) {
    memfile_guard_t guard;
    scratch_folder_t dir("memfile_damage_fixture");
    const auto good = make_package({{"a/good.txt", "good text"}});
    // Puts a tail behind a fresh copy of the good entry, so the damage starts at good.size() in
    // each case and no case changes another.
    auto with = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> bytes = good;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // A package of one entry, so indices count from its header: raw size at byte 12, stored size
    // at byte 16, block from byte 20.
    auto second = make_package({{"a/bad.txt", "bad text, long enough to compress"}});
    auto corrupt_block = second;
    corrupt_block[21] = 0x40; // a literal run longer than the block holds
    auto wrong_raw = second;
    wrong_raw[12] += 1; // decodes, but to one byte fewer than claimed
    auto huge_raw = second;
    // The highest byte of the little-endian raw size, which turns 33 into 0x7f000021.
    huge_raw[15] = 0x7F;

    // Each is told once, with the byte of the damage and what is loaded.
    const std::string at = "entry at byte offset " + std::to_string(good.size()) + ": ";
    // The low byte alone gives each size, which works only while both stay below 256; the text has
    // 33 characters.
    const uint32_t stored = second[16], raw = second[12];
    // An entry cut short gets no row, so rows is 1. One whose bytes are all there but wrong keeps
    // its row, so rows is 2, though the report counts only the good one as loaded.
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t rows;
        std::string what;
    } cases[] = {
        {"short header", with({1, 2, 3}), 1, at + "header cut short (3 of 20 bytes); 1 entry of it is loaded"},
        {"stored size past the end", with(std::vector<uint8_t>(second.begin(), second.end() - 1)), 1,
         at + "stored size " + std::to_string(stored) + " runs past the end (" + std::to_string(stored - 1) +
             " bytes left); 1 entry of it is loaded"},
        {"block that does not decode", with(corrupt_block), 2,
         at + "block does not decode to its raw size " + std::to_string(raw) + "; 1 entry of it is loaded"},
        {"raw size that does not match", with(wrong_raw), 2,
         at + "block does not decode to its raw size " + std::to_string(raw + 1) + "; 1 entry of it is loaded"},
        {"raw size the block cannot reach", with(huge_raw), 2,
         at + "raw size " + std::to_string(0x7f000000u | raw) + " cannot come from " + std::to_string(stored) +
             " stored bytes; 1 entry of it is loaded"},
    };
    for (const auto& c : cases) {
        memfile_clear();
        content_damage_clear();
        const std::string path = dir.write("memfile.bin", c.bytes);
        // Damage does not make the load fail: the result is true even when only part of the table
        // could be used.
        ASSERT_TRUE(memfile_load(path.c_str())) << c.name;
        EXPECT_EQ(memfile_table.size(), c.rows) << c.name;
        ASSERT_EQ(content_damages.size(), 1u) << c.name;
        EXPECT_EQ(content_damages[0].file, path);
        EXPECT_EQ(content_damages[0].what, c.what);
        EXPECT_EQ(find_text("a/good.txt"), "good text") << c.name;
        // Both outputs start with something in them, to show that a failed look-up resets them to
        // null and 0.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[1]);
        uint32_t size = 5;
        EXPECT_FALSE(memfile_find_path("a/bad.txt", &buffer, &size)) << c.name;
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0u);
    }
    content_damage_clear();
}

// An empty table and one that is there but does not open are told too; a missing one, or a whole one,
// is not.
TEST(Memfile, AnEmptyOrUnreadableTableIsTold) {
    memfile_guard_t guard;
    scratch_folder_t dir("memfile_empty_fixture");
    content_damage_clear();
    const std::string empty = dir.write("empty.bin", "");
    // An empty file still counts as loaded, while a folder in its place gives false; both are
    // reported.
    EXPECT_TRUE(memfile_load(empty.c_str()));
    std::filesystem::create_directories(dir.path("folder.bin"));
    EXPECT_FALSE(memfile_load(dir.path("folder.bin").c_str()));
    EXPECT_FALSE(memfile_load(dir.path("missing.bin").c_str()));
    EXPECT_TRUE(memfile_load(dir.write("whole.bin", make_package({{"a.txt", "a"}, {"b.txt", "b"}})).c_str()));
    ASSERT_EQ(content_damages.size(), 2u);
    EXPECT_EQ(content_damages[0].file, empty);
    EXPECT_EQ(content_damages[0].what, "the file is empty; nothing of it is loaded");
    EXPECT_EQ(content_damages[1].file, dir.path("folder.bin"));
    EXPECT_EQ(content_damages[1].what, "it is a folder, not a file; nothing of it is loaded");
    EXPECT_EQ(content_files_damaged(), 2u);
    content_damage_clear();
}

// The document loaders get plain relative names, and the fixture writes only memfile.bin, so the
// documents have to come from the table.
TEST(Memfile, DocumentLoadersReadThroughTheTable) {
    memfile_guard_t guard;
    scratch_folder_t dir("memfile_docs_fixture");
    json_object_t doc;
    doc.get_or_add("level").set_int(3);
    std::vector<uint8_t> bson;
    ASSERT_TRUE(json_write_bson(doc, bson));
    std::vector<uint8_t> package;
    package_entry_write(package, "scenes/stage.bson", bson.data(), bson.size());
    std::string text = "{\"name\": \"menu\"}";
    package_entry_write(package, "gui/menu.json", text.data(), text.size());
    memfile_load(dir.write("memfile.bin", package).c_str());

    // Case and slashes differ from the stored path on purpose; the loaders follow the same rule as
    // the table.
    auto stage = json_load_bson_file("Scenes\\Stage.bson");
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(*stage, doc);
    auto menu = json_load_text_file("GUI/menu.json");
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->find("name")->c_str(), "menu");
    EXPECT_EQ(json_load_text_file("gui/other.json"), nullptr);
    EXPECT_EQ(json_load_bson_file("scenes/other.bson"), nullptr);
}
