#pragma once
// The program's own options, looked at before anything starts: "--help" (or "-h") asks for the usage,
// and any other argument that starts with '-' is a mistake. The game's switches start with '/' and
// are left to the command line; other arguments are ignored there, as they always were.
#include <string>

enum class program_request { run, help, unknown_option };

struct program_options_t {
    program_request request = program_request::run;
    std::string option; // the unknown option
};

// The first argument after the program name that starts with '-' decides.
program_options_t read_program_options(int argc, const char* const* argv);

// The usage: the command line, the files read from the working folder and the environment.
const char* program_usage();
