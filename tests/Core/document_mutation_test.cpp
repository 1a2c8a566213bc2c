// Damaged input for every reader of outside bytes: small valid documents and tables, cut at every length
// and with bytes changed, must give a fallback or an error, never a crash, a hang or a leak (the
// sanitizer build checks the last three).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "Core/binary_stream.h"
#include "Core/document_file.h"
#include "Core/string_utils.h"
#include "Core/text_database.h"
#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Json/json_text.h"
#include "Json/json_text_writer.h"
#include "file_fixture.h"

namespace {

// Gathers the syntax the reader accepts beyond plain JSON, such as comments, single quotes, a
// trailing comma, doubled quotes and hex escapes, so that cuts and flips land inside each. It is a
// raw literal: the backslashes reach the parser as written.
const char* const sample_text = R"(// scene
{
  "entity_t": {"name": "root", "pos": [1.5, -2, 3e2], "tex": 'textures/sky', "on": true, "off": false,
               "none": null, "path": "C:\dir\"q""x", "child": {"folder_t": {"\xC3\xA9": 1}},},
  /* block */ "list": [[], {}, [1, [2, [3]]]]
})";

// Every cut, and every byte with each of the given bit masks flipped.
void for_each_mutation(const std::string& valid, const std::function<void(const std::string&)>& feed,
                       std::initializer_list<uint8_t> flips = {0x01, 0x20, 0x80, 0xFF}) {
    // Stops short of the full length, so the undamaged input is never fed, while n = 0 feeds an
    // empty one.
    for (size_t n = 0; n < valid.size(); ++n)
        feed(valid.substr(0, n));
    for (size_t i = 0; i < valid.size(); ++i) {
        for (uint8_t x : flips) {
            // A fresh copy for each flip keeps the damage to one byte. With four masks an input of
            // 100 bytes gives 100 cuts and 400 flips.
            std::string m = valid;
            m[i] = char(uint8_t(m[i]) ^ x);
            feed(m);
        }
    }
}

std::string sample_bson() {
    // Needs sample_text to parse, which the TextReader test asserts.
    auto doc = json_parse_text(sample_text);
    std::vector<uint8_t> bytes;
    json_write_bson(*doc, bytes);
    // Built from a range because BSON contains zero bytes, at which a C string would end.
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(DocumentMutation, TextReader) {
    ASSERT_NE(json_parse_text(sample_text), nullptr);
    int parsed = 0;
    for_each_mutation(sample_text, [&](const std::string& text) {
        for (json_text_options_t options : {json_text_options_t{}, json_text_options_t{.literal_hashes = true}}) {
            std::string error;
            auto doc = json_parse_text(text, &error, options);
            if (doc) {
                ++parsed;
                std::vector<uint8_t> bytes;
                // Writing the tree out visits its nodes, so a badly built one shows up here under
                // the sanitizers; the bytes themselves are not checked.
                json_write_bson(*doc, bytes);
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
    });
    // Without one damaged text that still parses, the writing branch above would never have run.
    EXPECT_GT(parsed, 0);
}

TEST(DocumentMutation, BsonReaderAndWriters) {
    std::string valid = sample_bson();
    ASSERT_NE(json_read_bson(valid.data(), valid.size()), nullptr);
    int read = 0;
    for_each_mutation(valid, [&](const std::string& bytes) {
        std::string error;
        auto doc = json_read_bson(bytes.data(), bytes.size(), &error);
        if (!doc) {
            EXPECT_FALSE(error.empty());
            // Leaves the lambda only, so the next mutation still runs; a failing ASSERT below does
            // the same.
            return;
        }
        ++read;
        // Whatever reads must write back and read to the same tree.
        std::vector<uint8_t> again;
        ASSERT_TRUE(json_write_bson(*doc, again));
        auto back = json_read_bson(again.data(), again.size());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(*back, *doc);
        std::string text;
        // The text writer only has to get through the tree; its output is not compared.
        json_write_text(*doc, text);
    });
    EXPECT_GT(read, 0);
}

TEST(DocumentMutation, FileTableAndStreams) {
    memfile_guard_t guard;
    scratch_folder_t dir("mutation_fixture");
    std::string loc = R"({"X360": {"k": "v", "n": 1}, "WIN32": {"k": "w"}})";
    std::vector<uint8_t> scene;
    json_write_bson(*json_parse_text(R"({"entity_t": {"name": "a", "child": {"folder_t": {}}}})"), scene);
    // The length 11 is given because of the zero bytes inside. After the 3-byte name "dds" comes a
    // length of 0xFFFFFFFF, far more than the data holds, so even the undamaged entry ends in a
    // bad length.
    std::string names = std::string("\3\0\0\0dds\xff\xff\xff\xff", 11);
    std::vector<uint8_t> package;
    package_entry_write(package, "localization/english.loc", loc.data(), loc.size());
    package_entry_write(package, "scenes/s.bson", scene.data(), scene.size());
    package_entry_write(package, "models/names.dat", names.data(), names.size());
    std::string valid(package.begin(), package.end());
    std::string path = dir.path("memfile.bin");

    // Every round writes and loads a file. The two masks given at the end make three rounds per
    // byte, against five with the default four.
    for_each_mutation(valid, [&](const std::string& bytes) {
        memfile_clear();
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        // Loading must succeed whatever the damage, even for the empty file of the first cut; bad
        // entries may not turn into a failed load.
        ASSERT_TRUE(memfile_load(path.c_str()));
        json_load_bson_file("scenes/s.bson");
        text_database_t db;
        db.load();
        db.lookup("k");
        binary_stream_t s;
        // A damaged name or table may leave this entry out, so a failed open is accepted.
        if (s.open("models/names.dat")) {
            stringhash h;
            // Ends only because a read that runs short moves the position to the end; if it stayed
            // put, the loop would hang.
            while (s.position() != s.size())
                read_hashed_string(h, s);
        }
        std::vector<uint32_t> all;
        memfile_collect_by_extension(all, "dds");
    }, {0x01, 0xFF});
}

TEST(DocumentMutation, HashedNamesFromMemory) {
    const std::string valid = std::string("\3\0\0\0dds\5\0\0\0ab\0cd\0\0\0\0", 20);
    for_each_mutation(valid, [](const std::string& bytes) {
        binary_stream_t s;
        s.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h;
        for (int guard = 0; s.position() != s.size(); ++guard) {
            // The input has at most 20 bytes, so a reader that advances by even one byte per call
            // stays far below 100. One that stalls fails here instead of looping forever.
            ASSERT_LT(guard, 100) << "the reader must reach the end";
            read_hashed_string(h, s);
        }
    });
}
