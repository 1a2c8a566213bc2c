#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "Platform/Window/window.h"
#include "Program/main_loop.h"

namespace {

// A settable clock that records the time of every sleep.
class recording_clock final : public platform::clock_source {
public:
    explicit recording_clock(int64_t step_per_read) : step_(step_per_read) {}
    int64_t now() override { return ticks += step_; }
    void sleep_ms(uint32_t ms) override {
        sleeps.push_back({ticks, ms});
        ticks += int64_t(ms) * 10'000;
    }
    void yield() override {}

    struct sleep_record {
        int64_t at;
        uint32_t ms;
    };
    int64_t ticks = 0;
    std::vector<sleep_record> sleeps;

private:
    int64_t step_;
};

// Plays back update and render results (true once a list runs out), logs "U" and "R", and posts
// quit after a number of renders.
struct scripted_application {
    std::deque<bool> update_results;
    std::deque<bool> render_results;
    std::string log;
    int renders_before_quit = 3;
    bool fast_forward = false;
    recording_clock* clock = nullptr;
    int64_t render_ticks = 0; // time a render takes on the clock
    std::vector<int64_t> render_ends;

    bool update() {
        log += 'U';
        return next(update_results);
    }
    bool render_frame() {
        log += 'R';
        if (clock) {
            clock->ticks += render_ticks;
            render_ends.push_back(clock->ticks);
        }
        if (--renders_before_quit == 0)
            platform::post_quit_message(0);
        return next(render_results);
    }
    bool is_fast_forward_held() { return fast_forward; }

    static bool next(std::deque<bool>& results) {
        if (results.empty())
            return true;
        bool r = results.front();
        results.pop_front();
        return r;
    }
};

class MainLoop : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        platform::reset_window_system();
        startup_values = {};
        quit_requested.store(false);
        app_inactive.store(false);
    }
};

struct frameskip_case {
    int32_t force_frameskip;
    const char* log;
};

class MainLoopFrameSkip : public MainLoop, public testing::WithParamInterface<frameskip_case> {};

TEST_P(MainLoopFrameSkip, RunsThisManyUpdatesPerRender) {
    startup_values.force_frameskip = GetParam().force_frameskip;
    scripted_application app;
    run_main_loop(app);
    EXPECT_EQ(app.log, GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(Values, MainLoopFrameSkip,
                         testing::Values(frameskip_case{0, "URURUR"}, frameskip_case{2, "UUURUUURUUUR"},
                                         frameskip_case{-1, "RRR"}, frameskip_case{-2, "URURUR"},
                                         frameskip_case{INT32_MIN, "URURUR"}));

TEST_F(MainLoop, FailedUpdateStopsTheFrameAndTheLoop) {
    startup_values.force_frameskip = 2;
    scripted_application app;
    app.update_results = {true, true, true, true, false, true};
    run_main_loop(app);
    EXPECT_EQ(app.log, "UUURUU"); // the third update and the render of that frame never run
    EXPECT_TRUE(quit_requested.load());
}

TEST_F(MainLoop, FailedRenderRendersAgainWithoutUpdating) {
    scripted_application app;
    app.renders_before_quit = 5;
    app.render_results = {true, false, false, true};
    run_main_loop(app);
    EXPECT_EQ(app.log, "URURRRUR");
}

TEST_F(MainLoop, QuitBeforeTheFirstPassRunsNothing) {
    platform::post_quit_message(0);
    scripted_application app;
    run_main_loop(app);
    EXPECT_EQ(app.log, "");
}

// The watch sees each pass begin, and the end of every pass that updated or rendered: a frame
// counter in it counts the frames played, not the pass that found the quit.
TEST_F(MainLoop, WatchEndsOnlyThePassesThatRan) {
    scripted_application app;
    run_main_loop(app, [&app](bool before) { app.log += before ? '[' : ']'; });
    EXPECT_EQ(app.log, "[UR][UR][UR][");
}

constexpr int64_t tick_90 = 111'112; // first tick at or past 1/90 s
constexpr int64_t tick_60 = 166'667; // first tick at or past 1/60 s
constexpr int64_t step = 10;

TEST_F(MainLoop, SoftwareSyncPacesEveryFrameToASixtieth) {
    startup_values.software_sync = 1;
    recording_clock clock(step);
    platform::scoped_clock use(clock);
    scripted_application app;
    app.clock = &clock;
    app.render_ticks = 20'000; // 2 ms of rendering
    run_main_loop(app);

    ASSERT_EQ(clock.sleeps.size(), 6u);
    for (size_t frame = 0; frame < 3; ++frame) {
        const auto& one = clock.sleeps[frame * 2];
        const auto& zero = clock.sleeps[frame * 2 + 1];
        EXPECT_EQ(one.ms, 1u);
        EXPECT_EQ(zero.ms, 0u);
        // The previous pacing ended (stopwatch reset) just after the previous sleep 0.
        int64_t start = frame == 0 ? 0 : clock.sleeps[frame * 2 - 1].at;
        EXPECT_GE(one.at - start, tick_90);
        EXPECT_LT(one.at - start, tick_90 + 4 * step);
        EXPECT_GE(zero.at - start, tick_60);
        EXPECT_LT(zero.at - start, tick_60 + 4 * step);
    }
}

TEST_F(MainLoop, WithoutSoftwareSyncNothingWaits) {
    recording_clock clock(step);
    platform::scoped_clock use(clock);
    scripted_application app;
    app.fast_forward = true;
    run_main_loop(app);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(MainLoop, FastForwardPacesOneFrameInEightAndStillRestartsTheStopwatch) {
    startup_values.software_sync = 1;
    recording_clock clock(step);
    platform::scoped_clock use(clock);
    scripted_application app;
    app.clock = &clock;
    app.render_ticks = 50'000; // 5 ms: eight unpaced frames would be far past a sixtieth
    app.fast_forward = true;
    app.renders_before_quit = 16;
    run_main_loop(app);

    EXPECT_EQ(app.log.size(), 32u);
    ASSERT_EQ(clock.sleeps.size(), 4u); // frames 0 and 8
    // Frame 8 waits a full ninetieth after the stopwatch restart of frame 7, which was not paced.
    int64_t frame7_end = app.render_ends[7];
    EXPECT_GE(clock.sleeps[2].at - frame7_end, tick_90);
    EXPECT_LT(clock.sleeps[2].at - frame7_end, tick_90 + 4 * step);
}

TEST_F(MainLoop, FailedRenderIsNotPaced) {
    startup_values.software_sync = 1;
    recording_clock clock(step);
    platform::scoped_clock use(clock);
    scripted_application app;
    app.renders_before_quit = 2;
    app.render_results = {false, true};
    run_main_loop(app);
    EXPECT_EQ(app.log, "URR");
    EXPECT_EQ(clock.sleeps.size(), 2u);
}

} // namespace
