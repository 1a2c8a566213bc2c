#include <gtest/gtest.h>

#include "tool_runner.h"

// Asked for, the usage goes to standard output with status 0; a mistake gets it on standard error with status 1.
TEST(KdtoolUsage, HelpIsAnAnswerAndAMistakeIsNot) {
    for (const char* flag : {"--help", "-h"}) {
        tool_result r = run_tool(KDTOOL_PATH, {flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.out.rfind("usage: kdtool COMMAND", 0), 0u) << flag;
        EXPECT_NE(r.out.find("kdtool profile IN"), std::string::npos) << flag;
        EXPECT_EQ(r.err, "") << flag;
    }
    tool_result none = run_tool(KDTOOL_PATH, {});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("usage: kdtool"), std::string::npos);

    tool_result unknown = run_tool(KDTOOL_PATH, {"--helps"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("unknown command '--helps'"), std::string::npos);
}
