// The game in a real window (KELODRAV_DISPLAY=window), played as a player plays it. KelodravWindow runs
// on a virtual display of its own (tools_window_tests, under xvfb-run): the keys and the mouse go
// through the display server (xdotool), the window is closed as a window manager closes it, and the
// test waits on what the program reports while it plays (KELODRAV_LIVE_REPORT), each wait bounded.
// KelodravNoDisplay asks for a window where there is no display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "mode_run.h"
#include "support/png_read.h"
#include "support/scoped_env.h"
#include "tool_runner.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr const char* caption = "Kelo Drav VN";

// What a window's run says on standard error: nothing, or, drawn in software (Xvfb's Mesa), the one line
// that tells what it chose for the renderer.
bool only_the_renderer_choice(const std::string& said) {
    return said.empty() || (said.rfind("kelodrav: OpenGL draws in software here (", 0) == 0 &&
                            std::count(said.begin(), said.end(), '\n') == 1 && said.back() == '\n');
}

// The live report's names and values.
using live_t = std::map<std::string, std::string>;

live_t parse_live(const std::string& line) {
    live_t values;
    std::istringstream words(line);
    for (std::string name, value; words >> name >> value;)
        values[name] = value;
    return values;
}

int number(const live_t& live, const char* name) {
    const auto it = live.find(name);
    return it == live.end() ? -1 : std::atoi(it->second.c_str());
}

std::string text(const live_t& live, const char* name) {
    const auto it = live.find(name);
    return it == live.end() ? "" : it->second;
}

// xdotool, bounded; its standard output.
tool_result xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> full{"20", "xdotool"};
    full.insert(full.end(), args.begin(), args.end());
    tool_result r = run_tool("/usr/bin/timeout", full);
    EXPECT_EQ(r.status, 0) << "xdotool " << args.front() << ": " << r.err;
    return r;
}

