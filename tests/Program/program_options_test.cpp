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

// The content folder: the one argument that is neither an option nor a switch of the game's, or
// --content's; the game's switches (and a word that starts with '/' and names no path, which the
// command line tells ignored) are left to the command line in their order.
TEST(ProgramOptions, OneArgumentNamesTheContentFolder) {
    struct {
        std::vector<const char*> args;
        std::optional<std::string> folder;
        std::vector<std::string> switches;
        bool window;
    } rows[] = {
        {{}, std::nullopt, {}, false},
        {{"stray"}, "stray", {}, false},
        {{"/forceaa:4", "my content", "/default:language"}, "my content", {"/forceaa:4", "/default:language"}, false},
        {{"/tmp", "/forcewidth:640"}, "/tmp", {"/forcewidth:640"}, false},
        {{"/usr/share/no_such_folder"}, "/usr/share/no_such_folder", {}, false},
        {{"/forcewidht:640", "/x/forceaa:4"}, std::nullopt, {"/forcewidht:640", "/x/forceaa:4"}, false},
        {{"--content", "/forceaa:4", "--window"}, "/forceaa:4", {}, true},
        {{"--window", "--content=c", "/forceaa:2"}, "c", {"/forceaa:2"}, true},
    };
    for (const auto& row : rows) {
        const program_options_t got = read(row.args);
        EXPECT_EQ(got.request, program_request::run);
        EXPECT_EQ(got.content_folder, row.folder);
        EXPECT_EQ(got.switches, row.switches);
        EXPECT_EQ(got.window, row.window);
    }
}

// The usage names every switch the command line takes.
TEST(ProgramOptions, TheUsageNamesEverySwitch) {
    const std::string usage = program_usage();
    EXPECT_EQ(usage.rfind("usage: kelodrav [OPTION...] [SWITCH...] [CONTENT_FOLDER]\n", 0), 0u);
    for (const char* s : {"/forcewidth:N", "/forceshadow:N", "/forceaniso:N", "/forceaa:N", "/forceframeskip:N",
                          "/default:language", "/default:gfx_quality", "-h, --help", "--window",
                          "--content FOLDER, --content=FOLDER", "XDG_CONFIG_HOME"})
        EXPECT_NE(usage.find(s), std::string::npos) << s;
}

} // namespace
