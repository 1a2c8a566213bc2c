/*
 * Runs kdtool through run_tool and checks json2bson, bson2json and memfile by exit status, error
 * text and the files they leave in a scratch folder. Output is read back with json_read_bson and
 * memfile_load, so the tool and those readers must agree on the formats. Steps that later ones
 * depend on are ASSERTs, which end the test; independent checks are EXPECTs, which let it go on.
 */
#include <gtest/gtest.h>

#include "Core/file_fixture.h"
#include "Json/json_bson.h"
#include "tool_runner.h"

// The source text carries the awkward cases: a key given as a hex number, single-quoted values, a
// repeated "child" key and a null.
TEST(KdtoolDocuments, JsonToBsonAndBackGivesTheSameDocument) {
    scratch_folder_t dir("kdtool_docs_fixture");
    std::string json = dir.write("scene.json", R"({
        "entity_t": {"name": "root", "pos": [1.5, -2, 0.0], "tex": 'textures/sky', "on": true,
                     "child": {"folder_t": {"name": "a"}}, "child": {"folder_t": {"nothing": null}}},
        "0x0000002a": '0xDEADBEEF'
    })");
    std::string bson = dir.path("scene.bson");
    tool_result r = run_tool(KDTOOL_PATH, {"json2bson", json, bson});
    ASSERT_EQ(r.status, 0) << r.err;

    std::string bytes = read_file_bytes(bson);
    auto doc = json_read_bson(bytes.data(), bytes.size());
    ASSERT_NE(doc, nullptr);
    // A key spelled in hex is taken as the hash itself, so "0x0000002a" gives 0x2a and not the
    // hash of those ten characters. Index 1 also holds the reader to the order of the source.
    EXPECT_EQ(doc->members[1].key.value, 0x2au);
    EXPECT_EQ(doc->members[1].value.as_uint(), 0xdeadbeefu);
    const json_object_t* root = doc->find("entity_t")->object();
    ASSERT_NE(root, nullptr);
    // A single-quoted text that is not a hex number is stored as its stringhash, so the value
    // comes back as a number.
    EXPECT_EQ(root->find("tex")->as_uint(), stringhash("textures/sky").value);

    r = run_tool(KDTOOL_PATH, {"bson2json", bson});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string again = dir.write("again.json", r.out);
    r = run_tool(KDTOOL_PATH, {"json2bson", again, dir.path("again.bson")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The BSON bytes are compared, not the JSON text, so the printed layout may differ from the
    // source as long as it means the same document.
    EXPECT_EQ(read_file_bytes(dir.path("again.bson")), bytes);
}

TEST(KdtoolDocuments, BadInputIsOneLineAndStatusOne) {
    scratch_folder_t dir("kdtool_bad_fixture");
    // Column 7 is the n of nope, counting from 1; that letter can only begin null, hence the
    // wording of the error.
    std::string bad_json = dir.write("bad.json", "{\"a\": nope}");
    // The length is given because the bytes contain zeros: without it the string would stop after
    // the first byte. Offset 9 in the expected error is the last of these ten bytes.
    std::string short_bson = dir.write("short.bson", std::string("\x01\x00\x00\x00\x07\x00\x00\x00\x05\x01", 10));
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"json2bson", bad_json, dir.path("out.bson")},
         "kdtool: json2bson: " + bad_json + ": line 1, column 7: expected the word null\n"},
        {{"json2bson", dir.path("missing.json"), dir.path("out.bson")},
         "kdtool: json2bson: " + dir.path("missing.json") + ": no such file\n"},
        {{"bson2json", short_bson}, "kdtool: bson2json: " + short_bson + ": document ends early at byte offset 9\n"},
        {{"bson2json", dir.path()}, "kdtool: bson2json: " + dir.path() + ": not a regular file\n"},
        {{"memfile", dir.path("missing"), dir.path("out.bin")},
         "kdtool: memfile: " + dir.path("missing") + ": not a folder\n"},
        {{"json2bson", bad_json}, "kdtool: json2bson: give IN.json and OUT.bson\n"},
    };
    for (const auto& c : cases) {
        tool_result r = run_tool(KDTOOL_PATH, c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err);
    }
}

// A full device takes nothing: the commands that write must say so instead of reporting success.
TEST(KdtoolDocuments, FailedWritesAreReportedWithStatusOne) {
    scratch_folder_t dir("kdtool_full_fixture");
    std::string json = dir.write("a.json", R"({"a": 1})");
    tool_result r = run_tool(KDTOOL_PATH, {"json2bson", json, "/dev/full"});
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 is a "starts with" test; whatever follows the fixed part of the
    // message is left open.
    EXPECT_EQ(r.err.rfind("kdtool: json2bson: /dev/full: cannot write", 0), 0u) << r.err;

    ASSERT_EQ(run_tool(KDTOOL_PATH, {"json2bson", json, dir.path("a.bson")}).status, 0);
    // The vector type is spelled out because a range-for cannot deduce a type from nested braces.
    for (std::vector<std::string> args : {std::vector<std::string>{"bson2json", dir.path("a.bson")},
                                          std::vector<std::string>{"hash", "name"}}) {
        // The last argument sends the tool's standard output to the full device, so the command
        // does its work and fails only in printing the result.
        r = run_tool(KDTOOL_PATH, args, "", "/dev/full");
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "kdtool: standard output: No space left on device\n") << args[0];
    }
}

TEST(KdtoolDocuments, MemfilePacksEveryFileUnderItsPath) {
    memfile_guard_t guard;
    scratch_folder_t dir("kdtool_memfile_fixture");
    dir.write("content/Scenes/Stage01.bson", "stage");
    dir.write("content/scripts/main.cpp", "void main() {}");
    dir.write("content/readme", "");
    std::string out = dir.path("content/memfile.bin"); // inside DIR: never packs itself
    // The old output exists before the run, so packing it by mistake would give four entries and
    // not three.
    dir.write("content/memfile.bin", "stale");
    tool_result r = run_tool(KDTOOL_PATH, {"memfile", dir.path("content"), out});
    ASSERT_EQ(r.status, 0) << r.err;

    ASSERT_TRUE(memfile_load(out.c_str()));
    EXPECT_EQ(memfile_table.size(), 3u);
    // The lookups differ from the written names in case and slash direction: "SCENES\stage01.BSON"
    // must find Scenes/Stage01.bson.
    struct {
        const char* path;
        const char* content;
    } expect[] = {{"SCENES\\stage01.BSON", "stage"}, {"scripts/main.cpp", "void main() {}"}, {"readme", ""}};
    for (const auto& e : expect) {
        std::unique_ptr<uint8_t[]> buffer;
        uint32_t size = 0;
        ASSERT_TRUE(memfile_find_path(e.path, &buffer, &size)) << e.path;
        // The content is taken by its size, with no terminator assumed; for readme that size is 0.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), size), e.content);
    }
    EXPECT_TRUE(memfile_find(stringhash("scenes/stage01"), stringhash("bson"), nullptr, nullptr));
    // An entry is keyed by its path without the extension, and its second hash covers the file
    // name with the extension, both in lower case.
    for (const memfile_entry_t& row : memfile_table) {
        if (row.header.name_hash == stringhash("scenes/stage01").value) {
            EXPECT_EQ(row.header.second_hash, stringhash("stage01.bson").value);
        }
    }
}