class KelodravWindow : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_window_" + std::to_string(getpid()));
        prepare_run_folders(root_, env_);
        env_.set("KELODRAV_DISPLAY", "window");
        env_.set("KELODRAV_LIVE_REPORT", live_path().string());
        env_.set("KELODRAV_GPU_REPORT", (root_ / "gpu.json").string());
        // Only a run that hangs meets it.
        env_.set("KELODRAV_QUIT_AFTER_FRAMES", "30000");
        for (const char* name : {"KELODRAV_PAD_SCRIPT", "KELODRAV_INPUT_SCRIPT", "KELODRAV_TEST_VIRTUAL_PAD",
                                 "KELODRAV_QUIT_AFTER_STAGE_FRAMES", "KELODRAV_AUDIO_WAV",
                                 "KELODRAV_FRAME_REPORT", "KELODRAV_FRONTEND_REPORT", "SDL_VIDEODRIVER"})
            env_.unset(name);
        env_.set("KELODRAV_LEADERBOARDS", "");
        // Sound is not this test's subject: the window stays silent.
        env_.set("KELODRAV_AUDIO", "none");
        ASSERT_TRUE(std::getenv("DISPLAY")) << "runs on a virtual display: ctest's tools_window_tests";
        // A captioned window of a size of its own, away from the pointer, which the virtual display
        // starts at its middle (640, 360).
        std::ofstream(root_ / "run" / "kelodravvn.settings") << "videomode=1\nwindow_width=640\nwindow_height=360\n";
    }
    void TearDown() override { if (!HasFailure()) fs::remove_all(root_); else std::fprintf(stderr, "kept %s\n", root_.c_str()); }

    fs::path live_path() const { return root_ / "live.txt"; }
    live_t live() const { return parse_live(read_file_bytes(live_path().string())); }

    // Polls the live report until the condition holds; fails with the last line after `bound`.
    bool wait_until(const std::function<bool(const live_t&)>& condition, const std::string& what,
                    std::chrono::seconds bound = std::chrono::seconds(60)) {
        const auto end = clock_type::now() + bound;
        for (;;) {
            const std::string line = read_file_bytes(live_path().string());
            if (condition(parse_live(line)))
                return true;
            if (clock_type::now() > end) {
                ADD_FAILURE() << "waited in vain for " << what << "; the program last reported: " << line;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The screen NAME on top and taking input.
    bool wait_for_screen(const std::string& name) {
        return wait_until([&](const live_t& l) { return text(l, "screen") == name && number(l, "input") == 1; },
                          "screen " + name);
    }
    bool wait_for_cursor(int cursor) {
        return wait_until([&](const live_t& l) { return number(l, "cursor") == cursor; },
                          "menu cursor " + std::to_string(cursor));
    }
    // The window of the caption, once it is there.
    std::string wait_for_window() {
        const tool_result r = xdotool({"search", "--sync", "--onlyvisible", "--name", std::string("^") + caption + "$"});
        std::istringstream ids(r.out);
        std::string id;
        ids >> id;
        return id;
    }
    void key(const char* name) { xdotool({"key", name}); }
    // The window of a game just started, focused, with the pointer away from it; empty when none came.
    std::string focused_window() {
        const std::string window = wait_for_window();
        if (window.empty())
            return window;
        xdotool({"mousemove", "1000", "600"});
        xdotool({"windowfocus", "--sync", window});
        return window;
    }

    fs::path root_;
    scoped_env_t env_;
};

TEST_F(KelodravWindow, KeysAndTheMouseWalkTheMenusIntoAStageAndClosingTheWindowEndsTheRun) {
    background_program_t game(KELODRAV_PATH, {}, root_ / "run", root_ / "out.txt", root_ / "err.txt");
    ASSERT_TRUE(game.started());
    const std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(xdotool({"getwindowname", window}).out, std::string(caption) + "\n");
    EXPECT_NE(xdotool({"getwindowgeometry", window}).out.find("Geometry: 640x360"), std::string::npos);
    xdotool({"mousemove", "1000", "600"});
    xdotool({"windowfocus", "--sync", window});

    // A second copy is refused while this one runs, before it opens anything.
    const tool_result second = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("Kelo Drav VN Application is already running."), std::string::npos) << second.err;

    // The start screen takes Enter; down and up move the main menu's cursor.
    ASSERT_TRUE(wait_for_screen("start_screen"));
    key("Return");
    ASSERT_TRUE(wait_for_screen("main_menu"));
    ASSERT_TRUE(wait_for_cursor(0));
    key("Down");
    ASSERT_TRUE(wait_for_cursor(1));
    key("Down");
    ASSERT_TRUE(wait_for_cursor(2));
    key("Up");
    ASSERT_TRUE(wait_for_cursor(1));

    // The window made larger: the device is reset to it, and the pointer still points where it is.
    xdotool({"windowsize", window, "800", "450"});
    // Down the menu's column (from column 100 of the GUI's 1280, 62 of the window's 800) until the entry
    // under the pointer is "Settings", the fourth; a click there opens it. Each move is waited for until
    // the game's cursor stands where the pointer is in the 800 x 450 window (1.6 GUI pixels a pixel), so
    // a loaded machine's late resize or motion is waited out rather than read as a miss, and then one
    // update more, in which the menu sees it.
    bool over_settings = false;
    for (int y = 180; y <= 330 && !over_settings; y += 6) {
        xdotool({"mousemove", "--window", window, "62", std::to_string(y)});
        const int gui_y = y * 8 / 5;
        int seen_at = -1;
        ASSERT_TRUE(wait_until(
            [&](const live_t& l) {
                if (std::abs(number(l, "py") - gui_y) > 2)
                    return false;
                if (seen_at < 0)
                    seen_at = number(l, "updates");
                return number(l, "updates") > seen_at;
            },
            "the cursor at GUI row " + std::to_string(gui_y)));
        over_settings = number(live(), "cursor") == 3;
    }
    ASSERT_TRUE(over_settings);
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for_screen("settings_menu"));
    key("Escape");
    ASSERT_TRUE(wait_for_screen("main_menu"));
    xdotool({"mousemove", "1000", "600"});

    // Away from the window the loop sleeps: no update while the sleeps go on; back, it runs again.
    ASSERT_TRUE(take_focus_away());
    ASSERT_TRUE(wait_until([](const live_t& l) { return number(l, "inactive") == 1; }, "the window inactive"));
    const live_t away = live();
    ASSERT_TRUE(wait_until([&](const live_t& l) { return number(l, "sleeps") >= number(away, "sleeps") + 3; },
                           "three sleeps"));
    EXPECT_EQ(number(live(), "updates"), number(away, "updates"));
    xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(wait_until([&](const live_t& l) {
        return number(l, "inactive") == 0 && number(l, "updates") > number(away, "updates");
    }, "the window active again"));

    // Play, Arcade, and on through the ship, the pilot, the gunner, the chronome and the difficulty.
    ASSERT_TRUE(wait_for_cursor(3));
    for (int cursor : {2, 1, 0}) {
        key("Up");
        ASSERT_TRUE(wait_for_cursor(cursor));
    }
    key("Return");
    ASSERT_TRUE(wait_for_screen("play_menu"));
    key("Down");
    ASSERT_TRUE(wait_for_cursor(1));
    key("Return");
    for (const char* screen : {"plane_menu", "character_menu", "gunner_menu", "chronome_screen"}) {
        ASSERT_TRUE(wait_for_screen(screen));
        key("Return");
    }
    ASSERT_TRUE(wait_for_screen("arcade_difficulty_menu"));
    key("Return");
    // Fire held (left Control) in the stage.
    ASSERT_TRUE(wait_until([](const live_t& l) { return number(l, "stage") == 1; }, "the stage"));
    // Let go before the check: the display outlives the test, and a key left down would be held in the next.
    xdotool({"keydown", "Control_L"});
    const bool shot = wait_until([](const live_t& l) { return number(l, "shots") > 0; }, "shots");
    xdotool({"keyup", "Control_L"});
    ASSERT_TRUE(shot);

    // Closed as a window manager closes it: the game's own way out, the profile saved.
    ASSERT_TRUE(ask_window_to_close(std::stoul(window)));
    EXPECT_EQ(game.wait_exit(std::chrono::seconds(60)), 0) << game.err();
    EXPECT_TRUE(only_the_renderer_choice(game.err())) << game.err();
    const std::string out = game.out();
    game_figures_t figures;
    ASSERT_TRUE(parse_figures(out, figures)) << out;
    EXPECT_EQ(figures.started, 1u) << out;
    EXPECT_GT(figures.player_bullets, 0u) << out;
    const fs::path profile = root_ / "appdata" / "KeloDravVN.dat";
    EXPECT_NE(out.find("profile saved to " + profile.string()), std::string::npos) << out;
    EXPECT_EQ(run_tool(KDTOOL_PATH, {"profile", profile.string()}).status, 0);

    // The resize went through the device's reset path: lost, reset, and the new size presented.
    std::unique_ptr<json_object_t> gpu = read_json_report((root_ / "gpu.json").string());
    ASSERT_TRUE(gpu);
    EXPECT_GE(report_member(*gpu, "device_losses"), 1);
    EXPECT_GE(report_member(*gpu, "resets"), 1);
    EXPECT_NE(read_file_bytes((root_ / "gpu.json").string()).find("800"), std::string::npos);
}

