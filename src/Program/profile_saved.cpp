/*
 * Tells which profile copies a run wrote by comparing two looks at the same files, one before and
 * one after. look_at records a file's identity, size and time without reading its contents, and
 * profile_saved_where names the copies that changed.
 */
#include "Program/profile_saved.h"

#include <sys/stat.h>

#include <filesystem>

#include "Frontend/player_profile_win32.h"
#include "Frontend/profile_system_win32.h"
#include "Platform/Online/storage.h"

namespace {

// The name the profile services configure the profile system with.
constexpr const char* profile_name = "KeloDravVN";

profile_file_seen_t look_at(const std::string& path) {
    profile_file_seen_t seen;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    seen.path = ec ? path : absolute.string();
    struct stat st;
    // A missing file or a folder keeps its path but stays not present, with zeros in the rest.
    if (::stat(seen.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return seen;
    seen.present = true;
    seen.device = uint64_t(st.st_dev);
    seen.inode = uint64_t(st.st_ino);
    seen.size = uint64_t(st.st_size);
    // 2 s and 5 ns give 2000000005; the cast comes first so that the product is 64-bit.
    seen.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return seen;
}

// A copy deleted during the run differs too but is no save; one that first appears during it is.
bool saved(const profile_file_seen_t& before, const profile_file_seen_t& after) {
    return after.present && !(before == after);
}

} // namespace

profile_files_t look_at_profile_files() {
    return {look_at(profile_file_path(profile_name)),
            look_at(platform::online::cloud_storage_folder() + "/" + cloud_profile_file)};
}

std::string profile_saved_where(const profile_files_t& before, const profile_files_t& after) {
    const bool local = saved(before.local, after.local), cloud = saved(before.cloud, after.cloud);
    if (local && cloud)
        return after.local.path + " and " + after.cloud.path;
    return local ? after.local.path : cloud ? after.cloud.path : std::string();
}
