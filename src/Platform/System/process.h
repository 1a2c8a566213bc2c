#pragma once
// Stand-ins for what the platform tells a process about itself: its module path, its environment,
// the user it runs for, and the message box (one line on stderr: caption, colon, text).
#include <optional>
#include <string>

namespace platform {

// The full path of the running program.
std::string module_file_name();

// The variable's value, or nothing when it is not set.
std::optional<std::string> environment_variable(const char* name);

// The login name of the user the process runs for; "player" when none can be found.
std::string user_name();

// A modal message with one OK button: here a line "caption: text" on stderr.
void show_message_box(const char* text, const char* caption);

// Ends the process at once with the status, as the platform does: buffered output is flushed, other
// threads stop with it and no static destructor runs. With a recorder installed (tests) the recorder
// receives the status instead and the call returns to its caller.
void exit_process(int status);
using exit_process_recorder_t = void (*)(int status);
// Installs a recorder (null removes it) and returns the previous one.
exit_process_recorder_t set_exit_process_recorder(exit_process_recorder_t recorder);

} // namespace platform
