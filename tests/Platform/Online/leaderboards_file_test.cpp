#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/Online/leaderboards_file.h"
#include "Platform/Online/online.h"
#include "Platform/System/files.h"
#include "support/scoped_env.h"
#include "support/temporary_files.h"

namespace {

using namespace platform::online;
namespace fs = std::filesystem;

constexpr uint64_t own_id = 0x0000'0001'0000'03E9;

// Takes the score answer and nothing else.
struct posted_t final : self_registering_listener_t<leaderboard_score_update_listener_t, listener_type::leaderboard_score_update> {
    void on_leaderboard_score_update_success(const char*, int32_t, uint32_t, uint32_t new_rank, request_t) override {
        rank = new_rank;
    }
    void on_leaderboard_score_update_failure(const char*, int32_t, failure_reason, request_t) override { rank = -1; }
    int64_t rank = 0;
};

class LeaderboardsFile : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("kd_boards_test_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = (folder_ / "boards.txt").string();
        reset_service();
    }
    void TearDown() override {
        reset_service();
        fs::remove_all(folder_);
    }

    // A new instance, as a new run of the program makes it: init reads the file KELODRAV_LEADERBOARDS names.
    void start(bool with_file = true) {
        reset_service();
        if (with_file)
            env_.set("KELODRAV_LEADERBOARDS", path_);
        else
            env_.unset("KELODRAV_LEADERBOARDS");
        instance_t* i = create_instance();
        i->init({});
        i->user().sign_in(0);
        i->process_data();
    }
    // The signed-in user posts; the answer's new rank (-1 for a failure).
    int64_t post(const char* board, int32_t score) {
        posted_t answer;
        const uint8_t details[8] = {1, 2, 3, 4, 0, 0, 0, 0};
        get_instance()->stats().set_leaderboard_score_with_details(board, score, details, sizeof details, false);
        get_instance()->process_data();
        return answer.rank;
    }
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string read() const {
        std::ifstream f(path_, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static std::vector<std::string> board(const char* name) {
        std::vector<std::string> out;
        if (const std::vector<board_entry_t>* entries = find_leaderboard(name))
            for (const board_entry_t& e : *entries)
                out.push_back(std::to_string(e.user_id) + " " + e.persona_name + " " + std::to_string(e.score) + " " +
                              std::to_string(e.details.size()));
        return out;
    }

    fs::path folder_;
    std::string path_;
    scoped_env_t env_;
};

// What one run posts, the next run's boards hold; the boards written by the stand-in's writer read back
// the same, names with spaces and entries without details included.
TEST_F(LeaderboardsFile, APostedScoreIsOnTheBoardInTheNextRun) {
    start();
    EXPECT_FALSE(fs::exists(path_)); // nothing to read, nothing written yet
    EXPECT_EQ(post("Arcade_Hard", 5000), 1);
    ASSERT_TRUE(fs::exists(path_));

    start();
    ASSERT_EQ(board("Arcade_Hard").size(), 1u);
    EXPECT_EQ(find_leaderboard("Arcade_Hard")->front().user_id, own_id);
    EXPECT_EQ(find_leaderboard("Arcade_Hard")->front().details, (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(post("Arcade_Hard", 4000), 1); // lower: the board keeps 5000
    EXPECT_EQ(find_leaderboard("Arcade_Hard")->front().score, 5000);

    add_leaderboard_entry("Arcade_Hard", {7, "Wing Seven", 9000, {}});
    add_leaderboard_entry("Story_Easy", {8, "eight", -3, {0xff}});
    const std::string before = leaderboards_file_text();
    ASSERT_TRUE(save_leaderboards_file(path_));
    start();
    EXPECT_EQ(leaderboards_file_text(), before);
    EXPECT_EQ(board("Arcade_Hard"), (std::vector<std::string>{"7 Wing Seven 9000 0", std::to_string(own_id) + " " +
                                                                  find_leaderboard("Arcade_Hard")->back().persona_name +
                                                                  " 5000 8"}));
    EXPECT_EQ(board("Story_Easy"), std::vector<std::string>{"8 eight -3 1"});
}

// A score sent in a run's last frame is on the board and in the file although the run ends before its
// answer (a slow one, or one that never comes); a refused post is not kept.
TEST_F(LeaderboardsFile, AScoreSentInTheLastFrameIsKept) {
    const uint8_t details[8] = {};
    for (const char* fault : {"set_leaderboard_score:answer:300", "set_leaderboard_score:never"}) {
        SCOPED_TRACE(fault);
        fs::remove(path_);
        env_.set("KELODRAV_ONLINE_FAULTS", fault);
        start();
        get_instance()->stats().set_leaderboard_score_with_details("Arcade_Easy", 700, details, 8, false);
        get_instance()->shutdown();
        env_.unset("KELODRAV_ONLINE_FAULTS");
        start();
        EXPECT_EQ(board("Arcade_Easy"), (std::vector<std::string>{std::to_string(own_id) + " " +
                                                                   find_leaderboard("Arcade_Easy")->front().persona_name +
                                                                   " 700 8"}));
    }
    fs::remove(path_);
    env_.set("KELODRAV_ONLINE_FAULTS", "set_leaderboard_score:refuse");
    start();
    EXPECT_EQ(post("Arcade_Easy", 700), -1);
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(find_leaderboard("Arcade_Easy"), nullptr);
    env_.unset("KELODRAV_ONLINE_FAULTS");
}

// A file that cannot be written says so with the reason, and the boards stay in memory.
TEST_F(LeaderboardsFile, AFailedWriteSaysWhy) {
    // A file stands where the folder goes: there is no file to read, and none can be written.
    path_ = (folder_ / "plain" / "boards.txt").string();
    std::ofstream(folder_ / "plain") << "x";
    start();
    testing::internal::CaptureStderr();
    EXPECT_EQ(post("Arcade_Easy", 5), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "leaderboards: " + path_ +
                  ": could not be written (no temporary file could be made beside it: Not a directory); the boards "
                  "of this run are kept in memory only\n");
    EXPECT_EQ(board("Arcade_Easy").size(), 1u);
}

// Runs killed as they wrote the file leave their temporaries beside it: the next run removes those
// over a minute old (their process gone) and says so; a younger one, maybe another computer's write
// going on, stays.
TEST_F(LeaderboardsFile, TheTemporariesOfKilledWritesAreRemoved) {
    write("kelodrav leaderboards 1\nArcade_Hard 5 100 - five\n");
    const auto now = fs::file_time_type::clock::now();
    const std::string old = leftover_of_killed_write(path_), young = leftover_of_killed_write(path_);
    ASSERT_FALSE(old.empty());
    ASSERT_FALSE(young.empty());
    fs::last_write_time(old, now - std::chrono::minutes(5));
    fs::last_write_time(young, now - std::chrono::seconds(5));
    testing::internal::CaptureStderr();
    start();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "leaderboards: " + path_ + ": 1 temporary file that a write cut short left is removed: " + old + "\n");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_EQ(board("Arcade_Hard").size(), 1u) << "the file is read as before";
}

// Without the variable the boards live for one run: nothing is read or written.
TEST_F(LeaderboardsFile, WithoutTheVariableNothingIsKept) {
    write("kelodrav leaderboards 1\nArcade_Hard 5 100 - five\n");
    const uint64_t writes = platform::file_writes_attempted();
    start(false);
    EXPECT_EQ(find_leaderboard("Arcade_Hard"), nullptr);
    EXPECT_EQ(post("Arcade_Hard", 10), 1);
    EXPECT_EQ(platform::file_writes_attempted(), writes);
    EXPECT_EQ(read(), "kelodrav leaderboards 1\nArcade_Hard 5 100 - five\n");
}

// Entries go in by score, highest first, ties in file order; a user listed twice on a board keeps the
// later line. CR line ends and blank lines are taken.
TEST_F(LeaderboardsFile, EntriesAreOrderedAndEachUserKeptOnce) {
    const board_file_t file = parse_leaderboards_file("kelodrav leaderboards 1\r\n"
                                                      "B 1 10 - one\r\n\n"
                                                      "B 2 30 - two\n"
                                                      "B 3 10 - three\n"
                                                      "B 1 20 00 one again\n");
    EXPECT_EQ(file.error, "");
    ASSERT_EQ(file.entries.size(), 4u);
    write("kelodrav leaderboards 1\nB 1 10 - one\nB 2 30 - two\nB 3 10 - three\nB 1 20 00 one again\n");
    start();
    EXPECT_EQ(board("B"), (std::vector<std::string>{"2 two 30 0", "1 one again 20 1", "3 three 10 0"}));
}

// A damaged line is reported with its number and left out, the others are read; a file that is not
// a boards file gives nothing.
TEST_F(LeaderboardsFile, DamagedLinesAreReportedAndLeftOut) {
    const std::string good = "Good 1 5 - fine\n";
    const struct {
        std::string text;
        std::string error;
        size_t entries;
    } cases[] = {
        {"kelodrav leaderboards 2\n" + good, "line 1: not a leaderboards file (no \"kelodrav leaderboards 1\")", 0},
        {"", "line 1: not a leaderboards file (no \"kelodrav leaderboards 1\")", 0},
        {"kelodrav leaderboards 1\nBad-name 1 5 - x\n" + good,
         "line 2: board name with a character other than a letter, digit or '_'", 1},
        {"kelodrav leaderboards 1\n" + std::string(65, 'B') + " 1 5 - x\n" + good, "line 2: board name missing or too long", 1},
        {"kelodrav leaderboards 1\n 1 5 - x\n" + good, "line 2: board name missing or too long", 1},
        {"kelodrav leaderboards 1\nB -1 5 - x\n" + good, "line 2: user id not a 64-bit number", 1},
        {"kelodrav leaderboards 1\nB 18446744073709551616 5 - x\n" + good, "line 2: user id not a 64-bit number", 1},
        {"kelodrav leaderboards 1\nB 1 2147483648 - x\n" + good, "line 2: score not a 32-bit number", 1},
        {"kelodrav leaderboards 1\nB 1 5\n" + good, "line 2: details not an even run of at most 128 hex digits", 1},
        {"kelodrav leaderboards 1\nB 1 5 abc x\n" + good, "line 2: details not an even run of at most 128 hex digits", 1},
        {"kelodrav leaderboards 1\nB 1 5 " + std::string(130, '0') + " x\n" + good,
         "line 2: details not an even run of at most 128 hex digits", 1},
        {"kelodrav leaderboards 1\nB 1 5 0g x\n" + good, "line 2: details not hex", 1},
        {"kelodrav leaderboards 1\nB 1 5 - " + std::string(256, 'n') + "\n" + good, "line 2: persona name longer than 255 bytes", 1},
        {"kelodrav leaderboards 1\nB 1 5 - a\tb\n" + good, "line 2: persona name with a control character", 1},
        {"kelodrav leaderboards 1\n" + good + "B 1 5 - " + std::string(255, 'n') + "\n", "", 2},
    };
    for (const auto& c : cases) {
        const board_file_t file = parse_leaderboards_file(c.text);
        EXPECT_EQ(file.error, c.error) << c.text.substr(0, 60);
        EXPECT_EQ(file.entries.size(), c.entries) << c.text.substr(0, 60);
    }
}

// A file that is not whole is never written over: its readable entries are on the boards, the run's
// posts stay in memory, and the file keeps every byte it had.
TEST_F(LeaderboardsFile, ADamagedFileIsNotWrittenOver) {
    const std::string damaged = "kelodrav leaderboards 1\nArcade_Hard 5 100 - five\nArcade_Hard x 1 - broken\n";
    write(damaged);
    testing::internal::CaptureStderr();
    start();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("leaderboards: " + path_ + ": line 3: user id not a 64-bit number"), std::string::npos) << err;
    EXPECT_EQ(board("Arcade_Hard"), std::vector<std::string>{"5 five 100 0"});
    EXPECT_EQ(post("Arcade_Hard", 500), 1);
    EXPECT_EQ(read(), damaged);

    // Mended, it is kept again.
    write("kelodrav leaderboards 1\nArcade_Hard 5 100 - five\n");
    start();
    EXPECT_EQ(post("Arcade_Hard", 500), 1);
    start();
    EXPECT_EQ(board("Arcade_Hard").size(), 2u);
}

// Control bytes of a name the service holds become '?' in the file, which then reads back whole.
TEST_F(LeaderboardsFile, NamesTheFileCannotHoldAreWrittenReadable) {
    add_leaderboard_entry("B", {1, std::string("a\nb\0c", 5), 1, {}});
    ASSERT_TRUE(save_leaderboards_file(path_));
    const board_file_t file = parse_leaderboards_file(read());
    EXPECT_EQ(file.error, "");
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0].entry.persona_name, "a?b?c");
}

} // namespace
