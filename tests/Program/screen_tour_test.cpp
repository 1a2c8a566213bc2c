// A drawn tour of every screen of the default content, as a player reaches them: off screen through
// OpenGL (llvmpipe under the test command) at 1280 x 720, the menus by key presses from the start
// screen, the stage's panels (the HUD with the narrator's subtitle line on, whose words must show ink,
// the in-game menu and its question, the continue screen of the arcade, score attack and versus, the
// evaluation and unlock notices, the chapter card, the monologue, the route selector and the
// instructions) and the saving indicator by the game's own operations. On each frame, for every text
// the GUI shows:
// - its ink reads against what lies behind it: the WCAG contrast ratio of the drawn glyphs' colour to
//   the frame's pixels there without the text is at least 4.5;
// - no other shown text's box overlaps its box (a shadow of the same text aside);
// - it lies inside the window, and inside a card of its screen (a picture the screen or its parents
//   draw under it) when the screen has one; and every card of an open screen lies inside the window;
// - it shows: a text the GUI draws has ink, unless a card of an open screen above its own (the
//   frontend's order: the stack from the bottom, then the overlays, then the dialog) lies over it. Each
//   such excuse is named, and each stop prints how many texts it checked and excused.
// Each failure names the stop, the screen the text belongs to and the text.
//
// What a text shows is told from two frames: with every text, and with every text hidden (the same
// frame drawn again, nothing updated). The pixels of a text's box (and a pixel around it) that differ
// are its ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/entity.h"
#include "Core/file_fixture.h"
#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Core/startup_values.h"
#include "Core/text_database.h"
#include "Frontend/Screens/achievement_unlocked_screen.h"
#include "Frontend/Screens/evaluation_screen.h"
#include "Frontend/Screens/game_continue_screen.h"
#include "Frontend/Screens/saving_screen.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/online_session.h"
#include "Frontend/profile_data.h"
#include "Frontend/ui_menu_screen.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Game/World/GlobalData/subtitles.h"
#include "Gui/font.h"
#include "Gui/frontend_state.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_scene.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "Gui/gui_texture.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/Widgets/ui_screen.h"
#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/png_file.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Program/online_startup.h"
#include "Program/profile_services.h"
#include "Program/scripted_clocks.h"
#include "Render/device.h"
#include "gl_content_fixture.h"
#include "support/default_content_engine.h"
#include "support/gui_label_box.h"
#include "support/scoped_env.h"

