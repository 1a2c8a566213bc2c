// The names in a profile or cloud folder, read for the leftovers of writes killed mid-save: whatever the
// bytes (a prefix of the first byte's length, then the name), a name is a leftover's only when it is the
// prefix's file or one named after it, then ".PID-N.tmp", and its process id is the one it spells (0
// past what a process here can have); the prefix with such an ending always reads as one.
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "Platform/System/leftover_temporaries.h"
#include "fuzz_target.h"

namespace {

bool digits(std::string_view t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t prefix_size = data[0] % size;
    const std::string_view prefix(reinterpret_cast<const char*>(data) + 1, prefix_size);
    const std::string_view name(reinterpret_cast<const char*>(data) + 1 + prefix_size, size - 1 - prefix_size);
    if (const std::optional<long> pid = platform::leftover_process_id(name, prefix)) {
        if (name.substr(0, prefix.size()) != prefix || name.size() < 4 || name.substr(name.size() - 4) != ".tmp")
            __builtin_trap();
        const std::string_view rest = name.substr(0, name.size() - 4);
        const std::string_view id = rest.substr(rest.rfind('.') + 1);
        const std::string_view number = id.substr(0, id.find('-'));
        if (!digits(number) || !digits(id.substr(id.find('-') + 1)) || *pid < 0 || *pid > INT_MAX)
            __builtin_trap();
        if (*pid > 0 && std::to_string(*pid) != number.substr(std::min(number.find_first_not_of('0'), number.size())))
            __builtin_trap();
    }
    // The prefix's own leftover, with an id of the bytes' choosing, reads back.
    if (!prefix.empty()) {
        const long pid = 1 + long(data[0]) * 7919;
        const std::string own = std::string(prefix) + "." + std::to_string(pid) + "-3.tmp";
        if (platform::leftover_process_id(own, prefix) != pid)
            __builtin_trap();
    }
    return 0;
}
