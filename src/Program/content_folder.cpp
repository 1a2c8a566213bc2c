#include "Program/content_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Core/settings_folder.h"
#include "Platform/System/files.h"
#include "Platform/System/process.h"
#include "Platform/System/shown_text.h"

#ifndef KD_INSTALLED_CONTENT
#define KD_INSTALLED_CONTENT "../share/kelodrav" // from the program's folder
#endif

namespace {

namespace fs = std::filesystem;

// Every variable the program reads as a path.
constexpr const char* path_variables[] = {
    "KELODRAV_INPUT_SCRIPT", "KELODRAV_PAD_SCRIPT", "KELODRAV_GPU_REPORT",   "KELODRAV_AUDIO_REPORT",
    "KELODRAV_AUDIO_WAV",    "KELODRAV_SCENE_REPORT", "KELODRAV_FRONTEND_REPORT", "KELODRAV_FRAME_REPORT",
    "KELODRAV_LIVE_REPORT",  "KELODRAV_CLOUD_DIR",  "KELODRAV_LEADERBOARDS", "KELODRAV_PICTURES",
    "APPDATA",               "USERPROFILE",         "XDG_DATA_HOME",         "XDG_RUNTIME_DIR",
    "TMPDIR",
};

// Appended rather than added to a literal: GCC 12 warns falsely (-Wrestrict) of the latter.
std::string quoted(const std::string& path) {
    return std::string("\"").append(platform::shown_text(path, 200)).append("\"");
}

// The path as the folder the program started in reads it, lexically (nothing need exist).
std::string absolute_from(const std::string& start, const std::string& path) {
    fs::path p(path);
    return (p.is_absolute() ? p : fs::path(start) / p).lexically_normal().string();
}

constexpr const char* content_list =
    "none of memfile.bin, render.bin, kelodrav_data.bin, gui_loading_logos_zkw.bin, gui_texttyper.bin";

std::string without_trailing_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool holds_content(const std::string& folder, std::error_code& error) {
    error.clear();
    for (const char* name : content_files) {
        const std::string path = (fs::path(folder) / name).string();
        struct stat st {};
        const int looked = ::stat(path.c_str(), &st) == 0 ? 0 : errno;
        if (looked == 0 && S_ISREG(st.st_mode))
            return true;
        if (looked != 0 && looked != ENOENT && looked != ENOTDIR) {
            error.assign(looked, std::generic_category());
            return false;
        }
    }
    return false;
}

std::string installed_content_folder() {
    const std::string program = platform::module_file_name();
    if (program.empty())
        return "";
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(fs::path(program).parent_path() / KD_INSTALLED_CONTENT, error);
    return !error && holds_content(folder.string(), error) ? folder.string() : "";
}

bool may_write_folder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The system lets root write anywhere but on a read-only file system; a folder made read-only
    // for everyone is read-only for the game too.
    return (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string user_config_folder(const std::string& start_folder) {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value ? std::optional<std::string>(value) : std::nullopt;
    };
    if (auto config = set("XDG_CONFIG_HOME"))
        return absolute_from(start_folder, *config + "/kelodrav");
    if (auto home = set("HOME"))
        return absolute_from(start_folder, *home + "/.config/kelodrav");
    return "";
}

content_choice_t choose_content(const std::optional<std::string>& named, const std::string& start,
                                const std::string& installed) {
    content_choice_t choice;
    // The system's own words for a look it refused ("Permission denied").
    const auto cannot_read = [](const std::string& what, const std::error_code& error) {
        return what + " cannot be read: " + error.message();
    };
    std::error_code error;
    if (named) {
        const std::string folder = without_trailing_slash(absolute_from(start, *named));
        const fs::file_status status = fs::status(folder, error);
        if (status.type() == fs::file_type::not_found)
            choice.error = quoted(*named) + ": no such folder";
        else if (error)
            choice.error = cannot_read(quoted(*named), error);
        else if (!fs::is_directory(status))
            choice.error = quoted(*named) + " is not a folder";
        else if (!holds_content(folder, error))
            choice.error = error ? cannot_read(quoted(*named), error)
                                 : quoted(*named) + " holds no content (" + content_list + ")";
        if (!choice.error.empty())
            return choice;
        choice.folder = folder;
    } else if (holds_content(start, error)) {
        choice.folder = start;
    } else if (error) {
        choice.error = cannot_read("the working folder", error);
        return choice;
    } else if (!installed.empty()) {
        choice.folder = installed;
    } else {
        // Nothing to play: the run would only show empty frames until it was stopped.
        choice.error = std::string("no content in this folder (") + content_list +
                       ") and no default content installed: name a content folder (kelodrav FOLDER), or "
                       "scripts/run plays the default content";
        return choice;
    }
    const bool is_installed = !installed.empty() && fs::equivalent(choice.folder, installed, error);
    if (is_installed || !may_write_folder(choice.folder)) {
        const std::string config = user_config_folder(start);
        choice.settings_folder = config.empty() ? std::nullopt : std::optional<std::string>(config);
    }
    return choice;
}

bool enter_content_folder(const content_choice_t& choice, const std::string& start, std::string& error) {
    if (choice.settings_folder && !choice.settings_folder->empty()) {
        std::error_code ignored; // a folder that cannot be made leaves the settings unread and unwritten
        fs::create_directories(*choice.settings_folder, ignored);
    }
    set_settings_folder(choice.settings_folder);
    std::error_code same_error;
    if (fs::equivalent(choice.folder, start, same_error))
        return true;
    for (const char* name : path_variables) {
        const char* value = std::getenv(name);
        if (value && *value && value[0] != '/')
            ::setenv(name, absolute_from(start, value).c_str(), 1);
    }
    // With no folder of the user's named, the profile lives in the folder the program started in, as it
    // would without a content folder; it does not follow the content.
    if (platform::profile_folder() == ".")
        ::setenv("APPDATA", start.c_str(), 1);
    if (::chdir(choice.folder.c_str()) != 0) {
        error = quoted(choice.folder) + " cannot be entered: " + std::strerror(errno);
        return false;
    }
    return true;
}
