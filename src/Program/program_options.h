#pragma once
// The program's own options, looked at before anything starts: "--help" (or "-h") asks for the usage,
// "--window" plays in a window, "--content FOLDER" (or "--content=FOLDER") names the content folder,
// and any other argument that starts with '-' is a mistake. The game's switches start with '/' and are
// left to the command line. Any other argument names the content folder too: a path, absolute when it
// starts with '/' and is no switch of the game's (it names something that exists, or holds a second
// '/'); a word that starts with '/' and is neither is left to the command line, which tells it ignored.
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
    bool window = false;                       // "--window"
    std::optional<std::string> content_folder; // as given
    std::vector<std::string> switches;         // the arguments left to the command line, in order
};

// The first argument after the program name that starts with '-' and is not one of the run's options
// decides; so does a second content folder.
program_options_t read_program_options(int argc, const char* const* argv);

// The usage: the command line, the content folder, the files read and written, and the environment.
const char* program_usage();
