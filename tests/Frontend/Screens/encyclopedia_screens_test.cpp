#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/file_fixture.h"
#include "Frontend/Screens/encyclopedia_screens.h"
#include "Gui/font_fixture.h"
#include "Gui/ui_input.h"
#include "Platform/Gpu/gpu_system.h"
#include "Render/device.h"
#include "Render/resources.h"
#include "choice_fixture.h"

namespace {

constexpr int key_up = 200;
constexpr int key_down = 208;
constexpr int key_escape = 1;

// The lists and viewers over a device with the formatters' default font: every glyph 10 wide, lines
// 20 high, so a text of n lines in a box of h scrolls by 20 n - h. The device writes its settings into a
// working folder of the test's own.
class EncyclopediaScreens : public ChoiceTest {
protected:
    void SetUp() override {
        ChoiceTest::SetUp();
        platform::reset_gpu_system();
        platform::window_t* window = platform::create_window({"kd_frontend_test", "pages", 0, 0, 0, 1280, 720});
        ASSERT_TRUE(qorrender::device_init(window));
        qor3d::resources_init("render");
        ASSERT_NE(load_test_font("fonts/black_24", test_font_file({test_glyph('a', 10), test_glyph(' ', 10)}, 20)), nullptr);
    }
    void TearDown() override {
        ChoiceTest::TearDown();
        font_system_shutdown();
        qor3d::resources_shutdown();
        qorrender::device_shutdown();
        EXPECT_EQ(platform::gpu_census_total(), 0u);
        platform::reset_gpu_system();
    }

