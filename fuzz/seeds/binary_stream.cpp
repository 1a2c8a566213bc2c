#include <string>
#include <vector>

#include "seeds/seed_registry.h"

// Hashed strings as the streams store them: a 32-bit length and the bytes, a NUL ending the hashed text.
static void add_string(std::vector<uint8_t>& out, const std::string& text, uint32_t length) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(length >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
}

KD_FUZZ_SEEDS(binary_stream) {
    std::vector<uint8_t> strings;
    add_string(strings, std::string("root\0", 5), 5);
    add_string(strings, "", 0);
    add_string(strings, std::string(300, 'x'), 300);
    sink.add("strings.bin", strings);
    std::vector<uint8_t> lying;
    add_string(lying, "short", 0xFFFFFFF0u); // a length far past the end
    sink.add("long_length.bin", lying);
}
