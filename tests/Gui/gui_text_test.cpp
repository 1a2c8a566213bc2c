/*
 * Checks how a text element measures, places and draws its glyphs, using exact pixel values
 * against a small font built in memory. The fixture loads two materials and that font; text() then
 * turns a JSON fragment into an activated element. A test changes it through setters and reads
 * widths or bounds back, or calls draw() and inspects the recorded quads through drawn().
 * Activation turns the document's properties into the working text, size and font, so it must come
 * first. Locale, text database, hooks and frontend state are globals, which TearDown or the test
 * itself puts back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/locale.h"
#include "Core/scene_loader.h"
#include "Core/text_database.h"
#include "Gui/font.h"
#include "Gui/font_file.h"
#include "Gui/frontend_state.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "gui_fixture.h"

namespace {

// Passed to draw() as the tint; being all ones, it leaves the text's own color as the only source
// of the vertex colours that are checked.
const float4 white{1, 1, 1, 1};

// The u coordinate doubles as a marker: a test reads it back from a drawn quad to learn which
// glyph was picked. It works because the fixture's font has no padding to shift it.
glyph_t glyph(uint32_t code, float advance, float u = 0) {
    glyph_t g;
    g.code = code;
    g.advance = advance;
    g.w = advance;
    g.h = 20;
    g.u = u;
    return g;
}

class GuiText : public GuiTest {
protected:
    // The base fixture comes up first and goes down last, so the materials and fonts loaded here
    // live entirely within its lifetime.
    void SetUp() override {
        GuiTest::SetUp();
        // Points into the fixture object itself, so a test can change data_ and the code under
        // test sees it at once. TearDown clears the pointer before data_ is destroyed.
        current_locale = &data_;
        // Both materials come from the same document and differ in name only, which is enough for
        // a test to tell by find_material() which one a text chose.
        for (const char* name : {"font.mtl", "font_mono.mtl"}) {
            const std::string doc = R"({"OPAQUE": {"RENDERSTATEBLOCK": "gui.rsb",
                                                   "VERTEXSHADER": ["gui_fixture.hlsl", "vs_gui"],
                                                   "PIXELSHADER": ["gui_fixture.hlsl", "ps_gui"]}})";
            binary_stream_t stream;
            stream.open_memory(doc.data(), uint32_t(doc.size()));
            stringhash h(name);
            qor3d::load_material(h, stream);
        }
        // Pixel units: a glyph scale of 1 makes one font unit one virtual pixel at size 2.
        font_file_t f;
        f.layout = font_layout::raw0;
        f.glyph_scale = 1;
        f.normaliser = 256;
        // Each digit is 4 pixels wide and carries its character code as u, so a drawn '1' shows u
        // = 49.
        for (char c = '0'; c <= '9'; ++c)
            f.glyphs.push_back(glyph(uint32_t(c), 4, float(c)));
        f.glyphs.push_back(glyph('a', 7));
        // The odd width makes the rounding of centred texts visible: 101 becomes 100.
        f.glyphs.push_back(glyph('M', 101));
        f.glyphs.push_back(glyph('W', 12));
        // The apostrophe and code 0x92 differ in both width (3 and 5) and u (0.27 and 0.92), so
        // measuring and drawing each reveal whether the remap took place.
        f.glyphs.push_back(glyph(0x27, 3, 0.27f));
        f.glyphs.push_back(glyph(0x92, 5, 0.92f));
        font("fonts/black_24", f);
    }
    // Global state is dropped before the base fixture goes, so no pointer, database text or font
    // leaks into the next test.
    void TearDown() override {
        current_locale = nullptr;
        text_database.clear();
        font_system_shutdown();
        GuiTest::TearDown();
    }

    // Registers a font under one name twice over: as a 256 x 256 texture and as glyph data. Both
    // are written to bytes and read back by the real loaders, so the file formats are exercised
    // too. The format argument matters for the choice of material: an l8 texture makes the text
    // use the mono one.
    static void font(const char* name, const font_file_t& file, uint32_t format = platform::gpu_fmt::a8r8g8b8) {
        platform::dds_image_t image;
        image.width = image.height = 256;
        image.format = format;
        const std::vector<uint8_t> dds = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(dds.data(), uint32_t(dds.size()));
        stringhash h(name);
        qor3d::load_texture(h, stream, 0);
        const std::vector<uint8_t> bytes = font_file_write(file);
        // The stream is reopened on the second buffer; both byte vectors stay alive until their
        // load call has returned.
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        font_load_from_package(name, stream, 0);
    }

    // Wraps the given properties in a gui_text_t document, hands the entity to the fixture through
    // own() and activates it. The cast needs no check because the document names the type. A
    // document that fails to load is reported with its properties and gives null.
    gui_text_t* text(const std::string& properties) {
        entity_t* e = create_from_text(R"({"gui_text_t": {)" + properties + "}}");
        EXPECT_NE(e, nullptr) << properties;
        if (!e)
            return nullptr;
        own(e)->activate(false);
        return static_cast<gui_text_t*>(e);
    }

    locale_record_t data_;
};

// A positive length fixes the number of bytes held: longer input is cut, shorter input is padded
// with zeros. Zero or a negative length takes the whole string. Either way at most 192 bytes are
// held, and the shown text ends at the first zero: "9" with length 300 holds 192 bytes but shows
// one character.
TEST_F(GuiText, SetTextCutsAndPadsBytes) {
    gui_text_t* t = text("");
    EXPECT_EQ(t->get_text(), "TEST_TEXT");
    struct {
        std::string given;
        int32_t length;
        std::string held, shown;
    } cases[] = {
        {"12345", 3, "123", "123"},
        {"12", 4, std::string("12\0\0", 4), "12"},
        {"12345", 0, "12345", "12345"},
        {"12345", -1, "12345", "12345"},
        {std::string(200, 'W'), 0, std::string(192, 'W'), std::string(192, 'W')},
        {"9", 300, "9" + std::string(191, '\0'), "9"},
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        t->set_text(c.given.c_str(), c.length);
        EXPECT_EQ(t->get_text(), c.held) << c.given.size() << " " << c.length;
        EXPECT_EQ(t->get_display_text(), c.shown) << c.given.size() << " " << c.length;
        EXPECT_EQ(t->get_glyph_count(), c.shown.size());
    }
    t->set_text(nullptr);
    EXPECT_EQ(t->get_text(), "");
    // The two padding zeros are held but must not become glyphs: four bytes, two quads.
    t->set_text("12", 4);
    t->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].quads, 2u);
}

// The document's properties stay untouched by the setters, so a deactivate and activate pair
// undoes every run-time change. The second half shows that the 192-byte limit also applies to a
// text coming from the document.
TEST_F(GuiText, ActivationRestoresTextSizeAndFontAndCutsALongText) {
    gui_text_t* t = text(R"("text": "aa", "width": 4, "fixed_width": 40)");
    // The cell is half of fixed_width whatever the size: at size 4 an 'a' is 14 pixels wide, which
    // still fits the 20-pixel cell.
    EXPECT_EQ(t->width(), 40.0f); // two cells of 20 pixels
    t->set_text("M");
    t->set_size(2);
    t->set_fixed_width(0);
    EXPECT_EQ(t->width(), 101.0f);
    t->deactivate();
    t->activate(false);
    EXPECT_EQ(t->get_text(), "aa");
    EXPECT_EQ(t->get_size(), 4.0f);
    EXPECT_EQ(t->get_font(), font_find("fonts/black_24"));
    EXPECT_EQ(t->width(), 40.0f);
    EXPECT_EQ(t->material, qor3d::find_material("font.mtl"));
    EXPECT_EQ(t->vertices.stride, 24u);

    gui_text_t* long_text = text(R"("text": ")" + std::string(200, '7') + R"(")");
    EXPECT_EQ(long_text->get_text(), std::string(192, '7'));
    EXPECT_EQ(long_text->width(), 192 * 4.0f);
}

// A cell is half its property's value and only ever widens a glyph. Digits use fixed_width_numbers
// when it is set and other characters use fixed_width, so "1a8" with 20 and 12 measures 6 + 10 + 6
// = 22.
TEST_F(GuiText, MeasuringRoundsByAlignmentAndHonoursFixedCells) {
    struct {
        const char* properties;
        float width;
    } cases[] = {
        {R"("text": "M")", 101},
        {R"("text": "M", "alignment": 1)", 101},
        {R"("text": "M", "alignment": 2)", 100}, // an even width for a centred text
        {R"("text": "M", "width": 4)", 202},
        {R"("text": "1a8", "fixed_width_numbers": 20)", 27},  // digits 10 pixels, the letter its own 7
        {R"("text": "1a8", "fixed_width": 20)", 30},           // every glyph at least 10
        {R"("text": "1a8", "fixed_width": 20, "fixed_width_numbers": 12)", 22},
        {R"("text": "1a8", "fixed_width": 4)", 15},             // cells narrower than the advances change nothing
        {R"("text": "xyz")", 0},                                 // no glyph, no U+FFFD in the font
        {"\"text\": \"a\xC3\xA9" "a\"", 14},                          // no glyph for the e acute
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.properties)->width(), c.width) << c.properties;

    gui_text_t* t = text(R"("text": "1a8")");
    t->set_fixed_width_numbers(20);
    EXPECT_EQ(t->width(), 27.0f);
    // The digits keep their own 10-pixel cell; the general width now applies to the letter only,
    // giving it 15. Each setter takes effect on the next width() without a new activation.
    t->set_fixed_width(30);
    EXPECT_EQ(t->width(), 10 + 15 + 10.0f);
}

// With localize set, the text is a key and the database entry is what gets measured and shown. An
// unknown key shows nothing rather than the key itself.
TEST_F(GuiText, LocalizedTextsComeFromTheTextDatabase) {
    text_database.tables[0][stringhash("menu:start").value] = "aWa";
    gui_text_t* found = text(R"("text": "menu:start", "localize": true)");
    EXPECT_EQ(found->get_display_text(), "aWa");
    EXPECT_EQ(found->width(), 26.0f);

    gui_text_t* missing = text(R"("text": "menu:nowhere", "localize": true)");
    EXPECT_EQ(missing->get_display_text(), "");
    EXPECT_EQ(missing->width(), 0.0f);
    missing->draw(opaque, 100, 100, 0, white);
    EXPECT_TRUE(drawn().empty());
    // Setting a text on a localized element looks the new key up again: "aWa" is 7 + 12 + 7
    // pixels.
    missing->set_text("menu:start");
    EXPECT_EQ(missing->width(), 26.0f);
}

TEST_F(GuiText, WithoutALoadedFontATextMeasuresNothingAndDrawsNothing) {
    gui_text_t* t = text(R"("text": "aaa", "font": "fonts/nowhere")");
    EXPECT_EQ(t->get_font(), nullptr);
    EXPECT_EQ(t->width(), 0.0f);
    t->draw(opaque, 10, 10, 0, white);
    EXPECT_TRUE(drawn().empty());

    // A font of a released level is not used afterwards.
    binary_stream_t none;
    // Registered at level 1, so that releasing that level takes the font away while the text is
    // still active.
    font_register("fonts/scene", none, 1);
    gui_text_t* scene = text(R"("text": "aaa", "font": "fonts/scene")");
    EXPECT_NE(scene->get_font(), nullptr);
    font_release_levels(1);
    EXPECT_EQ(scene->get_font(), nullptr);
    // Measuring again after the release must not reach the old font, so the width falls to zero
    // instead of keeping an earlier value.
    scene->set_text("aaa");
    EXPECT_EQ(scene->width(), 0.0f);
    scene->draw(opaque, 10, 10, 0, white);
    EXPECT_TRUE(drawn().empty());
}

// The box is 32 pixels high whatever the glyphs' height, and without hcenter_fix it starts at x
// for every alignment. With the flag a right-aligned 101-pixel text at 200 spans 99 to 200, and a
// centred one, measured as 100, spans 150 to 250.
TEST_F(GuiText, BoundsAre32PixelsAboveYAndMoveByAlignmentOnlyWithTheFix) {
    struct {
        const char* properties;
        float min_x, max_x;
    } cases[] = {
        {R"("text": "M", "pos": [200, 100, 0])", 200, 301},
        {R"("text": "M", "pos": [200, 100, 0], "alignment": 1)", 200, 301},
        {R"("text": "M", "pos": [200, 100, 0], "alignment": 1, "hcenter_fix": true)", 99, 200},
        {R"("text": "M", "pos": [200, 100, 0], "alignment": 2, "hcenter_fix": true)", 150, 250},
        {R"("text": "M", "pos": [200, 100, 0], "hcenter_fix": true)", 200, 301},
    };
    for (const auto& c : cases) {
        gui_text_t* t = text(c.properties);
        // The ranges start inverted, minimum at the far edge and maximum at zero, so that the
        // text's box replaces both ends.
        float min_x = 1280, max_x = 0, min_y = 720, max_y = 0;
        t->bounds(5, min_x, max_x, 7, min_y, max_y, false);
        EXPECT_EQ(min_x, c.min_x + 5) << c.properties;
        EXPECT_EQ(max_x, c.max_x + 5) << c.properties;
        EXPECT_EQ(min_y, 100 + 7 - 32.0f) << c.properties;
        EXPECT_EQ(max_y, 100 + 7.0f) << c.properties;
        // Inverted again because bounds() left its result here, shifted by the offset of 5. The
        // measure functions take no offset, so the plain positions are expected.
        min_x = 1280, max_x = 0;
        EXPECT_EQ(t->measure_width(min_x, max_x, false, false), c.max_x - c.min_x) << c.properties;
        EXPECT_EQ(min_x, c.min_x) << c.properties;
        min_y = 720, max_y = 0;
        EXPECT_EQ(t->measure_height(min_y, max_y, false, false), 32.0f) << c.properties;
    }
}

// Uses a font whose glyphs have offsets and padding, unlike the fixture's. Padding widens the quad
// and its texture rectangle on each side. For 'A' the left edge is 300 + 5 - 1 = 304 and the right
// edge 300 + 5 + 30 + 1 = 336; u runs from 0.1 - 0.01 to 0.1 + 0.3 + 0.01.
TEST_F(GuiText, OneQuadPerGlyphWithPaddingOnPositionsAndCoordinates) {
    font_file_t f;
    f.layout = font_layout::raw0;
    f.glyph_scale = 100;
    f.padding = 0.01f;
    f.glyphs = {{0.1f, 0.2f, 0.3f, 0.4f, 0.05f, 0.1f, 0.25f, 'A'}, {0.5f, 0.5f, 0.1f, 0.1f, 0, 0, 0.1f, 'B'}};
    font("fonts/padded", f);
    gui_text_t* t = text(R"("text": "AB", "font": "fonts/padded", "pos": [300, 200, 0], "color": [1, 0.5, 0.25, 0.999])");
    // Padding does not count towards the width: the advances alone give 25 + 10.
    EXPECT_EQ(t->width(), 35.0f);
    t->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].quads, 2u);
    // In virtual pixels one font unit is 100 pixels at size 2; the quad starts a padding lower.
    const float2 a[4] = {{300 + 4, 200 + 11}, {300 + 36, 200 + 11}, {300 + 36, 200 + 53}, {300 + 4, 200 + 53}};
    // 'B' starts from the pen position 325, after the 25-pixel advance of 'A', so its padded left
    // edge is 324.
    const float2 b[4] = {{325 - 1, 200 + 1}, {325 + 11, 200 + 1}, {325 + 11, 200 + 13}, {325 - 1, 200 + 13}};
    const float2 uv_a[4] = {{0.09f, 0.19f}, {0.41f, 0.19f}, {0.41f, 0.61f}, {0.09f, 0.61f}};
    // Corners run top left, top right, bottom right, bottom left, four to a quad, so the second
    // glyph's begin at index 4.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(d[0].corners[size_t(i)].x, a[i].x, 2e-3f) << i;
        EXPECT_NEAR(d[0].corners[size_t(i)].y, a[i].y, 2e-3f) << i;
        EXPECT_NEAR(d[0].corners[size_t(4 + i)].x, b[i].x, 2e-3f) << i;
        EXPECT_NEAR(d[0].corners[size_t(4 + i)].y, b[i].y, 2e-3f) << i;
        EXPECT_NEAR(d[0].uv[size_t(i)].x, uv_a[i].x, 1e-6f) << i;
        EXPECT_NEAR(d[0].uv[size_t(i)].y, uv_a[i].y, 1e-6f) << i;
        // Truncated, not rounded: 0.25 x 255 = 63.75 and 0.999 x 255 = 254.7.
        EXPECT_EQ(d[0].colors[size_t(i)], (std::array<uint8_t, 4>{255, 127, 63, 254})) << i;
        EXPECT_EQ(d[0].raw[size_t(i)].w, 0.0f);
    }
    EXPECT_EQ(d[0].texture, texture_id("fonts/padded"));
    EXPECT_EQ(d[0].pixel_shader, gui_pixel_shader());
}

// "aW" is 19 pixels wide: right-aligned at 100 it starts at 81, centred it counts as 18 and starts
// at 91. In a cell the glyph is centred but the pen moves by the whole cell: a 4-pixel '1' in 10
// pixels starts at 103 and the next glyph at 110.
TEST_F(GuiText, AlignmentMovesThePenAndFixedCellsCentreNarrowGlyphs) {
    struct {
        const char* properties;
        std::vector<float> lefts; // each quad's left edge
    } cases[] = {
        {R"("text": "aW", "pos": [100, 50, 0])", {100, 107}},
        {R"("text": "aW", "pos": [100, 50, 0], "alignment": 1)", {81, 88}},
        {R"("text": "aW", "pos": [100, 50, 0], "alignment": 2)", {91, 98}}, // 19 measures 18 centred
        {R"("text": "1a", "pos": [100, 50, 0], "fixed_width_numbers": 20)", {103, 110}},  // the 4-pixel 1 in 10
        {R"("text": "aa", "pos": [100, 50, 0], "fixed_width": 30)", {104, 119}},
    };
    for (const auto& c : cases) {
        // Recording starts afresh for each case; otherwise drawn() would also return the quads of
        // the cases before.
        gpu().start_recording();
        text(c.properties)->draw(opaque, 0, 0, 0, white);
        const std::vector<drawn_quads_t> d = drawn();
        ASSERT_EQ(d.size(), 1u) << c.properties;
        ASSERT_EQ(d[0].quads, c.lefts.size()) << c.properties;
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            EXPECT_NEAR(d[0].corners[i * 4].x, c.lefts[i], 2e-3f) << c.properties << " quad " << i;
            EXPECT_NEAR(d[0].corners[i * 4].y, 50.0f, 2e-3f) << c.properties;
        }
    }
}

// With the remap on, which is the default, U+0092 is drawn as the apostrophe; with it off, the
// font's own glyph 0x92 is used. The u markers 0.27 and 0.92 tell the two apart.
TEST_F(GuiText, InvalidBytesDrawNothingAndTheRemapFollowsTheFlag) {
    // The document holds the character U+0092 as the bytes C2 92.
    const std::string cases[] = {
        "\"text\": \"1\xC2\x92\"",
        "\"text\": \"1\xC2\x92\", \"use_utf8_remap\": false",
    };
    for (const std::string& properties : cases) {
        gpu().start_recording();
        gui_text_t* t = text(properties);
        t->draw(opaque, 0, 0, 0, white);
        const std::vector<drawn_quads_t> d = drawn();
        ASSERT_EQ(d.size(), 1u);
        ASSERT_EQ(d[0].quads, 2u) << properties;
        EXPECT_FLOAT_EQ(d[0].uv[0].x, float('1'));
        EXPECT_FLOAT_EQ(d[0].uv[4].x, t->use_utf8_remap ? 0.27f : 0.92f) << properties;
    }
    // Bytes set at run time: invalid ones (a stray 0x92, a cut sequence, a four-byte one) take no
    // room and draw nothing.
    gui_text_t* t = text("");
    // The literals are split before the "2" because a hex escape takes in every hex digit that
    // follows, and "\x922" would be a single escape.
    for (const char* bytes : {"1\x92" "2", "1\xE2\x80" "2", "1\xF0\x9F\x98\x80" "2", "1\xC3" "2"}) {
        gpu().start_recording();
        t->set_text(bytes);
        EXPECT_EQ(t->get_glyph_count(), 2u) << bytes;
        EXPECT_EQ(t->width(), 8.0f) << bytes;
        t->draw(opaque, 0, 0, 0, white);
        const std::vector<drawn_quads_t> d = drawn();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].quads, 2u) << bytes;
    }
    // Properly encoded, the same character is valid and remapped, so it measures 3 pixels and not
    // the 5 of glyph 0x92.
    t->set_text("\xC2\x92");
    EXPECT_EQ(t->width(), 3.0f); // the apostrophe
}

// Alpha is truncated to a byte before the test for zero: 0.0039 x 255 = 0.99 gives 0 and draws
// nothing, while 1/255 gives 1 and draws.
TEST_F(GuiText, NothingIsDrawnWithoutAPassGlyphsOrOwnAlpha) {
    gui_text_t* t = text(R"("text": "aa", "color": [1, 1, 1, 0.0039])"); // just below 1/255
    t->draw(opaque, 0, 0, 0, white);
    EXPECT_TRUE(drawn().empty());
    t->set_color({1, 1, 1, 1.0f / 255.0f});
    t->draw(opaque, 0, 0, 0, white);
    EXPECT_EQ(drawn().size(), 1u);

    // Clears the draw that was just recorded. The three draws below each lack one thing (glyphs, a
    // pass for the layer, a material), and the single check at the end covers them together.
    gpu().start_recording();
    t->set_text("xyz"); // no glyphs
    t->draw(opaque, 0, 0, 0, white);
    t->set_text("aa");
    t->draw(uint32_t(qor3d::layer_id("SHADOWMAP")), 0, 0, 0, white); // no pass for that layer
    t->material = nullptr;
    t->draw(opaque, 0, 0, 0, white);
    EXPECT_TRUE(drawn().empty());
}

// The texture's format decides the material and the locale's language index can swap the face.
// Both are settled on activation, which is why the text is deactivated and activated after the
// index changes.
TEST_F(GuiText, MonoFontsUseTheMonoMaterialAndLanguagesSubstituteFaces) {
    // A font laid out as a grid of fixed cells, with a width per character in texels instead of a
    // glyph list.
    font_file_t grid;
    grid.texture_width = grid.texture_height = 256;
    grid.cell_width = grid.cell_height = 16;
    grid.widths['a'] = 8;
    font("fonts/gotham_narrow_bold_otf", grid);
    font("fonts/jap_bold_otf", grid, platform::gpu_fmt::l8);

    gui_text_t* plain = text(R"("text": "a", "font": "fonts/gotham_narrow_bold_otf")");
    EXPECT_EQ(plain->material, qor3d::find_material("font.mtl"));
    EXPECT_EQ(plain->width(), 8.0f); // the grid's texels are pixels at size 2

    data_.language_index = 8;
    plain->deactivate();
    plain->activate(false);
    EXPECT_EQ(plain->get_font(), font_find("fonts/jap_bold_otf"));
    EXPECT_EQ(plain->material, qor3d::find_material("font_mono.mtl"));
    plain->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].texture, texture_id("fonts/jap_bold_otf"));
}

// A clone receives the property values but none of the working state, so until it is activated it
// has no text, no font and no width.
TEST_F(GuiText, ACloneCopiesTheDocumentsValuesOnly) {
    gui_text_t* t = text(R"("text": "aW", "width": 4, "alignment": 2, "fixed_width": 8,
                            "fixed_width_numbers": 6, "localize": true, "use_utf8_remap": false)");
    // Makes the working text differ from the property, so the checks can show that "aW" is copied
    // and "M" is not.
    t->set_text("M");
    entity_t* copy = gui_text_t::get_factory()->clone(*t);
    ASSERT_NE(copy, nullptr);
    own(copy);
    auto* c = static_cast<gui_text_t*>(copy);
    EXPECT_EQ(c->text, "aW");
    EXPECT_EQ(c->width_property, 4.0f);
    EXPECT_EQ(c->alignment, gui_text_t::ALIGN_CENTER);
    EXPECT_EQ(c->fixed_width, 8.0f);
    EXPECT_EQ(c->fixed_width_numbers, 6.0f);
    EXPECT_EQ(c->localize, 1);
    EXPECT_EQ(c->use_utf8_remap, 0);
    EXPECT_EQ(c->get_text(), "");
    EXPECT_EQ(c->get_font(), nullptr);
    EXPECT_EQ(c->width(), 0.0f);

    // An element made without a document shows the defaults that a property takes when a document
    // leaves it out.
    gui_text_t* defaults = static_cast<gui_text_t*>(own(gui_text_t::get_factory()->create()));
    EXPECT_EQ(defaults->text, "TEST_TEXT");
    EXPECT_EQ(defaults->width_property, 2.0f);
    EXPECT_EQ(defaults->font_name, stringhash("fonts/black_24"));
    EXPECT_EQ(defaults->alignment, gui_text_t::ALIGN_LEFT);
    EXPECT_EQ(defaults->use_utf8_remap, 1);
    EXPECT_TRUE(gui_elem_t::is_gui(defaults));
}

} // namespace

namespace {

// Writes each {{...}} of the text as "<device>/<preset>".
bool fake_fill(std::string& text, int32_t device, int32_t preset) {
    // Stands in for the real hook with output that spells out its arguments: "{{confirm}}: yes"
    // for device 0 and preset -1 becomes "0/-1: yes". The result tells whether the text named a
    // control at all.
    bool named = false;
    // Searching from the start each time still ends, because the replacement contains no braces.
    for (size_t at; (at = text.find("{{")) != std::string::npos;) {
        const size_t end = text.find("}}", at);
        text.replace(at, end + 2 - at, std::to_string(device) + "/" + std::to_string(preset));
        named = true;
    }
    return named;
}

// A text naming controls speaks to the device of the group it lies in (a help line's glyph set, a
// preset's group), elsewhere to the device in use, and is written again when another comes into use.
TEST_F(GuiText, ControlsAreNamedForTheGroupsDeviceOrTheOneInUse) {
    // The hooks are global, so the previous one is kept and put back at the end for the tests that
    // follow.
    const auto saved = gui_hooks.fill_controls;
    gui_hooks.fill_controls = fake_fill;
    frontend_state_t frontend;
    frontend.last_input_device = 2;
    frontend_state = &frontend;
    // The group names select device 0 for xb1, device 2 for win32, and device 1 with preset 1 for
    // mouse_b. The preset text lies one unnamed element deeper, so the search must go past its
    // direct parent. The child object repeats its keys, and the loader keeps each of them as a
    // separate child.
    entity_t* tree = create_from_text(R"({"gui_elem_t": {"child": {
        "gui_elem_t": {"name": "xb1", "child": {"gui_text_t": {"name": "pad", "text": "{{confirm}}: yes"}}},
        "gui_elem_t": {"name": "win32", "child": {"gui_text_t": {"name": "keys", "text": "{{confirm}}: yes"}}},
        "gui_elem_t": {"name": "mouse_b", "child": {"gui_elem_t": {"child": {"gui_text_t": {"name": "preset", "text": "{{fire}}"}}}}},
        "gui_text_t": {"name": "in_use", "text": "help:go_on", "localize": true},
        "gui_text_t": {"name": "plain", "text": "no controls"}}}})");
    ASSERT_NE(tree, nullptr);
    // The entry must exist before activation, which is when the localized text is looked up.
    text_database.tables[0][stringhash("help:go_on").value] = "Press {{confirm}}";
    own(tree)->activate(false);
    const auto shown = [&](const char* name) {
        return static_cast<gui_text_t*>(tree->find_by_name(name))->get_display_text();
    };
    // A preset of -1 means that the group names none.
    EXPECT_EQ(shown("pad"), "0/-1: yes");
    EXPECT_EQ(shown("keys"), "2/-1: yes");
    EXPECT_EQ(shown("preset"), "1/1");
    // The controls are filled in after the lookup: the braces come from the database text, not
    // from the key.
    EXPECT_EQ(shown("in_use"), "Press 2/-1");
    EXPECT_EQ(shown("plain"), "no controls");

    // The pad comes into use: only the text that follows the device in use changes.
    frontend.last_input_device = 0;
    // The change of device is noticed during the update, not at the moment the field is written.
    tree->update_tree();
    EXPECT_EQ(shown("in_use"), "Press 0/-1");
    EXPECT_EQ(shown("keys"), "2/-1: yes");
    EXPECT_EQ(shown("pad"), "0/-1: yes");

    // Without the hook the words stay as written.
    gui_hooks.fill_controls = nullptr;
    static_cast<gui_text_t*>(tree->find_by_name("keys"))->set_text("{{back}}: no");
    EXPECT_EQ(shown("keys"), "{{back}}: no");
    gui_hooks.fill_controls = saved;
    // The frontend state is a local of this test while the tree lives on until the fixture goes,
    // so the pointer is cleared before it dangles.
    frontend_state = nullptr;
}

// The presets the profile chooses for the pad, the mouse and the keyboard.
int32_t profile_presets[3] = {0, 0, 0};

// Writes each {{...}} as the device's digit and the preset's (the profile's for -1): digits, which the
// fixture's font draws.
bool fill_for_profile(std::string& text, int32_t device, int32_t preset) {
    bool named = false;
    for (size_t at; (at = text.find("{{")) != std::string::npos;) {
        const size_t end = text.find("}}", at);
        // A group's own preset wins; -1 falls back to the profile's choice for the device. With
        // profile_presets[0] at 1, device 0 gives "01" for -1 but "02" for preset 2.
        const int32_t p = preset >= 0 ? preset : profile_presets[device];
        text.replace(at, end + 2 - at, std::to_string(device) + std::to_string(p));
        named = true;
    }
    return named;
}

// A text written for the profile's preset is written again when the profile chooses another (at the
// Controls screens), as when another device comes into use: "Drop a bomb: {{subweapon}}" names the
// pad's new button. A text in a preset's own group keeps its preset; a text box laid out while
// another screen covered it (the how-to page) is laid out again before it is next read or drawn.
TEST_F(GuiText, ControlsAreWrittenAgainWhenTheProfileChoosesAnotherPreset) {
    const auto saved_fill = gui_hooks.fill_controls;
    const auto saved_preset = gui_hooks.control_preset;
    gui_hooks.fill_controls = fill_for_profile;
    // The lambda captures nothing, which is why the presets it reads live at namespace scope.
    gui_hooks.control_preset = [](int32_t device) { return profile_presets[device]; };
    frontend_state_t frontend;
    frontend.last_input_device = 0;
    frontend_state = &frontend;
    // Four cases side by side: a text following the device in use, one tied to a device, one tied
    // to a preset (type_c gives device 0, preset 2), and a text box with its own layout.
    entity_t* tree = create_from_text(R"({"gui_elem_t": {"child": {
        "gui_text_t": {"name": "in_use", "text": "{{subweapon}}"},
        "gui_elem_t": {"name": "xb1", "child": {"gui_text_t": {"name": "pad", "text": "{{subweapon}}"}}},
        "gui_elem_t": {"name": "type_c", "child": {"gui_text_t": {"name": "preset", "text": "{{subweapon}}"}}},
        "gui_textformatter_t": {"name": "page", "text": ["{{subweapon}}"], "width": 400}}}})");
    ASSERT_NE(tree, nullptr);
    own(tree)->activate(false);
    const auto shown = [&](const char* name) {
        return static_cast<gui_text_t*>(tree->find_by_name(name))->get_display_text();
    };
    auto* page = static_cast<gui_textformatter_t*>(tree->find_by_name("page"));
    // Lays the page out with the old preset first, so that the later check proves a second layout
    // took place.
    page->update_layout();
    EXPECT_EQ(shown("in_use"), "00");
    EXPECT_EQ(shown("pad"), "00");
    EXPECT_EQ(shown("preset"), "02");
    EXPECT_EQ(page->get_layout().plain_text(), "00");

    profile_presets[0] = 1;
    // Not updated since (under the Controls screen), the page reads the new button when it is next
    // laid out: the viewer asks its scroll range as it opens.
    page->get_scroll_range();
    EXPECT_EQ(page->get_layout().plain_text(), "01");
    tree->update_tree();
    EXPECT_EQ(shown("in_use"), "01");
    EXPECT_EQ(shown("pad"), "01");
    EXPECT_EQ(shown("preset"), "02");

    // The keyboard's preset changes nothing the pad's texts say.
    profile_presets[2] = 2;
    // Device 0 is still in use, so a new preset for device 2 must not show until that device comes
    // into use below, where the text becomes "22".
    tree->update_tree();
    EXPECT_EQ(shown("in_use"), "01");
    frontend.last_input_device = 2;
    tree->update_tree();
    EXPECT_EQ(shown("in_use"), "22");

    // The presets outlive the test, so they go back to zero along with the hooks.
    profile_presets[0] = profile_presets[2] = 0;
    gui_hooks.fill_controls = saved_fill;
    gui_hooks.control_preset = saved_preset;
    frontend_state = nullptr;
}

} // namespace
