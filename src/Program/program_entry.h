#pragma once
// The program: start-up, the main loop and shut-down, around the application object.
#include <string>

namespace platform {
struct instance_guard_t;
}

// Runs the program with its command line (the arguments after the program name, separated by
// spaces). Returns the exit code: 0 after a normal run; 1 when another copy is running or the
// guard against one cannot be made, when no window could be created, and when the script host
// could not start (after a message box and an orderly shut-down).
int WinMain(const std::string& command_line);

// Held from start-up to the end of shut-down; null otherwise.
extern platform::instance_guard_t* instance_guard;

inline constexpr const char* memfile_name = "memfile.bin";
