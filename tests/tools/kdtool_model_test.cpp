/*
 * Writes small models with model_file_write, runs kdtool's model command on them and compares the
 * printed report, the error text and the exit status. sample() supplies the model for both tests:
 * the first prints it whole, the second damages copies of its bytes. The expected byte offsets are
 * worked out from the layout of that model, so a change to sample() can move them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Core/file_fixture.h"
#include "Render/model_file.h"
#include "tool_runner.h"

namespace {

// The nodes form a chain, root to body to gun. A subtree count includes the node itself, which
// gives 3, 2 and 1; the gun keeps its default, and the report shows that as 1.
model_file_t sample() {
    model_file_t f;
    f.nodes.resize(3);
    f.nodes[0].name = "root";
    f.nodes[0].subtree = 3;
    f.nodes[1].name = "body";
    f.nodes[1].parent = 0;
    // The top bit is a flag beside the count, so this word has to print as "subtree 2 hidden" and
    // not as one huge number.
    f.nodes[1].subtree = 2 | 0x80000000u;
    f.nodes[1].mesh.emplace();
    model_file_part_t part;
    part.vertex_count = 3;
    // One byte per vertex element, lowest byte first, which is the order the report shows: 02 19
    // 42.
    part.format = uint64_t(0x02) | uint64_t(0x19) << 8 | uint64_t(0x42) << 16;
    // This format has a stride of 20 bytes, so 3 vertices need exactly 60.
    part.vertex_data.assign(60, 0);
    part.indices = {0, 1, 2, 2, 1, 0};
    part.material = "hull.mtl";
    part.bindings = {{"QOR_TEXTURE_DIFFUSE", "textures/hull"}};
    qor3d::mesh_bone_t bone;
    bone.node = 2;
    part.bones = {bone, bone};
    part.bones[1].node = 0;
    // The second part is left at its defaults to cover the empty case: format none, stride 0 and a
    // zero material hash.
    f.nodes[1].mesh->parts = {part, model_file_part_t{}};
    f.nodes[2].name = "gun";
    f.nodes[2].parent = 1;
    f.animations = {{"fire", 30, 1.5f, {{2, {{0, 0, 0}}, {{0, 0, 0, 1}}, {{1, 1, 1}}}}}};
    return f;
}

std::string hex(const char* name) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", stringhash(name).value);
    return text;
}

TEST(KdtoolModel, PrintsNodesMeshPartsAndAnimations) {
    scratch_folder_t dir("kdtool_model");
    tool_result r = run_tool(KDTOOL_PATH, {"model", dir.write("ship.sph", model_file_write(sample()))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "version 8\n"
                     "nodes 3\n"
                     "  node 0  name " + hex("root") + "  parent -1  subtree 3  mesh no\n"
                     "  node 1  name " + hex("body") + "  parent 0  subtree 2 hidden  mesh yes\n"
                     "    parts 2\n"
                     "      part 0  vertices 3  format 02 19 42  stride 20  indices 6  material " + hex("hull.mtl") +
                     "  bindings 1  bones 2\n"
                     "        binding  sampler " + hex("QOR_TEXTURE_DIFFUSE") + "  texture " + hex("textures/hull") + "\n"
                     "        bone nodes 2 0\n"
                     "      part 1  vertices 0  format none  stride 0  indices 0  material 0x00000000  bindings 0  bones 0\n"
                     "  node 2  name " + hex("gun") + "  parent 1  subtree 1  mesh no\n"
                     "animations 1\n"
                     "  animation " + hex("fire") + "  rate 30  length 1.5  tracks 1\n");
    EXPECT_EQ(r.err, "");
}

TEST(KdtoolModel, DamageIsItsByteOffsetAndStatusOne) {
    scratch_folder_t dir("kdtool_model_bad");
    const std::vector<uint8_t> good = model_file_write(sample());
    // Overwrites four bytes in a fresh copy, so each damaged file differs from the good one in a
    // single place.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    model_file_t old = sample();
    old.version = 7;
    // After the version and the node count, node 0: mesh word, name, matrix, subtree word, parent.
    const size_t node1 = 8 + 4 + 8 + 64 + 8;
    // Offsets name the word that is wrong, not where the bytes run out. With the last byte cut,
    // the report points 16 before the good file's end, at the 4-byte scale count ahead of its
    // 12-byte key. node1 is 92, which puts the part count at byte 120 and the first indices at
    // 208. The patch 0x00010003 covers two 16-bit indices, 3 and 1 in little-endian order, and 3
    // is the first index out of range for 3 vertices.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } rows[] = {
        {{"model"}, "give IN.sph"},
        {{"model", dir.path("none.sph")}, "none.sph"},
        {{"model", dir.write("old.sph", model_file_write(old))}, "version 7, the game reads only version 8"},
        {{"model", dir.write("cut.sph", std::vector<uint8_t>(good.begin(), good.end() - 1))},
         "damaged at byte " + std::to_string(good.size() - 16) + ": animation 0 track 0 scale count 1 passes the end"},
        {{"model", dir.write("nodes.sph", patched(4, 1000))}, "damaged at byte 4: the node count 1000 passes the end"},
        {{"model", dir.write("parts.sph", patched(node1 + 4 + 24, 5000))},
         "damaged at byte " + std::to_string(node1 + 28) + ": node 1 mesh part count 5000 passes the end"},
        // Part 0's first indices (after its counts, format, 60 bytes of vertices and the index block's words).
        {{"model", dir.write("index.sph", patched(node1 + 116, 0x00010003))},
         "damaged at byte " + std::to_string(node1 + 116) + ": node 1 mesh part 0: index 3 reaches past its 3 vertices"},
    };
    for (const auto& row : rows) {
        tool_result r = run_tool(KDTOOL_PATH, row.args);
        EXPECT_EQ(r.status, 1) << row.says;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        // The first line break must also be the last character, which holds the error to one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