// Watches the main menu's cursor in the live report, from a thread of its own, at every update: the
// moves Down made (each one entry on; the menu's seven entries wrap), the update of each and when the
// last came, when each update was first seen, the widest step in updates between two lines it saw, and
// how long updates took (the longest, and the longest of the last eight).
class menu_moves_t {
public:
    static constexpr int entries = 7;
    using seconds_t = std::chrono::duration<double>;
    struct seen_t {
        int moves = 0;
        int updates = 0;
        int widest_step = 0;
        clock_type::time_point last_move{};
        seconds_t longest_update{0};
        seconds_t longest_recent_update{0};
    };

    explicit menu_moves_t(fs::path live) : live_(std::move(live)), thread_([this] { run(); }) {}
    ~menu_moves_t() {
        stop_ = true;
        thread_.join();
    }
    menu_moves_t(const menu_moves_t&) = delete;
    menu_moves_t& operator=(const menu_moves_t&) = delete;

    seen_t seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // The update of the move of that number (from 0); -1 before it came.
    int update_of_move(int move) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return move < int(move_updates_.size()) ? move_updates_[size_t(move)] : -1;
    }
    // When the watch first saw that update or a later one.
    clock_type::time_point seen_at(int update) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = std::lower_bound(update_times_.begin(), update_times_.end(), std::make_pair(update, clock_type::time_point{}));
        return it == update_times_.end() ? clock_type::time_point::max() : it->second;
    }

