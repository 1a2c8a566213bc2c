#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/text_database.h"
#include "Gui/font.h"
#include "Gui/gui_text_layout.h"

namespace {

constexpr float W = 1280.0f, H = 720.0f;

glyph_t glyph(uint32_t code, float advance, float y_offset = 0.0f, float height = 20.0f) {
    glyph_t g;
    g.code = code;
    g.advance = advance;
    g.w = advance;
    g.h = height;
    g.y_offset = y_offset;
    return g;
}

// Pixel units: glyph scale 1 makes one font unit one virtual pixel at size 2.
font_t make_font(std::vector<glyph_t> glyphs, float line_height) {
    font_t f;
    f.glyph_scale = 1.0f;
    f.line_height = line_height;
    std::sort(glyphs.begin(), glyphs.end(), [](const glyph_t& a, const glyph_t& b) { return a.code < b.code; });
    f.glyphs = std::move(glyphs);
    return f;
}

// Letters of 10 pixels, a space of 5, '!' 16 high, the three escaped characters, a kana and a
// full-width letter.
std::vector<glyph_t> latin(bool space = true, bool bang = true) {
    std::vector<glyph_t> g;
    for (char c = 'a'; c <= 'z'; ++c)
        g.push_back(glyph(uint32_t(c), 10));
    for (char c = 'A'; c <= 'Z'; ++c)
        g.push_back(glyph(uint32_t(c), 10));
    for (char c : {'<', '>', '"'})
        g.push_back(glyph(uint32_t(c), 10));
    if (space)
        g.push_back(glyph(' ', 5));
    if (bang)
        g.push_back(glyph('!', 4, 0, 16));
    g.push_back(glyph(0x3042, 10));
    g.push_back(glyph(0xFF58, 10));
    return g;
}

class TextLayout : public ::testing::Test {
protected:
    void TearDown() override { text_database.clear(); }

    gui_text_layout_input_t input(const font_t* font = nullptr) const {
        gui_text_layout_input_t in;
        in.font = font ? font : &regular;
        in.bold_font = &bold;
        in.size = 2.0f;
        in.box_width = 100.0f;
        in.virtual_width = W;
        in.virtual_height = H;
        return in;
    }
    gui_text_layout_t lay(const std::string& markup, const gui_text_layout_input_t& in) const {
        gui_text_layout_t l;
        l.build(markup.c_str(), in);
        return l;
    }
    gui_text_layout_t lay(const std::string& markup) const { return lay(markup, input()); }

    // Runs in reading order: '^' before a word start, the text (other code units as {XXXX}), '*' for
    // the bold font, '@size' when not 2; '|' where a new line starts at the left edge.
    static std::string describe(const gui_text_layout_t& l, const font_t* bold_font) {
        std::vector<const font_t*> font_of(l.runs.size(), nullptr);
        for (const gui_font_batch_t& b : l.batches)
            for (int32_t r = b.first; r >= 0; r = l.runs[size_t(r)].next)
                font_of[size_t(r)] = b.font;
        std::ostringstream out;
        for (size_t i = 0; i < l.runs.size(); ++i) {
            const gui_text_run_t& r = l.runs[i];
            if (i > 0)
                out << (r.x <= l.runs[i - 1].x ? "|" : " ");
            if (r.word_start)
                out << '^';
            for (char16_t c : l.text(r)) {
                if (c < 0x80)
                    out << char(c);
                else
                    out << '{' << std::hex << std::uppercase << uint32_t(c) << std::dec << '}';
            }
            if (font_of[i] == bold_font)
                out << '*';
            if (r.size != 2.0f)
                out << '@' << r.size;
        }
        return out.str();
    }
    std::string describe(const gui_text_layout_t& l) const { return describe(l, &bold); }

    static float px(float x) { return x * W / 2.0f; }
    static float py(float y) { return y * H / 2.0f; }
    static std::vector<float> xs(const gui_text_layout_t& l) {
        std::vector<float> out;
        for (const gui_text_run_t& r : l.runs)
            out.push_back(std::round(px(r.x) * 100.0f) / 100.0f);
        return out;
    }

