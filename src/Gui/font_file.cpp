/*
 * Turns a font file's bytes into a font_file_t and back. The reader picks the layout by size first
 * and by tag second, checks the header and the record count against the size, and only then reads
 * the records; the writer goes by the layout field alone. Both move every 4-byte value through
 * load_u32 and store_u32, so the swap flag takes effect in one place for each direction. The grid
 * helpers derive cell counts from a filled record and touch no bytes.
 */
#include "Gui/font_file.h"

#include <bit>
#include <cstring>

namespace {

// Built from single bytes, so neither the host's byte order nor the pointer's alignment matters.
// The bytes 30 57 41 52 (hex) give 0x52415730, and with swap 0x30574152.
uint32_t load_u32(const uint8_t* p, bool swap) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return swap ? __builtin_bswap32(v) : v;
}
float load_float(const uint8_t* p, bool swap) { return std::bit_cast<float>(load_u32(p, swap)); }

// The inverse of load_u32: the swap comes first, then the low byte goes out first, so a value
// written and read with the same flag comes back unchanged.
void store_u32(std::vector<uint8_t>& out, uint32_t v, bool swap) {
    if (swap)
        v = __builtin_bswap32(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void store_float(std::vector<uint8_t>& out, float v, bool swap) { store_u32(out, std::bit_cast<uint32_t>(v), swap); }

// Returns the status so that a failing check can report and leave in one statement; a null error
// drops the details.
font_file_status damaged(font_file_error_t* error, uint64_t offset, std::string reason) {
    if (error)
        *error = {offset, std::move(reason)};
    return font_file_status::damaged;
}

// A count must fit in the bytes after the header: count <= (size - header) / record.
bool count_fits(size_t size, uint32_t header, uint32_t record, uint32_t count) {
    // Dividing avoids a product that could wrap. The size must be at least the header, or the
    // subtraction wraps instead; the reader tests that first. A 100-byte "RAW0" file has 72 bytes
    // left, so 2 records of 32 fit and 3 do not.
    return count <= (size - header) / record;
}

std::string count_reason(uint32_t count, uint32_t record, size_t left) {
    // Widened before multiplying: 134217728 records of 32 bytes would come out as 0 in 32 bits.
    return std::to_string(count) + " records of " + std::to_string(record) + " bytes need " +
           std::to_string(uint64_t(count) * record) + " bytes, " + std::to_string(left) + " left";
}

} // namespace

// A partial column at the right edge is dropped by the integer division.
uint32_t font_grid_columns(const font_file_t& f) { return f.cell_width ? f.texture_width / f.cell_width : 0; }
uint32_t font_grid_rows(const font_file_t& f) { return f.cell_height ? f.texture_height / f.cell_height : 0; }

uint32_t font_grid_glyph_count(const font_file_t& f) {
    // 64 bits, as columns and rows can each come close to the 32-bit limit.
    const uint64_t cells = uint64_t(font_grid_columns(f)) * font_grid_rows(f);
    // Between 1 and 256. With first code 32 there are 224 left, so a 512 x 256 texture of 16 x 16
    // cells (512 cells) yields 224 glyphs.
    const uint64_t codes_left = 256u - f.first_code;
    return uint32_t(cells < codes_left ? cells : codes_left);
}

font_file_status font_file_read(const uint8_t* data, size_t size, bool swap, font_file_t& out,
                                font_file_error_t* error) {
    // Clears what an earlier read left. After a damaged result the record still holds the fields
    // read before the failing check.
    out = font_file_t{};
    // Tested before any tag. The tagged layouts take 28 + 32n or 16 + 20n bytes, both even, so a
    // file of exactly that length is not mistaken for a grid.
    if (size == font_grid_file_size) {
        out.layout = font_layout::grid;
        out.texture_width = load_u32(data, swap);
        out.texture_height = load_u32(data + 4, swap);
        out.cell_width = load_u32(data + 8, swap);
        out.cell_height = load_u32(data + 12, swap);
        out.first_code = data[16];
        std::memcpy(out.widths.data(), data + 17, out.widths.size());
        return font_file_status::ok;
    }
    if (size < 4)
        return damaged(error, 0, "a tag needs 4 bytes, " + std::to_string(size) + " there");
    out.tag = load_u32(data, swap);
    if (out.tag == font_tag_raw0) {
        out.layout = font_layout::raw0;
        // The reported offset is the size rounded down to a multiple of 4, the start of the field
        // that is cut: a 10-byte file reports 8.
        if (size < font_raw0_header_size)
            return damaged(error, size & ~size_t(3),
                           "the RAW0 header needs 28 bytes, " + std::to_string(size) + " there");
        out.normaliser = load_float(data + 4, swap);
        out.glyph_scale = load_float(data + 8, swap);
        out.line_height = load_float(data + 12, swap);
        out.padding = load_float(data + 16, swap);
        out.mono = load_u32(data + 20, swap);
        const uint32_t count = load_u32(data + 24, swap);
        // Must come before the resize and the loop: it keeps a corrupt count from allocating, and
        // the loop itself checks no bounds. Bytes after the last record are ignored.
        if (!count_fits(size, font_raw0_header_size, sizeof(glyph_t), count))
            return damaged(error, 24, "glyph count: " + count_reason(count, sizeof(glyph_t), size - 28));
        out.glyphs.resize(count);
        const uint8_t* p = data + font_raw0_header_size;
        // Read field by field, not copied as a block, because each word may need swapping.
        for (glyph_t& g : out.glyphs) {
            g.u = load_float(p, swap);
            g.v = load_float(p + 4, swap);
            g.w = load_float(p + 8, swap);
            g.h = load_float(p + 12, swap);
            g.x_offset = load_float(p + 16, swap);
            g.y_offset = load_float(p + 20, swap);
            g.advance = load_float(p + 24, swap);
            g.code = load_u32(p + 28, swap);
            p += sizeof(glyph_t);
        }
        return font_file_status::ok;
    }
    if (out.tag == font_tag_spr0) {
        out.layout = font_layout::spr0;
        if (size < font_spr0_header_size)
            return damaged(error, size & ~size_t(3),
                           "the SPR0 header needs 16 bytes, " + std::to_string(size) + " there");
        // Kept so that font_file_write can put them back.
        out.unused[0] = load_u32(data + 4, swap);
        out.unused[1] = load_u32(data + 8, swap);
        const uint32_t count = load_u32(data + 12, swap);
        if (!count_fits(size, font_spr0_header_size, font_spr0_record_size, count))
            return damaged(error, 12, "record count: " + count_reason(count, font_spr0_record_size, size - 16));
        out.sprites.resize(count);
        const uint8_t* p = data + font_spr0_header_size;
        for (font_sprite_t& s : out.sprites) {
            s.code = load_u32(p, swap);
            s.x = load_u32(p + 4, swap);
            s.y = load_u32(p + 8, swap);
            s.width = load_u32(p + 12, swap);
            s.height = load_u32(p + 16, swap);
            p += font_spr0_record_size;
        }
        return font_file_status::ok;
    }
    out.layout = font_layout::unknown;
    return font_file_status::ok;
}

std::vector<uint8_t> font_file_write(const font_file_t& f, bool swap) {
    std::vector<uint8_t> out;
    switch (f.layout) {
    case font_layout::grid:
        store_u32(out, f.texture_width, swap);
        store_u32(out, f.texture_height, swap);
        store_u32(out, f.cell_width, swap);
        store_u32(out, f.cell_height, swap);
        out.push_back(f.first_code);
        out.insert(out.end(), f.widths.begin(), f.widths.end());
        break;
    case font_layout::raw0:
        // The layout's constant, not f.tag, so a record built in code needs no tag set.
        store_u32(out, font_tag_raw0, swap);
        store_float(out, f.normaliser, swap);
        store_float(out, f.glyph_scale, swap);
        store_float(out, f.line_height, swap);
        store_float(out, f.padding, swap);
        store_u32(out, f.mono, swap);
        // Taken from the vector, so the count and the records written after it agree.
        store_u32(out, uint32_t(f.glyphs.size()), swap);
        for (const glyph_t& g : f.glyphs) {
            // The order must match the offsets the reader uses: seven floats at 0 to 24, then the
            // code at 28.
            for (float v : {g.u, g.v, g.w, g.h, g.x_offset, g.y_offset, g.advance})
                store_float(out, v, swap);
            store_u32(out, g.code, swap);
        }
        break;
    case font_layout::spr0:
        store_u32(out, font_tag_spr0, swap);
        store_u32(out, f.unused[0], swap);
        store_u32(out, f.unused[1], swap);
        store_u32(out, uint32_t(f.sprites.size()), swap);
        for (const font_sprite_t& s : f.sprites)
            for (uint32_t v : {s.code, s.x, s.y, s.width, s.height})
                store_u32(out, v, swap);
        break;
    case font_layout::unknown:
        store_u32(out, f.tag, swap);
        break;
    }
    return out;
}
