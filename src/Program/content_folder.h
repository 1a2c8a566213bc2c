#pragma once
// The content a run plays and where the run's own settings files go. The player names a folder
// (kelodrav FOLDER, or --content FOLDER); without one the working folder plays when it holds content,
// else the default content installed beside the program; with none of them the run does not start.
// The settings files ("kelodravvn.settings",
// "resolution.settings", "kddiag.txt") live beside the content when the player may write there, else in
// the user's configuration folder: nothing is ever written into a read-only folder or into the
// installed default content. The player profile does not move with the content.
#include <optional>
#include <string>
#include <system_error>

// The files of which any one makes a folder a content folder: the memory file table and the packages
// a run loads on its own (a stage's packages are named by the content itself).
inline constexpr const char* content_files[] = {"memfile.bin", "render.bin", "kelodrav_data.bin",
                                                "gui_loading_logos_zkw.bin", "gui_texttyper.bin"};

// Whether the folder holds one of content_files as a regular file. A look the system refuses (the
// folder may not be searched, a loop of symbolic links) is no answer: false, with the error.
bool holds_content(const std::string& folder, std::error_code& error);

// The default content installed with the program (share/kelodrav beside its bin folder), "" when the
// program is not installed so.
std::string installed_content_folder();

// Whether this user may write into the folder: its permissions grant it (root too needs a write bit)
// and it does not lie on a read-only file system.
bool may_write_folder(const std::string& folder);

// The user's configuration folder for the game: XDG_CONFIG_HOME/kelodrav, else HOME/.config/kelodrav
// (a relative path meaning the folder the program started in); "" when neither is set.
std::string user_config_folder(const std::string& start_folder);

struct content_choice_t {
    std::string folder; // the content folder, absolute; the working folder when it is `start`
    // Beside the content ("") or in the user's configuration folder; nothing when the content is
    // read-only and the user has no configuration folder.
    std::optional<std::string> settings_folder{""};
    std::string error; // when not empty, the one line the player is told (status 2)
};

// The choice for a run started in `start` (absolute) with the folder the player named, if any, and the
// installed default content ("" for none). A named folder that is missing, cannot be read or holds no
// content, and a working folder without content where none is installed, are an error.
content_choice_t choose_content(const std::optional<std::string>& named, const std::string& start,
                                const std::string& installed);

// Moves the run into the content folder: every path the environment gives (scripts, reports, the
// profile and runtime folders) is made absolute from the start folder first, so that it still means
// the folder the player started in. Makes the settings folder when it is missing. False, with the
// reason, when the folder cannot be entered.
bool enter_content_folder(const content_choice_t& choice, const std::string& start, std::string& error);