    // A page of that name whose text has `lines` lines in a box 100 high.
    static std::string page(const std::string& name, int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += std::string(text.empty() ? "" : ", ") + R"("a a")";
        return R"("gui_elem_t": {"name": ")" + name +
               R"(", "child": {"gui_textformatter_t": {"name": "text", "width": 400, "height": 100, "text": [)" + text +
               "]}}}";
    }
    // A viewer root with these pages and the scroll hint.
    static std::string viewer(const std::string& name, const std::string& pages) {
        return R"("gui_elem_t": {"name": ")" + name + R"(", "child": {"gui_elem_t": {"name": "pages", "child": {)" +
               pages + R"(}}, "gui_texture_t": {"name": "scroll_button", "width": 10, "height": 10}}})";
    }
    static std::string roots() {
        const std::string items = entry("long", "page_long") + ", " + entry("short", "page_short") + ", " +
                                  entry("none", "") + ", " + entry("missing", "page_missing") + ", " +
                                  entry("huge", "page_huge") + ", " + entry("edge", "page_edge");
        return menu("encyclopedia_screen", items) + ", " +
               viewer("encyclopedia_details_screen", page("page_long", 30) + ", " + page("page_short", 3) + ", " +
                                                         page("page_huge", 150) + ", " + page("page_edge", 6)) +
               ", " + menu("howtoplay_screen", entry("howto", "page_howto")) + ", " +
               viewer("howtoplay_details_screen", page("page_howto", 10) + ", " + page("page_long", 30));
    }

    static cUIEncyclopediaDetailsScreen* details(const char* name = "encyclopedia_details_screen") {
        return static_cast<cUIEncyclopediaDetailsScreen*>(screen(name));
    }
    static std::vector<std::string> shown_pages(cUIEncyclopediaDetailsScreen* d) {
        std::vector<std::string> names;
        for (entity_t* c = d->pages.get()->first_child; c; c = c->next_sibling)
            if (as_gui_elem(c)->is_visible())
                for (const char* n : {"page_long", "page_short", "page_huge", "page_edge", "page_howto"})
                    if (c->name == stringhash(n))
                        names.push_back(n);
        return names;
    }
    // Chooses the list's entry with that action and lets the viewer slide in.
    static void choose(cUIMenuScreen* list, const char* action) {
        for (int32_t i = 0; i < list->ItemCount(); ++i)
            if (list->ItemAt(i)->target_action == stringhash(action))
                list->SetCursor(i);
        next_input();
        input->keyboard.keys[28] = 0x80;
        frontend_manager.Update();
        next_input();
        input->keyboard.keys[28] = 0;
        updates(30);
    }
    // Holds a key for n updates; the updates at which the aim moved.
    static std::vector<int> hold(cUIEncyclopediaDetailsScreen* d, int key, int n) {
        std::vector<int> moved;
        for (int i = 0; i < n; ++i) {
            next_input();
            input->keyboard.keys[key] = 0x80;
            const float before = d->scroll_target;
            frontend_manager.Update();
            if (d->scroll_target != before)
                moved.push_back(i);
        }
        next_input();
        input->keyboard.keys[key] = 0;
        frontend_manager.Update();
        return moved;
    }
    static void wheel(int notches) {
        next_input();
        input->mouse.wheel = notches;
        frontend_manager.Update();
        next_input();
        input->mouse.wheel = 0;
        frontend_manager.Update();
    }
    static float hint_alpha(cUIEncyclopediaDetailsScreen* d) { return d->scroll_button.get()->get_color().w; }

    scratch_folder_t folder_{"pages"};
    working_folder_t inside_{folder_.path()};
};

TEST_F(EncyclopediaScreens, TheRegistryMakesTheListsAndBothViewers) {
    start_with(roots());
    EXPECT_NE(dynamic_cast<cUIEncyclopediaScreen*>(screen("encyclopedia_screen")), nullptr);
    EXPECT_NE(dynamic_cast<cUIHowToPlayScreen*>(screen("howtoplay_screen")), nullptr);
    EXPECT_NE(details("encyclopedia_details_screen"), nullptr);
    EXPECT_NE(details("howtoplay_details_screen"), nullptr);
    EXPECT_NE(details("encyclopedia_details_screen"), details("howtoplay_details_screen"));
}

// Each entry opens its list's own viewer on the page its action names; an entry without an action opens
// nothing; an action naming no page shows the viewer with every page hidden. Esc goes back to the list.
TEST_F(EncyclopediaScreens, EntriesOpenTheirPagesInTheirOwnViewer) {
    start_with(roots());
    auto* list = static_cast<cUIMenuScreen*>(open("encyclopedia_screen"));
    cUIEncyclopediaDetailsScreen* d = details();

    struct row_t {
        const char* action;
        const char* top;
        std::vector<std::string> shown;
        float hint;
    };
    const row_t rows[] = {
        {"page_long", "encyclopedia_details_screen", {"page_long"}, 1.0f},
        {"page_short", "encyclopedia_details_screen", {"page_short"}, 0.0f},
        {"page_missing", "encyclopedia_details_screen", {}, 0.0f},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.action);
        choose(list, r.action);
        EXPECT_EQ(top(), r.top);
        EXPECT_EQ(d->entry, stringhash(r.action));
        EXPECT_EQ(shown_pages(d), r.shown);
        EXPECT_EQ(d->text.get() != nullptr, !r.shown.empty());
        EXPECT_EQ(hint_alpha(d), r.hint);
        sounds(1);
        tap_key(key_escape);
        updates(30);
        EXPECT_EQ(sounds(1), 1u);
        EXPECT_EQ(top(), "encyclopedia_screen");
    }
    // The entry without an action is not offered by the cursor; chosen, it opens nothing.
    EXPECT_TRUE(list->OnItemChosen(0, 2, stringhash(), get_ui_input()));
    updates(30);
    EXPECT_EQ(top(), "encyclopedia_screen");

