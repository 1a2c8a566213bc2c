#include <gtest/gtest.h>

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
    };
    for (const auto& row : rows) {
        const program_options_t got = read(row.args);
        EXPECT_EQ(got.request, row.request) << (row.args.empty() ? "" : row.args.back());
        EXPECT_EQ(got.option, row.option);
    }
}

// The usage names every switch the command line takes.
TEST(ProgramOptions, TheUsageNamesEverySwitch) {
    const std::string usage = program_usage();
    EXPECT_EQ(usage.rfind("usage: kelodrav [SWITCH...]\n", 0), 0u);
    for (const char* s : {"/forcewidth:N", "/forceshadow:N", "/forceaniso:N", "/forceaa:N", "/forceframeskip:N",
                          "/default:language", "/default:gfx_quality", "-h, --help"})
        EXPECT_NE(usage.find(s), std::string::npos) << s;
}

} // namespace