private:
    void run() {
        int updates = -1, cursor = -1;
        clock_type::time_point at{};
        seconds_t recent[8] = {};
        for (size_t lines = 0; !stop_; std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
            const live_t l = parse_live(read_file_bytes(live_.string()));
            const int u = number(l, "updates"), c = number(l, "cursor");
            if (u <= updates || c < 0 || text(l, "screen") != "main_menu")
                continue;
            const auto now = clock_type::now();
            std::lock_guard<std::mutex> lock(mutex_);
            if (updates >= 0) {
                const int moved = (c - cursor + entries) % entries;
                seen_.moves += moved;
                move_updates_.insert(move_updates_.end(), size_t(moved), u);
                if (moved)
                    seen_.last_move = now;
                seen_.widest_step = std::max(seen_.widest_step, u - updates);
                recent[lines++ % std::size(recent)] = seconds_t(now - at) / (u - updates);
                seen_.longest_recent_update = *std::max_element(std::begin(recent), std::end(recent));
                seen_.longest_update = std::max(seen_.longest_update, seen_.longest_recent_update);
            }
            seen_.updates = u;
            update_times_.emplace_back(u, now);
            updates = u;
            cursor = c;
            at = now;
        }
    }

    fs::path live_;
    mutable std::mutex mutex_;
    seen_t seen_;
    std::vector<int> move_updates_;
    std::vector<std::pair<int, clock_type::time_point>> update_times_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The main menu at a few updates a second (each present waits 80 ms more, as on a loaded machine;
// slower still when the machine is), played as a player taps Down: 200 presses, one or two at a time
// as fast as a hand taps (two only while updates take less than 300 ms, so that the second, shown two
// updates after the first, is well within its second), each burst watched until it is shown. Every
// press moves the cursor once, none made up, and none lost but a second one whose update came more
// than a second after it (the machine's load grew in between; it is let go then). Then the player mashes Down thirty times in
// a blur and lets go: the game shows what it can of them and stops within a second of the last; the
// cursor does not run on by itself.
TEST_F(KelodravWindow, EveryPressMovesTheMenuOnceAtAFewUpdatesASecondAndNothingRunsOnAfterTheKeysAreLetGo) {
    env_.set("KELODRAV_GPU_DRAW_WAIT_US", "80000");
    background_program_t game(KELODRAV_PATH, {}, root_ / "run", root_ / "out.txt", root_ / "err.txt");
    ASSERT_TRUE(game.started());
    const std::string window = focused_window();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(wait_for_screen("start_screen"));
    key("Return");
    ASSERT_TRUE(wait_for_screen("main_menu"));
    ASSERT_TRUE(wait_for_cursor(0));

    menu_moves_t menu(live_path());
    const auto wait_for = [&](const std::function<bool(const menu_moves_t::seen_t&)>& condition) {
        const auto end = clock_type::now() + std::chrono::seconds(30);
        while (!condition(menu.seen()) && clock_type::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition(menu.seen());
    };
    const auto describe = [&] {
        const menu_moves_t::seen_t s = menu.seen();
        return "moves " + std::to_string(s.moves) + ", update " + std::to_string(s.updates) + ", longest update " +
               std::to_string(int(s.longest_update.count() * 1000)) + " ms";
    };
    const int bursts[] = {1, 2, 2, 1, 1, 2, 1, 2};
    int presses = 0, doubles = 0, dropped = 0;
    for (size_t b = 0; presses < 200; ++b) {
        const bool quick = menu.seen().longest_recent_update < std::chrono::milliseconds(300);
        const int n = std::min(quick ? bursts[b % std::size(bursts)] : 1, 200 - presses);
        doubles += n == 2;
        std::vector<std::string> taps{"key", "--delay", "40"};
        taps.insert(taps.end(), size_t(n), "Down");
        const int shown_before = presses - dropped;
        const auto sent = clock_type::now();
        xdotool(taps);
        presses += n;
        // The first press shows at the update that takes it; a second one two updates later, read after
        // one that shows the key up, unless that update came more than a second after it was taken.
        ASSERT_TRUE(wait_for([&](const menu_moves_t::seen_t& s) { return s.moves > shown_before; }))
            << presses << " presses: " << describe();
        if (n == 2) {
            const int second_at = menu.update_of_move(shown_before) + 2;
            ASSERT_TRUE(wait_for([&](const menu_moves_t::seen_t& s) {
                return s.moves >= shown_before + 2 || s.updates > second_at + 1;
            })) << describe();
            if (menu.seen().moves < shown_before + 2) {
                ++dropped;
                const auto waited = menu.seen_at(second_at) - sent;
                ASSERT_GT(waited, std::chrono::seconds(1))
                    << "a press lost that waited " << std::chrono::duration<double>(waited).count()
                    << " s for its update; " << describe();
            }
        }
        ASSERT_EQ(menu.seen().moves, presses - dropped) << describe();
        // The update after, which reads the key let go: the next burst's first press shows at once.
        const int shown_at = menu.seen().updates;
        ASSERT_TRUE(wait_for([&](const menu_moves_t::seen_t& s) { return s.updates > shown_at; })) << describe();
    }
    // None more comes.
    const int updates_after_taps = menu.seen().updates;
    ASSERT_TRUE(wait_for([&](const menu_moves_t::seen_t& s) { return s.updates >= updates_after_taps + 6; }));
    EXPECT_EQ(menu.seen().moves, 200 - dropped) << describe();
    EXPECT_LE(dropped, doubles / 4) << "the machine was too slow to tell";
    EXPECT_LE(menu.seen().widest_step, 6) << "the watch missed updates: moves cannot be told apart";
    EXPECT_GE(menu.seen().longest_update.count(), 0.08) << describe();
    std::printf("200 presses in bursts, %d of two, %d let go; %s\n", doubles, dropped, describe().c_str());

    const int before_mash = menu.seen().moves;
    std::vector<std::string> mash{"key", "--delay", "20"};
    mash.insert(mash.end(), 30, "Down");
    xdotool(mash);
    const auto let_go = clock_type::now();
    // A press shows within a second of the pump that took it, which comes up to an update after it was
    // made, at a read that is seen when its update ends; and half a second for the machine's load.
    const auto settled = [&] {
        return let_go + std::chrono::milliseconds(1500) +
               2 * std::chrono::duration_cast<clock_type::duration>(menu.seen().longest_update);
    };
    while (clock_type::now() < settled())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const menu_moves_t::seen_t at_settled = menu.seen();
    // Watched four seconds and eight updates more.
    const auto watched_from = clock_type::now();
    ASSERT_TRUE(wait_for([&](const menu_moves_t::seen_t& s) {
        return clock_type::now() > watched_from + std::chrono::seconds(4) && s.updates >= at_settled.updates + 8;
    }));
    const menu_moves_t::seen_t end = menu.seen();
    EXPECT_GE(at_settled.moves - before_mash, 1) << describe();
    EXPECT_LE(at_settled.moves - before_mash, 30) << describe();
    EXPECT_EQ(end.moves, at_settled.moves)
        << "the cursor moved on by itself " << std::chrono::duration<double>(end.last_move - let_go).count()
        << " s after the keys were let go; " << describe();
    EXPECT_LE(end.widest_step, 6) << "the watch missed updates: moves cannot be told apart";
    std::printf("30 presses mashed: %d shown, the last %.2f s after the keys were let go\n", end.moves - before_mash,
                std::chrono::duration<double>(end.last_move - let_go).count());

    ASSERT_TRUE(ask_window_to_close(std::stoul(window)));
    EXPECT_EQ(game.wait_exit(std::chrono::seconds(60)), 0) << game.err();
    EXPECT_TRUE(only_the_renderer_choice(game.err())) << game.err();
}

// The window shows what the program draws: once the game stops drawing (its window unfocused), the
// window holds the last frame presented, which the pictures keep as the last one when the run ends.
TEST_F(KelodravWindow, TheWindowShowsTheFramesThePicturesKeep) {
    env_.set("KELODRAV_PICTURES", (root_ / "pictures").string());
    env_.set("KELODRAV_PICTURE_EVERY", "1000000"); // the last alone
    background_program_t game(KELODRAV_PATH, {}, root_ / "run", root_ / "out.txt", root_ / "err.txt");
    ASSERT_TRUE(game.started());
    const std::string window = focused_window();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(wait_for_screen("start_screen"));
    // Two seconds on, the start screen has faded in from black.
    const int shown_at = number(live(), "updates");
    ASSERT_TRUE(wait_until([&](const live_t& l) { return number(l, "updates") >= shown_at + 120; }, "two seconds"));
    ASSERT_TRUE(take_focus_away());
    ASSERT_TRUE(wait_until([](const live_t& l) { return number(l, "inactive") == 1; }, "the window inactive"));
    const live_t away = live();
    ASSERT_TRUE(wait_until([&](const live_t& l) { return number(l, "sleeps") >= number(away, "sleeps") + 2; },
                           "two sleeps"));
    int width = 0, height = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(window_pixels(std::stoul(window), width, height, shown));
    ASSERT_TRUE(ask_window_to_close(std::stoul(window)));
    ASSERT_EQ(game.wait_exit(std::chrono::seconds(120)), 0) << game.err();

    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(root_ / "pictures"))
        pictures.push_back(entry.path());
    ASSERT_EQ(pictures.size(), 1u);
    rgb_picture_t last;
    ASSERT_TRUE(read_png_rgb(pictures[0].string(), last));
    ASSERT_EQ(int(last.width), width);
    ASSERT_EQ(int(last.height), height);
    size_t differ = 0, coloured = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = shown[size_t(y) * size_t(width) + size_t(x)];
            differ += p != last.at(uint32_t(x), uint32_t(y));
            coloured += p != 0;
        }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(coloured, size_t(width * height / 2)); // the start screen, not an empty window
}

