/*
 * Keeps one folder setting and joins file names to it, treating an empty folder and no folder as
 * different cases.
 */
#include "Core/settings_folder.h"

namespace {

// A function-local static is built on first use, so the folder is ready whenever it is first asked
// for.
std::optional<std::string>& folder() {
    static std::optional<std::string> value{""};
    return value;
}

} // namespace

void set_settings_folder(const std::optional<std::string>& value) { folder() = value; }

std::string settings_path(const char* name) {
    const std::optional<std::string>& f = folder();
    if (!f)
        return "";
    return f->empty() ? std::string(name) : *f + "/" + name;
}
