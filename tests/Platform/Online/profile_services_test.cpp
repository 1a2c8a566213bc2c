// The stand-in's achievements, friend list and cloud storage.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"
#include "support/scoped_env.h"

namespace {

using namespace platform::online;
namespace fs = std::filesystem;

// Records what each listener type was told.
struct answers_t final {
    // Nothing here registers the listeners by hand, so an answers_t only has to exist before
    // process_data() runs. Each one appends a letter for its type and a sign for the result, "R-"
    // being a failed retrieve.
    struct stats_l : self_registering_listener_t<user_stats_and_achievements_retrieve_listener_t,
                                                 listener_type::user_stats_and_achievements_retrieve> {
        std::string* trace;
        void on_user_stats_and_achievements_retrieve_success(uint64_t) override { *trace += "R+"; }
        void on_user_stats_and_achievements_retrieve_failure(uint64_t, failure_reason) override { *trace += "R-"; }
    } stats;
    struct store_l : self_registering_listener_t<stats_and_achievements_store_listener_t,
                                                 listener_type::stats_and_achievements_store> {
        std::string* trace;
        void on_user_stats_and_achievements_store_success() override { *trace += "S+"; }
        void on_user_stats_and_achievements_store_failure(failure_reason) override { *trace += "S-"; }
    } store;
    struct friends_l : self_registering_listener_t<friend_list_listener_t, listener_type::friend_list> {
        std::string* trace;
        void on_friend_list_retrieve_success() override { *trace += "F+"; }
        void on_friend_list_retrieve_failure(failure_reason) override { *trace += "F-"; }
    } friends;
    // All three listeners write into this one string, so it shows the order of answers across
    // types as well as their number: "R+S+S-" is one retrieve, one store that worked and one that
    // failed, in that order.
    std::string trace;
    answers_t() { stats.trace = store.trace = friends.trace = &trace; }
};

class OnlineProfileServices : public testing::Test {
protected:
    // The variable is set before create_instance(), so the instance never runs against another
    // cloud folder. The process id in the name keeps test processes running at the same time
    // apart, and the folder is removed but not made again, so a test starts with no folder at all.
    void SetUp() override {
        reset_service();
        dir_ = fs::temp_directory_path() / ("kd_cloud_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        env_.set("KELODRAV_CLOUD_DIR", dir_.string());
        i = create_instance();
        i->init({});
    }
    void TearDown() override {
        reset_service();
        fs::remove_all(dir_);
    }
    // Reads the disk directly instead of asking the service, so a fault set on the storage calls
    // cannot colour the result. A file that cannot be opened gives an empty string, the same as an
    // empty file.
    std::string stored(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
    scoped_env_t env_;
    // The tests never delete it. After reset_instance() it has to be taken again from
    // create_instance() and given init() before its next use.
    instance_t* i = nullptr;
};

TEST_F(OnlineProfileServices, AchievementsAreStoredWhenTheStoreIsAnswered) {
    answers_t answers;
    // Both start at the opposite of what the first query should give, so the checks prove that
    // get_achievement() writes its two outputs.
    bool unlocked = true;
    uint32_t time = 1;
    i->stats().request_user_stats_and_achievements();
    EXPECT_EQ(answers.trace, "") << "answers come only inside the pump";
    i->process_data();
    EXPECT_EQ(answers.trace, "R+");
    i->stats().get_achievement("ACHIEVEMENT_11", unlocked, time);
    EXPECT_FALSE(unlocked);
    EXPECT_EQ(time, 0u);
    // A name the service does not know throws instead of reading as locked; ACHIEVEMENT_11 is
    // known, ACHIEVEMENT_12 is not.
    EXPECT_THROW(i->stats().get_achievement("ACHIEVEMENT_12", unlocked, time), online_error_t);
    EXPECT_THROW(i->stats().set_achievement("nothing"), online_error_t);

    i->stats().set_achievement("ACHIEVEMENT_3");
    i->stats().get_achievement("ACHIEVEMENT_3", unlocked, time);
    EXPECT_TRUE(unlocked) << "the instance sees its own set";
    // stored_achievement() looks at the service's stored state, which the set has not reached yet;
    // the instance alone knows of it until the store is made.
    EXPECT_FALSE(stored_achievement("ACHIEVEMENT_3")->unlocked);
    i->stats().store_stats_and_achievements();
    i->process_data();
    EXPECT_EQ(answers.trace, "R+S+");
    EXPECT_TRUE(stored_achievement("ACHIEVEMENT_3")->unlocked);
    // The set_achievement("nothing") that threw above is not counted, so one set and one store
    // remain.
    EXPECT_EQ(achievement_sets(), 1u);
    EXPECT_EQ(achievement_stores(), 1u);

    // A refused store loses the set; a fresh instance sees the stored state.
    set_call_fault(call::store_stats, {call_outcome::refuse});
    i->stats().set_achievement("ACHIEVEMENT_4");
    i->stats().store_stats_and_achievements();
    i->process_data();
    // The refusal arrives as a failure answer in the pump; the store call itself does not throw.
    EXPECT_EQ(answers.trace, "R+S+S-");
    // Only the instance is reset. Calling reset_service() here would put the stored state in
    // question, and that state is what the new instance is checked against.
    reset_instance();
    i = create_instance();
    i->init({});
    i->stats().get_achievement("ACHIEVEMENT_4", unlocked, time);
    EXPECT_FALSE(unlocked);
    i->stats().get_achievement("ACHIEVEMENT_3", unlocked, time);
    EXPECT_TRUE(unlocked);
}

TEST_F(OnlineProfileServices, TheFriendListIsAnsweredInThePump) {
    answers_t answers;
    set_friends({{7, "seven"}, {9, "nine"}});
    set_call_fault(call::request_friend_list, {call_outcome::twice});
    i->friends().request_friend_list();
    i->process_data();
    i->process_data();
    // One request with the "twice" fault gives two answers, and both have come by the end of the
    // second pump. The list is not doubled by it: the count below stays 2.
    EXPECT_EQ(answers.trace, "F+F+");
    EXPECT_EQ(i->friends().friend_count(), 2u);
    // The index counts from 0, so 1 is the second friend set above.
    EXPECT_EQ(i->friends().friend_by_index(1), 9u);
    cut_connection();
    // With the connection cut the request throws at once, with no answer to wait for.
    EXPECT_THROW(i->friends().request_friend_list(), online_error_t);
}

TEST_F(OnlineProfileServices, StorageKeepsPlainNamedFilesInItsFolder) {
    const std::string bytes = "profile bytes";
    auto write = [&](const char* name, const std::string& b) {
        i->storage().file_write(name, b.data(), uint32_t(b.size()));
    };
    EXPECT_THROW(i->storage().file_size("kelodravvn.bin"), no_such_file_error_t) << "no file yet";
    write("kelodravvn.bin", bytes);
    EXPECT_EQ(stored("kelodravvn.bin"), bytes);
    EXPECT_EQ(i->storage().file_size("kelodravvn.bin"), bytes.size());
    char buffer[64] = {};
    // Asking for 7 of the 13 stored bytes gives the first 7.
    EXPECT_EQ(i->storage().file_read("kelodravvn.bin", buffer, 7), 7u);
    EXPECT_EQ(std::string(buffer, 7), "profile");

    // Both kinds of slash are refused, as are the empty name and the two dot names, so a name
    // cannot lead out of the folder or into one below it.
    for (const char* name : {"", ".", "..", "../escape", "a/b", "a\\b"})
        EXPECT_THROW(write(name, bytes), online_error_t) << name;
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));

