#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Program/program_options.h"

namespace {

program_options_t read(std::vector<const char*> args) {
    args.insert(args.begin(), "kelodrav");
    return read_program_options(int(args.size()), args.data());
}

// Only an argument that starts with '-' is an option; the game's '/' switches and anything else run.
TEST(ProgramOptions, TheFirstDashArgumentDecides) {
    struct {
        std::vector<const char*> args;
        program_request request;
        const char* option;
    } rows[] = {
        {{}, program_request::run, ""},
        {{"/forcewidth:1280", "/default:language", "stray"}, program_request::run, ""},
        {{"--help"}, program_request::help, ""},
        {{"/forceaa:4", "-h"}, program_request::help, ""},
        {{"--help", "--frobnicate"}, program_request::help, ""},
        {{"--helps"}, program_request::unknown_option, "--helps"},
        {{"-H"}, program_request::unknown_option, "-H"},
        {{"-"}, program_request::unknown_option, "-"},
        {{"/forceaa:4", "--forceaa:4", "--help"}, program_request::unknown_option, "--forceaa:4"},
        {{"--window", "--content=x", "--help"}, program_request::help, ""},
        {{"--content"}, program_request::missing_folder, "--content"},
        {{"--content="}, program_request::missing_folder, "--content"},
        {{"a", "--content", "b"}, program_request::two_folders, "b"},
        {{"a", "/tmp"}, program_request::two_folders, "/tmp"},
    };
    for (const auto& row : rows) {
        const program_options_t got = read(row.args);
        EXPECT_EQ(got.request, row.request) << (row.args.empty() ? "" : row.args.back());
        EXPECT_EQ(got.option, row.option);
    }
}

// The content folder: the one argument that is neither an option nor of a switch's form, or
// --content's. A word of a switch's form ("/name:value", a switch's name, a token holding a switch) is
// left to the command line in its order, which tells one it does not know ignored; any other is the
// folder, one level under the root or a typo of one ("/kelo", "/games") as well.
TEST(ProgramOptions, OneArgumentNamesTheContentFolder) {
    struct {
        std::vector<const char*> args;
        std::optional<std::string> folder;
        std::vector<std::string> switches;
    } rows[] = {
        {{}, std::nullopt, {}},
        {{"stray"}, "stray", {}},
        {{"/forceaa:4", "my content", "/default:language"}, "my content", {"/forceaa:4", "/default:language"}},
        {{"/tmp", "/forcewidth:640"}, "/tmp", {"/forcewidth:640"}},
        {{"/kelo"}, "/kelo", {}},
        {{"/games"}, "/games", {}},
        {{"/"}, "/", {}},
        {{"/usr/share/no_such_folder"}, "/usr/share/no_such_folder", {}},
        {{"/home/me/a:b"}, "/home/me/a:b", {}},
        {{"/forcewidht:640", "/x/forceaa:4", "x/forceaa:4"}, std::nullopt, {"/forcewidht:640", "/x/forceaa:4", "x/forceaa:4"}},
        {{"/forcewidth=640", "/forcewidth", "/default", "/frame_skip:2"}, std::nullopt,
         {"/forcewidth=640", "/forcewidth", "/default", "/frame_skip:2"}},
        {{"/forcewidthx"}, "/forcewidthx", {}},
        {{"/:4"}, "/:4", {}},
        {{"--content", "/forceaa:4", "--window"}, "/forceaa:4", {}},
        {{"--window", "--content=c", "/forceaa:2"}, "c", {"/forceaa:2"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.empty() ? "" : row.args.front());
        const program_options_t got = read(row.args);
        EXPECT_EQ(got.request, program_request::run);
        EXPECT_EQ(got.content_folder, row.folder);
        EXPECT_EQ(got.switches, row.switches);
    }
}

// The display: the window unless --headless asks for none; of the two, the last counts, and without
// either the environment decides.
TEST(ProgramOptions, WindowAndHeadlessNameTheDisplay) {
    const struct {
        std::vector<const char*> args;
        const char* display;
    } rows[] = {
        {{}, ""},
        {{"--window"}, "window"},
        {{"--headless"}, "none"},
        {{"--headless", "c", "--window"}, "window"},
        {{"--window", "--headless"}, "none"},
    };
    for (const auto& row : rows) {
        const program_options_t got = read(row.args);
        EXPECT_EQ(got.request, program_request::run);
        EXPECT_EQ(got.display, row.display);
    }
}

// The usage names every switch the command line takes.
TEST(ProgramOptions, TheUsageNamesEverySwitch) {
    const std::string usage = program_usage();
    EXPECT_EQ(usage.rfind("usage: kelodrav [OPTION...] [SWITCH...] [CONTENT_FOLDER]\n", 0), 0u);
    for (const char* s : {"/forcewidth:N", "/forceshadow:N", "/forceaniso:N", "/forceaa:N", "/forceframeskip:N",
                          "/default:language", "/default:gfx_quality", "-h, --help", "--window", "--headless",
                          "--content FOLDER, --content=FOLDER", "XDG_CONFIG_HOME"})
        EXPECT_NE(usage.find(s), std::string::npos) << s;
}

} // namespace
