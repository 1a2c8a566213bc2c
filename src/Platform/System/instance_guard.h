#pragma once
// Stand-in for the named object that keeps a second copy of the program from running: an advisory
// lock on a file named after the guard, held until the guard is closed or the process ends.
#include <string>

namespace platform {

struct instance_guard_t;

struct instance_guard_result {
    instance_guard_t* guard = nullptr; // null when the guard exists elsewhere or could not be made
    bool already_exists = false;       // another process holds a guard of this name
};

// The lock file: "<name>.lock" in XDG_RUNTIME_DIR, else "<name>-<uid>.lock" in TMPDIR or /tmp.
// Empty for a name that could not be a file name.
std::string instance_guard_path(const char* name);

instance_guard_result create_instance_guard(const char* name);
void close_instance_guard(instance_guard_t* guard);

} // namespace platform