    // Hostile answers: a short read, a size that lies, a write that breaks off.
    service_faults().storage_read_limit = 5;
    // The buffer has room for 64 bytes and the file holds 13, but the limit lets 5 through: a
    // caller has to go by the returned count.
    EXPECT_EQ(i->storage().file_read("kelodravvn.bin", buffer, sizeof buffer), 5u);
    service_faults().storage_size_lie = 100;
    // Told as 113 while the file still holds 13 bytes.
    EXPECT_EQ(i->storage().file_size("kelodravvn.bin"), bytes.size() + 100);
    service_faults().storage_write_cut_at = 3;
    EXPECT_THROW(write("kelodravvn.bin", "new bytes"), online_error_t);
    EXPECT_EQ(stored("kelodravvn.bin"), bytes);
    // Cleared so that the next throw can only come from the refused call.
    service_faults().storage_write_cut_at.reset();
    set_call_fault(call::file_write, {call_outcome::refuse});
    EXPECT_THROW(write("kelodravvn.bin", "new bytes"), online_error_t);
    EXPECT_EQ(stored("kelodravvn.bin"), bytes);
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().extension(), ".bin") << "a temporary file is left: " << entry.path();
}

// The size query says "no such file" for a file that is not there alone; one it cannot tell (refused,
// a failing query, too large for a size, not a plain file) is another error: the file may be there.
// A file over the 1 MiB the service keeps has its size told, and its read fails.
TEST_F(OnlineProfileServices, OnlyAMissingFileIsNoSuchFile) {
    // Turns the outcome of a size query into text: "no such file" for the missing-file error, the
    // message of another online error, or "told" when a size came back. The missing-file error has
    // the first handler so that the general one cannot take it.
    auto size_error = [&](const char* name) -> std::string {
        try {
            i->storage().file_size(name);
        } catch (const no_such_file_error_t&) {
            return "no such file";
        } catch (const online_error_t& e) {
            return e.what();
        }
        return "told";
    };
    EXPECT_EQ(size_error("kelodravvn.bin"), "no such file");
    // This makes the cloud folder as well as a folder under the file's name; the links and the
    // large file below need the outer one.
    fs::create_directories(dir_ / "kelodravvn.bin");
    EXPECT_EQ(size_error("kelodravvn.bin"), "the stored name is not a plain file");
    fs::remove(dir_ / "kelodravvn.bin");
    // The two links point at each other, so following either never reaches a file and the system
    // gives up with the text checked below.
    fs::create_symlink(dir_ / "loop", dir_ / "kelodravvn.bin");
    fs::create_symlink(dir_ / "kelodravvn.bin", dir_ / "loop");
    EXPECT_EQ(size_error("kelodravvn.bin"), "the size query failed: Too many levels of symbolic links");
    fs::remove(dir_ / "kelodravvn.bin");
    fs::remove(dir_ / "loop");
    // 1048577 bytes, one more than the limit. The unnamed stream closes at the end of this
    // statement, so the whole file is on disk before the query.
    std::ofstream(dir_ / "kelodravvn.bin", std::ios::binary) << std::string((1 << 20) + 1, 'x');
    EXPECT_EQ(size_error("kelodravvn.bin"), "told");
    EXPECT_EQ(i->storage().file_size("kelodravvn.bin"), (1u << 20) + 1);
    char byte;
    // Asking for a single byte fails too: the limit is held against the file's size, not the bytes
    // asked for.
    EXPECT_THROW(i->storage().file_read("kelodravvn.bin", &byte, 1), online_error_t);
    set_call_fault(call::file_size, {call_outcome::refuse});
    EXPECT_EQ(size_error("kelodravvn.bin"), "the service refused the size query");
    fs::remove(dir_ / "kelodravvn.bin");
    EXPECT_EQ(size_error("kelodravvn.bin"), "the service refused the size query") << "refused: not told absent";
}

TEST(CloudStorageFolder, TheVariableElseBesideTheProfile) {
    scoped_env_t env;
    env.set("KELODRAV_CLOUD_DIR", "/c");
    EXPECT_EQ(cloud_storage_folder(), "/c");
    // An empty variable counts as unset, so the folder is derived from APPDATA.
    env.set("KELODRAV_CLOUD_DIR", "");
    env.set("APPDATA", "/p");
    EXPECT_EQ(cloud_storage_folder(), "/p/KeloDravVN.cloud");
}

} // namespace