TEST_F(KelodravWindow, AGamePadFliesAndFiresInAStageAsThePadScriptDoesHeadless) {
    // The arcade run's pad played through a virtual game controller that SDL reads as a plugged-in pad
    // (the test aid), to a few seconds into the stage; then the same script headless, into pad 0.
    const std::string script = (fs::path(KELODRAV_CONTENT_DIR) / "play" / "arcade.pad").string();
    env_.set("KELODRAV_PAD_SCRIPT", script);
    env_.set("KELODRAV_TEST_VIRTUAL_PAD", "1");
    env_.set("KELODRAV_QUIT_AFTER_STAGE_FRAMES", "300");
    background_program_t game(KELODRAV_PATH, {}, root_ / "run", root_ / "out.txt", root_ / "err.txt");
    ASSERT_TRUE(game.started());
    // The ship's height while the stage plays: the pad's stick weaves it.
    float lowest = 1e9f, highest = -1e9f;
    wait_until([&](const live_t& l) {
        if (number(l, "stage") == 1) {
            const float y = std::stof(text(l, "y"));
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
        return number(l, "shots") > 0 && highest - lowest > 0.2f;
    }, "the ship flying and firing");
    ASSERT_EQ(game.wait_exit(std::chrono::seconds(120)), 0) << game.err();
    EXPECT_TRUE(only_the_renderer_choice(game.err())) << game.err();
    game_figures_t windowed;
    ASSERT_TRUE(parse_figures(game.out(), windowed)) << game.out();
    EXPECT_EQ(windowed.started, 1u) << windowed.text;
    EXPECT_GT(windowed.player_bullets, 0u) << windowed.text;

    for (const char* folder : {"appdata", "cloud"}) {
        fs::remove_all(root_ / folder);
        fs::create_directories(root_ / folder);
    }
    env_.unset("KELODRAV_DISPLAY");
    env_.unset("KELODRAV_TEST_VIRTUAL_PAD");
    const tool_result headless = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    ASSERT_EQ(headless.status, 0) << headless.err;
    game_figures_t played;
    ASSERT_TRUE(parse_figures(headless.out, played)) << headless.out;
    EXPECT_EQ(windowed.text, played.text);
}

// The modes the device presented, from the graphics report: width, height, windowed.
std::vector<std::tuple<int64_t, int64_t, int64_t>> presented_modes(const fs::path& report) {
    std::vector<std::tuple<int64_t, int64_t, int64_t>> modes;
    std::unique_ptr<json_object_t> gpu = read_json_report(report.string());
    if (const json_value_t* v = gpu ? gpu->find(stringhash("display_modes")) : nullptr; v && v->array())
        for (const json_value_t& m : v->array()->elements)
            if (const json_object_t* o = m.object())
                modes.emplace_back(report_member(*o, "width"), report_member(*o, "height"), report_member(*o, "windowed"));
    return modes;
}

// The sizes of the "Found resolution" lines of the display log: the adapter's 60 Hz modes.
std::vector<std::string> found_resolutions(const std::string& log) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Found resolution: ", 0) == 0)
            found.push_back(line.substr(18));
    return found;
}

