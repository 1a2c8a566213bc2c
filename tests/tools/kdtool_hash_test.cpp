#include <gtest/gtest.h>

#include "tool_runner.h"

TEST(KdtoolHash, PrintsHashPerName) {
    tool_result r = run_tool(KDTOOL_PATH, {"hash", "entity_t", "child"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0x7279dfe8 entity_t\n0x760e7524 child\n");
}

TEST(KdtoolHash, NoNamesIsAnError) {
    tool_result r = run_tool(KDTOOL_PATH, {"hash"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("hash"), std::string::npos);
}
