/*
 * Drives the text element from JSON properties to recorded quads, checking its markup, runs,
 * measures and vertices. The fonts are built from glyphs of known size, so expected values are
 * plain sums: at size 2 a letter advances 10 pixels and a line is 20 high. Tests create elements
 * with box, change them through setters, and then read either the layout or the quads that the
 * fixture recorded. Setters only mark the layout dirty, so its runs stay stale until update_layout
 * or draw rebuilds them. The locale pointer, text database, clock and GPU faults live outside the
 * element, so the fixture or a scoped object has to put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/locale.h"
#include "Core/scene_loader.h"
#include "Core/text_database.h"
#include "Gui/font.h"
#include "Gui/gui_textformatter.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/System/clock.h"
#include "font_fixture.h"
#include "gui_fixture.h"

namespace {

// Passed to draw as the outer colour. Being all ones, it leaves the element's own colour
// unchanged, so expected vertex colours follow from the "color" property alone.
const float4 white{1, 1, 1, 1};
const std::string kana = "\xE3\x81\x82"; // U+3042

// Lower case letters carry a u of code / 256, which lets a test tell from a quad's uv which letter
// it shows: 'g' gives 103 / 256. The space is 5 wide, half a letter, and that enters the wrapping
// sums. The four codes above ASCII serve the Japanese and column tests.
std::vector<glyph_t> glyphs() {
    std::vector<glyph_t> g;
    for (char c = 'a'; c <= 'z'; ++c)
        g.push_back(test_glyph(uint32_t(c), 10, 20, float(c) / 256.0f));
    for (char c = 'A'; c <= 'Z'; ++c)
        g.push_back(test_glyph(uint32_t(c), 10));
    g.push_back(test_glyph(' ', 5));
    for (uint32_t c : {0x3042u, 0x300Cu, 0x300Du, 0x30FCu})
        g.push_back(test_glyph(c, 10));
    return g;
}

class TextFormatter : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Points into the fixture itself, so a test changes the language or input device by
        // writing to data_. TearDown has to clear the pointer before the fixture is destroyed.
        current_locale = &data_;
        ASSERT_NE(load_font_material("font.mtl"), nullptr);
        ASSERT_NE(load_test_font("fonts/black_24", test_font_file(glyphs(), 20)), nullptr);
        ASSERT_NE(load_test_font("fonts/bold", test_font_file(glyphs(), 20)), nullptr);
    }
    void TearDown() override {
        // The test of failed locks ends with this fault still on; without the reset it would carry
        // over into the next test's drawing.
        platform::gpu_faults().fail_lock = false;
        current_locale = nullptr;
        // The random markup test fills the tables, which outlive the fixture.
        text_database.clear();
        font_system_shutdown();
        GuiTest::TearDown();
    }

    // Takes the inside of the JSON object, so an empty string gives an element with default
    // properties. The element is returned already activated, which is when the "text" list has
    // been joined into markup. The cast holds because the JSON names this very type.
    gui_textformatter_t* box(const std::string& properties) {
        entity_t* e = create_from_text(R"({"gui_textformatter_t": {)" + properties + "}}");
        EXPECT_NE(e, nullptr) << properties;
        if (!e)
            return nullptr;
        own(e)->activate(false);
        return static_cast<gui_textformatter_t*>(e);
    }

    // The glyph counts of the layout's runs in reading order.
    static std::vector<uint32_t> run_counts(const gui_textformatter_t* t) {
        // A new line or a change of font starts a new run, so these counts show both where text
        // wrapped and where bold took effect.
        std::vector<uint32_t> out;
        for (const gui_text_run_t& r : t->get_layout().runs)
            out.push_back(r.count);
        return out;
    }
    // The top edge (virtual pixels) of the first quad drawn.
    float first_top(gui_textformatter_t* t, float y) {
        // Restarts the recording so that quads from earlier draws are not mistaken for this one's.
        gpu().start_recording();
        t->draw(opaque, 100, y, 0, white);
        const std::vector<drawn_quads_t> d = drawn();
        // NaN fails every EXPECT_NEAR, so a draw that produced nothing cannot pass as a top edge
        // of 0.
        return d.empty() ? std::numeric_limits<float>::quiet_NaN() : d[0].corners[0].y;
    }

    // GoogleTest builds a fresh fixture for each test, so changes made here last for one test
    // only.
    locale_record_t data_;
};

TEST_F(TextFormatter, ActivationJoinsTheLinesEachEndedByABreak) {
    gui_textformatter_t* two = box(R"("text": ["A", "B"])");
    // The last line gets its break too, but that break opens no third line: the height below is 2
    // * 20 = 40, not 60.
    EXPECT_EQ(two->get_markup(), "A<n>B<n>");
    two->update_layout();
    EXPECT_EQ(run_counts(two), (std::vector<uint32_t>{1, 1}));
    EXPECT_FLOAT_EQ(two->get_text_height(), 40.0f);
    EXPECT_FLOAT_EQ(two->get_text_width(), 10.0f);

    // Pins the defaults that later tests build on without naming them, above all size 2 and a box
    // of 100 by 100.
    gui_textformatter_t* plain = box("");
    EXPECT_EQ(plain->get_markup(), "TEST_TEXT<n>");
    EXPECT_EQ(plain->current_size, 2.0f);
    EXPECT_EQ(plain->width(), 100.0f);
    EXPECT_EQ(plain->box_height(), 100.0f);
    EXPECT_EQ(plain->sweep_fade_speed, -1.0f);
    EXPECT_EQ(plain->vertices[0].stride, 24u);
    EXPECT_EQ(plain->vertices[1].stride, 24u);

    // Activation takes the properties again.
    gui_textformatter_t* t = box(R"("text": ["ab"], "size": 4, "width": 300, "height": 50, "h_align": 3,
                                    "v_align": 1, "offset": 7.5, "line_spacing_multiplier": 2)");
    // These values must all be gone after the next activate, which reads the stored properties and
    // not the current state.
    t->set_text("x");
    t->set_size(1);
    t->set_width(1);
    t->set_scroll(3);
    t->deactivate();
    EXPECT_TRUE(t->get_layout().runs.empty());
    t->activate(false);
    EXPECT_EQ(t->get_markup(), "ab<n>");
    EXPECT_EQ(t->current_size, 4.0f);
    EXPECT_EQ(t->current_width, 300.0f);
    EXPECT_EQ(t->current_height, 50.0f);
    EXPECT_EQ(t->current_h_align, 3);
    EXPECT_EQ(t->current_v_align, 1);
    EXPECT_EQ(t->get_scroll(), 7.5f);
    EXPECT_EQ(t->line_spacing, 2.0f);
    // A line of 20 at size 2 is 40 at size 4; a multiplier of 2, if applied, would give 80.
    EXPECT_FLOAT_EQ(t->get_text_height(), 40.0f) << "line spacing is kept but lines are spaced by their height";
}

TEST_F(TextFormatter, SettersMarkTheLayoutDirtyButScrolling) {
    gui_textformatter_t* t = box(R"("text": ["abc"])");
    // Several of these pass the value the element already has, such as size 2 and width 100. A
    // setter marks the layout dirty without comparing old and new.
    const std::function<void()> setters[] = {
        [&] { t->set_text("abc"); },       [&] { t->set_font("fonts/bold"); }, [&] { t->set_bold_font("fonts/bold"); },
        [&] { t->set_bold_font(stringhash()); }, [&] { t->set_size(2); },   [&] { t->set_width(100); },
        [&] { t->set_height(100); },       [&] { t->set_h_align(1); },         [&] { t->set_v_align(1); },
        [&] { t->set_line_spacing(3); },   [&] { t->set_vertical(false); },
    };
    for (size_t i = 0; i < std::size(setters); ++i) {
        // Clears the flag before each setter, so that a flag left by the previous one cannot hide
        // a setter that fails to set it.
        t->update_layout();
        ASSERT_FALSE(t->is_dirty());
        setters[i]();
        EXPECT_TRUE(t->is_dirty()) << "setter " << i;
    }
    t->update_layout();
    // Scroll positions are rounded down to whole pixels, not towards zero: 12.7 becomes 12 and
    // -5.5 becomes -6. A negative value is held as it is; the limits are applied when drawing.
    t->set_scroll(12.7f);
    EXPECT_FALSE(t->is_dirty());
    EXPECT_EQ(t->get_scroll(), 12.0f);
    t->set_scroll(-5.5f);
    EXPECT_EQ(t->get_scroll(), -6.0f);
}

TEST_F(TextFormatter, SetTextCutsOrPadsWithoutALengthLimit) {
    gui_textformatter_t* t = box("");
    // A positive length fixes the size of the held text: "abcde" with 3 is cut to "abc", and "ab"
    // with 5 gains three NUL bytes. Zero or a negative length takes the whole string. Expected
    // values with NULs need the counted std::string constructor, since a plain literal would end
    // at the first one.
    struct {
        std::string given;
        int32_t length;
        std::string held;
    } cases[] = {
        {"abcde", 3, "abc"},
        {"ab", 5, std::string("ab\0\0\0", 5)},
        {"abcde", 0, "abcde"},
        {"abcde", -2, "abcde"},
        {std::string(300, 'w'), 0, std::string(300, 'w')},
        {"x", 400, "x" + std::string(399, '\0')},
    };
    for (const auto& c : cases) {
        t->set_text(c.given.c_str(), c.length);
        EXPECT_EQ(t->get_markup(), c.held) << c.given.size() << " " << c.length;
    }
    t->set_text("ab", 5);
    t->update_layout();
    EXPECT_EQ(run_counts(t), (std::vector<uint32_t>{2})) << "the padding ends the text";
    // A null pointer gives empty text; it is not an error.
    t->set_text(nullptr);
    EXPECT_EQ(t->get_markup(), "");
}

TEST_F(TextFormatter, BoundsAreTheBoxAndTheScrollRangeWhatDoesNotFit) {
    gui_textformatter_t* t = box(R"("text": ["a", "a", "a", "a", "a"], "pos": [10, 20, 0], "height": 60)");
    // The minimums start at the far edge and the maximums at 0, so the box replaces all four. The
    // first argument shifts x: 10 + 5 = 15 on the left and 15 + 100 = 115 on the right, while y
    // runs from 20 to 20 + 60 = 80.
    float min_x = 1280, max_x = 0, min_y = 720, max_y = 0;
    t->bounds(5, min_x, max_x, 0, min_y, max_y, false);
    EXPECT_EQ(min_x, 15.0f);
    EXPECT_EQ(max_x, 115.0f);
    EXPECT_EQ(min_y, 20.0f);
    EXPECT_EQ(max_y, 80.0f);
    t->set_width(50);
    EXPECT_EQ(t->width(), 50.0f);
    float w = 0, h = 0;
    t->size(w, h, false);
    EXPECT_EQ(w, 50.0f);
    EXPECT_EQ(h, 60.0f);

    EXPECT_FLOAT_EQ(t->get_scroll_range(), 40.0f); // 100 pixels of text in a box of 60
    t->set_height(120);
    // 100 pixels of text in a box of 120 would give -20; the range stops at 0.
    EXPECT_EQ(t->get_scroll_range(), 0.0f);
}

TEST_F(TextFormatter, FontsThatAreNotLoaded) {
    // No regular font: an empty layout that draws nothing.
    gui_textformatter_t* none = box(R"("text": ["abc"], "font": "fonts/nowhere")");
    EXPECT_TRUE(none->get_layout().runs.empty());
    EXPECT_EQ(none->get_text_height(), 0.0f);
    none->draw(opaque, 0, 0, 0, white);
    EXPECT_TRUE(drawn().empty());

    // A bold font that is named but not loaded is none: bold keeps the regular font.
    gui_textformatter_t* b = box(R"("text": ["a<b>b<b->c"], "font_bold": "fonts/nowhere")");
    b->update_layout();
    EXPECT_EQ(run_counts(b), (std::vector<uint32_t>{3}));
    EXPECT_EQ(b->get_layout().batches.size(), 1u);
    // This font was loaded in SetUp, so the same markup now splits at both tags, with a and c in
    // the regular font and b in the bold one.
    b->set_bold_font("fonts/bold");
    b->update_layout();
    EXPECT_EQ(run_counts(b), (std::vector<uint32_t>{1, 1, 1}));

    // A font of a released level is laid out again rather than used.
    ASSERT_NE(load_test_font("fonts/scene", test_font_file(glyphs(), 20), platform::gpu_fmt::a8r8g8b8, 1), nullptr);
    gui_textformatter_t* scene = box(R"("text": ["abc"], "font": "fonts/scene")");
    scene->update_layout();
    EXPECT_EQ(run_counts(scene), (std::vector<uint32_t>{3}));
    // No setter is called after the release, so the draw below has to notice by itself that the
    // font is gone.
    font_release_levels(1);
    scene->draw(opaque, 0, 0, 0, white);
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(scene->get_layout().runs.empty());
}

TEST_F(TextFormatter, JapaneseWithTheRemapBreaksPerCharacter) {
    std::string text = "aaaaa ";
    for (int i = 0; i < 30; ++i)
        text += kana;
    // A line holds 100 pixels. With language 8 and the remap, the kana may break anywhere: "aaaaa
    // " takes 55, four kana bring it to 95, and a fifth would reach 105, so the first line holds
    // runs of 5 and 4 and the other 26 kana follow as 10, 10 and 6. If either condition is
    // missing, the 30 kana count as one word, which moves to the next line whole and is then cut
    // every 10 glyphs.
    struct {
        int32_t language;
        bool remap;
        std::vector<uint32_t> counts;
    } cases[] = {
        {8, true, {5, 4, 10, 10, 6}},
        {8, false, {5, 10, 10, 10}},
        {0, true, {5, 10, 10, 10}},
    };
    for (const auto& c : cases) {
        data_.language_index = c.language;
        gui_textformatter_t* t = box(std::string(R"("use_utf8_remap": )") + (c.remap ? "true" : "false"));
        t->set_text(text.c_str());
        t->update_layout();
        EXPECT_EQ(run_counts(t), c.counts) << c.language << " " << c.remap;
    }
}

TEST_F(TextFormatter, VerticalLaysOutInAFreeBoxWithTheResultsSwapped) {
    gui_textformatter_t* t = box(R"("text": ["aaaa", "bb"], "pos": [10, 20, 0])");
    EXPECT_FLOAT_EQ(t->get_text_width(), 40.0f);
    EXPECT_FLOAT_EQ(t->get_text_height(), 40.0f);
    t->set_text("aaaaaaaaaaaaaaaa<n>bb"); // 160 pixels: wider than the box
    t->update_layout();
    // Ten letters fill the box of 100, so the 16 split into 10 and 6, and "bb" makes the third
    // run.
    EXPECT_EQ(run_counts(t).size(), 3u);
    t->set_vertical(true);
    EXPECT_TRUE(t->is_dirty());
    EXPECT_EQ(run_counts(t).size(), 3u) << "laid out lazily";
    t->update_layout();
    EXPECT_EQ(run_counts(t), (std::vector<uint32_t>{16, 2}));
    EXPECT_FLOAT_EQ(t->get_text_width(), 40.0f);   // two lines of 20 become the columns' width
    EXPECT_FLOAT_EQ(t->get_text_height(), 160.0f); // the longest line, the columns' height
    // The free box is 10000 on each side. It shows in the bounds as well, as 10 + 10000 and 20 +
    // 10000, and it leaves nothing to scroll.
    EXPECT_EQ(t->width(), 10000.0f);
    EXPECT_EQ(t->get_scroll_range(), 0.0f);
    float min_x = 1280, max_x = 0, min_y = 720, max_y = 0;
    t->bounds(0, min_x, max_x, 0, min_y, max_y, false);
    EXPECT_EQ(max_x, 10010.0f);
    EXPECT_EQ(max_y, 10020.0f);

    // Leaving columns gives the box back.
    t->set_vertical(false);
    EXPECT_EQ(t->width(), 100.0f);
    t->update_layout();
    EXPECT_EQ(run_counts(t).size(), 3u);
}

TEST_F(TextFormatter, CtypehackShowsThePadBankDuringLayoutAndDraw) {
    // A button font with only the pad's picture of 'A'.
    font_file_t buttons;
    buttons.layout = font_layout::spr0;
    buttons.sprites.push_back({2048 + 10, 0, 0, 32, 32});
    ASSERT_NE(load_test_font("fonts/buttons", buttons), nullptr);
    // Both elements below run with this input device and differ only in name. The one named
    // "text_ctypehack" still finds the pad's picture, and the checks after layout and after draw
    // make sure the device reads 3 again each time.
    data_.last_input_device = 3;
    gui_textformatter_t* hack = box(R"("name": "text_ctypehack", "font": "fonts/buttons", "text": ["A"])");
    hack->update_layout();
    EXPECT_EQ(run_counts(hack), (std::vector<uint32_t>{1}));
    EXPECT_EQ(data_.last_input_device, 3);
    hack->draw(opaque, 0, 0, 0, white);
    EXPECT_EQ(data_.last_input_device, 3);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].quads, 1u);

    gui_textformatter_t* other = box(R"("name": "text", "font": "fonts/buttons", "text": ["A"])");
    other->update_layout();
    EXPECT_TRUE(run_counts(other).empty()) << "the keyboard bank has no picture";
}

TEST_F(TextFormatter, AFittingTextIsPlacedByTheVerticalAlignment) {
    const char* aligns[] = {"0", "1", "2"};
    float tops[3];
    for (int i = 0; i < 3; ++i) {
        gui_textformatter_t* t = box(std::string(R"("text": ["a", "a", "a"], "v_align": )") + aligns[i]);
        EXPECT_FLOAT_EQ(t->get_text_height(), 60.0f);
        // Three lines of 20 leave 100 - 60 = 40 pixels free in the default box. Alignment 0 puts
        // none of it above the text, 1 all of it and 2 half, giving tops of 200, 240 and 220.
        tops[i] = first_top(t, 200);
    }
    EXPECT_NEAR(tops[0], 200.0f, 1e-3);
    EXPECT_NEAR(tops[1], 240.0f, 1e-3); // "Bottom"
    EXPECT_NEAR(tops[2], 220.0f, 1e-3); // "Centered"
}

TEST_F(TextFormatter, ATallTextScrollsAndDrawsOnlyTheRunsInTheWindow) {
    // Ten lines of 30 pixels (size 3): 300 pixels in a box of 100.
    std::string lines;
    // Line i holds i % 3 + 1 copies of its own letter, so the number of quads and the first u
    // together tell which lines were drawn.
    for (int i = 0; i < 10; ++i)
        lines += std::string(i ? ", " : "") + "\"" + std::string(size_t(i % 3 + 1), char('a' + i)) + "\"";
    gui_textformatter_t* t = box(R"("size": 3, "width": 500, "text": [)" + lines + "]");
    EXPECT_FLOAT_EQ(t->get_scroll_range(), 200.0f);
    struct {
        float scroll;
        float top;
        uint32_t quads; // lines 6 to 9 (the first crossing the window's top), or 0 to 3
        float first_u;  // the first glyph's letter
    } cases[] = {
        {250, 300 - 20, 1 + 2 + 3 + 1, 'g' / 256.0f},
        {200, 300 - 20, 1 + 2 + 3 + 1, 'g' / 256.0f},
        {-5, 300, 1 + 2 + 3 + 1, 'a' / 256.0f},
        {0, 300, 1 + 2 + 3 + 1, 'a' / 256.0f},
        {45, 300 - 45 + 30, 2 + 3 + 1 + 2, 'b' / 256.0f},
    };
    for (const auto& c : cases) {
        t->set_scroll(c.scroll);
        gpu().start_recording();
        t->draw(opaque, 100, 300, 0, white);
        const std::vector<drawn_quads_t> d = drawn();
        ASSERT_EQ(d.size(), 1u) << c.scroll;
        EXPECT_EQ(d[0].quads, c.quads) << c.scroll;
        EXPECT_NEAR(d[0].corners[0].y, c.top, 1e-3) << c.scroll;
        EXPECT_FLOAT_EQ(d[0].uv[0].x, c.first_u) << c.scroll;
    }
}

TEST_F(TextFormatter, TheSweepFadesGlyphsInAfterTheLayout) {
    // Time moves only through advance while scoped_clock keeps this clock in use, which makes the
    // exact alphas below repeatable.
    platform::manual_clock clock(1'000'000'000);
    platform::scoped_clock use(clock);
    gui_textformatter_t* t = box(R"("text": ["aaaaaaaaaaaaaaaaaaaaaaaaa"], "width": 1000, "sweep_fade_speed": 10,
                                    "sweep_fade_range": 1)");
    const auto alphas = [&] {
        gpu().start_recording();
        t->draw(opaque, 0, 0, 0, white);
        std::vector<int> out;
        // Reads the alpha of each quad's first corner, giving one value per glyph in reading
        // order.
        for (const drawn_quads_t& d : drawn())
            for (size_t q = 0; q < d.quads; ++q)
                out.push_back(d.colors[q * 4][3]);
        return out;
    };
    // The sweep counts from the layout, so the layout has to be made before the clock moves. Left
    // to the first draw, it would start the sweep a tenth of a second late.
    t->update_layout();
    const int64_t tenth = platform::ticks_per_second / 10;
    clock.advance(tenth);
    std::vector<int> a = alphas();
    ASSERT_EQ(a.size(), 25u);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[1], 0);
    clock.advance(19 * tenth + tenth / 2); // 2.05 s
    a = alphas();
    // Glyph i has an alpha of (seconds * speed - i) / range, held between 0 and 1. At 2.05 s that
    // is 20.5 - i: glyph 19 is full, glyph 20 is at 0.5, stored as 127, and glyph 21 has not
    // begun.
    EXPECT_EQ(a[19], 255);
    EXPECT_EQ(a[20], 127);
    EXPECT_EQ(a[21], 0);
    clock.advance(tenth / 2); // 2.1 s
    a = alphas();
    EXPECT_EQ(a[20], 255);
    EXPECT_EQ(a[21], 0);

    // A new text starts again from its first glyph.
    t->set_text("aaa");
    t->update_layout();
    clock.advance(tenth / 2);
    a = alphas();
    // 0.05 s after the new layout the sweep stands at 0.5, so only the first glyph has begun to
    // show.
    EXPECT_EQ(a, (std::vector<int>{127, 0, 0}));

    // Off with a speed of 0 or below; a range of 0 keeps every glyph invisible.
    t->sweep_fade_speed = -1;
    EXPECT_EQ(alphas(), (std::vector<int>{255, 255, 255}));
    t->sweep_fade_speed = 10;
    t->sweep_fade_range = 0;
    clock.advance(100 * tenth);
    EXPECT_EQ(alphas(), (std::vector<int>{0, 0, 0}));
}

TEST_F(TextFormatter, EachFontDrawsOnceThroughItsRecordAndBoldCanBeWhite) {
    gui_textformatter_t* t = box(R"("text": ["a<b>b<b->c"], "font_bold": "fonts/bold", "reset_bold_color": true,
                                    "color": [1, 0, 0, 0.5])");
    const uint64_t locks = gpu().counters().locks;
    t->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    // One lock for each font's batch, not one for each run: a and c are separate runs but share a
    // single batch of two quads.
    EXPECT_EQ(gpu().counters().locks - locks, 2u);
    EXPECT_EQ(d[0].quads, 2u);
    EXPECT_EQ(d[1].quads, 1u);
    // Each batch writes through its own entry of vertices, so the second does not overwrite the
    // offset from which the first is drawn.
    EXPECT_EQ(d[0].offset, t->vertices[0].dynamic_offset);
    EXPECT_EQ(d[1].offset, t->vertices[1].dynamic_offset);
    EXPECT_NE(d[0].offset, d[1].offset);
    EXPECT_EQ(d[0].texture, texture_id("fonts/black_24"));
    EXPECT_EQ(d[1].texture, texture_id("fonts/bold"));
    for (const auto& c : d[0].colors)
        EXPECT_EQ(c, (std::array<uint8_t, 4>{255, 0, 0, 127}));
    // Only red, green and blue are reset to white for bold. The element's alpha of 0.5 still
    // applies, so bold text fades together with the rest.
    for (const auto& c : d[1].colors)
        EXPECT_EQ(c, (std::array<uint8_t, 4>{255, 255, 255, 127}));

    t->reset_bold_color = 0;
    gpu().start_recording();
    t->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> plain = drawn();
    ASSERT_EQ(plain.size(), 2u);
    for (const auto& c : plain[1].colors)
        EXPECT_EQ(c, (std::array<uint8_t, 4>{255, 0, 0, 127}));

    // Nothing below an alpha of 1/255 of the element's own.
    gpu().start_recording();
    // 0.003 lies just under 1/255, which is about 0.0039.
    t->set_color({1, 1, 1, 0.003f});
    t->draw_self(opaque, 0, 0, 0, white);
    EXPECT_TRUE(drawn().empty());

    // A failed lock ends the drawing.
    t->set_color({1, 1, 1, 1});
    platform::gpu_faults().fail_lock = true;
    t->draw(opaque, 0, 0, 0, white);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(TextFormatter, ABatchWithoutItsMaterialDrawsNothing) {
    font_file_t mono = test_font_file(glyphs(), 20);
    mono.mono = 1;
    ASSERT_NE(load_test_font("fonts/mono", mono, platform::gpu_fmt::l8), nullptr);
    ASSERT_TRUE(font_find("fonts/mono")->mono);
    // Layout needs only the font, so b still gets a bold batch of its own. It is the draw that
    // skips this batch, leaving the two quads of a and c.
    gui_textformatter_t* t = box(R"("text": ["a<b>b<b->c"], "font_bold": "fonts/mono")");
    t->draw(opaque, 0, 0, 0, white);
    std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u) << "no font_mono.mtl";
    EXPECT_EQ(d[0].quads, 2u);

    ASSERT_NE(load_font_material("font_mono.mtl"), nullptr);
    gpu().start_recording();
    // The element was not touched in between; loading the material is enough for the second batch
    // to appear.
    t->draw(opaque, 0, 0, 0, white);
    d = drawn();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].texture, texture_id("fonts/mono"));
}

TEST_F(TextFormatter, ColumnsRunRightToLeftWithThreeMarksTurned) {
    gui_textformatter_t* t = box(R"("text": ["ab", "c"])");
    t->set_vertical(true);
    t->draw(opaque, 100, 50, 0, white);
    std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].quads, 3u);
    // Each quad has four corners in a row, so corner i of quad q is at q * 4 + i. These are in
    // virtual pixels, while raw further down holds device units.
    const auto corner = [&](uint32_t quad, int i) { return d[0].corners[quad * 4 + size_t(i)]; };
    EXPECT_GT(corner(0, 0).x, corner(2, 0).x) << "the first line is the rightmost column";
    EXPECT_NEAR(corner(0, 0).x, corner(1, 0).x, 1e-3) << "one column";
    EXPECT_NEAR(corner(1, 0).y - corner(0, 0).y, 10.0f, 1e-3) << "down the column by the advance";
    EXPECT_NEAR(corner(0, 0).x - corner(2, 0).x, 20.0f, 1e-3) << "columns apart by the line height";

    // U+30FC, U+300C and U+300D in one column: turned a quarter, U+300C moved right by 0.02.
    t->set_text("\xE3\x83\xBC\xE3\x80\x8C\xE3\x80\x8D" "a");
    gpu().start_recording();
    t->draw(opaque, 100, 50, 0, white);
    d = drawn();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].quads, 4u);
    // Device units span 2 across the 1280 by 720 screen, with y pointing up. At size 2 the glyph
    // is 10 by 20 pixels, so u is 0.015625 and v about 0.0556.
    const float u = 10.0f * 2 / 1280, v = 20.0f * 2 / 720; // the glyph's width and height, device units
    const auto raw = [&](uint32_t quad, int i) { return d[0].raw[quad * 4 + size_t(i)]; };
    for (uint32_t q = 0; q < 3; ++q) {
        // Corner 0 now lies to the right of corner 2 and above corner 1, which is a clockwise
        // quarter turn. Width and height trade places with a factor of 2 between the axes: the
        // turned quad is v / 2 wide, about 17.8 pixels, and 2 * u high, 11.25 pixels.
        EXPECT_NEAR(raw(q, 0).x - raw(q, 2).x, v / 2, 1e-6) << q;
        EXPECT_NEAR(raw(q, 0).y - raw(q, 1).y, 2 * u, 1e-6) << q;
    }
    // Corners 0 and 2 are opposite each other, so their middle is the quad's centre whether it is
    // turned or upright. That makes the two kinds comparable.
    const auto centre_x = [&](uint32_t quad) { return (raw(quad, 0).x + raw(quad, 2).x) / 2; };
    EXPECT_NEAR(centre_x(1) - centre_x(2), 0.02f, 1e-6);
    EXPECT_NEAR(centre_x(0), centre_x(2), 1e-6);
    EXPECT_NEAR(raw(3, 1).x - raw(3, 0).x, u, 1e-6) << "others are upright";
    EXPECT_NEAR(raw(3, 0).y - raw(3, 3).y, v, 1e-6);
    EXPECT_NEAR(centre_x(2), raw(3, 0).x + u / 2, 1e-6) << "turned about the upright quad's centre";
}

// Random markup through the element: texts inserted by key that name themselves, boxes of width 0 and
// below, size 0, columns, scrolling and the sweep; the layout and draw always end and every quad
// drawn is a laid-out glyph.
TEST_F(TextFormatter, RandomMarkupAlwaysEndsAndDrawsWithinTheLayout) {
    platform::manual_clock clock(0, 1000);
    platform::scoped_clock use(clock);
    ASSERT_NE(load_font_material("font_mono.mtl"), nullptr);
    // Each copy of this text inserts two more of itself, so unlimited expansion would double at
    // every level and never end.
    text_database.tables[0][stringhash("loop").value] = "x <k/loop><b>y<k/loop>";
    text_database.tables[0][stringhash("other").value] = "<s++>z<k/loop><n>";
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 random(77u);
    const char* const pieces[] = {"<b>", "<b->", "<s+>", "<s-->", "<s>", "<n>", "<g>", "<k/loop>", "<k/other>",
                                  "<k/", "<", " ", "a", "bcd", "\xE3\x81\x82", "\xE3\x83\xBC", "\xEF\xBC\x9C", "\xFF",
                                  "\t", "<k/>", "<q>"};
    gui_textformatter_t* t = box(R"("font_bold": "fonts/bold", "sweep_fade_speed": 30, "sweep_fade_range": 0.5)");
    const float widths[] = {100, 0, -30, 3, 700};
    const float sizes[] = {2, 0, 1, 3.5f};
    for (int round = 0; round < 150; ++round) {
        std::string markup;
        // Up to 29 pieces, about one in ten of them a single random byte. The byte is never 0,
        // because set_text gets a C string and would drop everything after it.
        for (uint32_t i = random() % 30; i > 0; --i)
            markup += random() % 10 ? pieces[random() % std::size(pieces)] : std::string(1, char(1 + random() % 255));
        data_.language_index = random() % 3 ? 8 : 0;
        t->set_text(markup.c_str());
        t->set_width(widths[random() % std::size(widths)]);
        t->set_height(float(random() % 200));
        t->set_size(sizes[random() % std::size(sizes)]);
        t->set_h_align(int32_t(random() % 5));
        t->set_v_align(int32_t(random() % 4));
        t->set_vertical(random() % 4 == 0);
        // The cast to int comes before the subtraction because the generator's values are
        // unsigned, and going below 0 would wrap to a huge number. The result runs from -100 to
        // 299.
        t->set_scroll(float(int(random() % 400) - 100));
        gpu().start_recording();
        t->draw(opaque, 10, 10, 0, white);
        // Counted after the draw, since the draw is what rebuilds the layout that the setters made
        // dirty.
        uint32_t laid = 0;
        for (const gui_font_batch_t& b : t->get_layout().batches)
            laid += b.count;
        uint32_t quads = 0;
        for (const drawn_quads_t& d : drawn())
            quads += d.quads;
        // Fewer quads than glyphs is fine, because runs outside the scroll window are skipped;
        // more would mean that something was drawn without being laid out.
        EXPECT_LE(quads, laid) << markup;
        EXPECT_GE(t->get_scroll_range(), 0.0f) << markup;
    }
}

} // namespace
