// The text JSON reader, in both dialects; what parses is written back as .bson and read again.
#include <string>
#include <string_view>
#include <vector>

#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Json/json_text.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool literal : {false, true}) {
        std::string error;
        auto root = json_parse_text(text, &error, json_text_options_t{literal});
        if (!root)
            continue;
        std::vector<uint8_t> bytes;
        if (json_write_bson(*root, bytes)) {
            auto again = json_read_bson(bytes.data(), bytes.size());
            if (!again)
                __builtin_trap(); // the writer made something its reader refuses
        }
    }
    return 0;
}