namespace {

constexpr uint32_t width = 1280, height = 720;
constexpr double least_contrast = 4.5;
constexpr float least_cap_height = 8.0f; // virtual pixels, about an 11-pixel font

using frame_t = std::vector<uint32_t>; // 0xAARRGGBB, the top row first

int channel(uint32_t c, int shift) { return int(c >> shift & 0xFF); }

// The WCAG relative luminance of an sRGB colour and the contrast ratio of two.
double luminance(uint32_t c) {
    const auto linear = [](int v) {
        const double s = double(v) / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(channel(c, 16)) + 0.7152 * linear(channel(c, 8)) + 0.0722 * linear(channel(c, 0));
}
double contrast(uint32_t a, uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct box_t {
    float left = 0, top = 0, right = 0, bottom = 0; // virtual GUI pixels, which are frame pixels here
    bool empty() const { return right <= left || bottom <= top; }
    bool inside(const box_t& o, float slack) const {
        return left >= o.left - slack && top >= o.top - slack && right <= o.right + slack &&
               bottom <= o.bottom + slack;
    }
    box_t intersection(const box_t& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
};
std::ostream& operator<<(std::ostream& out, const box_t& b) {
    return out << "(" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

// Whether the element and every GUI element above it is active, visible and not faded out, and the
// alpha it is drawn with.
float drawn_alpha(gui_elem_t* e) {
    float alpha = 1.0f;
    for (entity_t* p = e; p; p = p->parent) {
        if (!p->is_kind_of(gui_elem_t::static_class_index()))
            continue;
        auto* g = static_cast<gui_elem_t*>(p);
        if (!p->is_active() || !g->is_visible())
            return 0.0f;
        alpha *= g->get_color().w;
    }
    return alpha < 1.0f / 255.0f ? 0.0f : alpha;
}

// A picture's own rectangle.
box_t texture_box(gui_texture_t& e) {
    float2 at;
    float angle;
    e.get_absolute_position(at, angle);
    const float w = e.get_width(), h = e.get_height();
    const float left = at.x - e.pivotx * w, top = at.y - e.pivoty * h;
    return {left, top, left + w, top + h};
}

// Where a text's glyphs go. A label: from its pen over its measured width (left of the pen as it is
// aligned), down from the line's top over its glyphs' rows as the font places them. A text box: the
// runs of its layout, placed in the box as its alignment and scroll place them.
box_t text_box(gui_elem_t& e) {
    float2 at;
    float angle;
    e.get_absolute_position(at, angle);
    if (e.is_kind_of(gui_textformatter_t::static_class_index())) {
        auto& f = static_cast<gui_textformatter_t&>(e);
        f.update_layout();
        const gui_text_layout_t& layout = f.get_layout();
        const float text_h = layout.total_height;
        float top = at.y;
        const float room = f.box_height() - text_h;
        if (room > 0 && f.current_v_align == gui_textformatter_t::V_ALIGN_BOTTOM)
            top += room;
        else if (room > 0 && f.current_v_align == gui_textformatter_t::V_ALIGN_CENTERED)
            top += room * 0.5f;
        else if (room < 0)
            top -= std::min(std::max(f.get_scroll(), 0.0f), -room);
        box_t b{1e9f, 1e9f, -1e9f, -1e9f};
        for (const gui_text_run_t& run : layout.runs) {
            const float x = at.x + run.x * float(width) * 0.5f, y = top + run.y * float(height) * 0.5f;
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x + run.width * float(width) * 0.5f);
            b.bottom = std::max(b.bottom, y + run.height * float(height) * 0.5f);
        }
        // What the box's window shows when the text scrolls.
        if (room < 0) {
            b.top = std::max(b.top, at.y);
            b.bottom = std::min(b.bottom, at.y + f.box_height());
        }
        return b;
    }
    gui_label_box_t b;
    if (!gui_label_box(static_cast<gui_text_t&>(e), b))
        return {};
    return {b.left, b.top, b.right, b.bottom};
}

// How tall its capitals are drawn, in virtual pixels (0 when it has no font yet).
float cap_height(gui_elem_t& e) {
    const bool box = e.is_kind_of(gui_textformatter_t::static_class_index());
    const font_t* font = box ? static_cast<gui_textformatter_t&>(e).font.get() : static_cast<gui_text_t&>(e).get_font();
    const float size = box ? static_cast<gui_textformatter_t&>(e).current_size : static_cast<gui_text_t&>(e).get_size();
    const glyph_t* g = font ? font->find_glyph('H') : nullptr;
    return g ? float(g->h) * font->glyph_scale * size * 0.5f : 0.0f;
}

std::string text_of(gui_elem_t& e) {
    if (e.is_kind_of(gui_textformatter_t::static_class_index())) {
        std::string s = static_cast<gui_textformatter_t&>(e).get_layout().plain_text();
        std::replace(s.begin(), s.end(), '\n', ' ');
        return s.size() > 60 ? s.substr(0, 57) + "..." : s;
    }
    return static_cast<gui_text_t&>(e).get_display_text();
}

// An element's name as the content writes it, for the few names a failure may need; else its hash.
std::string element_name(const entity_t* e) {
    static const char* const names[] = {"panel", "background", "card", "backdrop", "frame", "highlight",
                                        "game_screen", "story_hud", "prologue_instructions",
                                        "prologue_route_selector", "welcome", "start_screen"};
    for (const char* n : names)
        if (e->name == stringhash(n))
            return n;
    std::ostringstream out;
    out << "#" << std::hex << e->name.value;
    return out.str();
}

// The HUD's clock turns the dark red (0.7, 0, 0) its rules fix when little time is left, and white,
// yellow or grey otherwise: no plate reads both that red and the white at 4.5:1 (the red needs a light
// one, the white a dark one). On the clock's black plate the red reads at most 2.9:1; it is held to
// that while it eases in.
bool low_time_red(gui_elem_t& e, double ratio) {
    if (e.name != stringhash("integerpart_text") && e.name != stringhash("fractionalpart_text"))
        return false;
    const float4 c = e.get_color();
    return c.x > 0.5f && c.y < 0.3f && c.z < 0.3f && ratio >= 2.4;
}

// One shown text of a frame.
struct shown_text_t {
    gui_elem_t* element = nullptr;
    std::string text;
    std::string screen; // the open screen (or the scene's element) it belongs to
    int32_t rank = -1;  // its screen's place in the frontend's order (-1: no open screen's)
    box_t box;
    std::vector<box_t> cards; // the pictures its screen draws under it
};

// A card an open screen draws, which may lie over the texts of the screens below it.
struct screen_card_t {
    box_t box;
    std::string screen, name;
    int32_t rank = 0;
};

// Scan codes.
constexpr int esc = 1, enter = 28, up = 200, down = 208, left_key = 203, right_key = 205;

class ScreenTour : public GlContentTest {
protected:
    ScreenTour() : GlContentTest("screen_tour", width, height) {}

    void SetUp() override {
        env_.set("APPDATA", folder_.path("appdata"));
        GlContentTest::SetUp();
        // The English texts, as the program loads them at its start.
        text_database.load(text_language_stems[0]);
    }
    void TearDown() override {
        GlContentTest::TearDown();
        text_database.clear();
    }

    // ---- driving the game
    void update(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(app_->update());
            note_open_screens();
        }
    }
    // A key goes down for two updates and comes up; then the screens have `settle` updates to move.
    void key(int scan, int settle = 45) {
        platform::set_key(scan, true);
        update(2);
        platform::set_key(scan, false);
        update(settle);
    }
    void keys(std::initializer_list<int> scans, int settle = 45) {
        for (int s : scans)
            key(s, settle);
    }
    void pad(uint16_t buttons, int settle = 45) {
        platform::pad_source(0).gamepad.buttons = buttons;
        update(2);
        platform::pad_source(0).gamepad.buttons = 0;
        update(settle);
    }
    // Updates until the condition holds, at most `limit` of them.
    bool until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            if (!app_->update())
                return false;
            note_open_screens();
        }
        return done();
    }
    static std::string top_name() {
        if (frontend_manager.IsDialogOpen())
            return "dialog_box";
        cUIScreen* top = frontend_manager.TopScreen();
        return top ? top->name : "";
    }
    // From the continue screen's offer: the run continued and the stage completed at once, until the
    // evaluation has counted every line up and waits for the player.
    void continue_to_a_counted_evaluation() {
        key(enter, 120);
        ASSERT_TRUE(until([] { return game_screen->phase == cUIGameScreen::Playing; }, 600));
        update(60);
        game_screen->OnStageCompleted();
        ASSERT_TRUE(until([] { return is_open("evaluation_screen"); }, 900));
        ASSERT_TRUE(until([] {
            const auto* e = static_cast<cUIEvaluationScreen*>(frontend_manager.FindScreen("evaluation_screen"));
            return e && e->state == cUIEvaluationScreen::Waiting;
        }, 1800));
        update(30);
    }
    static bool is_open(const char* name) {
        cUIScreen* s = frontend_manager.FindScreen(name);
        return s && s->IsOpen() && s->IsBound();
    }

    // ---- looking at a frame
    // The frame drawn as it stands. A render may present nothing once (a skip the game asked for); in a
    // stage the water's step for this moment is shown by the second render (the first shows the last).
    frame_t draw() {
        for (int tries = current_stage ? 2 : 1, n = 0; tries > 0 && n < 4; ++n)
            tries -= app_->render_frame() ? 1 : 0;
        return executor_->read_pixels(*qorrender::device()->back_buffer());
    }

    // The open screens' GUI roots by name: the dialog, the stack and the overlays.
    static std::vector<std::pair<entity_t*, std::string>> open_roots() {
        std::vector<std::pair<entity_t*, std::string>> roots;
        std::vector<std::string> names = frontend_registry_names();
        names.push_back("dialog_box");
        for (const std::string& name : names) {
            cUIScreen* s = frontend_manager.FindScreen(name.c_str());
            if (name == "dialog_box" && !s)
                s = frontend_manager.dialog.get();
            if (s && s->IsOpen() && s->IsBound())
                roots.emplace_back(s->gui_root.get(), name);
        }
        return roots;
    }

    // Each open screen's place in the frontend's order, lowest first: the stack from its bottom, then
    // the overlays, then the dialog.
    static std::map<std::string, int32_t> screen_ranks() {
        std::map<std::string, int32_t> ranks;
        int32_t n = 0;
        for (cUIScreen* s : frontend_manager.stack)
            ranks[s->name] = n++;
        for (cUIScreen* s : frontend_manager.overlays)
            ranks[s->name] = n++;
        ranks["dialog_box"] = n;
        return ranks;
    }

    // The cards of the open screens: pictures that hide what lies under them.
    static bool is_card(gui_texture_t& t) {
        return drawn_alpha(&t) >= 0.5f && t.get_width() >= 48.0f && t.get_height() >= 24.0f;
    }
    static std::vector<screen_card_t> open_cards() {
        const auto ranks = screen_ranks();
        std::vector<screen_card_t> cards;
        for (const auto& [root, name] : open_roots()) {
            const auto rank = ranks.find(name);
            for (entity_t* e = root; e; e = e->next_in_tree(root))
                if (e->is_kind_of(gui_texture_t::static_class_index()) && is_card(*static_cast<gui_texture_t*>(e)))
                    cards.push_back({texture_box(*static_cast<gui_texture_t*>(e)), name, element_name(e),
                                     rank == ranks.end() ? -1 : rank->second});
        }
        return cards;
    }

    // Every GUI scene drawn: the root scene when it is one, and the attached frontend scene.
    std::vector<entity_t*> drawn_scenes() const {
        std::vector<entity_t*> scenes;
        if (app_->root_scene && app_->root_scene->is_kind_of(gui_scene_t::static_class_index()))
            scenes.push_back(app_->root_scene);
        if (frontend_state)
            if (entity_t* s = frontend_state->attached_scene.get(); s && std::find(scenes.begin(), scenes.end(), s) == scenes.end())
                scenes.push_back(s);
        return scenes;
    }

    // The texts the GUI shows, each with its screen and the cards under it.
    std::vector<shown_text_t> shown_texts() {
        const auto roots = open_roots();
        const auto ranks = screen_ranks();
        std::vector<shown_text_t> found;
        for (entity_t* scene : drawn_scenes())
            for (entity_t* e = scene; e; e = e->next_in_tree(scene)) {
                const bool label = e->is_kind_of(gui_text_t::static_class_index());
                const bool box = e->is_kind_of(gui_textformatter_t::static_class_index());
                if (!label && !box)
                    continue;
                auto* g = static_cast<gui_elem_t*>(e);
                if (drawn_alpha(g) <= 0.0f)
                    continue;
                if (label && static_cast<gui_text_t*>(g)->get_glyph_count() == 0)
                    continue;
                if (box && static_cast<gui_textformatter_t*>(g)->get_text_width() <= 0.0f)
                    continue;
                shown_text_t t;
                t.element = g;
                t.text = text_of(*g);
                t.box = text_box(*g);
                // Its screen: the nearest open screen's root above it, else the scene's element it
                // lies under.
                entity_t* screen_root = nullptr;
                for (entity_t* p = e; p && !screen_root; p = p->parent)
                    for (const auto& [root, name] : roots)
                        if (root == p) {
                            screen_root = p;
                            t.screen = name;
                            if (const auto r = ranks.find(name); r != ranks.end())
                                t.rank = r->second;
                        }
                if (!screen_root) {
                    entity_t* p = e;
                    while (p->parent && p->parent != scene)
                        p = p->parent;
                    screen_root = p;
                    t.screen = "(" + element_name(p) + ")";
                }
                t.cards = cards_for(e, screen_root);
                found.push_back(t);
            }
        return found;
    }

    // The pictures a text may lie on: those its screen draws (its root's subtree) and those above it.
    static std::vector<box_t> cards_for(entity_t* text, entity_t* screen_root) {
        std::vector<box_t> cards;
        const auto add = [&](entity_t* e) {
            if (e->is_kind_of(gui_texture_t::static_class_index()) && is_card(*static_cast<gui_texture_t*>(e)))
                cards.push_back(texture_box(*static_cast<gui_texture_t*>(e)));
        };
        for (entity_t* e = screen_root; e; e = e->next_in_tree(screen_root))
            add(e);
        for (entity_t* p = screen_root->parent; p; p = p->parent)
            add(p);
        (void)text;
        return cards;
    }

    // Whether a shown text reads these words, as a player looks for the keys a screen waits for.
    bool shows(const std::string& words) {
        for (const shown_text_t& t : shown_texts())
            if (t.text == words && drawn_alpha(t.element) > 0.5f)
                return true;
        return false;
    }

    // A screen that loses its focus eases its help line's alpha a tenth of the way to 0 each update:
    // it is under 1/255 only after 53 updates, more than a key's settle. The picture waits for a
    // covered screen's help line to be gone, as a player sees it a moment later.
    void let_help_lines_fade() {
        const auto fading = [this] {
            for (entity_t* scene : drawn_scenes())
                for (entity_t* e = scene; e; e = e->next_in_tree(scene))
                    if (e->name == stringhash("helpline") && e->is_kind_of(gui_elem_t::static_class_index())) {
                        const float alpha = static_cast<gui_elem_t*>(e)->get_color().w;
                        if (alpha >= 1.0f / 255.0f && alpha < 0.5f)
                            return true;
                    }
            return false;
        };
        ASSERT_TRUE(until([&] { return !fading(); }, 30));
    }

    // Checks one stop; each failure is one line naming the stop, the screen and the text. Reported as
    // the test's failures, or only returned.
    std::vector<std::string> check_stop(const std::string& stop, bool report = true) {
        ++stops_;
        let_help_lines_fade();
        std::vector<shown_text_t> texts = shown_texts();
        const frame_t with = draw();
        for (const shown_text_t& t : texts)
            t.element->set_visible(false);
        const frame_t without = draw();
        for (const shown_text_t& t : texts)
            t.element->set_visible(true);
        const frame_t again = draw();
        std::vector<std::string> failures;
        const auto fail = [&](const shown_text_t& t, const std::string& what) {
            failures.push_back(stop + ": screen " + t.screen + ": \"" + t.text + "\": " + what);
        };

        // Shadows: a text drawn before another of the same words a few pixels away (the one it shadows).
        std::vector<bool> shadow(texts.size(), false);
        std::vector<size_t> shadowed(texts.size(), 0);
        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b)
                if (texts[a].text == texts[b].text && std::fabs(texts[a].box.left - texts[b].box.left) <= 4 &&
                    std::fabs(texts[a].box.top - texts[b].box.top) <= 4) {
                    shadow[a] = true;
                    shadowed[a] = b;
                }

        // The ink of each text: the pixels of its box the texts change (the same in both frames drawn
        // with them, so nothing that moves on its own counts). The box is widened by a pixel: filtered
        // glyphs placed between pixels spill over their quads' edges, and a thin stroke (a dash) can lie
        // there whole.
        std::vector<std::vector<size_t>> ink(texts.size());
        for (size_t n = 0; n < texts.size(); ++n) {
            const box_t& b = texts[n].box;
            const int x0 = std::max(0, int(std::floor(b.left)) - 1), y0 = std::max(0, int(std::floor(b.top)) - 1);
            const int x1 = std::min(int(width), int(std::ceil(b.right)) + 1),
                      y1 = std::min(int(height), int(std::ceil(b.bottom)) + 1);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const size_t i = size_t(y) * width + size_t(x);
                    if ((with[i] & 0xFFFFFF) == (again[i] & 0xFFFFFF) && (with[i] & 0xFFFFFF) != (without[i] & 0xFFFFFF))
                        ink[n].push_back(i);
                }
        }

