// The leaderboard service over the online stand-in.
//
// BM_LeaderboardAnswer: one answer of 50 entries with details (a range of a 120-entry board): the
// platform's pump runs the entries listener, which reads each entry, its details and persona name,
// then the service's poll moves the entries into the query and notifies a callback. The query is
// sent and ended outside the timed part. In the same iterations the baseline copies the same 50
// records into fresh memory. "answer_us" and "copy_us" per answer, "x_copy" the ratio, "pct_of_frame"
// the answer's share of a 16.7 ms frame (budget: 0.05 ms, 0.3 %).
//
// BM_LeaderboardUpdateIdle: Leaderboard_Update with no post pending and no query open (budget: 1 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Frontend/leaderboard.h"
#include "Frontend/leaderboard_boards.h"
#include "Frontend/leaderboard_win32.h"
#include "Frontend/online_session.h"
#include "Platform/Online/online.h"
#include "Platform/System/clock.h"
#include "support/bench_report.h"

namespace {

namespace online = platform::online;

struct counting_callback_t final : cPRLeaderboardCallbackBase {
    void OnResult(int32_t, const cLeaderboardResult&) override { ++results; }
    int results = 0;
};

// A signed-in stand-in with the service, its boards and a 120-entry board with details.
class bench_service_t {
public:
    bench_service_t() {
        online::reset_service();
        online::instance_t* platform = online::create_instance();
        platform->init({});
        platform->user().sign_in(0);
        platform->process_data();
        platform_signed_in = 1;
        friend_ids = {online::service_faults().own_user_id, 17, 33};
        for (int k = 1; k <= 120; ++k)
            online::add_leaderboard_entry("Arcade_Hard", {uint64_t(k), "player_number_" + std::to_string(k),
                                                          1'000'000 - k * 1000,
                                                          {uint8_t(k % 63), 0, 0, 0, 0, 0, 0, 0}});
        Leaderboard_Create();
        Leaderboard_Init();
        register_leaderboard_boards(*leaderboard_service);
        leaderboard_service->AddCallback(&callback);
    }
    ~bench_service_t() {
        Leaderboard_Destroy();
        shutdown_online_platform();
        online::reset_service();
        platform_signed_in = 0;
        leaderboard_platform = {};
    }

    platform::manual_clock clock;
    platform::scoped_clock use{clock};
    counting_callback_t callback;
};

void BM_LeaderboardAnswer(benchmark::State& state) {
    bench_service_t bench;
    cLeaderboard& service = *leaderboard_service;
    double answer_total = 0, copy_total = 0;
    for (auto _ : state) {
        service.EndQuery();
        if (service.Query(3, leaderboard_range, 0, 50, {}) != leaderboard_pending) {
            state.SkipWithError("the query was not sent");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        online::get_instance()->process_data();
        Leaderboard_Update();
        const double answer = seconds_since(start);

        start = std::chrono::steady_clock::now();
        std::vector<cLeaderboardEntry> copy = service.query.entries;
        benchmark::DoNotOptimize(copy.data());
        const double baseline = seconds_since(start);
        if (copy.size() != 50) {
            state.SkipWithError("the answer did not hold 50 entries");
            break;
        }
        answer_total += answer;
        copy_total += baseline;
        state.SetIterationTime(answer);
    }
    report_beside(state, "answer", answer_total, "copy", copy_total);
}
BENCHMARK(BM_LeaderboardAnswer)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LeaderboardUpdateIdle(benchmark::State& state) {
    bench_service_t bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(Leaderboard_Update());
}
BENCHMARK(BM_LeaderboardUpdateIdle)->Unit(benchmark::kNanosecond);

} // namespace
