// The default content's font as the game loads it: the glyph table from the logo package and its
// texture from the render package. Its glyphs are a real typeface's: every character the content
// writes has a glyph of its own, each glyph's ink lies inside its rectangle and no quad samples a
// neighbour's, the metrics set the glyphs on one baseline, and the main menu's texts fit their boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/entity.h"
#include "Core/file_fixture.h"
#include "Core/memfile.h"
#include "Core/scene_loader.h"
#include "Core/text_database.h"
#include "Gui/font.h"
#include "Gui/gui_text.h"
#include "Gui/gui_text_layout.h"
#include "Gui/gui_textformatter.h"
#include "Json/json_bson.h"
#include "Json/json_value.h"
#include "Json/utf8.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Platform/Gpu/gpu_types.h"
#include "support/default_content_engine.h"

namespace {

// A glyph's rectangle in texels.
struct texel_rect_t {
    int32_t x0, y0, x1, y1; // x1, y1 one past

    bool contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    texel_rect_t grown(int32_t by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    bool overlaps(const texel_rect_t& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

template <class T>
T* kind_of(entity_t* e) {
    return e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr;
}

// Every string of a document tree.
void collect_strings(const json_value_t& value, std::vector<std::string>& out) {
    if (const std::string* s = value.string())
        out.push_back(*s);
    else if (const json_object_t* o = value.object())
        for (const json_member_t& m : o->members)
            collect_strings(m.value, out);
    else if (const json_array_t* a = value.array())
        for (const json_value_t& e : a->elements)
            collect_strings(e, out);
}

class DefaultFont : public testing::Test {
protected:
    void SetUp() override {
        engine_ = std::make_unique<default_content_engine_t>(KELODRAV_CONTENT_DIR);
        font_ = font_find("fonts/menu");
        ASSERT_NE(font_, nullptr);
        ASSERT_TRUE(font_->texture);
        ASSERT_EQ(font_->texture->get_type(), platform::gpu_rtype::texture);
        texture_ = static_cast<const platform::gpu_texture_t*>(font_->texture.get());
        platform::gpu_surface_desc_t desc;
        ASSERT_EQ(texture_->get_level_desc(0, &desc), platform::gpu_ok);
        size_ = int32_t(desc.width);
        ASSERT_EQ(desc.height, desc.width); // font units are texels over the width, both ways
    }
    void TearDown() override {
        text_database.clear();
        engine_.reset();
    }

    texel_rect_t rect(const glyph_t& g) const {
        const float n = float(size_);
        return {int32_t(std::lround(g.u * n)), int32_t(std::lround(g.v * n)), int32_t(std::lround((g.u + g.w) * n)),
                int32_t(std::lround((g.v + g.h) * n))};
    }
    uint32_t alpha(int32_t x, int32_t y) const { return texture_->level(0)->pixel(uint32_t(x), uint32_t(y)) >> 24; }
    // Texels: how many virtual pixels a font unit spans at text size 2.
    float pixels(float font_units) const { return font_units * font_->glyph_scale; }
    const glyph_t& glyph(uint32_t code) const {
        const glyph_t* g = font_->find_glyph(code);
        EXPECT_TRUE(g && g->code == code) << code;
        static const glyph_t none{};
        return g ? *g : none;
    }

    scratch_folder_t folder_{"default_font"};
    working_folder_t inside_{folder_.path()};
    std::unique_ptr<default_content_engine_t> engine_;
    const font_t* font_ = nullptr;
    const platform::gpu_texture_t* texture_ = nullptr;
    int32_t size_ = 0;
};

TEST_F(DefaultFont, HasAGlyphOfItsOwnForEveryCharacterTheContentWrites) {
    EXPECT_FALSE(font_->mono);
    EXPECT_FALSE(font_->buttons);
    EXPECT_EQ(texture_->format(), platform::gpu_fmt::a8r8g8b8);
    EXPECT_TRUE(std::is_sorted(font_->glyphs.begin(), font_->glyphs.end(),
                               [](const glyph_t& a, const glyph_t& b) { return a.code <= b.code; }));

    // The text tables and every string of every scene document.
    text_database.load();
    std::vector<std::string> texts;
    for (const auto& table : text_database.tables)
        for (const auto& [key, text] : table)
            texts.push_back(text);
    ASSERT_FALSE(texts.empty());
    std::vector<uint32_t> documents;
    memfile_collect_by_extension(documents, stringhash("bson"));
    ASSERT_FALSE(documents.empty());
    for (uint32_t name : documents) {
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t size = 0;
        ASSERT_TRUE(memfile_find(stringhash(name), stringhash("bson"), &bytes, &size));
        std::unique_ptr<json_object_t> tree = json_read_bson(bytes.get(), size);
        ASSERT_TRUE(tree);
        for (const json_member_t& m : tree->members)
            collect_strings(m.value, texts);
    }
    std::set<uint32_t> codes;
    for (const std::string& text : texts)
        for (const char* p = text.c_str(); *p;)
            if (const uint16_t code = utf8_decode(p, true); code >= 0x20 && code != utf8_invalid)
                codes.insert(code);
    EXPECT_GE(codes.size(), 60u);
    for (uint32_t code : codes) {
        const glyph_t* g = font_->find_glyph(code);
        EXPECT_TRUE(g && g->code == code) << "U+" << std::hex << code;
    }

    // A character outside the table draws as U+FFFD, which has ink of its own.
    const glyph_t* fallback = font_->find_glyph(0x4E00);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->code, 0xFFFDu);
    EXPECT_GT(fallback->w, 0.0f);
}

TEST_F(DefaultFont, InkLiesInsideEachGlyphsRectangleAndNoQuadSamplesAnother) {
    // A quad reaches the padding past its rectangle and bilinear filtering one texel further.
    const int32_t padding = int32_t(std::lround(font_->padding * float(size_)));
    EXPECT_EQ(padding, 1);
    std::vector<texel_rect_t> rects;
    for (const glyph_t& g : font_->glyphs) {
        const texel_rect_t r = rect(g);
        // Rectangles are whole texels, inside the texture with the room the sampling needs.
        EXPECT_NEAR(g.u * float(size_), float(r.x0), 1e-3f) << g.code;
        EXPECT_NEAR(g.w * float(size_), float(r.x1 - r.x0), 1e-3f) << g.code;
        EXPECT_GE(r.x0, padding + 1);
        EXPECT_GE(r.y0, padding + 1);
        EXPECT_LE(r.x1, size_ - padding - 1);
        EXPECT_LE(r.y1, size_ - padding - 1);
        rects.push_back(r);
    }
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = 0; j < rects.size(); ++j)
            if (i != j && rects[j].x1 > rects[j].x0 && rects[j].y1 > rects[j].y0) {
                EXPECT_FALSE(rects[i].grown(padding + 1).overlaps(rects[j]))
                    << font_->glyphs[i].code << " samples " << font_->glyphs[j].code;
            }

    // Every texel is white; only texels inside a rectangle have alpha.
    uint64_t outside = 0;
    for (int32_t y = 0; y < size_; ++y)
        for (int32_t x = 0; x < size_; ++x) {
            const uint32_t word = texture_->level(0)->pixel(uint32_t(x), uint32_t(y));
            ASSERT_EQ(word & 0x00FFFFFFu, 0x00FFFFFFu) << x << "," << y;
            if ((word >> 24) != 0 &&
                std::none_of(rects.begin(), rects.end(), [x, y](const texel_rect_t& r) { return r.contains(x, y); }))
                ++outside;
        }
    EXPECT_EQ(outside, 0u);

    // Each visible ASCII character has solid ink, and no two of them look alike.
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t code = 0x21; code < 0x7F; ++code) {
        const texel_rect_t r = rect(glyph(code));
        std::vector<uint8_t> picture{uint8_t(r.x1 - r.x0), uint8_t(r.y1 - r.y0)};
        uint32_t darkest = 0;
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) {
                picture.push_back(uint8_t(alpha(x, y)));
                darkest = std::max(darkest, alpha(x, y));
            }
        EXPECT_GE(darkest, 192u) << char(code);
        EXPECT_EQ(std::count(pictures.begin(), pictures.end(), picture), 0) << char(code) << " looks like another";
        pictures.push_back(std::move(picture));
    }
    // The space has no ink at all.
    EXPECT_EQ(glyph(' ').w, 0.0f);
}