// In a window the device picks from the display's own modes (the virtual display has 1280 x 720 alone):
// a "resolution.settings" of 1920 x 1080 that a headless run wrote is not found, and the desktop's mode
// is taken and written back. Headless, the same folder keeps the fixed list and its 1920 x 1080.
TEST_F(KelodravWindow, TheDisplayModesAreTheDisplaysOwnAndHeadlessRunsKeepTheFixedList) {
    std::ofstream(root_ / "run" / "kelodravvn.settings") << "diag=1\n";
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "10");
    const struct {
        const char* display;
        std::vector<std::string> found;
        const char* chosen;
        std::string written;
        int64_t width, height;
    } rows[] = {
        {"window", {"1280x720"}, "Desktop resolution exists as fullscreen: 1280x720\n", "width=1280\nheight=720\n", 1280, 720},
        {"none", {"1280x720", "1600x900", "1920x1080"}, "Desired resolution match!\n", "width=1920\nheight=1080\n", 1920, 1080},
    };
    for (const auto& row : rows) {
        std::ofstream(root_ / "run" / "resolution.settings") << "width=1920\nheight=1080\n";
        fs::remove(root_ / "run" / "kddiag.txt");
        env_.set("KELODRAV_DISPLAY", row.display);
        const tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
        ASSERT_EQ(r.status, 0) << row.display << ": " << r.err;
        const std::string log = read_file_bytes((root_ / "run" / "kddiag.txt").string());
        EXPECT_EQ(found_resolutions(log), row.found) << row.display << ":\n" << log;
        EXPECT_NE(log.find(row.chosen), std::string::npos) << row.display << ":\n" << log;
        EXPECT_EQ(read_file_bytes((root_ / "run" / "resolution.settings").string()), row.written) << row.display;
        EXPECT_EQ(presented_modes(root_ / "gpu.json"),
                  (std::vector<std::tuple<int64_t, int64_t, int64_t>>{{row.width, row.height, 0}}))
            << row.display;
    }
}

