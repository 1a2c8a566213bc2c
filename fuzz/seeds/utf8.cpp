/*
 * Seeds the corpus with well-formed, malformed and truncated UTF-8, plus little-endian UTF-16
 * units.
 */
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(utf8) {
    sink.add("ascii.txt", "abc");
    sink.add("two_and_three_bytes.txt", "K\xC3\xB6nig \xE2\x82\xAC \xE7\xBF\xBF \xEF\xBF\xBF");
    sink.add("surrogate_form.txt", "\xED\xA0\x80\xED\xBF\xBF");
    sink.add("lone_continuation.txt", "a\x80");
    sink.add("cut_sequence.txt", "ab\xE2\x82");
    sink.add("four_bytes.txt", "\xF0\x9F\x98\x80");
    sink.add("overlong.txt", "\xC0\x80\xE0\x80\x80");
    // The explicit length keeps the bytes after the first NUL.
    sink.add("nul_inside.txt", std::string_view("x\0\xE9\x00", 4));
    // 0xD800 has no low surrogate after it: 0xFFFF follows.
    sink.add("utf16_pairs.bin", std::vector<uint8_t>{0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x00, 0xD8, 0xFF, 0xFF});
}
