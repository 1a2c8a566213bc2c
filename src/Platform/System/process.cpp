/*
 * Answers questions about the running process from Linux and POSIX calls, with a fallback or an
 * empty result where a call fails. Exiting goes through a replaceable function pointer, so a test
 * can receive the status and carry on.
 */
#include "Platform/System/process.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

std::string module_file_name() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::string user_name() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // The name points into buffer, so it is copied into the returned string before buffer goes. A
    // failed or empty lookup falls through to the environment.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return found->pw_name;
    for (const char* variable : {"USER", "LOGNAME"})
        if (auto value = environment_variable(variable); value && !value->empty())
            return *value;
    return "player";
}

namespace {
exit_process_recorder_t exit_recorder = nullptr;
}

void exit_process(int status) {
    if (exit_recorder) {
        exit_recorder(status);
        return;
    }
    // _Exit need not flush stdio, so buffered text could be lost without this.
    std::fflush(nullptr);
    std::_Exit(status);
}

exit_process_recorder_t set_exit_process_recorder(exit_process_recorder_t recorder) {
    exit_process_recorder_t previous = exit_recorder;
    exit_recorder = recorder;
    return previous;
}

void show_message_box(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

} // namespace platform
