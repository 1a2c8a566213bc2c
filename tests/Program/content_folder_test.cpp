// The content a run plays and where its settings files go: the folder the player names (a path from
// the folder it started in), else the working folder with content, else the installed default
// content; the settings beside content the player may write to, else in the configuration folder,
// never in read-only content nor in the installed content.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "Core/settings_folder.h"
#include "Program/content_folder.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

class ContentFolder : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_content_folder_" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* folder : {"start", "mine", "installed", "empty", "read_only"})
            fs::create_directories(root_ / folder);
        std::ofstream(root_ / "mine" / "memfile.bin") << "x";
        std::ofstream(root_ / "installed" / "render.bin") << "x";
        std::ofstream(root_ / "read_only" / "kelodrav_data.bin") << "x";
        std::ofstream(root_ / "a_file") << "x";
        fs::create_directories(root_ / "empty" / "memfile.bin"); // a folder of that name is no content
        ::chmod((root_ / "read_only").c_str(), 0555);
        env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
    }
    void TearDown() override {
        ::chmod((root_ / "read_only").c_str(), 0755);
        fs::remove_all(root_);
        set_settings_folder("");
    }
    content_choice_t choose(const std::optional<std::string>& named, const char* start = "start") {
        return choose_content(named, (root_ / start).string(), (root_ / "installed").string());
    }
    std::string at(const char* folder) const { return (root_ / folder).string(); }

    fs::path root_;
    scoped_env_t env_;
};

TEST_F(ContentFolder, TheNamedFolderPlaysAndAPathMeansTheStartFolder) {
    struct {
        std::optional<std::string> named;
        const char* start;
        std::string folder;
    } rows[] = {
        {"../mine", "start", at("mine")},
        {at("mine") + "/", "start", at("mine")},
        {"../installed", "start", at("installed")},
        {std::nullopt, "mine", at("mine")},         // the working folder holds content
        {std::nullopt, "start", at("installed")},   // it does not: the installed content
    };
    for (const auto& row : rows) {
        const content_choice_t c = choose(row.named, row.start);
        EXPECT_EQ(c.error, "") << row.folder;
        EXPECT_EQ(c.folder, row.folder);
    }
    // Nothing installed: a working folder with content plays, one without is nothing to play.
    EXPECT_EQ(choose_content(std::nullopt, at("mine"), "").folder, at("mine"));
    const content_choice_t bare = choose_content(std::nullopt, at("start"), "");
    EXPECT_EQ(bare.error, "no content in this folder (none of memfile.bin, render.bin, kelodrav_data.bin, "
                          "gui_loading_logos_zkw.bin, gui_texttyper.bin) and no default content installed: name a "
                          "content folder (kelodrav FOLDER), or scripts/run plays the default content");
    EXPECT_EQ(bare.folder, "");
}

TEST_F(ContentFolder, AFolderThatHoldsNoContentIsOneLine) {
    EXPECT_EQ(choose("../nowhere").error, "\"../nowhere\": no such folder");
    EXPECT_EQ(choose("../a_file").error, "\"../a_file\" is not a folder");
    EXPECT_EQ(choose(at("empty")).error,
              "\"" + at("empty") + "\" holds no content (none of memfile.bin, render.bin, kelodrav_data.bin, "
                                   "gui_loading_logos_zkw.bin, gui_texttyper.bin)");
    EXPECT_EQ(choose(std::string("bad\x1b[2J")).error, "\"bad\\x1b[2J\": no such folder");
}

TEST_F(ContentFolder, SettingsGoBesideWritableContentElseToTheConfigurationFolder) {
    const std::optional<std::string> config = at("config") + "/kelodrav";
    EXPECT_EQ(choose("../mine").settings_folder, std::optional<std::string>(""));
    EXPECT_EQ(choose("../read_only").settings_folder, config);
    // The installed content is never written, though its owner might.
    ASSERT_TRUE(may_write_folder(at("installed")));
    EXPECT_EQ(choose(std::nullopt).settings_folder, config);
    EXPECT_EQ(choose("../installed").settings_folder, config);
    // Without XDG_CONFIG_HOME, HOME's; with neither, nowhere.
    env_.unset("XDG_CONFIG_HOME");
    env_.set("HOME", "home");
    EXPECT_EQ(choose("../read_only").settings_folder, at("start") + "/home/.config/kelodrav");
    env_.unset("HOME");
    EXPECT_EQ(choose("../read_only").settings_folder, std::nullopt);
}

