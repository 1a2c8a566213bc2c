#pragma once
// The glyph-table file of a font ("dat", little-endian) as plain data, with a reader and a writer that
// need no device: the font loader reads it, the content tool prints it and tests build their fonts
// with it. Three layouts:
//
// - Grid, any file of exactly 273 bytes: texture width, texture height, cell width, cell height (u32
//   each), the code of the first cell (u8) and 256 glyph widths in texels (u8, by code). Cells run row
//   after row from the top left.
// - "RAW0" (tag 0x52415730, on disk '0','W','A','R'): normaliser, glyph scale, line height, padding
//   (float each), mono word, glyph count n, then n 32-byte glyph records as the font keeps them.
// - "SPR0" (tag 0x53505230, on disk '0','R','P','S'), sprite pictures: two unused words, record count
//   n, then n records {code, x, y, width, height} (u32 each, texels).
//
// Any other file of at least four bytes starts with a tag the game does not know. With the swap flag
// every 4-byte value (not the grid's bytes) is read and written big-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One glyph: a texture rectangle (normalised), the quad's place relative to the pen and the line top
// (font units, down positive), the pen's advance and the character. The same 32 bytes in "RAW0" files.
struct glyph_t {
    float u = 0, v = 0, w = 0, h = 0;
    float x_offset = 0, y_offset = 0;
    float advance = 0;
    uint32_t code = 0; // a UTF-16 code unit; larger values never match
};
static_assert(sizeof(glyph_t) == 32, "glyph records are read and written as they are in memory");

constexpr uint32_t font_grid_file_size = 273;
constexpr uint32_t font_tag_raw0 = 0x52415730;
constexpr uint32_t font_tag_spr0 = 0x53505230;
constexpr uint32_t font_raw0_header_size = 28;
constexpr uint32_t font_spr0_header_size = 16;
constexpr uint32_t font_spr0_record_size = 20;

enum class font_layout { grid, raw0, spr0, unknown };

struct font_sprite_t {
    uint32_t code = 0, x = 0, y = 0, width = 0, height = 0;
};

struct font_file_t {
    font_layout layout = font_layout::grid;
    uint32_t tag = 0; // as read; for an unknown layout the tag the file holds

    // Grid.
    uint32_t texture_width = 0, texture_height = 0;
    uint32_t cell_width = 0, cell_height = 0;
    uint8_t first_code = 0;
    std::array<uint8_t, 256> widths{};

    // "RAW0".
    float normaliser = 0, glyph_scale = 0, line_height = 0, padding = 0;
    uint32_t mono = 0;
    std::vector<glyph_t> glyphs;

    // "SPR0".
    uint32_t unused[2] = {0, 0};
    std::vector<font_sprite_t> sprites;
};

enum class font_file_status { ok, damaged };

struct font_file_error_t {
    uint64_t offset = 0; // where the field that runs past the end starts
    std::string reason;
};

// Reads the bytes as the game does. Damaged: shorter than four bytes (and not a grid), a header cut by
// the end, or a record count that the bytes after the header cannot hold. Nothing is allocated beyond
// what the bytes hold. An unknown tag reads as ok with the layout unknown.
font_file_status font_file_read(const uint8_t* data, size_t size, bool swap, font_file_t& out,
                                font_file_error_t* error = nullptr);

// The layout's bytes: the grid's 273, "RAW0" with its glyphs, "SPR0" with its sprites; an unknown
// layout writes its tag alone.
std::vector<uint8_t> font_file_write(const font_file_t& file, bool swap = false);

// The grid cells that become glyphs: columns x rows cells from the first code on, only those whose code
// is at most 255 (the width table's end). 0 for a cell size of 0 or one that fits no column or row.
uint32_t font_grid_glyph_count(const font_file_t& file);
uint32_t font_grid_columns(const font_file_t& file);
uint32_t font_grid_rows(const font_file_t& file);