TEST_F(DefaultFont, MetricsSetTheGlyphsOnOneBaselineAtTheGuiTextSize) {
    // A texel is a virtual pixel at text size 2.
    EXPECT_EQ(font_->glyph_scale, float(size_));
    EXPECT_EQ(font_->normaliser, float(size_));
    for (const glyph_t& g : font_->glyphs) {
        EXPECT_GT(g.advance, 0.0f) << g.code;
        EXPECT_LT(pixels(g.advance), 40.0f) << g.code;
    }
    auto bottom = [this](uint32_t c) { return pixels(glyph(c).y_offset + glyph(c).h); };
    auto top = [this](uint32_t c) { return pixels(glyph(c).y_offset); };
    // Capitals of a GUI-sized face; x-height below them; descenders below the baseline.
    const float cap = pixels(glyph('H').h);
    EXPECT_GE(cap, 10.0f);
    EXPECT_LE(cap, 18.0f);
    EXPECT_FLOAT_EQ(bottom('x'), bottom('H'));
    EXPECT_FLOAT_EQ(bottom('E'), bottom('H'));
    EXPECT_GT(top('x'), top('H'));
    EXPECT_GT(bottom('g'), bottom('H'));
    EXPECT_GT(bottom('p'), bottom('H'));
    // Every ASCII glyph lies within the line, which is taller than a capital.
    const float line = pixels(font_->line_height);
    EXPECT_GT(line, cap);
    for (uint32_t code = 0x21; code < 0x7F; ++code) {
        EXPECT_GE(top(code), 0.0f) << char(code);
        EXPECT_LE(bottom(code), line) << char(code);
    }
    // Proportional, not a grid: narrow and wide letters, and the ink within its advance.
    EXPECT_LT(glyph('i').advance * 2.0f, glyph('W').advance);
    EXPECT_LT(glyph('l').advance, glyph('m').advance);
    EXPECT_GT(glyph(' ').advance, glyph('.').w);
    for (uint32_t code : {'A', 'a', 'o', 'M', '0'}) {
        EXPECT_GE(glyph(code).x_offset, 0.0f);
        EXPECT_LE(glyph(code).x_offset + glyph(code).w, glyph(code).advance + 1.0f / float(size_)) << char(code);
    }
}

