#include <gtest/gtest.h>

#include <cstdio>

#include "Core/package_entry.h"
#include "Json/stringhash.h"
#include "tool_runner.h"

TEST(KdtoolHash, PrintsHashPerName) {
    tool_result r = run_tool(KDTOOL_PATH, {"hash", "entity_t", "child"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0x7279dfe8 entity_t\n0x760e7524 child\n");
}

// A name with an extension is a content path: beside its own hash come the two a package keys it by,
// the path without its extension and the file name, both normalised.
TEST(KdtoolHash, APathWithAnExtensionAlsoGivesThePackagesHashes) {
    tool_result r = run_tool(KDTOOL_PATH, {"hash", "scenes/stage_reef.bson", "scenes/stage_reef", "Textures\\Sky.DDS"});
    EXPECT_EQ(r.status, 0);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "0x%08x scenes/stage_reef.bson (in a package: name hash 0x%08x of scenes/stage_reef, second hash "
                  "0x%08x of stage_reef.bson)\n"
                  "0x%08x scenes/stage_reef\n"
                  "0x%08x Textures\\Sky.DDS (in a package: name hash 0x%08x of textures/sky, second hash 0x%08x of "
                  "sky.dds)\n",
                  stringhash("scenes/stage_reef.bson").value, stringhash("scenes/stage_reef").value,
                  stringhash("stage_reef.bson").value, stringhash("scenes/stage_reef").value,
                  stringhash("Textures\\Sky.DDS").value, stringhash("textures/sky").value, stringhash("sky.dds").value);
    EXPECT_EQ(r.out, expected);
    // The package's own hash is the one a package entry carries.
    EXPECT_EQ(package_entry_hashes("scenes/stage_reef.bson").name_hash, stringhash("scenes/stage_reef").value);
}

TEST(KdtoolHash, NoNamesIsAnError) {
    tool_result r = run_tool(KDTOOL_PATH, {"hash"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("hash"), std::string::npos);
}
