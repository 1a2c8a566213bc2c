#pragma once
// The program's own options, looked at before anything starts: "--help" (or "-h") asks for the usage,
// "--window" plays in a window and "--headless" without one (the last of the two counts), "--content
// FOLDER" (or "--content=FOLDER") names the content folder, and any other argument that starts with '-'
// is a mistake. An argument with a switch's form ("/name:value", or a switch's name) is left to the
// command line, which tells one it does not know ignored. Any other argument names the content folder
// too, "/games" as well as "games".
#include <optional>
#include <string>
#include <vector>

enum class program_request {
    run,
    help,
    unknown_option,
    missing_folder, // "--content" with nothing after it
    two_folders,    // a second content folder
};

struct program_options_t {
    program_request request = program_request::run;
    std::string option;                        // the unknown option; the second content folder
    std::string display;                       // "window" (--window), "none" (--headless) or ""
    std::optional<std::string> content_folder; // as given
    std::vector<std::string> switches;         // the arguments left to the command line, in order
};

// The first argument after the program name that starts with '-' and is not one of the run's options
// decides; so does a second content folder.
program_options_t read_program_options(int argc, const char* const* argv);

// The usage: the command line, the content folder, the files read and written, and the environment.
const char* program_usage();
