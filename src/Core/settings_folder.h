#pragma once
// Where the program's own files live: "kelodravvn.settings" (read), "resolution.settings" (read and
// rewritten) and "kddiag.txt" (appended). By default the working folder, as beside content the player
// may write to; otherwise a folder of the user's (the content being read-only), or none at all when
// the user has no such folder: then nothing is read or written. Set once at start-up.
#include <optional>
#include <string>

// The folder: "" for the working folder, nothing for none.
void set_settings_folder(const std::optional<std::string>& folder);

// The path of one of those files: the bare name in the working folder, the name inside the folder, or
// "" for none (which no file operation opens).
std::string settings_path(const char* name);