        // Where two texts' boxes meet, each text's own ink is what hiding it alone takes away: a text
        // under a card drawn over it has none, and what another text draws in its box is not its own.
        const auto meet = [&](size_t a, size_t b) {
            const box_t both = texts[a].box.intersection(texts[b].box);
            return both.right - both.left >= 1.0f && both.bottom - both.top >= 1.0f;
        };
        std::vector<bool> crowded(texts.size(), false);
        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b)
                if (!shadow[a] && !shadow[b] && !ink[a].empty() && !ink[b].empty() && meet(a, b))
                    crowded[a] = crowded[b] = true;
        for (size_t n = 0; n < texts.size(); ++n) {
            if (!crowded[n])
                continue;
            texts[n].element->set_visible(false);
            const frame_t minus = draw();
            texts[n].element->set_visible(true);
            std::vector<size_t> own;
            for (size_t i : ink[n])
                if ((with[i] & 0xFFFFFF) != (minus[i] & 0xFFFFFF))
                    own.push_back(i);
            ink[n] = std::move(own);
        }

        // A shadow is one only while the text it shadows shows.
        for (size_t n = 0; n < texts.size(); ++n)
            if (shadow[n] && ink[shadowed[n]].empty())
                shadow[n] = false;

        // Where a card of an open screen above a text's own lies over it, the text is not its to show
        // (a card's soft edge may let a trace of it through): a text half under such cards or more is
        // excused, and of one less covered only the ink beside them counts. A text that shows no ink
        // otherwise is hidden by what should not lie over it.
        const std::vector<screen_card_t> cards = open_cards();
        std::vector<std::string> excuses;
        for (size_t n = 0; n < texts.size(); ++n) {
            const shown_text_t& t = texts[n];
            if (shadow[n])
                continue;
            const auto under_above = [&](float x, float y) -> const screen_card_t* {
                for (const screen_card_t& c : cards)
                    if (c.rank > t.rank && x >= c.box.left && x < c.box.right && y >= c.box.top && y < c.box.bottom)
                        return &c;
                return nullptr;
            };
            const screen_card_t* above = nullptr;
            size_t area = 0, covered = 0;
            for (float y = std::floor(t.box.top) + 0.5f; y < t.box.bottom; y += 1.0f)
                for (float x = std::floor(t.box.left) + 0.5f; x < t.box.right; x += 1.0f) {
                    ++area;
                    if (const screen_card_t* c = under_above(x, y)) {
                        ++covered;
                        above = above ? above : c;
                    }
                }
            if (above && covered * 2 >= area)
                ink[n].clear();
            else if (above)
                std::erase_if(ink[n], [&](size_t i) { return under_above(float(i % width) + 0.5f, float(i / width) + 0.5f); });
            if (!ink[n].empty())
                continue;
            if (above && covered * 2 >= area) {
                excuses.push_back("screen " + t.screen + ": \"" + t.text + "\" under the card " + above->name + " of " +
                                  above->screen);
            } else {
                // What hides it, where an open screen's card does: one not above the text's screen.
                std::string over;
                for (const screen_card_t& c : cards) {
                    const box_t both = c.box.intersection(t.box);
                    if (over.empty() && both.right - both.left >= 1.0f && both.bottom - both.top >= 1.0f)
                        over = " (under the card " + c.name + " of " + c.screen + ")";
                }
                std::ostringstream what;
                what << "drawn, and no ink of it shows at " << t.box << over;
                fail(t, what.str());
            }
        }

        const box_t window{0, 0, float(width), float(height)};
        for (size_t n = 0; n < texts.size(); ++n) {
            const shown_text_t& t = texts[n];
            if (ink[n].empty() || shadow[n])
                continue; // hidden (failed or excused above), or a shadow
            std::ostringstream where;
            where << t.box;
            if (!t.box.inside(window, 1.0f))
                fail(t, "outside the window at " + where.str());
            if (!t.cards.empty() &&
                std::none_of(t.cards.begin(), t.cards.end(), [&](const box_t& c) { return t.box.inside(c, 1.0f); }))
                fail(t, "not inside a card of its screen at " + where.str());

            // Contrast: the most inked pixels (the glyphs' full strokes) against the same pixels without
            // the texts.
            int most = 0;
            const auto change = [&](size_t i) {
                int d = 0;
                for (int s = 0; s < 24; s += 8)
                    d = std::max(d, std::abs(channel(with[i], s) - channel(without[i], s)));
                return d;
            };
            for (size_t i : ink[n])
                most = std::max(most, change(i));
            std::vector<double> ratios;
            // A faint text's strokes differ by a few levels, of which the top one alone may be rare:
            // the level below it counts as a full stroke too. A thin glyph ("<") may have fewer full
            // strokes than three: its three most inked pixels stand for them.
            std::vector<size_t> strokes = ink[n];
            std::sort(strokes.begin(), strokes.end(), [&](size_t a, size_t b) { return change(a) > change(b); });
            for (size_t k = 0; k < strokes.size(); ++k)
                if (k < 3 || change(strokes[k]) * 10 >= most * 9 || change(strokes[k]) + 1 >= most)
                    ratios.push_back(contrast(with[strokes[k]], without[strokes[k]]));
            std::sort(ratios.begin(), ratios.end());
            if (ratios.size() < 3) {
                std::ostringstream what;
                what << "only " << ratios.size() << " pixels of ink show at " << t.box;
                fail(t, what.str());
            } else {
                const double ratio = ratios[ratios.size() / 2];
                if (ratio < least_contrast && !low_time_red(*t.element, ratio)) {
                    std::ostringstream what;
                    what.precision(2);
                    what << std::fixed << "contrast " << ratio << ":1 at " << t.box;
                    fail(t, what.str());
                }
            }
        }
        // Size: capitals too small to read at the window's size.
        for (size_t n = 0; n < texts.size(); ++n) {
            const float cap = cap_height(*texts[n].element);
            if (!ink[n].empty() && cap > 0.0f && cap < least_cap_height) {
                std::ostringstream what;
                what.precision(1);
                what << std::fixed << "capitals " << cap << " pixels tall";
                fail(texts[n], what.str());
            }
        }
        // Repeats: a screen that says the same sentence twice (a shadow aside).
        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b)
                if (!ink[a].empty() && !ink[b].empty() && !shadow[a] && !shadow[b] && texts[a].text.size() >= 24 &&
                    texts[a].text == texts[b].text && texts[a].screen == texts[b].screen)
                    fail(texts[b], "says the same as another text of its screen");
        // Overlaps: two texts whose boxes meet where both show ink.
        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b) {
                if (ink[a].empty() || ink[b].empty() || shadow[a] || shadow[b] || !meet(a, b))
                    continue;
                const box_t both = texts[a].box.intersection(texts[b].box);
                const auto inked_in = [&](size_t n) {
                    return std::any_of(ink[n].begin(), ink[n].end(), [&](size_t i) {
                        const float x = float(i % width) + 0.5f, y = float(i / width) + 0.5f;
                        return x >= both.left && x < both.right && y >= both.top && y < both.bottom;
                    });
                };
                if (inked_in(a) && inked_in(b))
                    fail(texts[a], "overlaps \"" + texts[b].text + "\" (screen " + texts[b].screen + ")");
            }
        // The cards of the open screens lie inside the window.
        for (const auto& [root, name] : open_roots())
            for (entity_t* e = root; e; e = e->next_in_tree(root))
                if (e->is_kind_of(gui_texture_t::static_class_index())) {
                    auto* c = static_cast<gui_texture_t*>(e);
                    if (!is_card(*c))
                        continue;
                    const box_t b = texture_box(*c);
                    if (!b.inside(window, 1.0f)) {
                        std::ostringstream what;
                        what << stop << ": screen " << name << ": the card " << element_name(c) << " at " << b
                             << " runs outside the window";
                        failures.push_back(what.str());
                    }
                }
        size_t checked = 0;
        inked_.clear();
        for (size_t n = 0; n < texts.size(); ++n)
            if (!ink[n].empty() && !shadow[n]) {
                ++checked;
                inked_.push_back(texts[n].text);
            }
        texts_checked_ += checked;
        std::printf("[ stop     ] %s: %zu texts checked, %zu excused\n", stop.c_str(), checked, excuses.size());
        for (const std::string& e : excuses)
            std::printf("[ excused  ]   %s\n", e.c_str());
        if (std::getenv("SCREEN_TOUR_PICTURES"))
            write_picture(stop, with);
        if (report)
            for (const std::string& f : failures)
                ADD_FAILURE() << f;
        note_open_screens();
        return failures;
    }

    // The registry's screens open now, bound to a GUI or not (the saving screen has none).
    void note_open_screens() {
        for (const std::string& name : frontend_registry_names())
            if (cUIScreen* s = frontend_manager.FindScreen(name.c_str()); s && s->IsOpen())
                visited_.insert(name);
    }

    void write_picture(const std::string& stop, const frame_t& frame) {
        std::vector<uint8_t> pixels;
        pixels.reserve(frame.size() * 3);
        for (uint32_t p : frame)
            pixels.insert(pixels.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        std::string error;
        const std::string path = std::string(std::getenv("SCREEN_TOUR_PICTURES")) + "/" + stop + ".png";
        EXPECT_TRUE(platform::write_png_rgb(path, width, height, pixels.data(), error)) << error;
    }

    // Whether the last stop saw these words inked in its frame.
    bool inked(const std::string& words) const { return std::count(inked_.begin(), inked_.end(), words) > 0; }

    std::set<std::string> visited_;
    std::vector<std::string> inked_; // the texts of the last stop that showed ink
    size_t stops_ = 0, texts_checked_ = 0;
};