// A captioned window asked larger than the desktop (1920 x 1080 or 1600 x 1200 on the 1280 x 720 virtual
// display) opens inside it, its shape kept, and the device draws at the size it has.
TEST_F(KelodravWindow, ACaptionedWindowLargerThanTheDesktopOpensInsideIt) {
    const struct {
        int width, height;
        const char* geometry;
        int64_t inside_width, inside_height;
    } rows[] = {{1920, 1080, "Geometry: 1280x720", 1280, 720}, {1600, 1200, "Geometry: 960x720", 960, 720}};
    for (const auto& row : rows) {
        std::ofstream(root_ / "run" / "kelodravvn.settings")
            << "videomode=1\nwindow_width=" << row.width << "\nwindow_height=" << row.height << "\n";
        background_program_t game(KELODRAV_PATH, {}, root_ / "run", root_ / "out.txt", root_ / "err.txt");
        ASSERT_TRUE(game.started());
        const std::string window = wait_for_window();
        ASSERT_FALSE(window.empty());
        const std::string geometry = xdotool({"getwindowgeometry", window}).out;
        EXPECT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
        EXPECT_NE(geometry.find(row.geometry), std::string::npos) << geometry;
        ASSERT_TRUE(wait_for_screen("start_screen"));
        ASSERT_TRUE(ask_window_to_close(std::stoul(window)));
        ASSERT_EQ(game.wait_exit(std::chrono::seconds(60)), 0) << game.err();
        EXPECT_EQ(presented_modes(root_ / "gpu.json"),
                  (std::vector<std::tuple<int64_t, int64_t, int64_t>>{{row.inside_width, row.inside_height, 1}}))
            << row.width << "x" << row.height;
    }
}

