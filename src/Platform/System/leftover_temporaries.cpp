#include "Platform/System/leftover_temporaries.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <system_error>

namespace platform {
namespace {

// A write going on is seconds old. A process that is not here may be another computer's, sharing the
// folder, which cannot be asked: its temporary counts as left over after a minute. A process here with
// the id may have taken it since the write died: any counts after a day.
constexpr auto gone_process_age = std::chrono::minutes(1);
constexpr auto any_process_age = std::chrono::hours(24);
// The names a line gives before it counts the rest.
constexpr size_t named_in_line = 4;

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool process_runs_here(long pid) {
    if (pid <= 0)
        return false;
    // A process of another user answers that it may not be signalled: it runs.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

std::optional<long> leftover_process_id(std::string_view name, std::string_view prefix) {
    constexpr std::string_view tmp = ".tmp";
    if (name.size() < prefix.size() + tmp.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - tmp.size()) != tmp)
        return std::nullopt;
    const std::string_view rest = name.substr(0, name.size() - tmp.size());
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    // The write's file: the prefix itself, or a name after it ("PREFIX.lineage"); any with no prefix.
    const std::string_view file = rest.substr(0, dot);
    if (!prefix.empty() && file != prefix && (file.size() <= prefix.size() || file[prefix.size()] != '.'))
        return std::nullopt;
    const std::string_view id = rest.substr(dot + 1);
    const size_t dash = id.find('-');
    if (dash == std::string_view::npos || !all_digits(id.substr(0, dash)) || !all_digits(id.substr(dash + 1)))
        return std::nullopt;
    long pid = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + dash, pid);
    if (error != std::errc() || pid <= 0 || pid > INT_MAX)
        return 0;
    return pid;
}

std::vector<std::string> remove_leftover_temporaries(const std::string& folder, const std::string& prefix,
                                                     std::filesystem::file_time_type now) {
    namespace fs = std::filesystem;
    std::vector<std::string> removed;
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        const std::optional<long> pid = leftover_process_id(path.filename().string(), prefix);
        std::error_code ignored;
        if (!pid || !fs::is_regular_file(entries->symlink_status(ignored)))
            continue;
        const fs::file_time_type written = fs::last_write_time(path, ignored);
        if (ignored)
            continue;
        const auto age = now - written;
        if (age <= gone_process_age || (age <= any_process_age && process_runs_here(*pid)))
            continue;
        if (fs::remove(path, ignored))
            removed.push_back(path.string());
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

std::string describe_removed_temporaries(const std::vector<std::string>& removed) {
    if (removed.empty())
        return {};
    std::string text = std::to_string(removed.size()) +
                       (removed.size() == 1 ? " temporary file that a write cut short left is removed: "
                                            : " temporary files that writes cut short left are removed: ");
    for (size_t i = 0; i < removed.size() && i < named_in_line; ++i)
        text += (i ? ", " : "") + removed[i];
    if (removed.size() > named_in_line)
        text += " and " + std::to_string(removed.size() - named_in_line) + " more";
    return text;
}

std::string remove_leftovers_beside(const std::string& path) {
    const std::filesystem::path file(path);
    return describe_removed_temporaries(remove_leftover_temporaries(
        file.parent_path().string(), file.filename().string(), std::filesystem::file_time_type::clock::now()));
}

} // namespace platform
