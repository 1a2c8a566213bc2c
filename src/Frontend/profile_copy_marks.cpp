/*
 * Records a copy's state as the presence of a small file beside the save. Testing, setting and
 * clearing build its path with the same function, so they agree as long as callers pass the same
 * profile path and source word. The search for a free file name stands apart: it probes the disk
 * and reserves nothing, so the answer holds only until someone creates that file.
 */
#include "Frontend/profile_copy_marks.h"

#include "Platform/System/files.h"

std::string profile_copy_mark_path(const std::string& profile_path, const char* source) {
    return profile_path + "." + source + "-not-loaded";
}

bool profile_copy_marked(const std::string& profile_path, const char* source) {
    return platform::file_exists(profile_copy_mark_path(profile_path, source));
}

bool mark_profile_copy(const std::string& profile_path, const char* source, std::string& why) {
    const std::string text = std::string("The ") + source +
                             " copy of the profile was there but could not be read. The next run that can read it "
                             "keeps it aside before the game saves over it.\n";
    return platform::write_file_whole(profile_copy_mark_path(profile_path, source),
                                      reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                      &why) == platform::write_status::ok;
}

bool unmark_profile_copy(const std::string& profile_path, const char* source) {
    const std::string mark = profile_copy_mark_path(profile_path, source);
    // An absent mark counts as cleared, so clearing twice succeeds.
    return !platform::file_exists(mark) || platform::remove_file(mark);
}

std::string free_profile_file_name(const std::string& base) {
    if (!platform::file_exists(base))
        return base;
    // Suffixes run from 2 to 999: with base and base-2 taken, the answer is base-3.
    for (int i = 2; i < 1000; ++i)
        if (std::string name = base + "-" + std::to_string(i); !platform::file_exists(name))
            return name;
    return {};
}
