/*
 * Checks how font glyph tables are read, registered, released and searched, on a real graphics
 * device with textures made in memory. Helpers build a table in one of three layouts (grid, RAW0,
 * SPR0), write it to bytes and load it under a name; the tests then examine the resulting font and
 * its glyph search. A texture of the same name has to be loaded before the font, because without
 * one the table is not read. Glyph lookup and font choice also depend on the global locale record,
 * which the fixture supplies and the tests alter for language, credits and last input device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/locale.h"
#include "Gui/font.h"
#include "Gui/font_file.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/gpu_types.h"
#include "Render/render_fixture.h"
#include "Render/resources.h"

namespace {

namespace gpu = platform;

// Each test starts with a fresh device, an empty font registry and its own locale record. The
// helpers are static because they touch only global registries.
class Fonts : public RenderTest {
protected:
    // The device has to be running before the render resources are set up on it. If start() fails,
    // the assertion leaves SetUp early; gtest then skips the test body but still calls TearDown.
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
        current_locale = &data_;
    }
    void TearDown() override {
        current_locale = nullptr;
        data_.credits_text_mode = 0;
        // Fonts go before the resources because a font holds a reference to its texture; this way
        // the references are dropped while the resource system and device still exist.
        font_system_shutdown();
        qor3d::resources_shutdown();
        RenderTest::TearDown();
    }

    // Only size and format are set on the image: the font loader takes its normaliser and mono
    // flag from them, and no test looks at pixels. The level decides which release later drops the
    // texture.
    static void texture(const char* name, uint32_t width, uint32_t height, uint32_t level = 0,
                        uint32_t format = gpu::gpu_fmt::a8r8g8b8) {
        gpu::dds_image_t image;
        image.width = width;
        image.height = height;
        image.format = format;
        const std::vector<uint8_t> bytes = gpu::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h(name);
        qor3d::load_texture(h, stream, level);
    }
    // The result is whatever the registry holds under the name, not necessarily what these bytes
    // describe: if the name was already registered, the earlier font comes back. With a level
    // above 3 nothing is registered and the result is null.
    static const font_t* load(const char* name, const std::vector<uint8_t>& bytes, uint32_t level = 0,
                              bool swap = false) {
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()), swap);
        font_load_from_package(name, stream, level);
        return font_find(name);
    }
    static const font_t* load(const char* name, const font_file_t& file, uint32_t level = 0) {
        return load(name, font_file_write(file), level);
    }

    // Widths run from 1 to 13 and repeat, so neighbouring codes differ and an off-by-one in the
    // width index shows up. Code 33, for example, gets 33 % 13 + 1 = 8 pixels. No width is 0, so a
    // cell that reports 0 was not read from this table.
    static font_file_t grid(uint32_t cell = 16, uint8_t first = 0) {
        font_file_t f;
        f.texture_width = f.texture_height = 256;
        f.cell_width = f.cell_height = cell;
        f.first_code = first;
        for (int i = 0; i < 256; ++i)
            f.widths[size_t(i)] = uint8_t(i % 13 + 1);
        return f;
    }
    // Apart from code and u, the values are fixed and mutually distinct, so two fields swapped
    // while reading would not compare equal.
    static glyph_t glyph(uint32_t code, float u = 0) {
        glyph_t g;
        g.code = code;
        g.u = u;
        g.v = 0.25f;
        g.w = 0.125f;
        g.h = 0.0625f;
        g.x_offset = 1;
        g.y_offset = -2;
        g.advance = 0.1f;
        return g;
    }
    // Header values differ from what a grid or the 256-pixel test textures would yield, which
    // proves they were taken from the file. Glyphs are written in the order given, so callers can
    // pass them unsorted.
    static font_file_t raw0(std::vector<glyph_t> glyphs) {
        font_file_t f;
        f.layout = font_layout::raw0;
        f.normaliser = 512;
        f.glyph_scale = 300;
        f.line_height = 0.05f;
        f.padding = 0.002f;
        f.mono = 1;
        f.glyphs = std::move(glyphs);
        return f;
    }
    // Rectangles are in texture pixels, unlike RAW0 glyphs, which are already fractions. The two
    // unused words are non-zero so that a reader confusing them with the count would fail.
    static font_file_t spr0(std::vector<font_sprite_t> sprites) {
        font_file_t f;
        f.layout = font_layout::spr0;
        f.unused[0] = 7;
        f.unused[1] = 9;
        f.sprites = std::move(sprites);
        return f;
    }
    // A button font: the four pictures of 'A', a plain 'A' and U+FFFD.
    static font_file_t buttons() {
        // Picture codes are a button number plus 1024 per bank: button 10 appears as 10, 1034,
        // 2058 and 3082. The plain 'A' is there to tell "no bank for this device" from a real
        // picture.
        return spr0({{10, 0, 0, 64, 64}, {'A', 4, 4, 8, 8}, {1034, 64, 0, 64, 64}, {2058, 128, 0, 64, 64},
                     {3082, 192, 0, 64, 64}, {0xFFFD, 0, 64, 32, 32}});
    }

    // current_locale points here between SetUp and TearDown, so a change made in a test is seen by
    // the next lookup.
    locale_record_t data_;
};

TEST_F(Fonts, GridOf273BytesExpandsItsCellsIntoGlyphs) {
    texture("fonts/grid", 256, 256);
    const font_file_t file = grid();
    // The size itself identifies a grid, as this layout is recognised by being exactly 273 bytes
    // long; 256 of them are the widths.
    ASSERT_EQ(font_file_write(file).size(), 273u);
    const font_t* f = load("fonts/grid", file);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->glyphs.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(f->glyphs[i].code, i);
    // With 16 cells to a row, code 33 is 2 * 16 + 1: row 2, column 1. That gives u = 1/16 and v =
    // 2/16, and its 8-pixel width becomes 8 / 256.
    const glyph_t* g = f->find_glyph(33);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->u, 1.0f / 16);
    EXPECT_FLOAT_EQ(g->v, 2.0f / 16);
    EXPECT_FLOAT_EQ(g->h, 1.0f / 16);
    EXPECT_FLOAT_EQ(g->w, file.widths[33] / 256.0f);
    EXPECT_FLOAT_EQ(g->advance, g->w);
    EXPECT_EQ(g->x_offset, 0);
    EXPECT_EQ(g->y_offset, 0);
    // Line height is three quarters of a cell: 0.75 * 16 / 256 = 0.046875 of the texture.
    EXPECT_FLOAT_EQ(f->line_height, 0.75f / 16);
    EXPECT_EQ(f->normaliser, 256);
    EXPECT_EQ(f->glyph_scale, 256);
    EXPECT_FALSE(f->mono);
    EXPECT_FALSE(f->buttons);
    EXPECT_EQ(f->padding, 0);
}

TEST_F(Fonts, GridCellsStopAtCode255AndEmptyGridsLoadNothing) {
    // The glyph count is columns times rows, capped by the codes left up to 255. Starting at 250
    // leaves 6 codes (250 to 255); a 64-pixel width with 16-pixel cells gives 4 columns by 16
    // rows, so 64 glyphs from code 32 to 95.
    struct {
        const char* name;
        uint32_t texture_width, cell_width, cell_height;
        uint8_t first;
        size_t glyphs;
        uint32_t first_code;
    } cases[] = {
        {"fonts/from250", 256, 16, 16, 250, 6, 250},     // cells past 255 have no width
        {"fonts/cell0", 256, 0, 16, 0, 0, 0},            // a cell size of 0
        {"fonts/cellh0", 256, 16, 0, 0, 0, 0},
        {"fonts/nocolumn", 256, 300, 16, 0, 0, 0},       // a cell wider than the texture
        {"fonts/huge", 0xFFFFFFFF, 1, 1, 0, 256, 0},     // billions of cells, 256 codes
        {"fonts/narrow", 64, 16, 16, 32, 64, 32},        // 4 x 16 cells
    };
    for (const auto& c : cases) {
        // The real texture is 64 pixels wide whatever the file claims, which separates the two
        // widths: cells are counted with the file's width, but glyph widths are divided by the
        // loaded texture's.
        texture(c.name, 64, 64);
        font_file_t file = grid();
        file.texture_width = c.texture_width;
        file.cell_width = c.cell_width;
        file.cell_height = c.cell_height;
        file.first_code = c.first;
        const font_t* f = load(c.name, file);
        ASSERT_NE(f, nullptr) << c.name;
        ASSERT_EQ(f->glyphs.size(), c.glyphs) << c.name;
        if (c.glyphs) {
            EXPECT_EQ(f->glyphs.front().code, c.first_code) << c.name;
            EXPECT_EQ(f->glyphs.back().code, c.first_code + c.glyphs - 1) << c.name;
            // For the grid starting at 250 the last code is 255, whose width is 255 % 13 + 1 = 9,
            // so the expected value is 9 / 64.
            EXPECT_FLOAT_EQ(f->glyphs.back().w, file.widths[f->glyphs.back().code] / 64.0f) << c.name;
        } else {
            EXPECT_EQ(f->line_height, 0) << c.name;
            EXPECT_TRUE(f->texture) << c.name;
        }
    }
}

TEST_F(Fonts, A274ByteFileIsReadByItsTagAndAnUnknownTagKeepsOnlyTheTexture) {
    texture("fonts/long", 256, 256);
    std::vector<uint8_t> bytes = font_file_write(grid());
    // One byte more and the size no longer marks a grid, so the first bytes are taken as a tag
    // that matches no layout. The font is still registered, with its texture and that texture's
    // width as normaliser.
    bytes.push_back(0);
    const font_t* f = load("fonts/long", bytes);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->glyphs.empty());
    EXPECT_TRUE(f->texture);
    EXPECT_EQ(f->normaliser, 256);
    EXPECT_EQ(f->find_glyph('A'), nullptr);

    // A "RAW0" table padded to exactly 273 bytes is a grid.
    texture("fonts/raw273", 256, 256);
    // The table is 60 bytes (a 28-byte header and one 32-byte record), so resize only appends
    // zeros and leaves the valid tag in place. Size therefore has to be tested before the tag.
    std::vector<uint8_t> raw = font_file_write(raw0({glyph('A')}));
    raw.resize(273);
    font_file_t parsed;
    ASSERT_EQ(font_file_read(raw.data(), raw.size(), false, parsed), font_file_status::ok);
    EXPECT_EQ(parsed.layout, font_layout::grid);
    const font_t* padded = load("fonts/raw273", raw);
    EXPECT_EQ(padded->glyphs.size(), font_grid_glyph_count(parsed));
    // Guards the test itself: were the grid to start at 'A', the two lookups below could not tell
    // a grid cell from the RAW0 glyph.
    ASSERT_NE(parsed.first_code, 'A');
    EXPECT_NE(padded->find_glyph(parsed.first_code), nullptr); // a cell, not the glyph of 'A'
    EXPECT_EQ(padded->find_glyph('A'), nullptr);
}

TEST_F(Fonts, Raw0ReadsEveryHeaderFieldAndSortsItsGlyphs) {
    texture("fonts/raw", 256, 256);
    // Passed as b, a, U+FFFD on purpose; the loader must order them by code for the search to
    // work.
    const font_t* f = load("fonts/raw", raw0({glyph('b', 0.5f), glyph('a', 0.25f), glyph(0xFFFD, 0.75f)}));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->normaliser, 512);
    EXPECT_EQ(f->glyph_scale, 300);
    EXPECT_FLOAT_EQ(f->line_height, 0.05f);
    EXPECT_FLOAT_EQ(f->padding, 0.002f);
    EXPECT_TRUE(f->mono); // the mono word replaces the texture's format
    ASSERT_EQ(f->glyphs.size(), 3u);
    EXPECT_EQ(f->glyphs[0].code, uint32_t('a'));
    EXPECT_EQ(f->glyphs[1].code, uint32_t('b'));
    const glyph_t* b = f->find_glyph('b');
    ASSERT_NE(b, nullptr);
    // Comparing the whole record byte by byte also covers the fields not checked by name, and
    // shows that sorting moves complete records.
    const glyph_t expected = glyph('b', 0.5f);
    EXPECT_EQ(std::memcmp(b, &expected, sizeof(glyph_t)), 0);

    // A mono texture with a mono word of 0 is not mono.
    texture("fonts/raw_l8", 16, 16, 0, gpu::gpu_fmt::l8);
    font_file_t plain = raw0({glyph('a')});
    plain.mono = 0;
    EXPECT_FALSE(load("fonts/raw_l8", plain)->mono);
}

TEST_F(Fonts, Spr0DividesRectanglesByTheTextureWidthAndMakesAButtonFont) {
    texture("fonts/pad", 512, 512);
    // 'B' is written first but ends up at index 1, since SPR0 glyphs are sorted by code as well.
    const font_t* f = load("fonts/pad", spr0({{'B', 64, 32, 16, 8}, {'A', 0, 0, 32, 32}}));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->glyphs.size(), 2u);
    const glyph_t& b = f->glyphs[1];
    EXPECT_EQ(b.code, uint32_t('B'));
    EXPECT_FLOAT_EQ(b.u, 64 / 512.0f);
    EXPECT_FLOAT_EQ(b.v, 32 / 512.0f);
    EXPECT_FLOAT_EQ(b.w, 16 / 512.0f);
    EXPECT_FLOAT_EQ(b.h, 8 / 512.0f);
    EXPECT_EQ(b.x_offset, 0);
    EXPECT_FLOAT_EQ(b.y_offset, -72 / 512.0f);
    EXPECT_FLOAT_EQ(b.advance, b.w);
    EXPECT_TRUE(f->buttons);
    // The line height stays a plain number, while the rectangles and the vertical offset are
    // divided by the texture width of 512.
    EXPECT_EQ(f->line_height, -10);
    EXPECT_EQ(f->glyph_scale, 128);
    EXPECT_EQ(f->normaliser, 512);
}

TEST_F(Fonts, ASwappingStreamReadsEveryLayoutInFourByteUnits) {
    texture("fonts/a", 256, 256);
    texture("fonts/b", 256, 256);
    texture("fonts/c", 256, 256);
    // The writer's swap flag and the stream's must agree. Cells of 32 in a 256-pixel texture give
    // 8 by 8 = 64 glyphs, starting at code 16.
    const font_t* g = load("fonts/a", font_file_write(grid(32, 16), true), 0, true);
    EXPECT_EQ(g->glyphs.size(), 64u);
    EXPECT_EQ(g->glyphs.front().code, 16u);
    const font_t* r = load("fonts/b", font_file_write(raw0({glyph('x', 0.5f)}), true), 0, true);
    ASSERT_EQ(r->glyphs.size(), 1u);
    EXPECT_EQ(r->glyphs[0].code, uint32_t('x'));
    EXPECT_EQ(r->glyphs[0].u, 0.5f);
    EXPECT_EQ(r->normaliser, 512);
    const font_t* s = load("fonts/c", font_file_write(spr0({{'A', 128, 64, 32, 16}}), true), 0, true);
    ASSERT_EQ(s->glyphs.size(), 1u);
    EXPECT_FLOAT_EQ(s->glyphs[0].u, 0.5f);
    EXPECT_FLOAT_EQ(s->glyphs[0].h, 16 / 256.0f);
}

TEST_F(Fonts, TheTextureDecidesMonoAndAFontWithoutOneReadsNothing) {
    // The texture is deliberately not square: the normaliser of 128 can only be its width. A grid
    // has no mono word, so the single-channel format decides.
    texture("fonts/mono", 128, 64, 0, gpu::gpu_fmt::l8);
    const font_t* m = load("fonts/mono", grid());
    EXPECT_TRUE(m->mono);
    EXPECT_EQ(m->normaliser, 128);

    // The font is registered even so, and font_find returns a non-null font with no glyphs.
    // Callers must therefore check the glyph they get, not just the font.
    const font_t* none = load("fonts/none", raw0({glyph('a'), glyph(0xFFFD)}));
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->texture);
    EXPECT_TRUE(none->glyphs.empty());
    EXPECT_EQ(none->normaliser, 0);
    EXPECT_FALSE(none->mono);
    EXPECT_EQ(none->find_glyph('a'), nullptr);

    // A record whose texture file did not load has no texture either.
    binary_stream_t empty;
    stringhash broken("fonts/broken");
    qor3d::load_texture(broken, empty, 0);
    EXPECT_TRUE(load("fonts/broken", grid())->glyphs.empty());
}

TEST_F(Fonts, CountsAreHeldAgainstTheEntry) {
    texture("fonts/t", 256, 256);
    struct {
        // Offsets and sizes are in bytes. Three RAW0 glyphs take 28 + 3 * 32 = 124 bytes and three
        // SPR0 sprites 16 + 3 * 20 = 76.
        font_layout layout;
        uint32_t count_at, header, record;
    } layouts[] = {{font_layout::raw0, 24, 28, 32}, {font_layout::spr0, 12, 16, 20}};
    // Gives each case a new name, because a second load under a used name would return the first
    // font.
    int n = 0;
    for (const auto& l : layouts) {
        font_file_t file = l.layout == font_layout::raw0 ? raw0({glyph('a'), glyph('b'), glyph('c')})
                                                         : spr0({{'a', 0, 0, 1, 1}, {'b', 0, 0, 1, 1}, {'c', 0, 0, 1, 1}});
        std::vector<uint8_t> bytes = font_file_write(file);
        bytes.push_back(0xEE); // a byte after the records: room for no further record
        // Tries the true count, one record too many, the largest 32-bit value and zero.
        for (uint32_t count : {3u, 4u, 0xFFFFFFFFu, 0u}) {
            std::vector<uint8_t> lying = bytes;
            // Patches the count in little-endian order, the low byte first: 4 becomes 04 00 00 00.
            for (int i = 0; i < 4; ++i)
                lying[l.count_at + i] = uint8_t(count >> (8 * i));
            const std::string name = "fonts/count" + std::to_string(n++);
            texture(name.c_str(), 256, 256);
            const font_t* f = load(name.c_str(), lying);
            ASSERT_NE(f, nullptr);
            // An excessive count rejects the table whole instead of being cut down to the 3
            // records that fit.
            EXPECT_EQ(f->glyphs.size(), count <= 3 ? count : 0u) << name << " count " << count;
            EXPECT_TRUE(f->texture);
            // The button flag is set only once the count has been accepted; zero is an accepted
            // count, so an empty SPR0 table is still a button font.
            EXPECT_EQ(f->buttons, l.layout == font_layout::spr0 && count <= 3) << name;
        }
    }
}

TEST_F(Fonts, DamagedEntriesOfEveryLayoutReadNothingPastTheirBytes) {
    const std::vector<uint8_t> files[] = {
        font_file_write(grid()),
        font_file_write(raw0({glyph('a'), glyph('b'), glyph(0xFFFD)})),
        font_file_write(spr0({{'a', 0, 0, 8, 8}, {'b', 8, 0, 8, 8}, {0xFFFD, 16, 0, 8, 8}})),
    };
    // Loaded at level 0 while the fonts below use level 1, so releasing level 1 frees the name for
    // the next round but leaves the texture in place.
    texture("fonts/damaged", 64, 64);
    for (const std::vector<uint8_t>& whole : files) {
        // Every truncation: the stream holds exactly those bytes, so anything read past them is an
        // overflow the sanitizers catch; the glyphs never outnumber the bytes.
        for (size_t length = 0; length <= whole.size(); ++length) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(length));
            // Spare capacity would belong to the same allocation and could hide a read just past
            // the end from the sanitizers.
            cut.shrink_to_fit();
            const font_t* f = load("fonts/damaged", cut, 1);
            ASSERT_NE(f, nullptr);
            // At 273 bytes the data counts as a grid of up to 256 glyphs. Otherwise 20 bytes, the
            // smaller of the two record sizes, bounds the count: 76 bytes allow at most 3.
            EXPECT_LE(f->glyphs.size(), length == 273 ? 256u : length / 20) << length;
            // The result does not matter here; the lookup must merely stay inside a table built
            // from damaged data.
            f->find_glyph('a');
            font_release_levels(1);
        }
        // Flipped bytes, one at a time.
        for (size_t at = 0; at < whole.size(); ++at) {
            std::vector<uint8_t> flipped = whole;
            // The XOR with a non-zero value changes the byte for certain and keeps the length, so
            // a damaged grid is still read as a grid and may have up to 256 glyphs.
            flipped[at] ^= 0xA5;
            const font_t* f = load("fonts/damaged", flipped, 1);
            ASSERT_NE(f, nullptr);
            EXPECT_LE(f->glyphs.size(), 256u) << at;
            // A code above 255 is not among those resolved at load, so this one goes through the
            // search.
            f->find_glyph(0x4E00);
            font_release_levels(1);
        }
    }
}

TEST_F(Fonts, TheFirstRegistrationOfANameWinsAtAnyLevel) {
    texture("fonts/menu", 256, 256);
    EXPECT_EQ(load("fonts/menu", raw0({glyph('a')}), 2)->glyphs.size(), 1u);
    // Still one glyph: the font from level 2 is returned although the new table has two and a
    // lower level.
    EXPECT_EQ(load("fonts/menu", raw0({glyph('a'), glyph('b')}), 0)->glyphs.size(), 1u);
    font_release_levels(2);
    EXPECT_EQ(font_find("fonts/menu"), nullptr); // the level-0 load was skipped, not kept

    // A font file before the glyph table blocks the table.
    binary_stream_t none;
    // Registers the name without glyphs or texture. The table loaded next is skipped, although a
    // texture of that name exists.
    font_register("fonts/menu", none, 0);
    const font_t* f = load("fonts/menu", raw0({glyph('a')}), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->glyphs.empty());
    EXPECT_FALSE(f->texture);

    // Levels above 3 register nothing.
    EXPECT_EQ(load("fonts/level4", raw0({glyph('a')}), 4), nullptr);
    font_register("fonts/level4", none, 4);
    EXPECT_EQ(font_find("fonts/level4"), nullptr);
}

TEST_F(Fonts, ReleasingALevelKeepsTheLevelsBelowIt) {
    binary_stream_t none;
    for (uint32_t level = 0; level < 4; ++level)
        font_register(stringhash(("fonts/l" + std::to_string(level)).c_str()), none, level);
    // Levels at or above the argument are dropped, and 3 is the highest there is, so this call
    // removes nothing. The next one, with 1, removes levels 1 to 3.
    font_release_levels(4);
    EXPECT_NE(font_find("fonts/l3"), nullptr);
    font_release_levels(1);
    EXPECT_NE(font_find("fonts/l0"), nullptr);
    for (const char* name : {"fonts/l1", "fonts/l2", "fonts/l3"})
        EXPECT_EQ(font_find(name), nullptr) << name;
    // Unlike a release from level 1, shutdown takes level 0 too. TearDown calls it again, so it
    // has to tolerate an empty registry.
    font_system_shutdown();
    EXPECT_EQ(font_find("fonts/l0"), nullptr);
}

TEST_F(Fonts, AFontKeepsItsTextureAliveWhenTheTexturesLevelGoes) {
    texture("fonts/kept", 64, 64, 2);
    const font_t* f = load("fonts/kept", grid(), 0);
    ASSERT_TRUE(f->texture);
    // The census counts live textures on the device, which shows whether the object itself
    // survives, not just whether its name can be found.
    const uint32_t before = gpu::gpu_census(gpu::gpu_kind::texture);
    qor3d::release_resources(1);
    EXPECT_EQ(qor3d::find_texture("fonts/kept"), nullptr);
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::texture), before); // still held by the font
    EXPECT_EQ(f->texture->get_type(), gpu::gpu_rtype::texture);
    font_system_shutdown();
    // The font held the last reference, so exactly one texture disappears with it.
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::texture), before - 1);
}

TEST_F(Fonts, JapaneseAndChineseSubstituteTheTwoTextFaces) {
    binary_stream_t none;
    // Every name asked for or drawn below is registered. Were one missing, both sides of the
    // comparison could be null and the check would pass without proving anything.
    for (const char* name : {"fonts/gotham_narrow_book_otf", "fonts/gotham_narrow_bold_otf", "fonts/jap_book_otf",
                             "fonts/jap_bold_otf", "fonts/cjk_book_otf", "fonts/cjk_bold_otf", "fonts/black_24"})
        font_register(name, none, 0);
    struct {
        int32_t language;
        uint8_t credits;
        const char* asked;
        const char* drawn;
    } cases[] = {
        {8, 0, "fonts/gotham_narrow_book_otf", "fonts/jap_book_otf"},
        {8, 0, "fonts/gotham_narrow_bold_otf", "fonts/jap_bold_otf"},
        {9, 0, "fonts/gotham_narrow_book_otf", "fonts/cjk_book_otf"},
        {9, 0, "fonts/gotham_narrow_bold_otf", "fonts/cjk_bold_otf"},
        {8, 0, "fonts/black_24", "fonts/black_24"},
        {9, 0, "fonts/black_24", "fonts/black_24"},
        {0, 0, "fonts/gotham_narrow_bold_otf", "fonts/gotham_narrow_bold_otf"},
        {7, 0, "fonts/gotham_narrow_book_otf", "fonts/gotham_narrow_book_otf"},
        {8, 1, "fonts/gotham_narrow_bold_otf", "fonts/gotham_narrow_bold_otf"}, // while the credits run
        {9, 1, "fonts/gotham_narrow_book_otf", "fonts/gotham_narrow_book_otf"},
    };
    for (const auto& c : cases) {
        data_.language_index = c.language;
        data_.credits_text_mode = c.credits;
        EXPECT_EQ(gui_select_font(c.asked), font_find(c.drawn)) << c.language << " " << c.asked;
    }
    data_.credits_text_mode = 0;
    data_.language_index = 8;
    // When neither the requested font nor a substitute is registered the result is null, with no
    // default font.
    EXPECT_EQ(gui_select_font("fonts/missing"), nullptr);
}

TEST_F(Fonts, UnknownCharactersFallBackToTheReplacementGlyph) {
    texture("fonts/latin", 256, 256);
    texture("fonts/bare", 256, 256);
    const font_t* latin = load("fonts/latin", raw0({glyph('A'), glyph(0xFFFD)}));
    const font_t* bare = load("fonts/bare", raw0({glyph('A')}));
    ASSERT_NE(latin->find_glyph(0x4E00), nullptr);
    // The caller receives the replacement's own record, so the code in the result can differ from
    // the code asked for.
    EXPECT_EQ(latin->find_glyph(0x4E00)->code, 0xFFFDu);
    EXPECT_EQ(latin->find_glyph(0x1FFFD)->code, 0xFFFDu); // codes above 0xFFFF never match
    EXPECT_EQ(latin->find_glyph('A')->code, uint32_t('A'));
    // Without a U+FFFD glyph there is nothing to fall back to, so callers have to handle null.
    EXPECT_EQ(bare->find_glyph(0x4E00), nullptr);
    EXPECT_EQ(bare->find_glyph(0xFFFD), nullptr);

    // An empty table finds nothing, without wrapping its bounds.
    texture("fonts/empty", 256, 256);
    const font_t* empty = load("fonts/empty", raw0({}));
    EXPECT_EQ(empty->find_glyph(0), nullptr);
    EXPECT_EQ(empty->find_glyph(0xFFFD), nullptr);
}

TEST_F(Fonts, ButtonLettersPickTheBankOfTheLastInputDevice) {
    texture("fonts/buttons", 256, 256);
    const font_t* f = load("fonts/buttons", buttons());
    struct {
        int32_t device;
        // Device 0 uses bank 2 (2 * 1024 + 10 = 2058), device 1 bank 0, device 2 bank 1 and device
        // 3 bank 3. Other values, such as 5 or -1, have no bank and leave the letter as it is.
        uint32_t code;
    } cases[] = {{0, 2058}, {1, 10}, {2, 1034}, {3, 3082}, {5, 'A'}, {-1, 'A'}};
    for (const auto& c : cases) {
        data_.last_input_device = c.device;
        const glyph_t* g = f->find_glyph('A');
        ASSERT_NE(g, nullptr) << c.device;
        EXPECT_EQ(g->code, c.code) << c.device;
    }
    // No global data yet: keyboard and mouse, the default.
    current_locale = nullptr;
    EXPECT_EQ(f->find_glyph('A')->code, 3082u);
    current_locale = &data_;
    // A picture the bank lacks falls back; a letter that names no button stays itself.
    data_.last_input_device = 3;
    EXPECT_EQ(f->find_glyph('B')->code, 0xFFFDu);
    EXPECT_EQ(f->find_glyph(0x10041)->code, 3082u); // the button table compares 16 bits
    EXPECT_EQ(font_button_code('Z', 0), uint32_t('Z'));
    // Device 2 maps to bank 1, hence the 1024; '9' is button 20. On the next line '+' is button
    // 10, the same as 'A', and device 1 adds nothing.
    EXPECT_EQ(font_button_code('9', 2), 1024u + 20);
    EXPECT_EQ(font_button_code('+', 1), 10u);

    // A plain font ignores the table.
    texture("fonts/plain", 256, 256);
    EXPECT_EQ(load("fonts/plain", raw0({glyph('A')}))->find_glyph('A')->code, uint32_t('A'));
}

// The first 256 codes of a loaded font are resolved at load and answered without a search: every one
// gives what the search gives (its glyph, U+FFFD's, or none), in plain, unsorted, fallback-less and
// button fonts under each device; a copy of the font, whose table is another, searches its own.
TEST_F(Fonts, LoadedFontsAnswerTheirFirstCodesAsTheSearchDoes) {
    texture("fonts/latin", 256, 256);
    texture("fonts/unsorted", 256, 256);
    texture("fonts/bare", 256, 256);
    texture("fonts/buttons", 256, 256);
    // The tables place glyphs at the edges of the resolved range: code 0, 0xFF as the last one
    // inside and 0x100 as the first outside.
    const font_t* fonts[] = {
        load("fonts/latin", raw0({glyph(' '), glyph('A'), glyph(0xE9), glyph(0xFF), glyph(0xFFFD)})),
        load("fonts/unsorted", raw0({glyph(0xFFFD), glyph('z'), glyph(0), glyph('!')})),
        load("fonts/bare", raw0({glyph('A'), glyph(0x100)})),
        load("fonts/buttons", buttons()),
    };
    for (const font_t* f : fonts) {
        ASSERT_NE(f, nullptr);
        // The copy serves as the reference: its glyphs sit at other addresses, so it cannot use
        // the original's resolved answers and has to search.
        const font_t searched = *f;
        for (const int32_t device : {0, 1, 2, 3}) {
            data_.last_input_device = device;
            // Runs 32 codes past 255 to cover the switch from resolved answers to searching.
            for (uint32_t code = 0; code < 0x120; ++code) {
                const glyph_t* a = f->find_glyph(code);
                const glyph_t* b = searched.find_glyph(code);
                ASSERT_EQ(a == nullptr, b == nullptr) << code;
                if (!a)
                    continue;
                EXPECT_EQ(a->code, b->code) << code;
                // A resolved answer must point into the font's own table; matching codes alone
                // would not reveal a pointer to another font's glyph.
                EXPECT_TRUE(a >= f->glyphs.data() && a < f->glyphs.data() + f->glyphs.size()) << code;
                EXPECT_TRUE(b >= searched.glyphs.data() && b < searched.glyphs.data() + searched.glyphs.size())
                    << "a copy points into its own table: " << code;
            }
        }
    }
}

TEST_F(Fonts, AHeldFontIsLookedUpAgainAfterARelease) {
    binary_stream_t none;
    font_register("fonts/scene", none, 1);
    font_register("fonts/global", none, 0);
    font_ref_t scene, global;
    // A held font remembers the name chosen, which is how it can return to a font registered later
    // under that name.
    scene.select("fonts/scene");
    global.select("fonts/global");
    EXPECT_EQ(scene.get(), font_find("fonts/scene"));
    font_release_levels(1);
    // The old font is gone, so the held one must give null and not a pointer to the released
    // record. The level 0 font is unaffected.
    EXPECT_EQ(scene.get(), nullptr);
    EXPECT_EQ(global.get(), font_find("fonts/global"));
    font_register("fonts/scene", none, 2);
    // Nothing is registered at level 3, so this removes no font, but it is still a release, after
    // which the held name is looked up again and finds the level 2 font.
    font_release_levels(3);
    EXPECT_EQ(scene.get(), font_find("fonts/scene"));
    // Needed because the comparison above would also hold if both sides were null.
    EXPECT_NE(scene.get(), nullptr);

    // The language substitution is taken when selected.
    data_.language_index = 9;
    font_register("fonts/cjk_bold_otf", none, 0);
    font_ref_t bold;
    // The language is already 9 when select runs, so the name held is the substitute's.
    bold.select("fonts/gotham_narrow_bold_otf");
    EXPECT_EQ(bold.get(), font_find("fonts/cjk_bold_otf"));
}

} // namespace
