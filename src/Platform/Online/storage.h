#pragma once
// The cloud storage of the online stand-in: named files of the signed-in user, kept as plain files in
// one folder (KELODRAV_CLOUD_DIR, else "KeloDravVN.cloud" in the profile folder). A name is a plain file
// name; one that could reach outside the folder is refused. A write lands whole or not at all. Every
// call takes its fault and leaves its trace through calls.h; service_faults() can make reads come back
// short, sizes lie and writes break off.
#include <cstdint>
#include <set>
#include <string>

namespace platform::online {

class storage_t {
public:
    // The stored file's size. Throws no_such_file_error_t when there is no such file, and
    // online_error_t when the size cannot be told (the file may be there).
    uint32_t file_size(const char* name);
    // Reads up to size bytes of the file into buffer; the number of bytes read. Throws
    // no_such_file_error_t when there is no such file, online_error_t when it cannot be read.
    uint32_t file_read(const char* name, void* buffer, uint32_t size);
    // Replaces the file with the bytes; throws when it could not be written (the old file stays), the
    // error's text saying why.
    void file_write(const char* name, const void* data, uint32_t size);

private:
    // At the first call on a stored file, the service removes the temporary files that its writes cut
    // short (a run killed mid-save, here or on another computer sharing the folder) left, as
    // leftover_temporaries.h judges them, and says so in one line. Only that file's: the folder may be
    // one the player shares with other programs.
    void remove_leftovers_of(const std::string& path);
    std::set<std::string> leftovers_removed_;
};

// The folder the stored files are kept in.
std::string cloud_storage_folder();
// Where the stand-in keeps the stored file of that name (for messages that name the file).
std::string stored_file_path(const char* name);
// A plain file name: not empty, not "." or "..", without a slash, backslash or NUL.
bool is_plain_file_name(const std::string& name);

} // namespace platform::online