TEST_F(DefaultFont, TheMainMenusTextsFitTheirBoxes) {
    // A line is as wide as its advances add up to, at the size's scale.
    gui_text_layout_t layout;
    gui_text_layout_input_t input;
    input.font = font_;
    input.box_width = 1000.0f;
    const char* title = "Kelo Drav VN";
    float advances = 0.0f;
    for (const char* p = title; *p; ++p)
        advances += pixels(glyph(uint32_t(*p)).advance);
    for (float size : {2.0f, 1.5f}) {
        input.size = size;
        layout.build(title, input);
        EXPECT_NEAR(layout.widest_line, advances * size / 2.0f, 0.5f) << size;
        EXPECT_EQ(layout.runs.size(), 3u);
    }
    // About half an em a character at size 2.
    EXPECT_GT(advances, 12.0f * 6.0f);
    EXPECT_LT(advances, 12.0f * 13.0f);

    entity_t* scene = load_scene("scenes/guiscene_mainmenu");
    ASSERT_NE(scene, nullptr);
    scene->activate_now(false);
    // The welcome text wraps to the panel's box and ends inside it.
    auto* welcome = kind_of<gui_textformatter_t>(scene->find_by_name("welcome"));
    ASSERT_NE(welcome, nullptr);
    welcome->update_layout();
    EXPECT_GE(welcome->get_layout().runs.size(), 10u);
    EXPECT_LE(welcome->get_text_width(), welcome->box_width());
    EXPECT_GT(welcome->get_text_height(), 4.0f * pixels(font_->line_height));
    EXPECT_EQ(welcome->get_scroll_range(), 0.0f);
    // The main menu's items are narrower than the panel that holds them.
    entity_t* panel = scene->find_by_name("panel");
    entity_t* menu = panel ? panel->find_by_name("main_menu") : nullptr;
    ASSERT_NE(menu, nullptr);
    std::vector<entity_t*> titles = menu->find_all_by_name("title");
    ASSERT_EQ(titles.size(), 7u);
    for (entity_t* e : titles) {
        auto* text = kind_of<gui_text_t>(e);
        ASSERT_NE(text, nullptr);
        EXPECT_GT(text->width(), 20.0f) << text->get_text();
        EXPECT_LT(text->width(), 380.0f) << text->get_text();
    }
    scene->deactivate_now();
    destroy_tree(scene);
}

} // namespace
