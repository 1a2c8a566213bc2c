// The .bson reader; what it reads is copied, compared, and written back in both forms.
#include <string>
#include <vector>

#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Json/json_text_writer.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto root = json_read_bson(data, size, &error);
    if (!root)
        return 0;
    json_object_t copy(*root);
    if (!(copy == *root))
        __builtin_trap();
    std::vector<uint8_t> bytes;
    if (json_write_bson(*root, bytes)) {
        auto again = json_read_bson(bytes.data(), bytes.size());
        if (!again || !(*again == *root))
            __builtin_trap(); // a written document must read back equal
    }
    std::string text;
    json_write_text(*root, text);
    return 0;
}
