// The settings reader, over the bytes as a file and as given.
#include <string>
#include <string_view>

#include "Core/settings_file.h"
#include "fuzz_target.h"
#include "support/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch_path("kelodravvn.settings");
    settings_file_t parsed;
    parsed.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    settings_file_t loaded;
    if (fuzz_write_file(path, data, size) && loaded.load(path.c_str()) &&
        loaded.entries().size() != parsed.entries().size())
        __builtin_trap(); // the file and its bytes must read alike
    for (const auto& [key, entry] : parsed.entries()) {
        int32_t value = 0;
        parsed.get_int_if_present(value, key);
        (void)parsed.get_float(key);
        (void)read_int_saturating(entry.text.c_str());
    }
    (void)parsed.get_int("videomode");
    return 0;
}