    // How to play: the same page name in the other viewer's GUI, which the encyclopedia's leaves alone.
    frontend_manager.PopScreen();
    updates(30);
    auto* howto = static_cast<cUIMenuScreen*>(open("howtoplay_screen"));
    choose(howto, "page_howto");
    EXPECT_EQ(top(), "howtoplay_details_screen");
    EXPECT_EQ(shown_pages(details("howtoplay_details_screen")), std::vector<std::string>{"page_howto"});
    EXPECT_EQ(hint_alpha(details("howtoplay_details_screen")), 1.0f);
}

// A page that fits keeps every input at 0; one that does not scrolls by 32 a step, by wheel (forward
// is up) and arrows, within its range, the shown offset easing a tenth of the way each update.
TEST_F(EncyclopediaScreens, ScrollingStaysWithinTheRange) {
    start_with(roots());
    auto* list = static_cast<cUIMenuScreen*>(open("encyclopedia_screen"));
    cUIEncyclopediaDetailsScreen* d = details();

    choose(list, "page_short");
    EXPECT_EQ(d->ScrollRange(), 0.0f);
    EXPECT_TRUE(hold(d, key_down, 40).empty());
    wheel(-3);
    EXPECT_EQ(d->scroll_target, 0.0f);
    EXPECT_EQ(d->text.get()->get_scroll(), 0.0f);
    tap_key(key_escape);
    updates(30);

    choose(list, "page_long");
    ASSERT_NEAR(d->ScrollRange(), 500.0f, 0.01f); // 30 lines of 20 in a box of 100
    struct step_t {
        int wheel;
        float target;
    };
    for (const step_t& s : {step_t{-2, 64}, step_t{1, 32}, step_t{5, 0}, step_t{-100, 500}, step_t{-1, 500}}) {
        wheel(s.wheel);
        EXPECT_NEAR(d->scroll_target, s.target, 0.01f) << s.wheel;
    }
    // The shown offset eases towards the aim and the text takes whole pixels of it.
    const float from = d->scroll;
    frontend_manager.Update();
    EXPECT_FLOAT_EQ(d->scroll, from + (d->scroll_target - from) * 0.1f);
    updates(200);
    EXPECT_NEAR(d->scroll, 500.0f, 0.5f);
    EXPECT_EQ(d->text.get()->get_scroll(), std::floor(d->scroll));
    sounds(2);
    EXPECT_TRUE(hold(d, key_down, 20).empty()); // at the range: the steps sound, the aim stays
    EXPECT_EQ(sounds(2), 3u);                   // updates 0, 7 and 14
    hold(d, key_up, 1);
    EXPECT_NEAR(d->scroll_target, 468.0f, 0.01f);

    // The edge page's range (20) is less than a step.
    tap_key(key_escape);
    updates(30);
    choose(list, "page_edge");
    EXPECT_EQ(d->scroll, 0.0f);
    EXPECT_EQ(d->scroll_target, 0.0f);
    hold(d, key_down, 1);
    EXPECT_NEAR(d->scroll_target, 20.0f, 0.01f);
    hold(d, key_up, 1);
    EXPECT_EQ(d->scroll_target, 0.0f);
}

// Holding Down: a step at once, again 7 updates later and every 7, the gap shrinking by one every
// 20 updates of holding down to 3.
TEST_F(EncyclopediaScreens, HoldingDownRepeatsFasterAndFaster) {
    start_with(roots());
    auto* list = static_cast<cUIMenuScreen*>(open("encyclopedia_screen"));
    choose(list, "page_huge");
    cUIEncyclopediaDetailsScreen* d = details();
    ASSERT_NEAR(d->ScrollRange(), 2900.0f, 0.01f);
    const std::vector<int> moved = hold(d, key_down, 160);
    std::vector<int> gaps;
    for (size_t i = 1; i < moved.size(); ++i)
        gaps.push_back(moved[i] - moved[i - 1]);
    EXPECT_EQ(moved.front(), 0);
    // Steps at 0, 7, 14, 21; 27 ... 45; 50, 55, 60; 64 ... 80; then every 3 from 83.
    std::vector<int> expected = {7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 4, 4, 4, 4, 4};
    expected.resize(expected.size() + (159 - 80) / 3, 3);
    EXPECT_EQ(gaps, expected);
    EXPECT_EQ(d->scroll_target, 32.0f * float(moved.size()));
}

} // namespace
