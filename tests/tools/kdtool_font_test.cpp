/*
 * Checks the listing that kdtool font prints for the grid, RAW0 and SPR0 layouts and for an
 * unknown tag, and the errors it gives for damaged tables. Most inputs are font_file_t values
 * turned into bytes by font_file_write; the damaged ones are such bytes altered or cut afterwards.
 * One test reads a table from the staged content and therefore needs the content build to have
 * run. Long listings stop after eight glyphs with "...", so a few glyphs are enough to pin the
 * format.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Core/file_fixture.h"
#include "Gui/font_file.h"
#include "tool_runner.h"

namespace {

// A 256 x 256 texture in cells of 32 x 64 gives 256 / 32 = 8 columns and 256 / 64 = 4 rows, so 32
// glyphs from code 32 on. The layout is left at its default, which the tool lists as grid.
font_file_t grid() {
    font_file_t f;
    f.texture_width = f.texture_height = 256;
    f.cell_width = 32;
    f.cell_height = 64;
    f.first_code = 32;
    // With each width equal to its index, the listing shows which index was used: glyph 0x20
    // prints width 32, so widths are looked up by character code and not by cell number.
    for (int i = 0; i < 256; ++i)
        f.widths[size_t(i)] = uint8_t(i);
    return f;
}

TEST(KdtoolFont, PrintsAGridInTexels) {
    scratch_folder_t dir("kdtool_font_grid");
    tool_result r = run_tool(KDTOOL_PATH, {"font", dir.write("g.dat", font_file_write(grid()))});
    ASSERT_EQ(r.status, 0) << r.err;
    // The line height is 0.75 / 4 = 0.1875. From 0x21 on the widths are larger than the 32-texel
    // cell and are printed as stored, not clamped.
    EXPECT_EQ(r.out, "layout grid\n"
                     "glyphs 32\n"
                     "line height 0.1875 (0.75 / 4 rows)\n"
                     "texture 256 x 256  cell 32 x 64  first code 32  columns 8  rows 4\n"
                     "  glyph 0x0020 ' '  x 0  y 0  width 32  height 64\n"
                     "  glyph 0x0021 '!'  x 32  y 0  width 33  height 64\n"
                     "  glyph 0x0022 '\"'  x 64  y 0  width 34  height 64\n"
                     "  glyph 0x0023 '#'  x 96  y 0  width 35  height 64\n"
                     "  glyph 0x0024 '$'  x 128  y 0  width 36  height 64\n"
                     "  glyph 0x0025 '%'  x 160  y 0  width 37  height 64\n"
                     "  glyph 0x0026 '&'  x 192  y 0  width 38  height 64\n"
                     "  glyph 0x0027 '''  x 224  y 0  width 39  height 64\n"
                     "  ...\n");
}

TEST(KdtoolFont, PrintsRaw0AndSpr0WithTheReplacementGlyph) {
    scratch_folder_t dir("kdtool_font_tables");
    font_file_t raw;
    raw.layout = font_layout::raw0;
    // The fractions in this font are sums of powers of two, so they print as short exact decimals
    // and the text can be compared whole.
    raw.normaliser = 512;
    raw.glyph_scale = 256;
    raw.line_height = 0.0625f;
    raw.padding = 0.5f;
    raw.mono = 1;
    for (uint32_t code = 0x4F; code >= 0x41; --code) // written backwards: shown by code
        raw.glyphs.push_back({0.25f, 0.5f, 0.125f, 0.0625f, 1, -2, 0.125f, code});
    // With the fifteen codes 0x41 to 0x4F this makes the 16 glyphs of the expected heading.
    raw.glyphs.push_back({0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0xFFFD});
    tool_result r = run_tool(KDTOOL_PATH, {"font", dir.write("r.dat", font_file_write(raw))});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = "layout RAW0\nglyphs 16\nline height 0.0625\n"
                           "normaliser 512  glyph scale 256  padding 0.5  mono 1\n";
    // The eight glyphs shown are the lowest codes, A to H, although the table holds them from O
    // down to A.
    for (char c = 'A'; c <= 'H'; ++c) {
        char line[96];
        std::snprintf(line, sizeof line, "  glyph 0x%04x '%c'  u 0.25  v 0.5  w 0.125  h 0.0625  x offset 1  "
                                         "y offset -2  advance 0.125\n", unsigned(c), c);
        expected += line;
    }
    // The replacement glyph 0xFFFD is printed after the "..." even though the listing was cut
    // before reaching it.
    expected += "  ...\n  glyph 0xfffd  u 0  v 0  w 0.5  h 0.5  x offset 0  y offset 0  advance 0.5\n";
    EXPECT_EQ(r.out, expected);

    font_file_t spr;
    spr.layout = font_layout::spr0;
    spr.unused[0] = 3;
    // 3082 is 0x0c0a. It comes first in the table but is printed after 'A' (0x41), and without a
    // quoted character because it is not printable ASCII.
    spr.sprites = {{3082, 192, 0, 64, 64}, {'A', 4, 8, 16, 32}};
    r = run_tool(KDTOOL_PATH, {"font", dir.write("s.dat", font_file_write(spr))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "layout SPR0\nglyphs 2\nline height -10 (pictures add none)\n"
                     "unused 3 0  (rectangles in texels of a square texture; a button font)\n"
                     "  glyph 0x0041 'A'  x 4  y 8  width 16  height 32\n"
                     "  glyph 0x0c0a  x 192  y 0  width 64  height 64\n");
}

TEST(KdtoolFont, PrintsTheDefaultContentsRasterisedFont) {
    // The table the content build made from the typeface: proportional glyphs in a square texture,
    // one texel a virtual pixel at text size 2 with a texel of padding, and the replacement glyph.
    const std::string table = std::string(KELODRAV_CONTENT_STAGE_DIR) + "/gui_loading_logos_zkw/fonts/menu.dat";
    tool_result r = run_tool(KDTOOL_PATH, {"font", table});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    // Splits the output at its newlines; text after the last newline would be dropped.
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    // Four heading lines, eight glyphs, the "..." and the replacement glyph make 14.
    ASSERT_EQ(lines.size(), 14u) << r.out;
    EXPECT_EQ(lines[0], "layout RAW0");
    EXPECT_EQ(lines[1], "glyphs 337");
    // mono starts at 1, the opposite of the expected value, so the check below cannot pass on an
    // unread variable.
    unsigned normaliser = 0, scale = 0, mono = 1;
    float padding = 0;
    ASSERT_EQ(std::sscanf(lines[3].c_str(), "normaliser %u  glyph scale %u  padding %g  mono %u", &normaliser, &scale,
                          &padding, &mono),
              4)
        << lines[3];
    EXPECT_EQ(scale, normaliser);
    // Padding is stored as a fraction of the normaliser, so multiplying the two gives it back in
    // texels.
    EXPECT_NEAR(padding * float(normaliser), 1.0f, 1e-4f); // printed to six digits
    EXPECT_EQ(mono, 0u);
    for (unsigned i = 0; i < 8; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x '%c'", 0x20 + i, char(0x20 + i));
        // Only the start of each line is pinned, because the metrics after it depend on the
        // rasterised typeface.
        EXPECT_EQ(lines[4 + i].find(std::string("  glyph ") + code), 0u) << lines[4 + i];
    }
    EXPECT_EQ(lines[12], "  ...");
    EXPECT_EQ(lines[13].find("  glyph 0xfffd  u "), 0u) << lines[13];
}

TEST(KdtoolFont, NamesAnUnknownTagAndReportsDamageWithItsOffset) {
    scratch_folder_t dir("kdtool_font_damage");
    // The tag is read as a little-endian word, so the bytes A B C D show as 0x44434241. An unknown
    // tag is not damage: the status is 0 and the bytes after it are not complained about.
    tool_result r = run_tool(KDTOOL_PATH, {"font", dir.write("u.dat", std::string("ABCDxyz"))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "layout unknown tag 0x44434241 (the game loads no glyphs)\nglyphs 0\n");

    font_file_t raw;
    raw.layout = font_layout::raw0;
    raw.glyphs.resize(2);
    std::vector<uint8_t> lying = font_file_write(raw);
    // Byte 24 is the low byte of the glyph count. Three records need 3 x 32 = 96 bytes, but only
    // the 2 x 32 = 64 written above follow the header.
    lying[24] = 3; // three glyphs, bytes for two
    font_file_t spr;
    spr.layout = font_layout::spr0;
    std::vector<uint8_t> spr_lying = font_file_write(spr);
    // Sets the whole 32-bit record count to its maximum. The needed size, 4294967295 x 20 =
    // 85899345900, does not fit in 32 bits, so the tool must multiply in a wider type or the count
    // could appear to fit.
    for (int i = 12; i < 16; ++i)
        spr_lying[size_t(i)] = 0xFF;
    std::vector<uint8_t> cut = font_file_write(raw);
    // The cut falls inside the four-byte field at 20, and the error names the start of that field,
    // not the end of the file at 22.
    cut.resize(22);
    struct {
        const char* file;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"lying.dat", lying, "damaged at byte 24: glyph count: 3 records of 32 bytes need 96 bytes, 64 left"},
        {"spr.dat", spr_lying, "damaged at byte 12: record count: 4294967295 records of 20 bytes need 85899345900 "
                               "bytes, 0 left"},
        {"cut.dat", cut, "damaged at byte 20: the RAW0 header needs 28 bytes, 22 there"},
        {"short.dat", {0x30, 0x57}, "damaged at byte 0: a tag needs 4 bytes, 2 there"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(c.file, c.bytes);
        r = run_tool(KDTOOL_PATH, {"font", path});
        EXPECT_EQ(r.status, 1) << c.file;
        // Damage must be found before any of the listing is printed.
        EXPECT_EQ(r.out, "") << c.file;
        EXPECT_EQ(r.err, "kdtool: font: " + path + ": " + c.message + "\n") << c.file;
    }

    r = run_tool(KDTOOL_PATH, {"font", dir.path("missing.dat")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kdtool: font: "), std::string::npos);
    r = run_tool(KDTOOL_PATH, {"font"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kdtool: font: give IN.dat\n");
}

} // namespace