    font_t regular = make_font(latin(), 24.0f);
    font_t bold = make_font(latin(), 24.0f);
};

TEST_F(TextLayout, MarkupGivesRunsFontsSizesAndWordStarts) {
    text_database.tables[0][stringhash("T_B").value] = "<b>b<b->";
    text_database.tables[0][stringhash("T_OPEN").value] = "x<zz y";
    text_database.tables[0][stringhash("SELF").value] = "x<k/SELF>";
    text_database.tables[0][stringhash("NEST").value] = "<k/T_B>!";
    struct {
        const char* markup;
        const char* runs;
    } cases[] = {
        {"A<n>B<n>", "^A|^B"},
        {"a<b>b<b->c", "^a b* c"},
        {"<b>x", "^x*"},
        {"<b+>x", "^x*"},
        {"<b><b>x<b->y", "^xy*"},
        {"<b><b>x<b->y<b->z", "^xy* z"},
        {"a<b->b", "^ab"}, // bold off below zero does nothing
        {"a<b->b<b>c", "^ab c*"}, // and the count stays at zero for the next bold on
        {"<s++>big", "^big@3"},
        {"<s>a<s+>b<s>c", "^a b@2.5 c"},
        {"a<s>b", "^ab"}, // the size it already has splits nothing
        {"x<zzz>y", "^xy"},
        {"a<>b>c", "^ac"}, // '>' selects no tag; the tag runs to the next '>' after it
        {"<g>b<l>", "^<b>"},
        {"<q>x<q+>", "^\"x\""},
        {"ab<zz cd", "^ab"}, // unterminated: skipped to the end of the text
        {"ab<", "^ab"},
        {"a\tb", "^a ^b"},
        {"a\rb", "^ab"},
        {"a\nb", "^a|^b"},
        {"a\xFF" "b\xE3\x81", "^ab"}, // invalid bytes are ignored
        {"\xEF\xBC\x9C" "b\xEF\xBC\x9E\xEF\xBD\x98", "^{FF58}*"}, // a full-width tag, the text keeps its code point
        {"\xEF\xBC\x9C\xEF\xBD\x82\xEF\xBC\x9E" "x", "^x*"},      // full-width letters match too
        {"a<k/T_B>c", "^a b* c"},
        {"a<k/T_B\xEF\xBC\x9E" "c", "^a b* c"},
        {"a<k/NEST>c", "^a b* !c"},
        {"a<k/NOPE>b", "^ab"},
        {"a<k/>b", "^ab"},
        {"a<k/T_B", "^a"},         // an unterminated key inserts nothing
        {"a<k/T_OPEN>b", "^axb"}, // unterminated inside the insertion: back after its tag
        {"<k/SELF>", "^xxxxxxxx"}, // eight insertions deep, then nothing
        {"a<kT_B>b", "^ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(lay(c.markup)), c.runs) << c.markup;

    gui_text_layout_input_t one = input();
    one.size = 1.0f;
    EXPECT_EQ(describe(lay("<s-->x", one)), "^x@0.5");
    EXPECT_EQ(describe(lay("<s--><s->x", one)), "^x@0.5");
    EXPECT_EQ(describe(lay("<s++><s>x", one)), "^x@1");
}

// The text a layout shows: inserted texts in place, a space before each word, a line break between
// lines (wrapped or broken), tags and characters the font lacks left out; nothing without a font.
TEST_F(TextLayout, ThePlainTextIsWhatShows) {
    text_database.tables[0][stringhash("T_GREETING").value] = "hello <b>you<b->";
    EXPECT_EQ(lay("<k/T_GREETING>!<n>next  line").plain_text(), "hello you!\nnext line");
    EXPECT_EQ(lay("a\xE3\x81\x82" "b <q>\xEF\xBD\x98<q> 7").plain_text(), "a\xE3\x81\x82" "b \"\xEF\xBD\x98\"");
    // 100 pixels hold ten letters: the second word wraps.
    EXPECT_EQ(lay("abcdefgh ijklmnop").plain_text(), "abcdefgh\nijklmnop");
    EXPECT_EQ(lay("<k/T_MISSING>").plain_text(), "");
    gui_text_layout_input_t none = input();
    none.font = nullptr;
    EXPECT_EQ(lay("text", none).plain_text(), "");
}

TEST_F(TextLayout, InsertionsStopAtTheirDepthAndTheirCount) {
    // Named twice: a tree of 255 insertions, eight deep. Named ten times: 11,111,110 would be due, but
    // the layout stops inserting once the next would pass 256 KiB of inserted text.
    text_database.tables[0][stringhash("TWICE").value] = "x<k/TWICE><k/TWICE>";
    std::string ten = "x";
    for (int i = 0; i < 10; ++i)
        ten += "<k/TEN>";
    text_database.tables[0][stringhash("TEN").value] = ten;
    gui_text_layout_input_t in = input();
    in.box_width = 1e9f;
    const uint32_t fitting_tens = uint32_t(gui_text_max_inserted_bytes / ten.size());
    for (const auto& [key, glyphs] : {std::pair<const char*, uint32_t>{"<k/TWICE>", 255}, {"<k/TEN>", fitting_tens}}) {
        const gui_text_layout_t l = lay(key, in);
        ASSERT_EQ(l.batches.size(), 1u);
        EXPECT_EQ(l.batches[0].count, glyphs) << key;
    }
}

TEST_F(TextLayout, RunsAreChainedPerFontInOrderOfFirstUse) {
    const gui_text_layout_t l = lay("a<b>b<b->c <b>d");
    ASSERT_EQ(l.runs.size(), 4u);
    ASSERT_EQ(l.batches.size(), 2u);
    EXPECT_EQ(l.batches[0].font, &regular);
    EXPECT_EQ(l.batches[0].first, 0);
    EXPECT_EQ(l.runs[0].next, 2);
    EXPECT_EQ(l.runs[2].next, -1);
    EXPECT_EQ(l.batches[0].last, 2);
    EXPECT_EQ(l.batches[0].count, 2u);
    EXPECT_EQ(l.batches[1].font, &bold);
    EXPECT_EQ(l.batches[1].first, 1);
    EXPECT_EQ(l.runs[1].next, 3);
    EXPECT_EQ(l.batches[1].last, 3);
    EXPECT_EQ(l.batches[1].count, 2u);
    EXPECT_TRUE(l.runs[1].bold);
    EXPECT_FALSE(l.runs[0].bold);

    // Without a bold font bold keeps the regular font: one run.
    gui_text_layout_input_t in = input();
    in.bold_font = nullptr;
    const gui_text_layout_t plain = lay("a<b>b<b->c", in);
    EXPECT_EQ(describe(plain), "^abc");
    EXPECT_EQ(plain.batches.size(), 1u);

    // Without a regular font nothing is laid out.
    in.font = nullptr;
    const gui_text_layout_t none = lay("abc", in);
    EXPECT_TRUE(none.runs.empty());
    EXPECT_TRUE(none.batches.empty());
    EXPECT_EQ(none.total_height, 0.0f);
}

TEST_F(TextLayout, LinesWrapAndAlign) {
    struct {
        int32_t align;
        const char* markup;
        std::vector<float> x;
        float widest = 85.0f;
    } cases[] = {
        {H_ALIGN_LEFT, "aaaa bbbb cccc", {0, 45, 0}},
        {H_ALIGN_JUSTIFIED, "aaaa bbbb cccc", {0, 60, 0}}, // the one gap takes all 15 pixels
        {H_ALIGN_RIGHT, "aaaa bbbb cccc", {15, 60, 60}},
        {H_ALIGN_CENTERED, "aaaa bbbb cccc", {7, 52, 30}}, // half the free pixels, rounded down
        {H_ALIGN_JUSTIFIED, "aaaa bbbb<n>cccc", {0, 45, 0}},     // a line ended by <n> stays left
        {H_ALIGN_JUSTIFIED, "aa aa aa aa aa", {0, 27, 54, 80, 0}, 95}, // 5 pixels over 3 gaps: 2, 2, 1
        {H_ALIGN_JUSTIFIED, "aaaa bb<b>bb<b-> cccc", {0, 60, 80, 0}}, // the word's second run moves with it
        {7, "aaaa bbbb cccc", {0, 45, 0}}, // an unknown alignment is left
    };
    for (const auto& c : cases) {
        gui_text_layout_input_t in = input();
        in.h_align = c.align;
        const gui_text_layout_t l = lay(c.markup, in);
        EXPECT_EQ(xs(l), c.x) << c.markup << " align " << c.align;
        EXPECT_FLOAT_EQ(l.widest_line, c.widest) << c.markup;
        EXPECT_FLOAT_EQ(l.total_height, 48.0f) << c.markup;
        EXPECT_FLOAT_EQ(l.box_width, 100.0f);
    }
    // The justified second word ends at the box's edge.
    gui_text_layout_input_t in = input();
    in.h_align = H_ALIGN_JUSTIFIED;
    const gui_text_layout_t l = lay("aaaa bbbb cccc", in);
    EXPECT_FLOAT_EQ(px(l.runs[1].x + l.runs[1].width), 100.0f);
    EXPECT_FLOAT_EQ(py(l.runs[2].y), 24.0f);
}

TEST_F(TextLayout, PerCharacterBreakingFillsTheLine) {
    const std::string kana = "\xE3\x81\x82"; // U+3042, 10 pixels
    std::string thirty, markup = "aaaaa ";
    for (int i = 0; i < 30; ++i)
        thirty += kana;
    markup += thirty;
    gui_text_layout_input_t in = input();
    in.per_character = true;
    const gui_text_layout_t per = lay(thirty, in);
    ASSERT_EQ(per.runs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(per.runs[i].count, 10u);
        EXPECT_EQ(per.runs[i].x, 0.0f);
        EXPECT_FLOAT_EQ(py(per.runs[i].y), 24.0f * float(i));
    }
    // After a word the rest of the line is filled, where whole runs would move to the next line.
    const gui_text_layout_t filled = lay(markup, in);
    std::vector<uint32_t> counts;
    for (const gui_text_run_t& r : filled.runs)
        counts.push_back(r.count);
    EXPECT_EQ(counts, (std::vector<uint32_t>{5, 4, 10, 10, 6}));
    EXPECT_EQ(xs(filled), (std::vector<float>{0, 55, 0, 0, 0}));
    in.per_character = false;
    const gui_text_layout_t whole = lay(markup, in);
    counts.clear();
    for (const gui_text_run_t& r : whole.runs)
        counts.push_back(r.count);
    EXPECT_EQ(counts, (std::vector<uint32_t>{5, 10, 10, 10}));
}

TEST_F(TextLayout, ABoxNarrowerThanAGlyphTakesOneCharacterPerLine) {
    for (bool per_character : {false, true})
        for (float box : {5.0f, 0.0f, -20.0f}) {
            gui_text_layout_input_t in = input();
            in.per_character = per_character;
            in.box_width = box;
            const gui_text_layout_t l = lay("abc de", in);
            ASSERT_EQ(l.runs.size(), 5u) << box << " " << per_character;
            for (size_t i = 0; i < l.runs.size(); ++i) {
                EXPECT_EQ(l.runs[i].count, 1u);
                EXPECT_EQ(l.runs[i].x, 0.0f);
                EXPECT_FLOAT_EQ(py(l.runs[i].y), 24.0f * float(i)) << "no blank lines between";
            }
        }
}

TEST_F(TextLayout, LineHeightsSpacesAndEmptyLines) {
    const font_t fixed = make_font(latin(), 24.0f);
    std::vector<glyph_t> shaped = latin();
    for (glyph_t& g : shaped)
        if (g.code == 'a')
            g.y_offset = 2, g.h = 10;
    const font_t by_glyph = make_font(shaped, -0.5f);
    const font_t none = make_font(latin(), -1.0f);
    const font_t no_bang = make_font(latin(true, false), -1.0f);
    struct {
        const font_t* font;
        const char* markup;
        float total;
    } cases[] = {
        {&fixed, "a<n>", 24},    {&by_glyph, "ab<n>", 20}, {&by_glyph, "a<n>", 12},
        {&none, "ab<n>", 16},    // no run height: the '!' height
        {&fixed, "<n>", 24},     {&by_glyph, "<n>", 16},   {&none, "<n><n>", 32},
        {&no_bang, "a<n>", 0},   {&fixed, "", 0},          {&fixed, "a", 24},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(lay(c.markup, input(c.font)).total_height, c.total) << c.markup << " " << c.font->line_height;

    // Runs sit on the line's bottom.
    const gui_text_layout_t mixed = lay("a<s++>b", input(&by_glyph));
    ASSERT_EQ(mixed.runs.size(), 2u);
    EXPECT_FLOAT_EQ(py(mixed.runs[0].height), 12.0f);
    EXPECT_FLOAT_EQ(py(mixed.runs[1].height), 30.0f);
    EXPECT_FLOAT_EQ(py(mixed.runs[0].y), 18.0f);
    EXPECT_FLOAT_EQ(py(mixed.runs[1].y), 0.0f);
    EXPECT_FLOAT_EQ(mixed.total_height, 30.0f);

    // n spaces are n advances of ' ', else of U+FFFD, else nothing.
    EXPECT_EQ(xs(lay("a   b")), (std::vector<float>{0, 25}));
    std::vector<glyph_t> replacement = latin(false);
    replacement.push_back(glyph(0xFFFD, 7));
    const font_t replacement_font = make_font(replacement, 24.0f);
    EXPECT_EQ(xs(lay("a  b", input(&replacement_font))), (std::vector<float>{0, 24}));
    const font_t spaceless = make_font(latin(false), 24.0f);
    EXPECT_EQ(describe(lay("a \t b", input(&spaceless))), "^ab");

    // Spaces after the last run do not widen the line.
    gui_text_layout_input_t right = input();
    right.h_align = H_ALIGN_RIGHT;
    const gui_text_layout_t trailing = lay("aaaa      ", right);
    EXPECT_EQ(xs(trailing), (std::vector<float>{60}));
    EXPECT_FLOAT_EQ(trailing.widest_line, 40.0f);
}

TEST_F(TextLayout, VerticalSwapsTheResults) {
    gui_text_layout_input_t in = input();
    const gui_text_layout_t flat = lay("aaaa<n>bb<n>", in);
    EXPECT_FLOAT_EQ(flat.widest_line, 40.0f);
    EXPECT_FLOAT_EQ(flat.total_height, 48.0f);
    in.vertical = true;
    const gui_text_layout_t columns = lay("aaaa<n>bb<n>", in);
    EXPECT_FLOAT_EQ(columns.widest_line, 48.0f);
    EXPECT_FLOAT_EQ(columns.total_height, 40.0f);
    EXPECT_EQ(xs(columns), xs(flat)) << "the runs themselves are laid out as lines";
}

// Random markup over random fonts and boxes: the layout always ends, and what it keeps is consistent:
// every run's characters have glyphs in its batch's font, every run is in exactly one batch chain in
// reading order, and counts agree. Runs under the sanitizers in the normal suite.
TEST_F(TextLayout, RandomMarkupEndsAndStaysConsistent) {
    std::mt19937 random(20240611u);
    const char* const pieces[] = {
        "<b>", "<b+>", "<b->", "<g>", "<l>", "<q>", "<n>", "<s>", "<s+>", "<s++>", "<s->", "<s--->", "<k/",
        "<k/>", "<", ">", "<zz", " ", "  ", "\t", "\n", "\r", "a", "bb", "ccc", "Word", "!", "\xE3\x81\x82",
        "\xEF\xBC\x9C", "\xEF\xBC\x9E", "\xEF\xBD\x82", "\xE3\x83\xBC", "\xE2\x80\x9C", "\xC3\xA9", "\xFF",
        "\xE3\x81", "\x80", "\x01",
    };
    const char* const references[] = {"<k/T0>", "<k/T1>", "<k/T2>", "<k/T3>", "<k/SELF>", "<k/NONE>"};
    // Pieces and bytes, and at most `refs` insertions, so that self references stay small.
    const auto random_markup = [&](size_t pieces_wanted, size_t refs) {
        std::string s;
        for (size_t i = 0; i < pieces_wanted; ++i) {
            const uint32_t pick = random() % 16;
            if (pick == 0)
                s += char(1 + random() % 255); // any byte but the terminator
            else if (pick == 1 && refs > 0) {
                s += references[random() % std::size(references)];
                --refs;
            } else
                s += pieces[random() % std::size(pieces)];
        }
        return s;
    };

    std::vector<font_t> fonts;
    for (float line_height : {24.0f, -0.5f, -1.0f, 0.0f}) {
        std::vector<glyph_t> g = latin(random() % 2 == 0, random() % 2 == 0);
        if (random() % 2)
            g.push_back(glyph(0xFFFD, 7));
        g.push_back(glyph('z', 0));     // no advance
        g.push_back(glyph('Z', -6));    // backwards
        g.push_back(glyph(0x30FC, 250)); // wider than most boxes
        fonts.push_back(make_font(g, line_height));
    }
    fonts.push_back(make_font({}, 24.0f)); // no glyphs at all

    const float boxes[] = {100, 37, 5, 0, -20, 1e30f, std::numeric_limits<float>::quiet_NaN()};
    const float sizes[] = {2, 1, 0.5f, 0, -1, 7};
    for (int round = 0; round < 1500; ++round) {
        // A text database whose texts name each other and themselves, each at most twice.
        for (int t = 0; t < 4; ++t) {
            std::string text = random_markup(random() % 12, 2);
            text_database.tables[0][stringhash(("T" + std::to_string(t)).c_str()).value] = text;
        }
        text_database.tables[0][stringhash("SELF").value] = "ab <k/SELF> c<k/SELF>";

        gui_text_layout_input_t in = input();
        in.font = &fonts[random() % fonts.size()];
        in.bold_font = random() % 3 ? &fonts[random() % fonts.size()] : nullptr;
        in.size = sizes[random() % std::size(sizes)];
        in.box_width = boxes[random() % std::size(boxes)];
        in.h_align = int32_t(random() % 5);
        in.per_character = random() % 2;
        in.remap = random() % 2;
        in.vertical = random() % 4 == 0;
        const std::string markup = random_markup(random() % 60, 8);
        const gui_text_layout_t l = lay(markup, in);

        std::vector<int> seen(l.runs.size(), 0);
        for (const gui_font_batch_t& b : l.batches) {
            ASSERT_NE(b.font, nullptr);
            uint32_t count = 0;
            int32_t previous = -1;
            for (int32_t r = b.first; r >= 0; r = l.runs[size_t(r)].next) {
                ASSERT_LT(size_t(r), l.runs.size());
                ASSERT_GT(r, previous) << "reading order";
                previous = r;
                ++seen[size_t(r)];
                const gui_text_run_t& run = l.runs[size_t(r)];
                ASSERT_GT(run.count, 0u);
                for (char16_t c : l.text(run))
                    ASSERT_NE(b.font->find_glyph(uint16_t(c)), nullptr) << markup;
                count += run.count;
            }
            EXPECT_EQ(previous, b.last);
            EXPECT_EQ(count, b.count);
        }
        for (int s : seen)
            ASSERT_EQ(s, 1) << markup;
        if (std::isfinite(in.box_width)) {
            EXPECT_FALSE(std::isnan(l.total_height)) << markup;
        }
    }
}

} // namespace
