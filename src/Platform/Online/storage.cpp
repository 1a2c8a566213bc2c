/*
 * Serves size, read and write requests on named files kept as plain files in one folder. Each
 * request goes through begin_call first, which may refuse it, then turns the name into a path with
 * file_path, clears that path's leftovers once per storage_t, and only then touches the file.
 * Failures leave as exceptions: no_such_file_error_t when the file is known to be absent,
 * online_error_t otherwise. Faults from service_faults() are laid over the real outcome, so a
 * caller meets them through the same results and exceptions.
 */
#include "Platform/Online/storage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"
#include "Platform/System/files.h"
#include "Platform/System/leftover_temporaries.h"
#include "Platform/System/process.h"

namespace platform::online {
namespace {

// The largest file the service keeps.
constexpr uint64_t max_file_size = 1u << 20;

// Each name passes here before it becomes a path, so the result stays directly inside the folder.
// Null is tested first because is_plain_file_name takes a std::string, which cannot be built from
// null.
std::string file_path(const char* name) {
    if (!name || !is_plain_file_name(name))
        throw online_error_t("not a plain file name");
    return cloud_storage_folder() + "/" + name;
}

// Turns read_file's status into exceptions, so a caller that gets a value back has the whole file
// and need not look at the status.
file_read_t read_stored(const char* name) {
    file_read_t file = read_file(file_path(name), max_file_size);
    switch (file.status) {
    case read_status::ok: return file;
    case read_status::missing: throw no_such_file_error_t("no such file");
    case read_status::too_large: throw online_error_t("larger than the 1 MiB the service keeps");
    case read_status::failed: break;
    }
    throw online_error_t("the stored file could not be read");
}

} // namespace

std::string cloud_storage_folder() {
    // An empty variable counts as unset; used as it is, it would turn the name "save" into "/save"
    // at the root.
    if (auto folder = environment_variable("KELODRAV_CLOUD_DIR"); folder && !folder->empty())
        return *folder;
    return profile_folder() + "/KeloDravVN.cloud";
}

bool is_plain_file_name(const std::string& name) {
    // The explicit length 3 keeps the NUL in the set; without it the literal would end there and a
    // name holding a NUL would pass.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

uint32_t storage_t::file_size(const char* name) {
    // The name is not checked yet, so null goes into the trace as empty text and is refused by
    // file_path below.
    const call_fault_t fault = begin_call(call::file_size, name ? name : "");
    if (fault.outcome == call_outcome::refuse)
        throw online_error_t("the service refused the size query");
    // The size is asked of the file system, as a service would look it up: only a file that is not
    // there is "no such file"; any other failure leaves the file's presence open.
    const std::string path = file_path(name);
    remove_leftovers_of(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        throw online_error_t("the size query failed: " + error.message());
    if (!std::filesystem::exists(status))
        throw no_such_file_error_t("no such file");
    if (!std::filesystem::is_regular_file(status))
        throw online_error_t("the stored name is not a plain file");
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        throw online_error_t("the size query failed: " + error.message());
    // The sum is signed and 64 bits wide, so a lie that goes below zero is caught instead of
    // wrapping: 100 bytes with a lie of -30 tell 70, with -200 they throw. The real size is tested
    // on its own, since a lie could bring an oversized file back into range.
    const int64_t told = int64_t(size) + service_faults().storage_size_lie;
    if (size > UINT32_MAX || told < 0 || told > int64_t(UINT32_MAX))
        throw online_error_t("the stored file is larger than a size can tell");
    return uint32_t(told);
}

uint32_t storage_t::file_read(const char* name, void* buffer, uint32_t size) {
    const call_fault_t fault = begin_call(call::file_read, std::string(name ? name : "") + " " + std::to_string(size));
    if (fault.outcome == call_outcome::refuse)
        throw online_error_t("the service refused the read");
    remove_leftovers_of(file_path(name));
    // The whole file is read whatever size was asked, so one over the limit throws even for a
    // request of a few bytes.
    const file_read_t file = read_stored(name);
    // The smallest of file length, buffer size and injected limit wins: 500 bytes, a buffer of 200
    // and a limit of 50 give 50.
    uint32_t count = uint32_t(std::min<size_t>(file.bytes.size(), size));
    if (service_faults().storage_read_limit)
        count = std::min(count, *service_faults().storage_read_limit);
    // An empty file's data() may be null, which memcpy does not accept even for zero bytes.
    if (count > 0)
        std::memcpy(buffer, file.bytes.data(), count);
    return count;
}

void storage_t::file_write(const char* name, const void* data, uint32_t size) {
    const call_fault_t fault = begin_call(call::file_write, std::string(name ? name : "") + " " + std::to_string(size));
    if (fault.outcome == call_outcome::refuse)
        throw online_error_t("the service refused the write");
    const std::string path = file_path(name);
    remove_leftovers_of(path);
    if (size > max_file_size)
        throw online_error_t("larger than the 1 MiB the service keeps");
    // A transfer that breaks off leaves the stored file as it was.
    if (const std::optional<uint32_t> cut = service_faults().storage_write_cut_at; cut && *cut < size)
        throw online_error_t("the transfer broke off after " + std::to_string(*cut) + " of " + std::to_string(size) +
                             " bytes");
    std::string why;
    // The text in why becomes the exception's message, so the failed step reaches the caller.
    if (write_file_whole(path, static_cast<const uint8_t*>(data), size, &why) != write_status::ok)
        throw online_error_t(why);
}

std::string stored_file_path(const char* name) { return file_path(name); }

void storage_t::remove_leftovers_of(const std::string& path) {
    // The insert succeeds only the first time a path is seen, so the sweep runs once per path in
    // this object's life.
    if (!leftovers_removed_.insert(path).second)
        return;
    if (const std::string removed = remove_leftovers_beside(path); !removed.empty())
        std::fprintf(stderr, "cloud storage: %s\n", removed.c_str());
}

} // namespace platform::online
