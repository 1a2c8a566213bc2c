// A leaderboard query whose answer never comes (KELODRAV_ONLINE_FAULTS), played as a whole program twice:
// once as fast as the machine goes and once with every present waiting 25 ms, as a slow machine draws.
// The script opens the leaderboards from the main menu, asks for the board the screen opens on and
// waits. Both runs give the query up after half a minute of updates and show its error at the same
// update: a scripted run's waits count its updates, never the wall clock. (Eight updates a frame keep
// the slow run short; both runs draw alike.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Json/stringhash.h"
#include "mode_run.h"

namespace {

namespace fs = std::filesystem;

// The update whose press asks for the board, and the half minute a query waits for its answer.
constexpr int64_t query_pressed = 100;
constexpr int64_t wait_updates = 30 * 60;

struct query_error_t {
    std::vector<int64_t> at; // the updates the query's error showed at
    std::string err;
};

query_error_t play(mode_runner_t& runner, const fs::path& script, const char* draw_wait_us) {
    runner.set_env("KELODRAV_GPU_DRAW_WAIT_US", draw_wait_us);
    const mode_run_t r = runner.run_script(script);
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    query_error_t seen{{}, r.result.err};
    EXPECT_TRUE(r.frontend);
    if (!r.frontend)
        return seen;
    const json_value_t* dialogs = r.frontend->find(stringhash("dialogs"));
    if (dialogs && dialogs->array())
        for (const json_value_t& d : dialogs->array()->elements) {
            const json_object_t* o = d.object();
            const json_value_t* id = o ? o->find(stringhash("id")) : nullptr;
            if (id && id->string() && *id->string() == "Leaderboard::Query_Error")
                seen.at.push_back(o->find(stringhash("update"))->as_int());
        }
    return seen;
}

TEST(KelodravLeaderboardWait, AQueryNeverAnsweredFailsAtTheSameUpdateHoweverFastTheRunDraws) {
    mode_runner_t runner("leaderboard_wait");
    runner.set_env("KELODRAV_ONLINE_FAULTS", "request_leaderboard_entries_global:never");
    std::ofstream(runner.root() / "run" / "kelodravvn.settings") << "force_frameskip=7\n";
    // Start, "Leaderboards", "Show the board", and a wait past the query's bound.
    const fs::path script = runner.root() / "leaderboard_wait.pad";
    std::ofstream(script) << "10 start\n11 -\n40 down\n41 -\n60 a\n61 -\n"
                          << query_pressed << " a\n"
                          << query_pressed + 1 << " -\n"
                          << query_pressed + wait_updates + 120 << " -\n";

    const query_error_t fast = play(runner, script, "0");
    const query_error_t slow = play(runner, script, "25000");
    ASSERT_EQ(fast.at.size(), 1u) << fast.err;
    EXPECT_GE(fast.at[0], query_pressed + wait_updates);
    EXPECT_LE(fast.at[0], query_pressed + wait_updates + 10);
    EXPECT_EQ(slow.at, fast.at) << slow.err;
}

} // namespace
