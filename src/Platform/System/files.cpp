/*
 * Reads files whole under a size limit, and replaces them by way of a temporary file. A write
 * keeps a fixed order: make the folder and the temporary, write the bytes, flush, close, rename
 * over the target, sync the folder. The target is not touched before the rename, so a failure up
 * to there leaves its old content. One process-wide state holds the injected faults, the pause
 * hook and the write counts, and both the read and the write consult it.
 */
#include "Platform/System/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "Platform/System/process.h"

namespace platform {
namespace {

struct file_state_t {
    std::map<std::string, file_write_fault_t> faults;
    std::set<std::string> read_faults;
    std::function<void(write_step)> pause;
    uint64_t attempted = 0;
    uint64_t succeeded = 0;
};

file_state_t& state() {
    static file_state_t s;
    return s;
}

// An entry for the exact path wins over the one that stands for every write; with neither, all
// faults are off. Paths are compared as text, so two spellings of one file are different entries.
file_write_fault_t fault_for(const std::string& path) {
    const auto& faults = state().faults;
    if (auto found = faults.find(path); found != faults.end())
        return found->second;
    if (auto any = faults.find(std::string()); any != faults.end())
        return any->second;
    return {};
}

std::optional<std::string> set_variable(const char* name) {
    std::optional<std::string> value = environment_variable(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

// One write may take fewer bytes than offered: if 6 of 10 go out, the next call starts at offset 6
// with 4 left. An interrupted call is repeated, while a result of zero counts as failure so that
// the loop cannot spin.
bool write_all(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Makes a temporary file beside path with a name no other write uses, and opens it: two writers of
// one file (two computers saving to one shared folder, two processes) never open each other's. The
// name (path.PID-N.tmp) may already be taken by another computer's write or a killed one's leftover:
// O_EXCL refuses it, and the next number is tried.
int create_temporary(const std::string& path, std::string& temporary) {
    // Shared by all threads, so two writes in one process get different numbers; the process id
    // separates processes on one machine.
    static std::atomic<uint64_t> count{0};
    for (int tries = 0; tries < 1000; ++tries) {
        temporary = path + "." + std::to_string(::getpid()) + "-" + std::to_string(count.fetch_add(1)) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a taken name is worth another number. Any other error goes back at once with errno
        // intact, for the caller's message.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself lasting; a folder that cannot be synced is no failure of the write.
void sync_folder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which means the working folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string profile_folder() {
    for (const char* name : {"APPDATA", "USERPROFILE", "XDG_DATA_HOME"})
        if (auto value = set_variable(name))
            return *value;
    // HOME stands apart from the loop because it needs a suffix, while the others are used as they
    // are.
    if (auto home = set_variable("HOME"))
        return *home + "/.local/share";
    return ".";
}

file_read_t read_file(const std::string& path, uint64_t limit) {
    file_read_t result;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Only a file that is not there is missing: a query that fails may hide one.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        result.status = read_status::failed;
        return result;
    }
    // The result starts as missing, so it is returned unchanged.
    if (!std::filesystem::exists(status))
        return result;
    if (!std::filesystem::is_regular_file(status)) {
        result.status = read_status::failed;
        return result;
    }
    result.size = std::filesystem::file_size(path, error);
    if (error) {
        result.status = read_status::failed;
        return result;
    }
    // Tested before any memory is taken for the bytes; size stays set, so the caller can still
    // report it.
    if (result.size > limit) {
        result.status = read_status::too_large;
        return result;
    }
    // The injected fault comes after the checks above, so an absent or oversized file still
    // reports its own status.
    if (state().read_faults.count(path)) {
        result.status = read_status::failed;
        return result;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        result.status = read_status::failed;
        return result;
    }
    result.bytes.resize(size_t(result.size));
    // A file that shrank gives a short count here, and one that grew from 100 to 120 bytes still
    // has a byte for the fgetc below.
    const size_t read = result.bytes.empty() ? 0 : std::fread(result.bytes.data(), 1, result.bytes.size(), file);
    // The file must end where its size said: a file that changed under the read is not taken.
    const bool at_end = std::fgetc(file) == EOF;
    std::fclose(file);
    if (read != result.bytes.size() || !at_end) {
        // Dropped so that a failed result never carries part of a file.
        result.bytes.clear();
        result.status = read_status::failed;
        return result;
    }
    result.status = read_status::ok;
    return result;
}

bool file_exists(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        return true;
    return std::filesystem::exists(status);
}

bool rename_file(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool remove_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

write_status write_file_whole(const std::string& path, const uint8_t* bytes, size_t size, std::string* why) {
    ++state().attempted;
    const file_write_fault_t fault = fault_for(path);
    const std::filesystem::path target(path);
    std::string temporary;
    std::error_code ignored;
    // The error is ignored because a folder that is still missing makes create_temporary fail, and
    // that failure is reported with its reason.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ignored);

    // The step that failed, with the system's reason (an injected fault has none of its own).
    auto failed = [&](write_status status, const std::string& step, int error) {
        if (why)
            *why = step + ": " + (error ? std::strerror(error) : "the write was made to fail");
        return status;
    };
    errno = 0;
    const int fd = fault.fail_create ? -1 : create_temporary(path, temporary);
    if (fd < 0)
        return failed(write_status::create_failed, "no temporary file could be made beside it",
                      fault.fail_create ? 0 : errno);
    if (state().pause)
        state().pause(write_step::created);
    // For failures while the descriptor is open: closes and removes the temporary, then reports
    // through failed. The caller's errno is passed as an argument, so it is read before close and
    // unlink can change it.
    auto fail = [&](write_status status, const std::string& step, int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return failed(status, step, error);
    };
    // A cut at 10 in a 50-byte write puts 10 bytes in the temporary and fails; a cut at or past
    // the size does nothing.
    if (fault.short_write_at && *fault.short_write_at < size) {
        write_all(fd, bytes, *fault.short_write_at);
        return fail(write_status::short_write, "its temporary file could not be written whole", 0);
    }
    errno = 0;
    // A write that returned zero may leave errno at 0, and is then reported as a full disk.
    if (!write_all(fd, bytes, size))
        return fail(write_status::short_write, "its temporary file could not be written whole", errno ? errno : ENOSPC);
    errno = 0;
    // The bytes must reach the disk before the rename; otherwise a power loss could leave the
    // target's name on incomplete data.
    if (fault.fail_flush || ::fsync(fd) != 0)
        return fail(write_status::flush_failed, "its temporary file could not be flushed to the disk",
                    fault.fail_flush ? 0 : errno);
    if (fault.crash_after_flush) {
        ::close(fd);
        throw simulated_crash_t{path};
    }
    // Close can still report a write error. This branch does not use fail, which would close the
    // descriptor a second time, and it saves errno before unlink can change it.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failed(write_status::flush_failed, "its temporary file could not be flushed to the disk", error);
    }
    if (state().pause)
        state().pause(write_step::flushed);
    errno = 0;
    // The temporary lies in the target's own folder, so the rename stays within one file system
    // and replaces the target in one step.
    if (fault.fail_rename || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = fault.fail_rename ? 0 : errno;
        ::unlink(temporary.c_str());
        return failed(write_status::rename_failed, "its temporary file could not be renamed over it", error);
    }
    sync_folder(target.parent_path());
    // Counted only after the rename, so attempted minus succeeded covers failed writes and
    // simulated crashes alike.
    ++state().succeeded;
    return write_status::ok;
}

void set_file_write_fault(const std::string& path, const file_write_fault_t& fault) {
    // A second fault for the same path replaces the first; the two are not merged.
    state().faults.insert_or_assign(path, fault);
}

void set_file_write_pause(std::function<void(write_step)> pause) { state().pause = std::move(pause); }

void set_file_read_fault(const std::string& path) { state().read_faults.insert(path); }

// Assigning a fresh state resets everything at once, including any field added later.
void clear_file_write_faults() { state() = file_state_t{}; }

uint64_t file_writes_attempted() { return state().attempted; }

uint64_t file_writes_succeeded() { return state().succeeded; }

} // namespace platform