// A stop sees what a player sees: texts hidden under a card laid over them, and a text drawn too faint
// to read, are each named; a tour that passed them would pass a broken screen.
TEST_F(ScreenTour, HiddenAndFaintTextsAreNamed) {
    start_online_platform({});
    startup_profile_services(1, true);
    profiles_ = true;
    app_->set_scene_list({"scenes/guiscene_mainmenu"}, false);
    ASSERT_TRUE(until([] { return is_open("start_screen"); }, 600));
    update(200);
    key(enter, 120);
    while (frontend_manager.IsDialogOpen())
        key(enter, 60);
    ASSERT_EQ(top_name(), "main_menu");

    // A card drawn over the main menu's seven entries, which belongs to no screen above the menu.
    auto* menu = static_cast<cUIMenuScreen*>(frontend_manager.FindScreen("main_menu"));
    ASSERT_EQ(menu->ItemCount(), 7);
    box_t entries{1e9f, 1e9f, -1e9f, -1e9f};
    std::vector<std::string> titles;
    for (int32_t i = 0; i < menu->ItemCount(); ++i) {
        auto* title = static_cast<gui_elem_t*>(menu->ItemAt(i)->find_by_name("title"));
        ASSERT_TRUE(title && title->is_kind_of(gui_text_t::static_class_index()));
        const box_t b = text_box(*title);
        entries = {std::min(entries.left, b.left), std::min(entries.top, b.top), std::max(entries.right, b.right),
                   std::max(entries.bottom, b.bottom)};
        titles.push_back(static_cast<gui_text_t*>(title)->get_display_text());
    }
    entity_t* scene = frontend_state->attached_scene.get();
    ASSERT_NE(scene, nullptr);
    std::ostringstream doc;
    doc << R"({"gui_texture_t": {"texture_name": "textures/gui/card", "color": [1, 1, 1, 1], "width": )"
        << entries.right - entries.left + 16 << R"(, "height": )" << entries.bottom - entries.top + 16
        << R"(, "pos": [)" << entries.left - 8 << ", " << entries.top - 8 << ", 0]}}";
    entity_t* card = create_from_text(doc.str());
    ASSERT_NE(card, nullptr);
    scene->add_child(card);
    card->activate_now(false);
    std::vector<std::string> failures = check_stop("main_menu_under_a_card", false);
    scene->remove_child(card);
    destroy_tree(card);
    for (const std::string& title : titles)
        EXPECT_EQ(std::count_if(failures.begin(), failures.end(),
                                [&](const std::string& f) {
                                    return f.find("screen main_menu: \"" + title + "\": drawn, and no ink") !=
                                           std::string::npos;
                                }),
                  1)
            << title;
    EXPECT_TRUE(check_stop("main_menu", false).empty());

    // The play menu faded almost to nothing: each of its texts is named, "Score attack" with the rest
    // (at this fade it slipped through once, as thin ink whose strokes the contrast did not count).
    key(enter);
    ASSERT_EQ(top_name(), "play_menu");
    auto* play = static_cast<cUIMenuScreen*>(frontend_manager.FindScreen("play_menu"));
    update(60); // the main menu's help line gone: the stop updates nothing more
    gui_elem_t* root = play->gui_root.get();
    float4 faded = root->get_color();
    faded.w = 0.06f;
    root->set_color(faded);
    failures = check_stop("play_menu_faded", false);
    for (const char* text : {"Play", "Story", "Arcade", "Score attack", "Challenge", "Versus",
                             "Enter: choose", "Esc: back"})
        EXPECT_EQ(std::count_if(failures.begin(), failures.end(),
                                [&](const std::string& f) {
                                    return f.find(std::string("screen play_menu: \"") + text + "\": contrast 1.0") !=
                                           std::string::npos;
                                }),
                  1)
            << text;
}