// What `look` says as a user without privileges: root may search any folder, so as root it looks from
// a child that has taken nobody's ids. Nothing when the ids cannot be dropped here.
std::optional<std::string> as_unprivileged_user(const std::function<std::string()>& look) {
    if (::geteuid() != 0)
        return look();
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(3);
        const std::string said = look();
        const bool written = ::write(out[1], said.data(), said.size()) == ssize_t(said.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(out[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return said;
}

// A folder the player may not search, and a loop of symbolic links, are told in the system's words,
// not taken for a folder without content or a missing one.
TEST_F(ContentFolder, AFolderThatCannotBeReadSaysWhy) {
    fs::create_directory_symlink(root_ / "loop", root_ / "loop");
    EXPECT_EQ(choose("../loop").error, "\"../loop\" cannot be read: Too many levels of symbolic links");
    EXPECT_EQ(choose("../loop/deeper").error,
              "\"../loop/deeper\" cannot be read: Too many levels of symbolic links");

    fs::create_directories(root_ / "locked");
    std::ofstream(root_ / "locked" / "memfile.bin") << "x";
    ::chmod((root_ / "locked").c_str(), 0);
    const auto said = as_unprivileged_user([&] {
        return choose("../locked").error + "\n" + choose(std::nullopt, "locked").error;
    });
    ::chmod((root_ / "locked").c_str(), 0755);
    if (!said)
        GTEST_SKIP() << "running as root, and nobody's ids cannot be taken here to look as a player would";
    EXPECT_EQ(*said, "\"../locked\" cannot be read: Permission denied\n"
                     "the working folder cannot be read: Permission denied");
    // With the permission back, the same folder plays.
    EXPECT_EQ(choose("../locked").folder, at("locked"));
}

// A folder without a write bit is read-only for root as well, whom the system would let write.
TEST_F(ContentFolder, AFolderWithoutAWriteBitIsReadOnlyForEveryone) {
    EXPECT_TRUE(may_write_folder(at("mine")));
    EXPECT_FALSE(may_write_folder(at("read_only")));
    EXPECT_FALSE(may_write_folder(at("nowhere")));
    EXPECT_FALSE(may_write_folder(at("a_file")));
}

TEST_F(ContentFolder, EnteringTheFolderKeepsTheEnvironmentsPathsAndMakesTheSettingsFolder) {
    const fs::path before = fs::current_path();
    env_.set("KELODRAV_PAD_SCRIPT", "pad.txt");
    env_.set("APPDATA", "profile");
    env_.set("KELODRAV_GPU_REPORT", "/abs/gpu.json");
    content_choice_t c = choose("../read_only");
    std::string error;
    ASSERT_TRUE(enter_content_folder(c, at("start"), error)) << error;
    EXPECT_EQ(fs::current_path(), root_ / "read_only");
    fs::current_path(before);
    EXPECT_EQ(std::string(std::getenv("KELODRAV_PAD_SCRIPT")), at("start") + "/pad.txt");
    EXPECT_EQ(std::string(std::getenv("APPDATA")), at("start") + "/profile");
    EXPECT_EQ(std::string(std::getenv("KELODRAV_GPU_REPORT")), "/abs/gpu.json");
    EXPECT_TRUE(fs::is_directory(root_ / "config" / "kelodrav"));
    EXPECT_EQ(settings_path("resolution.settings"), at("config") + "/kelodrav/resolution.settings");

    // Content in the working folder: nothing moves, and the settings stay beside it.
    env_.set("KELODRAV_PAD_SCRIPT", "pad.txt");
    c = choose(std::nullopt, "mine");
    ASSERT_TRUE(enter_content_folder(c, at("mine"), error)) << error;
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(std::string(std::getenv("KELODRAV_PAD_SCRIPT")), "pad.txt");
    EXPECT_EQ(settings_path("resolution.settings"), "resolution.settings");

    c.settings_folder = std::nullopt;
    ASSERT_TRUE(enter_content_folder(c, at("mine"), error));
    EXPECT_EQ(settings_path("kddiag.txt"), "");

    // A user without a profile folder of its own keeps the profile where the program started.
    for (const char* name : {"APPDATA", "USERPROFILE", "XDG_DATA_HOME", "HOME"})
        env_.unset(name);
    c = choose("../mine");
    ASSERT_TRUE(enter_content_folder(c, at("start"), error)) << error;
    fs::current_path(before);
    EXPECT_EQ(std::string(std::getenv("APPDATA")), at("start"));
}

} // namespace
