#include "Platform/Online/storage.h"

#include <algorithm>
#include <cstring>

#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"
#include "Platform/System/files.h"
#include "Platform/System/process.h"

namespace platform::online {
namespace {

// The largest file the service keeps.
constexpr uint64_t max_file_size = 1u << 20;

std::string file_path(const char* name) {
    if (!name || !is_plain_file_name(name))
        throw online_error_t("storage: not a plain file name");
    return cloud_storage_folder() + "/" + name;
}

file_read_t read_stored(const char* name) {
    file_read_t file = read_file(file_path(name), max_file_size);
    if (file.status != read_status::ok)
        throw online_error_t("storage: no such file");
    return file;
}

} // namespace

std::string cloud_storage_folder() {
    if (auto folder = environment_variable("KELODRAV_CLOUD_DIR"); folder && !folder->empty())
        return *folder;
    return profile_folder() + "/KeloDravVN.cloud";
}

bool is_plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

uint32_t storage_t::file_size(const char* name) {
    const call_fault_t fault = begin_call(call::file_size, name ? name : "");
    if (fault.outcome == call_outcome::refuse)
        throw online_error_t("storage: size refused");
    const file_read_t file = read_stored(name);
    return uint32_t(int64_t(file.bytes.size()) + service_faults().storage_size_lie);
}

uint32_t storage_t::file_read(const char* name, void* buffer, uint32_t size) {
    const call_fault_t fault = begin_call(call::file_read, std::string(name ? name : "") + " " + std::to_string(size));
    if (fault.outcome == call_outcome::refuse)
        throw online_error_t("storage: read refused");
    const file_read_t file = read_stored(name);
    uint32_t count = uint32_t(std::min<size_t>(file.bytes.size(), size));
    if (service_faults().storage_read_limit)
        count = std::min(count, *service_faults().storage_read_limit);
    if (count > 0)
        std::memcpy(buffer, file.bytes.data(), count);
    return count;
}

void storage_t::file_write(const char* name, const void* data, uint32_t size) {
    const call_fault_t fault = begin_call(call::file_write, std::string(name ? name : "") + " " + std::to_string(size));
    if (fault.outcome == call_outcome::refuse)
        throw online_error_t("storage: write refused");
    const std::string path = file_path(name);
    if (size > max_file_size)
        throw online_error_t("storage: file too large");
    // A transfer that breaks off leaves the stored file as it was.
    if (const std::optional<uint32_t> cut = service_faults().storage_write_cut_at; cut && *cut < size)
        throw online_error_t("storage: write broken off");
    if (write_file_whole(path, static_cast<const uint8_t*>(data), size) != write_status::ok)
        throw online_error_t("storage: write failed");
}

} // namespace platform::online
