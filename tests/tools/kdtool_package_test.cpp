/*
 * Packs a small folder with kdtool, then lists and unpacks the result and compares it with the
 * files that went in. Entries carry hashes and no paths, so the checks recompute the hashes with
 * package_entry_hashes to tell which file an entry came from. The second test builds a two-entry
 * package in memory, damages its second entry in four ways and expects list and unpack to give
 * that entry's byte offset.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "Core/file_fixture.h"
#include "Core/package_entry.h"
#include "tool_runner.h"

namespace {

// Has no 0x prefix because the same digits also form the names of unpacked files; the listing
// checks add the prefix themselves.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// extension_shown is what the tool prints and uses as the file ending, which is not always the
// extension in path.
struct fixture_file {
    std::string path, content, extension_shown;
};

// The first four extensions are shown by name. For txt the tool shows the eight hex digits of its
// hash, so the last row covers that case. The bson content passes its length because it holds zero
// bytes.
const fixture_file files[] = {
    {"Textures/Sky.dds", "DDS sky pixels", "dds"},
    {"scenes/stage1.bson", std::string("\x01\x00\x00\x00", 4), "bson"},
    {"shaders/basic.hlsl", "float4 main() : COLOR { return 1; }", "hlsl"},
    {"sounds/shot.mp3", std::string(3000, 'm'), "mp3"},
    {"readme.txt", "notes", hex(stringhash("txt").value)},
};

} // namespace

TEST(KdtoolPackage, PackListAndUnpackRoundTrip) {
    scratch_folder_t dir("kdtool_package_fixture");
    for (const fixture_file& f : files)
        dir.write("content/" + f.path, f.content);
    std::string package = dir.path("data.bin");
    tool_result r = run_tool(KDTOOL_PATH, {"pack", dir.path("content"), package});
    ASSERT_EQ(r.status, 0) << r.err;

    // The same bytes as the in-memory file table's writer gives.
    r = run_tool(KDTOOL_PATH, {"memfile", dir.path("content"), dir.path("memfile.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file_bytes(package), read_file_bytes(dir.path("memfile.bin")));

    r = run_tool(KDTOOL_PATH, {"list", package});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last line counts the entries and tells how their names are hashed.
    const std::string note = "5 entries; the name hash is that of the path without its extension (kdtool hash "
                             "scenes/stage.bson shows both), the second hash that of the file name with it\n";
    ASSERT_GT(r.out.size(), note.size());
    // The note must be the very end of the output; cutting it off leaves only entry lines for the
    // loop below.
    EXPECT_EQ(r.out.substr(r.out.size() - note.size()), note);
    std::istringstream lines(r.out.substr(0, r.out.size() - note.size()));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, second, extension;
        uint32_t raw = 0, stored = 0;
        // The columns are separated by blanks and hold none themselves, so plain extraction splits
        // them; both sizes are read as decimal.
        fields >> name >> second >> extension >> raw >> stored;
        // Entries come sorted by path; find the file by its name hash.
        bool found = false;
        for (const fixture_file& f : files) {
            package_entry_header_t h = package_entry_hashes(f.path);
            if (name != "0x" + hex(h.name_hash))
                continue;
            found = true;
            EXPECT_EQ(second, "0x" + hex(h.second_hash)) << f.path;
            EXPECT_EQ(extension, f.extension_shown) << f.path;
            EXPECT_EQ(raw, f.content.size()) << f.path;
            EXPECT_GT(stored, 0u) << f.path;
        }
        EXPECT_TRUE(found) << line;
        ++count;
    }
    // Without this count an empty listing would pass, as the loop would have nothing to check.
    EXPECT_EQ(count, 5);

    r = run_tool(KDTOOL_PATH, {"unpack", package, dir.path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const fixture_file& f : files) {
        // Unpacked files lie flat in the output folder, named by name hash and shown extension;
        // the original folders are not rebuilt.
        std::string name = hex(package_entry_hashes(f.path).name_hash) + "." + f.extension_shown;
        EXPECT_EQ(read_file_bytes(dir.path("out/" + name)), f.content) << name;
    }
    // Together with the reads above, this shows that nothing beyond the five files was written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("out")), {}), 5);
}

TEST(KdtoolPackage, DamagedEntriesAreReportedWithTheirOffset) {
    scratch_folder_t dir("kdtool_package_damage");
    std::vector<uint8_t> good = make_package({{"a.dds", "first entry"}, {"b.dds", "second entry"}});
    // An entry is a 20-byte header followed by its stored block. The stored size begins at header
    // byte 16, and its low byte is enough here.
    const size_t second = 20 + good[16]; // the first entry's stored size is below 256

    std::vector<uint8_t> short_header(good.begin(), good.begin() + long(second) + 7);
    std::vector<uint8_t> cut_block(good.begin(), good.end() - 1);
    std::vector<uint8_t> wrong_raw = good;
    // The raw size begins at header byte 12. Raising its low byte claims 13 bytes for a block that
    // decodes to 12.
    wrong_raw[second + 12] += 1;
    std::vector<uint8_t> huge_raw = good;
    // Byte 15 is the highest byte of the raw size, so 12 becomes 0x7f00000c. The expected error
    // compares that claim with the stored size instead of reporting a failed decode.
    huge_raw[second + 15] = 0x7f; // "second entry" is 12 bytes: 0x7f00000c

    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string why;
    } cases[] = {
        {"short.bin", short_header, "header cut short (7 of 20 bytes)"},
        {"cut.bin", cut_block, "stored size"},
        {"raw.bin", wrong_raw, "block does not decode to its raw size"},
        {"huge.bin", huge_raw,
         "raw size " + std::to_string(0x7f00000cu) + " cannot come from " + std::to_string(good[second + 16]) +
             " stored bytes"},
    };
    for (const auto& c : cases) {
        std::string path = dir.write(c.name, c.bytes);
        std::string where = "entry at byte offset " + std::to_string(second) + ": ";
        tool_result r = run_tool(KDTOOL_PATH, {"list", path});
        EXPECT_EQ(r.status, 1) << c.name;
        // The first entry is intact and gets listed before the second one fails, and the closing
        // note is not printed.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.name; // the sound entry before it
        EXPECT_NE(r.err.find("kdtool: list: " + path + ": " + where + c.why), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

        // For unpack only the offset is compared, not the reason.
        r = run_tool(KDTOOL_PATH, {"unpack", path, dir.path("out")});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find("kdtool: unpack: " + path + ": " + where), std::string::npos) << r.err;
    }

    tool_result r = run_tool(KDTOOL_PATH, {"list", dir.path("missing.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kdtool: list: " + dir.path("missing.bin") + ": no such file\n");
    // Only one argument is given, so the usage message is expected even though the folder named
    // does not exist either.
    r = run_tool(KDTOOL_PATH, {"pack", dir.path("nothing")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kdtool: pack: give DIR and OUT\n");
}
