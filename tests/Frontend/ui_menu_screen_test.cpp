/*
 * Drives cUIMenuScreen over small scenes written as JSON text and checks layout, cursor movement,
 * input, choosing and colours. Each test first calls start_with, because screens find their root
 * in the scene by name. Tests of the menu alone use bind(), which opens a separate screen outside
 * the screen stack; tests of input use open_probe(), which puts a recording subclass into
 * frontend_manager's registry, so that keys and mouse reach it through frontend_manager.Update().
 * Sounds gather until played() hands them over and forgets them, so a bare played() discards what
 * the preparation caused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Frontend/ui_menu_screen.h"
#include "Gui/Widgets/gui_menuitem_checkbox.h"
#include "Gui/Widgets/gui_screen.h"
#include "Gui/gui_text.h"
#include "Gui/ui_input.h"
#include "menu_fixture.h"

namespace {

// A menu that records what it is told and answers as the test says.
class probe_menu_t : public cUIMenuScreen {
public:
    using cUIMenuScreen::cUIMenuScreen;
    bool IsBackDisabled() override { return back_disabled; }
    // The choice is recorded before the answer is given, so a choice the probe refuses still
    // appears in chosen and actions.
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t&) override {
        chosen.push_back({ordinal, index});
        actions.push_back(action);
        return choose;
    }
    void OnItemChanged(gui_menuitem_t*, int32_t index, const ui_input_t&) override { changed.push_back(index); }
    void OnSelectionChanged(int32_t old_index, int32_t new_index) override {
        selections.push_back({old_index, new_index});
    }

    bool back_disabled = false;
    bool choose = true;
    std::vector<std::pair<int32_t, int32_t>> chosen; // ordinal, index
    std::vector<stringhash> actions;
    std::vector<int32_t> changed;
    std::vector<std::pair<int32_t, int32_t>> selections;
};

class Menu : public MenuTest {
protected:
    // A menu screen of its own over the scene's root of that name, bound and opened at x 0.
    static std::unique_ptr<cUIMenuScreen> bind(const char* name, uint32_t clear = 0) {
        // The bits in clear are flags taken away from the screen: bind("none") finds no entry to
        // rest on, while bind("none", targets_only) rests on entry 0. The caller owns the screen,
        // so one used only as a temporary is gone at the end of its statement.
        auto s = std::make_unique<cUIMenuScreen>(name, 0, clear);
        s->open_x = 0;
        s->BindGui();
        s->OnOpen();
        return s;
    }

    // "control_options_menu" becomes a probe, pushed over the main menu and slid in.
    probe_menu_t* open_probe() {
        probe_menu_t* p = nullptr;
        for (auto& s : frontend_manager.registry)
            if (s->name == "control_options_menu") {
                // The raw pointer is taken before the move because the registry becomes the owner.
                // Assigning to the slot destroys the screen that was there, so a pointer to that
                // one taken earlier would dangle.
                auto made = std::make_unique<probe_menu_t>("control_options_menu", 0x624, 0);
                p = made.get();
                s = std::move(made);
            }
        // Without a registered screen of this name p stays null, and the comparison with 0 reports
        // that instead of reading through the null pointer.
        EXPECT_EQ(p ? p->flags : 0u, 0x624u);
        push_probe(p);
        return p;
    }
    static void push_probe(probe_menu_t* p) {
        // The main menu has to lie below, since the probe's resting x is measured from it. The 30
        // updates let the slide finish; the mouse tests count on the menu standing still at x 40.
        frontend_manager.PushScreen("main_menu", false);
        frontend_manager.PushScreen("control_options_menu", false);
        updates(30);
        EXPECT_EQ(frontend_manager.TopScreen(), p);
        // 40 to the right of the main menu below.
        EXPECT_EQ(x_of(p), 40.0f);
    }
};

// ---- building

TEST_F(Menu, BuildPlacesTheEntriesOnTheGridAndCountsTheActiveOnes) {
    // Two entries are left out of the layout in different ways: "off" gets no ordinal at all (-1),
    // while "change_user" uses up ordinal 2 but is hidden and not counted. That leaves four
    // counted entries, with ordinals 0, 1, 3 and 4.
    const std::string children = entries(1) + R"(, "gui_menuitem_t": {"name": "off", "active_on_win32": false},
        "gui_menuitem_t": {"name": "e1", "target_action": "go"}, "gui_menuitem_t": {"name": "change_user", "target_action": "go"},
        "gui_menuitem_t": {"name": "e2", "target_action": "go"}, "gui_menuitem_t": {"name": "e3", "target_action": "go"})";
    start_with(menu("grid", R"("number_of_columns": 3, "elements_x_first": 100, "elements_x_grid": 200,
                               "elements_y_first": 50, "elements_y_grid": 40)",
                    children) +
               ", " +
               menu("kept", "", R"("gui_menuitem_t": {"name": "a", "pos": [7, 9, 0]}, "gui_menuitem_t": {"name": "b", "pos": [11, 13, 0]})") +
               ", " + menu("centred", R"("force_x_centered": true, "elements_y_first": 30)", entries(2)));

    auto grid = bind("grid");
    ASSERT_EQ(grid->ItemCount(), 4);
    // The grid place follows the position among the counted entries, not the ordinal. "e2" has
    // ordinal 3 but is the third counted entry, so x is 100 + 2 * 200 = 500; "e3" is the fourth
    // and starts the second row at x 100, y 50 + 40 = 90.
    const struct {
        const char* name;
        int32_t ordinal;
        bool visible;
        float x, y;
    } rows[] = {
        {"e0", 0, true, 100, 50}, {"off", -1, false, 0, 0}, {"e1", 1, true, 300, 50},
        {"change_user", 2, false, 0, 0}, {"e2", 3, true, 500, 50}, {"e3", 4, true, 100, 90},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        gui_menuitem_t* e = item(grid.get(), r.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->index, r.ordinal);
        EXPECT_EQ(e->is_visible(), r.visible);
        if (r.visible) {
            EXPECT_EQ(e->position.x, r.x);
            EXPECT_EQ(e->position.y, r.y);
        }
    }
    // Every included entry is reset at a binding.
    item(grid.get(), "e1")->set_enabled(false);
    // Disabling the entry before the release makes the new binding prove that it enables the entry
    // again; the element itself stays in the scene between the two bindings and would otherwise
    // keep its state.
    grid->ReleaseGui();
    EXPECT_EQ(grid->ItemCount(), 0);
    grid->BindGui();
    EXPECT_TRUE(item(grid.get(), "e1")->is_enabled());

    // Negative first values keep the data's positions.
    auto kept = bind("kept");
    EXPECT_EQ(item(kept.get(), "b")->position.x, 11.0f);
    EXPECT_EQ(item(kept.get(), "b")->position.y, 13.0f);

    // Centred in the width the screen has (no covers here: 1280 less the cover margin's -12).
    auto centred = bind("centred");
    // The expression comes to 596. Only x is centred: y still comes from elements_y_first, which
    // is 30 for the first entry.
    EXPECT_EQ(item(centred.get(), "e1")->position.x, (1292.0f - 100.0f) * 0.5f);
    EXPECT_EQ(item(centred.get(), "e0")->position.y, 30.0f);
}

TEST_F(Menu, SelectableEntriesAndTheOpeningCursor) {
    const std::string kinds = R"("gui_menuitem_t": {"name": "target", "target_menu": "play_menu"},
        "gui_menuitem_t": {"name": "nowhere"}, "gui_menuitem_t": {"name": "dead", "target_dead": true},
        "gui_menuitem_t": {"name": "disabled", "target_action": "go"})";
    start_with(menu("kinds", "", kinds) + ", " +
               menu("late", "", R"("gui_menuitem_t": {"name": "nowhere"}, "gui_menuitem_t": {"name": "dead", "target_dead": true},
                                  "gui_menuitem_t": {"name": "target", "target_action": "go"})") +
               ", " + menu("dead_only", "", R"("gui_menuitem_t": {"name": "nowhere"}, "gui_menuitem_t": {"name": "dead", "target_dead": true})") +
               ", " + menu("none", "", R"("gui_menuitem_t": {"name": "nowhere"})") + ", " + menu("empty", "", ""));

    auto m = bind("kinds");
    item(m.get(), "disabled")->set_enabled(false);
    // A disabled entry is refused in all four cases. A strict test accepts only an entry that
    // leads somewhere. Without strict, a dead target passes too, and an entry with no target
    // passes only when the screen lacks the targets_only flag.
    const struct {
        bool targets_only, strict;
        bool expected[4]; // target, nowhere, dead, disabled
    } rows[] = {
        {true, true, {true, false, false, false}},
        {true, false, {true, false, true, false}},
        {false, true, {true, false, false, false}},
        {false, false, {true, true, true, false}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "targets_only " << r.targets_only << " strict " << r.strict);
        m->flags = r.targets_only ? m->flags | ui_screen_flag::targets_only : m->flags & ~ui_screen_flag::targets_only;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m->IsItemSelectable(m->ItemAt(i), r.strict), r.expected[i]) << i;
    }
    EXPECT_FALSE(m->IsItemSelectable(nullptr, false));

    // The first strictly selectable entry, else the first non-strict one, else none.
    EXPECT_EQ(bind("late")->cursor, 2);
    // No entry passes the strict test here, so the second, looser pass finds the dead entry at
    // index 1; entry 0 has no target and fails both.
    EXPECT_EQ(bind("dead_only")->cursor, 1);
    EXPECT_EQ(bind("none")->cursor, -1);
    EXPECT_EQ(bind("empty")->cursor, -1);
    // A menu that is not targets-only rests on an entry without targets.
    EXPECT_EQ(bind("none", ui_screen_flag::targets_only)->cursor, 0);
}

// ---- navigation

TEST_F(Menu, NavigateCursorFollowsTheGrid) {
    start_with(menu("n7c3", R"("number_of_columns": 3)", entries(7)) + ", " +
               menu("n9c3", R"("number_of_columns": 3)", entries(9)) + ", " +
               menu("n9c3r2", R"("number_of_columns": 3, "number_of_visible_rows": 2)", entries(9)) + ", " +
               menu("n14c3r2p", R"("number_of_columns": 3, "number_of_visible_rows": 2, "use_paging": true)", entries(14)) +
               ", " + menu("n5c0", R"("number_of_columns": 0, "number_of_visible_rows": -3)", entries(5)) + ", " +
               menu("n5cneg", R"("number_of_columns": -2)", entries(5)));
    using M = cUIMenuScreen;
    // Paging example: 14 entries at 3 columns and 2 rows make pages of 6 that start at rows 0, 2
    // and 4, the last holding only 12 and 13. Page down from 11 aims at 17, which is cut to the
    // last entry, 13. Page up from 1 wraps to the last page at the same place, 12 + 1 = 13, and
    // sets top_row to 4. Without paging a step past the end is cut in the same way: down from 4 in
    // "n7c3" aims at 7 and lands on 6.
    const struct {
        const char* menu;
        int32_t top_row, from, direction, to, top_row_after;
    } rows[] = {
        // 7 entries in 3 columns, no row limit: the partial last row holds entry 6 alone.
        {"n7c3", 0, 0, M::dir_up, 6, 0},
        {"n7c3", 0, 2, M::dir_up, 6, 0},
        {"n7c3", 0, 4, M::dir_up, 1, 0},
        {"n7c3", 0, 4, M::dir_down, 6, 0},
        {"n7c3", 0, 6, M::dir_down, 0, 0},
        {"n7c3", 0, 6, M::dir_right, 0, 0},
        {"n7c3", 0, 0, M::dir_left, 6, 0},
        {"n7c3", 0, 3, M::dir_up_left, 3, 0}, // diagonals are for the screens that use them
        // Full rows wrap without a row limit, and stop with one.
        {"n9c3", 0, 1, M::dir_up, 7, 0},
        {"n9c3", 0, 7, M::dir_down, 1, 0},
        {"n9c3r2", 0, 1, M::dir_up, 1, 0},
        {"n9c3r2", 0, 7, M::dir_down, 8, 0},
        // Pages of 2 rows x 3: right from the last entry of a full page goes to its first.
        {"n14c3r2p", 0, 5, M::dir_right, 0, 0},
        {"n14c3r2p", 0, 2, M::dir_right, 3, 0},
        {"n14c3r2p", 4, 13, M::dir_right, 12, 4},
        {"n14c3r2p", 0, 0, M::dir_left, 5, 0},
        {"n14c3r2p", 2, 6, M::dir_left, 11, 2},
        {"n14c3r2p", 4, 12, M::dir_left, 13, 4},
        {"n14c3r2p", 0, 1, M::dir_up, 4, 0},
        {"n14c3r2p", 0, 4, M::dir_down, 1, 0},
        // Page up at the first page goes to the last; page down at the last to the first.
        {"n14c3r2p", 0, 1, M::dir_page_up, 13, 4},
        {"n14c3r2p", 0, 3, M::dir_page_up, 13, 4},
        {"n14c3r2p", 2, 7, M::dir_page_up, 1, 0},
        {"n14c3r2p", 4, 13, M::dir_page_down, 1, 0},
        {"n14c3r2p", 0, 4, M::dir_page_down, 10, 2},
        {"n14c3r2p", 2, 11, M::dir_page_down, 13, 4},
        // Columns below 1 read as 1, rows below 0 as 0: a single wrapping column.
        {"n5c0", 0, 0, M::dir_up, 4, 0},
        {"n5c0", 0, 4, M::dir_down, 0, 0},
        {"n5c0", 0, 2, M::dir_page_up, 2, 0},
        {"n5cneg", 0, 4, M::dir_right, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.menu << " from " << r.from << " dir " << r.direction);
        // Each row gets a new menu, because NavigateCursor may change top_row and a shared menu
        // would carry that into the next row. The page to start from is set by hand, as the call
        // takes only the entry and the direction.
        auto m = bind(r.menu);
        m->top_row = r.top_row;
        EXPECT_EQ(m->NavigateCursor(r.from, r.direction), r.to);
        EXPECT_EQ(m->top_row, r.top_row_after);
    }
}

TEST_F(Menu, AMoveStopsAtAMenuWithoutSelectableEntriesAndSkipsUnselectableOnes) {
    start_with(menu("skip", "", entries(2) + R"(, "gui_menuitem_t": {"name": "nowhere"}, )" + entries(1)) + ", " +
               menu("stuck", "", R"("gui_menuitem_t": {"name": "nowhere"}, "gui_menuitem_t": {"name": "n2"})"));
    auto m = bind("skip");
    m->SetCursor(1);
    played();
    // Entry 2 has no target, so one step down from 1 passes over it to 3. The second argument
    // counts the entries landed on, not the ones passed over.
    m->MoveCursor(cUIMenuScreen::dir_down, 1);
    EXPECT_EQ(m->cursor, 3);
    m->MoveCursor(cUIMenuScreen::dir_down, 3);
    EXPECT_EQ(m->cursor, 3); // 0, 1, then 3 again
    // One sound for each move, however many steps it takes, and even when three steps lead back to
    // the entry it started from.
    EXPECT_EQ(played(), (std::vector<int>{2, 2}));

    // Nothing to rest on: the cursor stays where it is, and so does a menu without one.
    auto s = bind("stuck");
    EXPECT_EQ(s->cursor, -1);
    s->MoveCursor(cUIMenuScreen::dir_down, 1);
    s->cursor = 0;
    // Skipping unselectable entries must come to an end when there is no other kind, or the search
    // would go round forever. The move gives up, keeps the cursor and stays silent.
    s->MoveCursor(cUIMenuScreen::dir_down, 2);
    EXPECT_EQ(s->cursor, 0);
    EXPECT_TRUE(played().empty());
}

TEST_F(Menu, TheWindowOfVisibleRowsFollowsTheCursor) {
    const std::string arrows = R"("gui_elem_t": {"name": "arrow_up"}, "gui_elem_t": {"name": "arrow_down"})";
    const std::string grid = R"("number_of_columns": 3, "number_of_visible_rows": 2, "elements_y_first": 100,
                                "elements_y_grid": 40, "selection_fade_speed": 1)";
    start_with(menu("rows", grid, entries(14), arrows) + ", " +
               menu("pages", grid + R"(, "use_paging": true)", entries(14), arrows) + ", " +
               menu("all", R"("number_of_columns": 3)", entries(14), arrows));
    // The 14 entries fill rows 0 to 4. Without paging the window shifts only as far as needed:
    // entry 7 is in row 2, so rows 1 and 2 show and top_row is 1. With paging it jumps by whole
    // pages, so the same entry gives top_row 2. An arrow is opaque only while rows are hidden on
    // its side.
    const struct {
        const char* menu;
        int32_t cursor;
        int32_t top_row;
        float up_alpha, down_alpha;
    } rows[] = {
        {"rows", 0, 0, 0, 1},  {"rows", 7, 1, 1, 1},  {"rows", 13, 3, 1, 0}, {"rows", 2, 0, 0, 1},
        {"pages", 7, 2, 1, 1}, {"pages", 13, 4, 1, 0}, {"pages", 5, 0, 0, 1}, {"all", 13, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.menu << " cursor " << r.cursor);
        auto m = bind(r.menu);
        // Going down a row at a time, as the keys would.
        for (int32_t c = 0; c <= r.cursor; ++c)
            m->SetCursor(c);
        if (r.cursor == 2)
            m->SetCursor(r.cursor); // and back up: the window follows
        EXPECT_EQ(m->top_row, r.top_row);
        // VisibleRows() of 0 means no limit: every entry shows and neither arrow does.
        const bool limited = m->VisibleRows() != 0;
        for (int32_t i = 0; i < m->ItemCount(); ++i) {
            const int32_t row = i / 3;
            const bool shown = !limited || (row >= r.top_row && row < r.top_row + 2);
            EXPECT_EQ(m->ItemAt(i)->is_visible(), shown) << i;
            if (shown && limited) {
                // Positions count from the top of the window, not of the list: with top_row 1,
                // entry 7 in row 2 stands at y 100 + 40 * (2 - 1) = 140.
                EXPECT_EQ(m->ItemAt(i)->position.y, 100.0f + 40.0f * float(row - r.top_row)) << i;
            }
        }
        EXPECT_EQ(m->arrow_up.get()->get_color().w, r.up_alpha);
        EXPECT_EQ(m->arrow_down.get()->get_color().w, r.down_alpha);
    }
}

// ---- input

TEST_F(Menu, AHeldDirectionMovesAtOnceThenAfterThirtyOneUpdates) {
    start_with(menu("control_options_menu", "", entries(40)) + R"(, "gui_elem_t": {"name": "main_menu"})");
    probe_menu_t* m = open_probe();
    std::vector<int> moved_at;
    for (int u = 0; u < 70; ++u) {
        // The key is set again before every update, so the menu sees it held without a break. A
        // key seen as newly pressed each time would move the cursor at update 1 already.
        clear_input();
        key(208);
        const int32_t before = m->cursor;
        frontend_manager.Update();
        if (m->cursor != before)
            moved_at.push_back(u);
    }
    // After the wait of 31 updates the gaps shrink: 6, then 5 three times, 4 three times, then 3.
    // Ten moves from entry 0 end on entry 10.
    EXPECT_EQ(moved_at, (std::vector<int>{0, 31, 37, 42, 47, 52, 56, 60, 64, 67}));
    EXPECT_EQ(m->cursor, 10);
}

TEST_F(Menu, InputsAndWhatTheyDo) {
    // Five entries down the left, a checkbox fifth; the click map and the down arrow on the right; the
    // menu stands at x 40.
    const std::string items = entries(4) + R"(, "gui_menuitem_checkbox_t": {"name": "box", "target_action": "go",
        "child": {"gui_texture_t": {"name": "title", "width": 100, "height": 20}}})";
    start_with(menu("control_options_menu", R"("elements_x_first": 100, "elements_y_first": 100, "elements_y_grid": 40)", items,
                    R"("gui_texture_t": {"name": "click_map", "pos": [900, 100, 0], "width": 50, "height": 50},
                       "gui_texture_t": {"name": "arrow_down", "pos": [900, 300, 0], "width": 50, "height": 50})") +
               R"(, "gui_elem_t": {"name": "main_menu"})");
    probe_menu_t* m = open_probe();

    enum effect_t { none, popped, chosen, changed };
    // Each row starts on entry `from`, applies one input for one update and names the one effect
    // allowed. In this table sound 1 goes with a choice, a change or a pop, and sound 2 with a
    // cursor move; two wheel steps in one update still make a single sound. Mouse points include
    // the menu's x of 40: the entries start at x 140, and entry 2 at y 100 + 2 * 40 = 180, so
    // (150, 185) lies just inside it before the 88 is added.
    const struct {
        const char* what;
        int32_t from;
        void (*input)();
        effect_t effect;
        int32_t cursor_after;
        std::vector<int> sounds;
        bool back_disabled = false;
        bool focus_lost = false;
    } rows[] = {
        {"esc", 1, [] { key(1); }, popped, 1, {1}},
        {"pad cancel", 1, [] { pad(13); }, popped, 1, {1}},
        {"right click", 1, [] { mouse_button(1); }, popped, 1, {1}},
        {"right click, back disabled", 1, [] { mouse_button(1); }, none, 1, {}, true},
        {"esc, back disabled", 1, [] { key(1); }, none, 1, {}, true},
        {"click map", 1, [] { input->mouse.cursor_x = 950, input->mouse.cursor_y = 110 + 88, mouse_button(0); }, chosen, 1, {1}},
        {"enter", 2, [] { key(28); }, chosen, 2, {1}},
        {"pad confirm", 2, [] { pad(12); }, chosen, 2, {1}},
        {"space", 2, [] { key(57); }, none, 2, {}},
        {"click on the entry", 2, [] { input->mouse.cursor_x = 150, input->mouse.cursor_y = 185 + 88, mouse_button(0); }, chosen, 2, {1}},
        {"wheel two forward", 3, [] { input->mouse.wheel = 2; }, none, 1, {2}},
        {"wheel back", 0, [] { input->mouse.wheel = -1; }, none, 1, {2}},
        {"hover", 0, [] { input->mouse.cursor_x = 150, input->mouse.cursor_y = 225 + 88, mouse_move(); }, none, 3, {2}},
        {"held on the down arrow", 0, [] { input->mouse.cursor_x = 950, input->mouse.cursor_y = 310 + 88, mouse_button(0); }, none, 1, {2}},
        {"held down", 0, [] { key(208); }, none, 1, {2}},
        {"held down, window inactive", 0, [] { key(208); }, none, 0, {}, false, true},
        {"stick down", 0, [] { get_pad(-1)->axes[1] = -100; }, none, 1, {2}},
        {"left in one column", 2, [] { key(203); }, none, 2, {}},
        {"checkbox takes enter", 4, [] { key(28); }, changed, 4, {1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A row that popped the menu leaves it off the stack, so it is pushed again before the
        // next row. The pointer m stays good, because the registry owns the screen, not the stack.
        if (frontend_manager.TopScreen() != m) {
            clear_input();
            clear_input();
            frontend_manager.CloseAllScreens(true);
            push_probe(m);
        }
        m->back_disabled = r.back_disabled;
        m->chosen.clear();
        m->changed.clear();
        clear_input(1200, 500);
        // An update without input parts the rows, so that a button used in two rows running counts
        // as a new press in the second. The pointer waits at (1200, 500), away from the entries,
        // the click map and the arrow.
        frontend_manager.Update();
        m->SetCursor(r.from);
        played();
        clear_input(1200, 500);
        // The input goes in after clear_input, which would otherwise wipe it and the pointer
        // position it sets.
        r.input();
        frontend_manager.focus_lost = r.focus_lost;
        frontend_manager.Update();
        // The flag is put back at once, or the rows after this one would have their input ignored
        // too.
        frontend_manager.focus_lost = false;
        EXPECT_EQ(frontend_manager.TopScreen() != m, r.effect == popped);
        EXPECT_EQ(m->chosen.size(), r.effect == chosen ? 1u : 0u);
        // The checkbox reports through OnItemChanged in place of OnItemChosen, so enter on entry 4
        // fills changed and leaves chosen empty.
        EXPECT_EQ(m->changed, r.effect == changed ? std::vector<int32_t>{4} : std::vector<int32_t>{});
        EXPECT_EQ(m->cursor, r.cursor_after);
        EXPECT_EQ(played(), r.sounds);
        if (r.effect == chosen) {
            // Ordinal and index agree here only because no entry of this menu is inactive or
            // hidden.
            EXPECT_EQ(m->chosen[0], std::make_pair(r.from, r.from));
            EXPECT_EQ(m->actions[0], stringhash("go"));
        }
        m->actions.clear();
    }
}

TEST_F(Menu, HoverSelectsOnlyWhenTheMenuSaysSo) {
    start_with(menu("control_options_menu", R"("mouse_move_selection": false, "elements_x_first": 100,
                                             "elements_y_first": 100, "elements_y_grid": 40)",
                    entries(3)) +
               R"(, "gui_elem_t": {"name": "main_menu"})");
    probe_menu_t* m = open_probe();
    played();
    // This point lies on entry 2 (x from 40 + 100 = 140, y from 100 + 2 * 40 = 180), so with hover
    // selection on, the cursor would go there.
    clear_input(150, 185);
    mouse_move();
    frontend_manager.Update();
    EXPECT_EQ(m->cursor, 0);
    // A click on another entry chooses the current one.
    clear_input(150, 185);
    mouse_button(0);
    frontend_manager.Update();
    EXPECT_EQ(m->chosen, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    EXPECT_EQ(played(), std::vector<int>{1});
}

// ---- choosing

TEST_F(Menu, ChoosingAnEntry) {
    const std::string items = R"("gui_menuitem_t": {"name": "dead", "target_dead": true},
        "gui_menuitem_t": {"name": "scroll", "target_action": "a", "click_sound_type": 2},
        "gui_menuitem_t": {"name": "play", "target_menu": "play_menu", "ear_index": -2},
        "gui_menuitem_t": {"name": "story", "target_menu": "story_menu"})";
    start_with(menu("control_options_menu", R"("ear_automatic": true)", items) +
               R"(, "gui_elem_t": {"name": "main_menu"}, "gui_elem_t": {"name": "play_menu"}, "gui_elem_t": {"name": "story_menu"})");
    probe_menu_t* m = open_probe();
    const ui_input_t in = get_ui_input();
    played();

    // The cursor opens on the first entry with a target; the dead one is reachable and refuses.
    EXPECT_EQ(m->cursor, 1);
    m->SetCursor(0);
    m->ChooseCurrentItem(in);
    // A dead target is refused before OnItemChosen is asked, so the probe records nothing and only
    // the refusal sound, 3, is heard.
    EXPECT_TRUE(m->chosen.empty());
    EXPECT_EQ(played(), std::vector<int>{3});

    // The subclass may refuse: no sound, no target.
    m->SetCursor(3);
    m->choose = false;
    m->ChooseCurrentItem(in);
    // The one record shows that the subclass was asked; the silence and the unchanged top screen
    // show that its refusal stopped the rest.
    EXPECT_EQ(m->chosen.size(), 1u);
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(frontend_manager.TopScreen(), m);
    m->choose = true;

    // Its own sound; the ear follows the ordinal.
    m->SetCursor(1);
    m->ChooseCurrentItem(in);
    EXPECT_EQ(played(), std::vector<int>{2});
    EXPECT_EQ(m->ful_target_alpha, 1.0f);

    // A target is pushed by its hash.
    m->SetCursor(3);
    m->ChooseCurrentItem(in);
    EXPECT_EQ(played(), std::vector<int>{1});
    EXPECT_EQ(frontend_manager.TopScreen(), screen("story_menu"));
    frontend_manager.PopScreen();

    // Pushed from elsewhere, the screen an entry names puts the cursor there.
    m->SetCursor(1);
    frontend_manager.PushScreen("play_menu", false);
    // The cursor was on entry 1, and entry 2 is the one whose target_menu is "play_menu". The menu
    // underneath follows the push although nobody chose that entry.
    EXPECT_EQ(m->cursor, 2);
    frontend_manager.PopScreen();
    // The first pop closes play_menu and this one the probe, which leaves the main menu on top.
    frontend_manager.PopScreen();

    // An empty menu refuses.
    cUIScreen* main = frontend_manager.TopScreen();
    ASSERT_EQ(main, screen("main_menu"));
    // The cast needs "main_menu" to be registered as a cUIMenuScreen. Its root in this scene has
    // no entries, so the cursor is -1 and choosing must refuse without looking up an entry.
    auto* empty = static_cast<cUIMenuScreen*>(main);
    EXPECT_EQ(empty->cursor, -1);
    empty->ChooseCurrentItem(in);
    EXPECT_EQ(played(), std::vector<int>{3});
}

// ---- looks

TEST_F(Menu, ColoursAndTheirFade) {
    const std::string items = R"("gui_menuitem_t": {"name": "a", "target_action": "go", "child": {"gui_text_t": {"name": "title"}}},
        "gui_menuitem_t": {"name": "b", "target_action": "go", "child": {"gui_text_t": {"name": "title"}}},
        "gui_menuitem_t": {"name": "pic", "target_action": "go", "child": {"gui_texture_t": {"name": "title"}}})";
    start_with(menu("plain", R"("selection_fade_speed": 0.5)", items) + ", " +
               menu("coloured", R"("color_override_normal": true, "color_normal": [1, 0, 0, 1],
                                   "color_override_selection": true, "color_selection": [0, 0, 1, 0.5])",
                    items));
    const auto title = [](gui_menuitem_t* e) { return as_gui_elem(e->first_child)->get_color(); };
    // A small tolerance is needed because faded values such as 0.3 come from float arithmetic and
    // need not match the literal exactly.
    const auto near = [](const float4& a, const float4& b) {
        return std::abs(a.x - b.x) < 1e-6f && std::abs(a.y - b.y) < 1e-6f && std::abs(a.z - b.z) < 1e-6f &&
               std::abs(a.w - b.w) < 1e-6f;
    };
    // Opened: the colours at once.
    auto m = bind("plain");
    EXPECT_TRUE(near(title(m->ItemAt(0)), float4{0, 0, 0, 1}));
    EXPECT_TRUE(near(title(m->ItemAt(1)), float4{0.6f, 0.6f, 0.6f, 0.3f}));
    EXPECT_TRUE(near(title(m->ItemAt(2)), float4{0.6f, 0.6f, 0.6f, 1.0f})); // a picture first: no dimming
    // Then by the fade speed per refresh.
    m->SetCursor(1);
    // At speed 0.5 one refresh covers half the way. Grey goes from 0.6 towards 0 and alpha from
    // 0.3 towards 1, giving 0.3 and (0.3 + 1) / 2 = 0.65; the entry left behind starts from the
    // other end and meets it at the same values.
    EXPECT_TRUE(near(title(m->ItemAt(1)), float4{0.3f, 0.3f, 0.3f, 0.65f}));
    EXPECT_TRUE(near(title(m->ItemAt(0)), float4{0.3f, 0.3f, 0.3f, 0.65f}));

    auto c = bind("coloured");
    EXPECT_TRUE(near(title(c->ItemAt(0)), float4{0, 0, 1, 0.5f}));
    // An unselected text is dimmed to alpha 0.3 even with its own colour, so the 1 in color_normal
    // is not what shows. The selected entry keeps the 0.5 given in color_selection.
    EXPECT_TRUE(near(title(c->ItemAt(1)), float4{1, 0, 0, 0.3f}));
}

// ---- deleted entries

TEST_F(Menu, DeletedEntriesAreSkipped) {
    start_with(menu("control_options_menu", R"("elements_x_first": 100, "elements_y_first": 100, "elements_y_grid": 40)",
                    entries(5)) +
               R"(, "gui_elem_t": {"name": "main_menu"})");
    probe_menu_t* m = open_probe();
    const auto remove = [&](const char* name) {
        gui_menuitem_t* e = item(m, name);
        // The entry is unlinked before it is destroyed, so its parent keeps no pointer to freed
        // memory. The menu itself is not told, and has to notice on its own that the entry is
        // gone.
        e->parent->remove_child(e);
        destroy_tree(e);
    };
    remove("e2");
    m->SetCursor(1);
    clear_input();
    key(208);
    frontend_manager.Update();
    // The deleted entry keeps its slot, so the others are not renumbered: the step from 1 passes
    // over the empty slot 2 and lands on 3.
    EXPECT_EQ(m->cursor, 3);
    // Hovering where it was finds nothing.
    clear_input(150, 185);
    mouse_move();
    frontend_manager.Update();
    EXPECT_EQ(m->cursor, 3);
    // The current entry gone: confirm refuses, keys move on.
    remove("e3");
    played();
    clear_input();
    key(28);
    frontend_manager.Update();
    EXPECT_TRUE(m->chosen.empty());
    // The cursor still points at slot 3, now empty. Confirm gives the refusal sound and never
    // reaches OnItemChosen.
    EXPECT_EQ(played(), std::vector<int>{3});
    clear_input();
    key(208);
    frontend_manager.Update();
    EXPECT_EQ(m->cursor, 4);
    updates(5);
    // Closing has to cope with the two empty slots as well. The updates after the pop give the
    // screen time to slide out, and only then is it expected to be unbound.
    frontend_manager.PopScreen();
    updates(30);
    EXPECT_FALSE(m->IsBound());
}

TEST_F(Menu, ARebindingWhileOpenStartsAgainFromTheOpeningCursor) {
    gui_scene_t* s = start_with(menu("control_options_menu", "", entries(3)) + R"(, "gui_elem_t": {"name": "main_menu"})");
    probe_menu_t* m = open_probe();
    m->SetCursor(2);
    // The scene goes away under a screen that is still on the stack. The menu must drop its
    // entries and its cursor at once, as they refer to elements of that scene.
    s->deactivate();
    EXPECT_EQ(m->cursor, -1);
    EXPECT_EQ(m->ItemCount(), 0);
    // Activating the scene binds the open menu again without a new push. The cursor returns to the
    // opening entry, 0, and not to entry 2, where it stood before.
    s->activate(false);
    EXPECT_EQ(m->ItemCount(), 3);
    EXPECT_EQ(m->cursor, 0);
}

} // namespace
