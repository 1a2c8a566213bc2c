/*
 * Packs layout settings, markup and insertable texts into one byte string per case and adds each
 * to the sink. Every case goes through seed(), so the byte order is fixed in one place.
 */
#include <cstdint>
#include <initializer_list>
#include <string>

#include "seeds/seed_registry.h"

namespace {

// Flags (regular font, bold font, per character, remap, columns), box width / 4 as a signed byte, size x 4
// with the alignment in the top three bits; then the markup and the texts T0 to T3, zero-separated.
std::string seed(uint8_t flags, int8_t box_quarter, uint8_t size_align, const std::string& markup,
                 std::initializer_list<std::string> texts = {}) {
    std::string s{char(flags), char(box_quarter), char(size_align)};
    s += markup;
    for (const std::string& t : texts) {
        // The zero goes before each text, so markup without texts has none and the last text
        // simply runs to the end.
        s += '\0';
        s += t;
    }
    return s;
}

constexpr uint8_t bold = 4 | 8, per_char = 32, remap = 64, columns = 128;
// Sizes are stored times four, so 8 means 2. Alignment sits above bit 4: size2 | justified is 8 +
// 96 = 104.
constexpr uint8_t size2 = 8, right = 1 << 5, centred = 2 << 5, justified = 3 << 5; // alignment 0 is left

} // namespace

KD_FUZZ_SEEDS(text_layout) {
    // A box byte of 25 stands for a width of 100.
    sink.add("lines", seed(remap, 25, size2, "A<n>B<n>"));
    sink.add("bold", seed(bold | remap, 25, size2, "a<b>b<b->c <b><b>x<b->y<b->z"));
    sink.add("sizes", seed(remap, 25, 4, "<s++>big <s-->small<s->x<s>y"));
    sink.add("escapes", seed(remap, 25, size2, "x<zzz>y <g>b<l> <q>q<q-> ab<zz cd"));
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \x9C escape.
    sink.add("full_width", seed(bold | remap, 25, size2, "\xEF\xBC\x9C" "b\xEF\xBC\x9E\xEF\xBD\x98 \xEF\xBC\x9C\xEF\xBD\x82"));
    // T9 has no text supplied, and the last tag is never closed.
    sink.add("insert", seed(bold | remap, 25, size2, "a<k/T0>c<k/T9>d<k/>e<k/T1", {"<b>b<b->", "x<zz"}));
    // T0 inserts itself and T1, and T1 inserts T0, so expansion has no natural end.
    sink.add("self", seed(remap, 100, size2, "<k/T0>", {"x <k/T0><k/T1>", "<k/T0>y<n>"}));
    sink.add("justified", seed(remap, 25, size2 | justified, "aaaa bbbb cccc aa aa aa aa aa<n>dd ee"));
    sink.add("right", seed(remap, 25, size2 | right, "aaaa bbbb cccc   "));
    sink.add("centred", seed(remap, 25, size2 | centred, "aaaa bbbb cccc"));
    std::string kana;
    for (int i = 0; i < 30; ++i)
        kana += "\xE3\x81\x82";
    sink.add("per_character", seed(per_char | remap, 25, size2, "aaaaa " + kana));
    sink.add("narrow", seed(per_char | remap, 1, size2, "abc de" + kana));
    // -5 survives as a signed byte and gives a width of -20.
    sink.add("negative_box", seed(remap, -5, size2 | justified, "abc de fgh"));
    sink.add("size0", seed(remap, 25, 0, "abc<n><n>de"));
    sink.add("columns", seed(columns | remap, 25, size2, "ab<n>c\xE3\x83\xBC\xE3\x80\x8C\xE3\x80\x8D"));
    // Ends with a byte that is never valid in UTF-8, then two bytes of a three-byte character.
    sink.add("spaces", seed(1 | remap, 25, size2, "a \t  b\r\nc\xFF\xE3\x81"));
}