TEST_F(ScreenTour, EveryScreenReadsAsDrawn) {
    start_online_platform({});
    startup_profile_services(1, true);
    profiles_ = true;
    app_->set_scene_list({"scenes/guiscene_mainmenu"}, false);
    active_user_pad = 0;
    platform::pad_source(0).connected = true;

    // The start screen, its text at the top of its pulse.
    ASSERT_TRUE(until([] { return is_open("start_screen"); }, 600));
    update(200);
    entity_t* start_text = ui_find_gui_node("start_text");
    ASSERT_NE(start_text, nullptr);
    ASSERT_TRUE(until([&] { return static_cast<gui_elem_t*>(start_text)->get_color().w > 0.97f; }, 120));
    check_stop("start");

    // Into the main menu, with what the profile unlocks to open every menu.
    key(enter, 120);
    while (frontend_manager.IsDialogOpen()) {
        check_stop("start_notice");
        key(enter, 60);
    }
    ASSERT_EQ(top_name(), "main_menu");
    cPlayerProfileData* data = GetActiveProfileData();
    ASSERT_NE(data, nullptr);
    data->unlock_state.SetBit(cUnlockState::first_boss_bit);
    data->unlock_state.SetBit(cUnlockState::alternative_narration_bit);
    data->unlock_state.SetBit(cUnlockState::encyclopedia_bit);
    check_stop("main_menu");

    // Play: the story's menus.
    key(enter);
    ASSERT_EQ(top_name(), "play_menu");
    check_stop("play_menu");
    key(enter);
    ASSERT_EQ(top_name(), "story_menu");
    // With no run to continue, "New game" takes the first row: a left-out entry leaves no gap.
    auto* story = static_cast<cUIMenuScreen*>(frontend_manager.FindScreen("story_menu"));
    ASSERT_GT(story->ItemCount(), 0);
    EXPECT_EQ(story->ItemAt(0)->get_position().y, 0.0f);
    check_stop("story_menu");
    keys({down, enter});
    ASSERT_EQ(top_name(), "chapters_menu");
    check_stop("story_chapters");
    keys({esc, up, enter});
    ASSERT_EQ(top_name(), "story_narration_menu");
    check_stop("story_narration_menu");
    key(enter);
    ASSERT_EQ(top_name(), "story_difficulty_menu");
    check_stop("story_difficulty_menu");
    keys({esc, esc, esc});
    ASSERT_EQ(top_name(), "play_menu");

    // The arcade's choices.
    keys({down, enter});
    ASSERT_EQ(top_name(), "plane_menu");
    check_stop("plane_menu");
    key(enter);
    ASSERT_EQ(top_name(), "character_menu");
    check_stop("character_menu");
    key(enter);
    ASSERT_EQ(top_name(), "gunner_menu");
    check_stop("gunner_menu");
    key(enter);
    ASSERT_EQ(top_name(), "chronome_screen");
    // The arrow keys move over the cells, which show their ship, pilot and gunner.
    auto* chronome = static_cast<cUIMenuScreen*>(frontend_manager.FindScreen("chronome_screen"));
    ASSERT_EQ(chronome->cursor, 0);
    key(right_key);
    EXPECT_EQ(chronome->cursor, 1);
    check_stop("chronome_screen");
    EXPECT_TRUE(shows("Tab: mark")); // the key that marks a cell without choosing it
    key(left_key);
    EXPECT_EQ(chronome->cursor, 0);
    key(enter);
    ASSERT_EQ(top_name(), "arcade_difficulty_menu");
    check_stop("arcade_difficulty_menu");
    keys({esc, esc, esc, esc, esc});
    ASSERT_EQ(top_name(), "play_menu");

    // Score attack, challenges, boss training and versus.
    keys({down, enter});
    ASSERT_EQ(top_name(), "chapters_menu");
    check_stop("scoreattack_chapters");
    keys({enter, enter, enter, enter, enter});
    ASSERT_EQ(top_name(), "scoreattack_difficulty_menu");
    check_stop("scoreattack_difficulty_menu");
    keys({esc, esc, esc, esc, esc, esc});
    ASSERT_EQ(top_name(), "play_menu");
    keys({down, enter});
    ASSERT_EQ(top_name(), "challenge_menu");
    check_stop("challenge_menu");
    keys({esc, down, enter});
    ASSERT_EQ(top_name(), "boss_menu");
    check_stop("boss_menu");
    keys({enter, enter, enter, enter, enter});
    ASSERT_EQ(top_name(), "boss_setup_screen");
    check_stop("boss_setup_screen");
    key(enter);
    ASSERT_EQ(top_name(), "boss_difficulty_menu");
    check_stop("boss_difficulty_menu");
    keys({esc, esc, esc, esc, esc, esc, esc});
    ASSERT_EQ(top_name(), "play_menu");
    keys({down, enter});
    ASSERT_EQ(top_name(), "versus_menu");
    check_stop("versus_menu");
    keys({esc, esc});
    ASSERT_EQ(top_name(), "main_menu");

    // The information screens.
    keys({down, enter}, 90);
    ASSERT_EQ(top_name(), "leaderboard_screen");
    check_stop("leaderboard_choice");
    keys({down, down, down, enter}, 90);
    check_stop("leaderboard_board");
    keys({esc, esc});
    ASSERT_EQ(top_name(), "main_menu");
    keys({down, enter});
    ASSERT_EQ(top_name(), "achievements_screen");
    // Its "view the details" line pulses down to nothing and back: pictured at the pulse's top.
    entity_t* view_details = ui_find_gui_node("view_details_button");
    ASSERT_NE(view_details, nullptr);
    ASSERT_TRUE(until([&] { return static_cast<gui_elem_t*>(view_details)->get_color().w > 0.97f; }, 150));
    check_stop("achievements_screen");
    // Two columns: right goes to the entry beside, down to the one below.
    auto* achievements = static_cast<cUIMenuScreen*>(frontend_manager.FindScreen("achievements_screen"));
    ASSERT_EQ(achievements->cursor, 0);
    key(right_key);
    EXPECT_EQ(achievements->cursor, 1);
    keys({left_key, down});
    EXPECT_EQ(achievements->cursor, 2);
    key(up);
    key(enter);
    ASSERT_EQ(top_name(), "achievement_details_screen");
    check_stop("achievement_details_screen");
    keys({esc, esc});
    keys({down, enter});
    ASSERT_EQ(top_name(), "settings_menu");
    check_stop("settings_menu");
    EXPECT_TRUE(shows("Left, Right: change"));
    key(down);
    check_stop("settings_menu_second_row");
    key(esc);
    // In a captioned window the display mode's row is left out, and the rows close up over it.
    const int32_t videomode = startup_values.videomode;
    startup_values.videomode = 1;
    key(enter);
    ASSERT_EQ(top_name(), "settings_menu");
    const auto* settings = static_cast<cUIMenuScreen*>(frontend_manager.FindScreen("settings_menu"));
    ASSERT_GT(settings->ItemCount(), 2);
    for (int32_t i = 1; i < settings->ItemCount(); ++i)
        EXPECT_EQ(settings->ItemAt(i)->get_position().y - settings->ItemAt(i - 1)->get_position().y, 32.0f)
            << "row " << i;
    check_stop("settings_menu_windowed");
    key(esc);
    startup_values.videomode = videomode;
    keys({down, enter});
    ASSERT_EQ(top_name(), "control_options_menu");
    check_stop("control_options_menu");
    key(enter);
    ASSERT_EQ(top_name(), "controller_screen");
    check_stop("controller_screen");
    EXPECT_TRUE(shows("Left, Right: change"));
    // Another preset, a moment after the change: its buttons show, and the last preset's, fading, do
    // not stand beside them.
    key(right_key, 8);
    check_stop("controller_screen_changed");
    // Leaving with the change asks first, under a title that names no other page.
    key(esc);
    ASSERT_EQ(top_name(), "dialog_box");
    check_stop("controller_question");
    {
        const std::string title = frontend_manager.dialog->title.get()->get_display_text();
        for (const char* page : {"settings_menu", "keyboard_screen", "mouse_screen"}) {
            entity_t* heading = ui_find_gui_node(page)->find_by_name("heading");
            ASSERT_NE(heading, nullptr) << page;
            EXPECT_NE(title, static_cast<gui_text_t*>(heading)->get_display_text()) << page;
        }
    }
    key(enter); // dropped
    ASSERT_EQ(top_name(), "control_options_menu");
    keys({down, enter});
    ASSERT_EQ(top_name(), "keyboard_screen");
    check_stop("keyboard_screen");
    EXPECT_TRUE(shows("Left, Right: change"));
    keys({esc, down, enter});
    ASSERT_EQ(top_name(), "mouse_screen");
    check_stop("mouse_screen");
    EXPECT_TRUE(shows("Left, Right: change"));
    keys({esc, esc});
    keys({down, enter});
    ASSERT_EQ(top_name(), "help_menu");
    check_stop("help_menu");
    key(enter);
    ASSERT_EQ(top_name(), "howtoplay_screen");
    check_stop("howtoplay_screen");
    key(enter);
    ASSERT_EQ(top_name(), "howtoplay_details_screen");
    check_stop("howtoplay_details_screen");
    keys({esc, esc, down, enter}, 200);
    ASSERT_EQ(top_name(), "credits_screen");
    check_stop("credits_screen");
    key(esc, 160);
    keys({down, enter});
    ASSERT_EQ(top_name(), "encyclopedia_screen");
    check_stop("encyclopedia_screen");
    key(enter);
    ASSERT_EQ(top_name(), "encyclopedia_details_screen");
    check_stop("encyclopedia_details_screen");
    keys({esc, esc, esc});
    ASSERT_EQ(top_name(), "main_menu");

    // The question before leaving, answered No.
    keys({down, enter});
    ASSERT_EQ(top_name(), "dialog_box");
    check_stop("exit_question");
    key(esc);
    ASSERT_EQ(top_name(), "main_menu");

    // The saving indicator over the menu, while a save runs.
    ASSERT_TRUE(saving_screen);
    saving_screen->Show();
    update(30);
    check_stop("saving_screen");
    saving_screen->Release(true);
    ASSERT_TRUE(until([] { return !is_open("saving_screen"); }, 60));

    // An achievement's notice over the menu.
    cUIAchievementUnlockedScreen::Enqueue(3);
    ASSERT_TRUE(until([] { return is_open("achievement_unlocked_screen"); }, 10));
    update(45);
    check_stop("achievement_unlocked");
    ASSERT_TRUE(until([] { return !is_open("achievement_unlocked_screen"); }, 400));

    // An arcade run of the reef: its HUD, the in-game menu and its question, the continue screen, the
    // evaluation and the unlock notices.
    keys({down, enter, down, enter, enter, enter, enter, enter, enter}); // from "Exit" down to "Play"
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::InGame && game_screen &&
                                  game_screen->phase == cUIGameScreen::Playing && current_stage &&
                                  current_stage->play_active; },
                      3000));
    // The HUD while the narrator's first line is on: its words, as the stage's subtitle file gives
    // them, read beside his portrait.
    const auto* subtitles = static_cast<const kdr_subtitle_manager_t*>(
        current_stage->find_by_class(kdr_subtitle_manager_t::static_class_index()));
    ASSERT_NE(subtitles, nullptr);
    const auto line_on = [&]() -> const subtitle_line_t* {
        if (subtitles->current_dialog < 0 || size_t(subtitles->current_dialog) >= subtitles->dialogs.size())
            return nullptr;
        for (const subtitle_line_t& l : subtitles->dialogs[size_t(subtitles->current_dialog)].lines)
            if (l.start_time + 1.0f <= subtitles->dialog_time && subtitles->dialog_time + 0.5f <= l.end_time)
                return &l;
        return nullptr;
    };
    ASSERT_TRUE(until([&] { return line_on() != nullptr; }, 900));
    const subtitle_line_t line = *line_on();
    check_stop("hud");
    EXPECT_TRUE(inked(line.text1)) << line.text1;
    if (!line.text2.empty())
        EXPECT_TRUE(inked(line.text2)) << line.text2;
    key(esc, 60);
    ASSERT_EQ(top_name(), "ingame_menu");
    check_stop("ingame_menu");
    keys({down, down, down});
    key(enter);
    ASSERT_EQ(top_name(), "dialog_box");
    check_stop("ingame_exit_question");
    keys({esc, esc}, 60);
    ASSERT_EQ(top_name(), "game_screen");
    current_stage->time_left = 0.0f;
    ASSERT_TRUE(until([] { return is_open("game_continue_screen"); }, 600));
    update(240); // the HUD's panels fade out under it
    check_stop("continue_screen");
    // The tour's run ends before the reef's boss, whose meeting unlocks its boss training with a notice
    // (the content holds it); the next stage, which the content lacks, is unlocked unannounced.
    GetActiveUnlockState()->UnlockBoss(1);
    ASSERT_NO_FATAL_FAILURE(continue_to_a_counted_evaluation());
    check_stop("evaluation_screen");
    for (int n = 0; n < 20 && !is_open("unlock_screen") && frontend_manager.GetState() != cUI::MainMenu; ++n)
        key(enter, 90);
    bool unlocks_shown = false;
    for (int n = 0; n < 20 && frontend_manager.GetState() != cUI::MainMenu; ++n) {
        if (is_open("unlock_screen") && !unlocks_shown) {
            update(60);
            check_stop("unlock_screen");
            EXPECT_TRUE(shows("Boss training: Acridoidea"));
            unlocks_shown = true;
        }
        key(enter, 120);
    }
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::MainMenu && top_name() == "main_menu"; }, 3000));
    EXPECT_TRUE(unlocks_shown) << "the reef's boss met unlocks its boss training";
    update(60);

    // A new story: the chapter card, the monologue, the prologue's route selector and instructions.
    keys({enter, enter, enter, enter, enter}); // Play, Story, New game, the narrator, Easy
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::ChapterText && is_open("missiontext_screen"); }, 3000));
    update(150);
    check_stop("chapter_card");
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::MonologueText; }, 1200));
    update(200);
    check_stop("monologue");
    key(enter);
    ASSERT_TRUE(until([] { return game_screen && game_screen->route_selector.state == hud_route_selector_t::open; }, 6000));
    update(30);
    check_stop("route_selector");
    EXPECT_TRUE(shows("Enter: choose"));
    key(enter);
    ASSERT_TRUE(until([] { return game_screen->instruction_panel.IsShowing(); }, 3000));
    update(40);
    check_stop("instruction_keyboard");
    EXPECT_TRUE(shows("Enter: go on")); // the stage is held until it is read
    key(enter, 60);
    check_stop("instruction_keyboard_text");
    key(enter, 60);
    // The next instruction is read with the pad.
    pad(0x1000, 2);
    ASSERT_TRUE(until([] { return game_screen->instruction_panel.IsShowing(); }, 3000));
    update(40);
    check_stop("instruction_pad");
    EXPECT_TRUE(shows("A: go on"));

    // Back to the main menu from the held prologue, and a challenge met. The in-game menu over the
    // instruction: the instruction steps aside while the menu holds the game.
    key(esc, 60);
    ASSERT_EQ(top_name(), "ingame_menu");
    check_stop("ingame_menu_over_instruction");
    EXPECT_FALSE(shows("A: go on"));
    EXPECT_FALSE(shows("Enter: go on"));
    EXPECT_TRUE(shows("Enter: choose"));
    keys({down, down, down, enter}, 60);
    ASSERT_EQ(top_name(), "dialog_box");
    key(enter);
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::MainMenu && top_name() == "main_menu"; }, 3000));
    update(60);
    keys({enter, down, down, down, enter}, 60);
    ASSERT_EQ(top_name(), "challenge_menu");
    key(enter);
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::InGame && game_screen &&
                                  game_screen->phase == cUIGameScreen::Playing; },
                      3000));
    update(60);
    game_screen->OnStageCompleted();
    ASSERT_TRUE(until([] { return is_open("challenge_complete_screen"); }, 900));
    update(120);
    check_stop("challenge_complete");
    for (int n = 0; n < 30 && frontend_manager.GetState() != cUI::MainMenu; ++n)
        key(enter, 120);
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::MainMenu; }, 3000));
    update(60);

    // Score attack's and versus's continue screens.
    // The play menu keeps the entry last chosen: the cursor is moved to the one asked for.
    const auto play_entry = [&](int32_t entry) {
        ASSERT_EQ(top_name(), "play_menu");
        const auto* play = static_cast<cUIMenuScreen*>(frontend_manager.FindScreen("play_menu"));
        for (int n = 0; n < 8 && play->cursor != entry; ++n)
            key(play->cursor < entry ? down : up, 30);
        ASSERT_EQ(play->cursor, entry);
        key(enter, 60);
    };
    ASSERT_EQ(top_name(), "challenge_menu"); // where a challenge met returns
    key(esc, 60);
    play_entry(2);
    ASSERT_EQ(top_name(), "chapters_menu");
    keys({enter, enter, enter, enter, enter, enter});
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::InGame && game_screen &&
                                  game_screen->phase == cUIGameScreen::Playing && current_stage &&
                                  current_stage->play_active; },
                      3000));
    update(60);
    current_stage->time_left = 0.0f;
    ASSERT_TRUE(until([] { return is_open("game_continue_screen"); }, 600));
    update(240);
    check_stop("score_attack_continue");
    // Continued from the stage's start and completed: the evaluation, then over it the continue screen
    // with the stage's top ten.
    ASSERT_NO_FATAL_FAILURE(continue_to_a_counted_evaluation());
    check_stop("score_attack_evaluation");
    key(enter, 120);
    ASSERT_TRUE(is_open("game_continue_screen"));
    ASSERT_TRUE(ContinueFromEvaluation);
    update(60);
    check_stop("score_attack_top_ten");
    EXPECT_TRUE(shows("Top ten of the stage"));
    key(enter, 120); // continue: the evaluation closes under it, and the run is over
    for (int n = 0; n < 20 && frontend_manager.GetState() != cUI::MainMenu; ++n)
        key(enter, 120);
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::MainMenu && top_name() == "main_menu"; }, 3000));
    update(60);
    // An arena's round begins on the continue screen's "get ready", the second pad plugged in.
    platform::pad_source(1).connected = true;
    key(enter, 60);
    play_entry(5);
    ASSERT_EQ(top_name(), "versus_menu");
    key(enter);
    ASSERT_TRUE(until([] { return is_open("game_continue_screen"); }, 3000));
    update(240);
    check_stop("versus_continue");
    // The round under way, the second pad pulled out: the menu waits for it and does not offer Esc.
    key(enter, 60);
    ASSERT_TRUE(until([] { return game_screen && game_screen->phase == cUIGameScreen::Playing; }, 600));
    update(60);
    platform::pad_source(1).connected = false;
    update(30);
    if (top_name() != "ingame_menu")
        key(esc, 60);
    ASSERT_EQ(top_name(), "ingame_menu");
    ASSERT_TRUE(until([] { return !is_open("saving_screen"); }, 600)); // the round's start saved
    update(60);
    check_stop("ingame_menu_second_pad");
    EXPECT_TRUE(shows("Connect the second controller"));
    EXPECT_FALSE(shows("Esc: resume"));
    key(esc, 30);
    ASSERT_EQ(top_name(), "ingame_menu") << "Esc does not resume without the second pad";
    const auto* ingame = static_cast<cUIMenuScreen*>(frontend_manager.FindScreen("ingame_menu"));
    for (int n = 0; n < 8 && ingame->cursor != ingame->ItemCount() - 2; ++n)
        key(down, 30);
    key(enter);
    ASSERT_EQ(top_name(), "dialog_box");
    key(enter);
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::MainMenu; }, 3000));
    update(60);
    for (int n = 0; n < 4 && top_name() != "main_menu"; ++n)
        key(esc, 60);
    ASSERT_EQ(top_name(), "main_menu");

    // Back on the start screen and left alone, the attract text comes.
    while (top_name() != "start_screen" && frontend_manager.GetState() != cUI::StartScreen)
        key(esc, 60);
    ASSERT_TRUE(until([] { return is_open("attracttext_screen"); }, 4500));
    update(240);
    check_stop("attract_text");

    EXPECT_GE(texts_checked_, stops_) << "every stop shows texts";
    const std::vector<std::string> registry = frontend_registry_names();
    EXPECT_EQ(registry.size(), 42u);
    for (const std::string& name : registry)
        EXPECT_TRUE(visited_.count(name)) << name << ": not reached by the tour";
}

} // namespace
