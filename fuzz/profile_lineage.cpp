// The record of the profile's copies kept beside the local save: whatever the bytes, the reader gives a
// record only for a whole text (a damaged one gives nothing, with the line at fault; a whole one ends in
// its newline), and the text of what it read reads back to the same record.
#include <string_view>

#include "Frontend/profile_lineage.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const profile_lineage_read_t read = parse_profile_lineage(text);
    if (!read.error.empty()) {
        if (!(read.lineage == profile_lineage_t{}))
            __builtin_trap();
        return 0;
    }
    if (size > profile_lineage_max_bytes || size == 0 || data[size - 1] != '\n')
        __builtin_trap();
    const profile_lineage_read_t again = parse_profile_lineage(profile_lineage_text(read.lineage));
    if (!again.error.empty() || !(again.lineage == read.lineage))
        __builtin_trap();
    return 0;
}
