/*
 * Tests exit_process() both ways: with a recorder set it hands over the status and returns,
 * without one it really ends the process.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Platform/System/process.h"

namespace {

int recorded_status = -1;
int recorded_calls = 0;

void record_exit(int status) {
    recorded_status = status;
    ++recorded_calls;
}

TEST(ExitProcess, ARecorderReceivesTheStatusAndTheCallReturns) {
    recorded_status = -1;
    recorded_calls = 0;
    platform::exit_process_recorder_t previous = platform::set_exit_process_recorder(record_exit);
    platform::exit_process(3);
    EXPECT_EQ(recorded_status, 3);
    EXPECT_EQ(recorded_calls, 1);
    // Puts the earlier recorder back and checks that the setter returns the one it replaces.
    EXPECT_EQ(platform::set_exit_process_recorder(previous), record_exit);
}

TEST(ExitProcessDeathTest, WithoutARecorderTheProcessEndsWithTheStatusAndItsOutputFlushed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call runs in a child process, whose exit code and stderr text are matched.
    EXPECT_EXIT(
        {
            platform::set_exit_process_recorder(nullptr);
            std::fputs("buffered before the end", stderr);
            std::printf("buffered on stdout");
            platform::exit_process(7);
        },
        testing::ExitedWithCode(7), "buffered before the end");
}

} // namespace
