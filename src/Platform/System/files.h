#pragma once
// Stand-ins for the file operations the profile storage uses: the folder that keeps a user's profile,
// reading a whole file with a size limit, renaming, and the whole-file write, which either replaces a
// file with all the new bytes or leaves it as it was. Tests inject the write's faults per target path
// and can stop a write after its flush as a killed process would.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The folder for the user's profile: APPDATA, else USERPROFILE, else XDG_DATA_HOME, else
// $HOME/.local/share (an empty variable counts as unset); the working folder "." when none is known.
std::string profile_folder();

enum class read_status {
    ok,
    missing,   // no such file
    too_large, // larger than the limit: not read
    failed,    // it could not be opened or read whole
};
struct file_read_t {
    read_status status = read_status::missing;
    uint64_t size = 0; // the file's size when it exists
    std::vector<uint8_t> bytes;
};
// Reads the whole file when it is at most limit bytes long.
file_read_t read_file(const std::string& path, uint64_t limit);

// True when the file is there, and when the query itself fails (it may be there: never taken for absent).
bool file_exists(const std::string& path);
// Renames from over to (which it replaces); false when it fails.
bool rename_file(const std::string& from, const std::string& to);
// Removes the file; false when it fails or there was none.
bool remove_file(const std::string& path);

enum class write_status { ok, create_failed, short_write, flush_failed, rename_failed };
// Writes the bytes to a temporary file of this write's own beside the file (path.PID-N.tmp, making the
// folder when it is missing), flushes them to the disk and renames them over path. On success path
// holds the bytes whole; on any failure path keeps what it held and the temporary is removed, and `why`
// (when given) says in words which step failed and the system's reason ("no temporary file could be
// made beside it: Not a directory"). Two writers of one file at once (two processes, two computers
// saving to one shared folder) each write their own temporary: each is told the truth, and the file
// holds the bytes of the last rename.
write_status write_file_whole(const std::string& path, const uint8_t* bytes, size_t size, std::string* why = nullptr);

// A write stopped at its crash point: the process is taken to have died there.
struct simulated_crash_t {
    std::string path;
};

// Test controls: the faults of whole-file writes whose target is path ("" for every write).
struct file_write_fault_t {
    bool fail_create = false;
    std::optional<size_t> short_write_at; // the bytes up to this offset are written, then the write fails
    bool fail_flush = false;
    bool fail_rename = false;
    // After the flush the write throws simulated_crash_t: no rename, no cleanup, the temporary stays.
    bool crash_after_flush = false;
};
void set_file_write_fault(const std::string& path, const file_write_fault_t& fault);
// Test control: read_file of this path fails (read_status::failed) while the file is there, as a file
// the process may not read or a disk error would.
void set_file_read_fault(const std::string& path);
// Test control: a whole-file write calls this as it reaches each step (its temporary file made, its
// bytes flushed), where a test can hold it while another process writes the same file. Empty: none.
enum class write_step { created, flushed };
void set_file_write_pause(std::function<void(write_step)> pause);
// Clears the write faults, the read faults, the pause and the counts.
void clear_file_write_faults();
// Whole-file writes attempted since the last clear, and those that succeeded.
uint64_t file_writes_attempted();
uint64_t file_writes_succeeded();

} // namespace platform