// The installed game started as the desktop starts it: the desktop entry's Exec line run from a folder
// without content (ctest's install fixture made the tree), through PATH, without KELODRAV_DISPLAY. It
// opens the window on the installed default content, whose settings come from the configuration
// folder, and closing the window ends the run.
class KelodravInstalledWindow : public KelodravWindow {};

TEST_F(KelodravInstalledWindow, TheDesktopEntrysCommandOpensTheWindow) {
    const fs::path prefix = KD_INSTALL_PREFIX;
    const std::string entry =
        read_file_bytes((prefix / "share" / "applications" / (std::string(KD_APP_ID) + ".desktop")).string());
    const size_t at = entry.find("\nExec=");
    ASSERT_NE(at, std::string::npos) << entry;
    std::istringstream exec(entry.substr(at + 6, entry.find('\n', at + 1) - at - 6));
    std::vector<std::string> words;
    for (std::string word; exec >> word;)
        words.push_back(word);
    ASSERT_FALSE(words.empty());
    env_.unset("KELODRAV_DISPLAY");
    env_.set("PATH", (prefix / "bin").string() + ":" + std::getenv("PATH"));
    env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
    fs::create_directories(root_ / "config" / "kelodrav");
    fs::rename(root_ / "run" / "kelodravvn.settings", root_ / "config" / "kelodrav" / "kelodravvn.settings");
    fs::create_directories(root_ / "elsewhere");

    background_program_t game("/usr/bin/env", words, root_ / "elsewhere", root_ / "out.txt", root_ / "err.txt");
    ASSERT_TRUE(game.started());
    const std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    EXPECT_NE(xdotool({"getwindowgeometry", window}).out.find("Geometry: 640x360"), std::string::npos);
    ASSERT_TRUE(wait_for_screen("start_screen"));
    ASSERT_TRUE(ask_window_to_close(std::stoul(window)));
    EXPECT_EQ(game.wait_exit(std::chrono::seconds(60)), 0) << game.err();
    EXPECT_TRUE(only_the_renderer_choice(game.err())) << game.err();
    EXPECT_EQ(game.out().rfind("kelodrav: ", 0), 0u) << game.out();
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
    EXPECT_TRUE(fs::exists(root_ / "config" / "kelodrav" / "resolution.settings"));
}

TEST(KelodravNoDisplay, AWindowWithoutADisplayEndsWithSdlsReasonBeforeAnythingLoads) {
    const fs::path root = fs::temp_directory_path() / ("kd_no_display_" + std::to_string(getpid()));
    scoped_env_t env;
    prepare_run_folders(root, env);
    env.set("KELODRAV_DISPLAY", "window");
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    // SDL asked for its X11 driver by name; then left to choose (a machine whose console offers a
    // display of its own, through DRM, is left out of that part).
    std::vector<std::pair<std::string, std::string>> cases{{"x11", "kelodrav: cannot open a window: x11 not available\n"}};
    if (!fs::exists("/dev/dri"))
        cases.push_back({"", "kelodrav: cannot open a window: "});
    for (const auto& [driver, message] : cases) {
        if (driver.empty())
            env.unset("SDL_VIDEODRIVER");
        else
            env.set("SDL_VIDEODRIVER", driver);
        const tool_result r = run_tool(KELODRAV_PATH, {}, (root / "run").string());
        EXPECT_EQ(r.status, 2) << driver;
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        // Nothing was loaded or written: no display settings, no profile.
        EXPECT_FALSE(fs::exists(root / "run" / "resolution.settings"));
        EXPECT_TRUE(fs::is_empty(root / "appdata"));
    }
    fs::remove_all(root);
}

} // namespace
