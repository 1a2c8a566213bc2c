/*
 * Turns JSON text into BSON scene files, runs kdtool's scene command on them and compares the
 * printed entity tree. The report shows what was built, with ids in building order, and also what
 * was passed over: keys that no property reads, given as hashes, and nodes of unknown classes. The
 * last test holds bad input to status 1 and a single error line.
 */
#include <gtest/gtest.h>

#include "Core/file_fixture.h"
#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "tool_runner.h"

namespace {

// EXPECT is used because gtest's ASSERT macros need a function that returns void. After a failed
// parse the && keeps doc from being dereferenced, and the caller goes on with empty bytes.
std::vector<uint8_t> bson(const char* text) {
    auto doc = json_parse_text(text);
    std::vector<uint8_t> out;
    EXPECT_TRUE(doc && json_write_bson(*doc, out)) << text;
    return out;
}

TEST(KdtoolScene, PrintsTheTreeTheEngineBuilds) {
    scratch_folder_t dir("kdtool_scene_fixture");
    // Repeated keys such as folder_t are separate nodes and keep their order. The unknown nobody_t
    // takes no id, so b follows a as 3, and it counts as one skipped node although it has a child.
    // An excluded node is still built and counted. Only the first top-level node is the root, so
    // the second one leaves no trace in the output.
    const std::string in = dir.write("level.bson", bson(R"({"scene_t": {"name": "root", "fog": 3, "child": {
        "folder_t": {"name": "a", "excluded": true},
        "nobody_t": {"name": "lost", "child": {"folder_t": {}}},
        "folder_t": {"name": "b", "child": {"entity_t": {"name": 'c', "activate_at_startup": false, "speed": 2}}},
        "entity_t": 5}},
        "folder_t": {"name": "ignored"}})"));
    tool_result r = run_tool(KDTOOL_PATH, {"scene", in});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "scene_t \"root\" id 1\n"
                     "  not read: 0xc0c6fe62\n" // fog
                     "  folder_t \"a\" id 2, excluded\n"
                     "  0xb8b2d208 skipped: no class has this hash; its subtree is skipped too\n"
                     "  folder_t \"b\" id 3\n"
                     "    entity_t 0x0063185d id 4, not at start-up\n" // a name given as a hash
                     "      not read: 0x3aa9d199\n"                   // speed
                     "  entity_t id 5, no properties (the node is not an object)\n"
                     "5 entities built, 1 node skipped\n");
    EXPECT_EQ(r.err, "");
}

// The global data is a scene document too: a tuning key that no property reads shows.
TEST(KdtoolScene, AMisspeltTuningKeyShows) {
    scratch_folder_t dir("kdtool_scene_global_data_fixture");
    // The misspelt key stands beside the correct one, and only its hash is listed; the dotted key
    // counts as read.
    const std::string in = dir.write("global_data.bson", bson(R"({"kdr_global_data_t": {"name": "global_data",
        "continue_count_easy": 9, "continue_count_eazy": 4, "rank_system_properties.point_limits": [1000]}})"));
    tool_result r = run_tool(KDTOOL_PATH, {"scene", in});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "kdr_global_data_t \"global_data\" id 1\n"
                     "  not read: 0xb76907bd\n" // continue_count_eazy
                     "1 entity built, 0 nodes skipped\n");
    EXPECT_EQ(r.err, "");
}

TEST(KdtoolScene, BadInputIsOneLineAndStatusOne) {
    scratch_folder_t dir("kdtool_scene_bad_fixture");
    std::vector<uint8_t> cut = bson(R"({"scene_t": {"name": "root"}})");
    // BSON states its total length at the front, so the file now promises two more bytes than it
    // has.
    cut.resize(cut.size() - 2);
    const struct {
        std::vector<std::string> args;
        const char* says;
    } rows[] = {
        {{"scene"}, "give IN.bson"},
        {{"scene", dir.path("missing.bson")}, "missing.bson"},
        {{"scene", dir.write("cut.bson", cut)}, "cut.bson"},
        {{"scene", dir.write("empty.bson", bson("{}"))}, "empty"},
        {{"scene", dir.write("unknown.bson", bson(R"({"nobody_t": {"child": {"folder_t": {}}}})"))}, "not known"},
    };
    // The unknown root fails outright although its child is of a known class, unlike an unknown
    // node further down, which is only skipped.
    for (const auto& row : rows) {
        tool_result r = run_tool(KDTOOL_PATH, row.args);
        EXPECT_EQ(r.status, 1) << row.says;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

} // namespace
