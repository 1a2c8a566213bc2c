// The online stand-in's fault switch (KELODRAV_ONLINE_FAULTS): whatever the text, the reader either
// refuses it with a reason and no fault, or gives at most 64 faults, each of a known call with answer
// pumps from 1 to 1,000,000.
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Online/fault_switch.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<platform::online::named_fault_t> faults;
    std::string error;
    const bool read = platform::online::parse_online_faults(text, faults, error);
    if (read != error.empty() || (!read && !faults.empty()) || faults.size() > 64)
        __builtin_trap();
    for (const auto& f : faults)
        if (f.call.empty() || f.fault.after_pumps < 1 || f.fault.after_pumps > 1000000)
            __builtin_trap();
    return 0;
}
