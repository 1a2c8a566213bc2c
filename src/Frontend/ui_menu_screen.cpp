/*
 * Drives a list or grid menu from binding to choice. Build turns the scene's children into items,
 * and cursor indexes that list while top_row counts rows of it. HandleInput acts at once on back,
 * clicks, wheel, hover and confirm, but only stores held directions in key_dir and mouse_dir;
 * UpdateFocused later feeds them through the repeat timer into MoveCursor. A move asks
 * NavigateCursor for the next index, skips entries that cannot be selected, then goes through
 * SetCursor and ScrollToCursor, which fits top_row to the cursor. RefreshPass derives visibility,
 * position and colour from cursor and top_row, so both must be settled before it runs.
 */
#include "Frontend/ui_menu_screen.h"

#include "Frontend/frontend_manager.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/gui_screen.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_texture.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

namespace {

constexpr int key_up = 200;
constexpr int key_page_up = 201;
constexpr int key_left = 203;
constexpr int key_right = 205;
constexpr int key_down = 208;
constexpr int key_page_down = 209;
// The same numbers stand as literals in the IsHelplineButton calls of ReadDirections: 0 to 3 for
// the directions, 8 and 9 for the pages.
constexpr int pad_up = 0;
constexpr int pad_down = 1;
constexpr int pad_left = 2;
constexpr int pad_right = 3;
constexpr int pad_shoulder_left = 8;
constexpr int pad_shoulder_right = 9;
// Inclusive on both sides: an axis at 0.5 already counts as right or up, one at -0.5 as left or
// down.
constexpr float stick_threshold = 0.5f;

constexpr stringhash menuitems_name = name_hash("menuitems");
constexpr stringhash click_map_name = name_hash("click_map");
constexpr stringhash change_user_name = name_hash("change_user");
constexpr stringhash title_name = name_hash("title");
constexpr stringhash lock_name = name_hash("lock");

const float4 default_normal_color{0.6f, 0.6f, 0.6f, 1.0f};
const float4 default_selection_color{0.0f, 0.0f, 0.0f, 1.0f};

// What the menu reads of its root: the gui_menu_t's values, or a plain menu's when the root is
// another kind of element (or gone).
struct menu_values_t {
    // A null menu returns at once and keeps the member initialisers below, so callers need no null
    // check of their own.
    explicit menu_values_t(const gui_menu_t* m) {
        if (!m)
            return;
        normal = m->color_override_normal ? m->color_normal : default_normal_color;
        selection = m->color_override_selection ? m->color_selection : default_selection_color;
        fade_speed = m->selection_fade_speed;
        mouse_move_selection = m->mouse_move_selection != 0;
        force_x_centered = m->force_x_centered != 0;
        // The rules divide by the columns and take remainders of pages.
        columns = m->number_of_columns < 1 ? 1 : m->number_of_columns;
        // 0 rows means no window: all entries show and nothing scrolls. Negative values are folded
        // into that case.
        rows = m->number_of_visible_rows < 0 ? 0 : m->number_of_visible_rows;
        paging = m->use_paging != 0;
        // A negative first position makes Build leave the entries' own coordinate on that axis
        // alone.
        x_first = m->elements_x_first;
        x_grid = m->elements_x_grid;
        y_first = m->elements_y_first;
        y_grid = m->elements_y_grid;
        ear_automatic = m->ear_automatic != 0;
    }
    float4 normal = default_normal_color;
    float4 selection = default_selection_color;
    float fade_speed = 1.0f;
    bool mouse_move_selection = true;
    bool force_x_centered = false;
    int32_t columns = 1;
    int32_t rows = 0;
    bool paging = false;
    float x_first = -1.0f;
    float x_grid = -1.0f;
    float y_first = -1.0f;
    float y_grid = -1.0f;
    bool ear_automatic = false;
};

// A child of another kind gives an empty reference, just like a missing one. The kind test has to
// come before the static_cast, which checks nothing itself.
template <class T>
entity_ref_t<T> find_element(entity_t* root, stringhash name) {
    entity_t* e = root ? root->find_by_name_hash(name) : nullptr;
    return entity_ref_t<T>(e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr);
}

gui_menuitem_t* as_menuitem(entity_t* e) {
    return e && e->is_kind_of(gui_menuitem_t::static_class_index()) ? static_cast<gui_menuitem_t*>(e) : nullptr;
}

// The % of C++ takes the sign of the dividend: -1 % 5 is -1, which becomes 4 here, so a step left
// from entry 0 wraps to the last. m must be above 0.
int32_t positive_mod(int32_t a, int32_t m) {
    const int32_t r = a % m;
    return r < 0 ? r + m : r;
}

// With need_visible false a hidden element still takes the hit; the click map is tested that way,
// the arrows are not.
bool hit(gui_elem_t* e, float x, float y, bool need_visible) {
    return e && (!need_visible || e->is_visible()) && e->hit_test(x, y, true);
}

void approach_alpha(gui_elem_t* e, float target, float fade) {
    if (e)
        menu_set_alpha(e, menu_approach(e->get_color().w, target, fade));
}

// Hover counts only on movement or a click, so a resting mouse does not pull the cursor back from
// the keys or the pad.
bool mouse_moved(const ui_input_t& in) { return in.mouse && (in.mouse->current.x != 0 || in.mouse->current.y != 0); }

bool pad_held(const ui_input_t& in, int button) { return in.pad && in.pad->button_value(button) >= 0.5f; }

bool key_held(const ui_input_t& in, int key) { return in.keyboard && in.keyboard->key_down(key); }

float stick(const ui_input_t& in, int axis) { return in.pad ? in.pad->axis(axis) : 0.0f; }

} // namespace

cUIMenuScreen::cUIMenuScreen(const char* screen_name, uint32_t set_flags, uint32_t clear_flags)
    : cUIScreen(screen_name, set_flags | ui_screen_flag::targets_only, clear_flags) {}

// The values are read from the menu again on each call, so a change to the menu element takes
// effect without a new Build.
int32_t cUIMenuScreen::Columns() const { return menu_values_t(menu.get()).columns; }

int32_t cUIMenuScreen::VisibleRows() const { return menu_values_t(menu.get()).rows; }

bool cUIMenuScreen::UsesPaging() const { return menu_values_t(menu.get()).paging; }

gui_menuitem_t* cUIMenuScreen::ItemAt(int32_t index) const {
    return index >= 0 && index < ItemCount() ? items[size_t(index)].get() : nullptr;
}

bool cUIMenuScreen::HasMultiplePages() {
    const int32_t rows = VisibleRows();
    return rows != 0 && rows < ItemCount();
}

bool cUIMenuScreen::IncludeItem(gui_menuitem_t* item) { return item->name != change_user_name; }

// An entry with a target menu or an action passes both tests. One with neither fails the strict
// test; the non-strict test lets it through when targets_only is off or the entry is marked
// target_dead. The cursor can thus rest on a dead entry, which ChooseCurrentItem answers with the
// refusal sound.
bool cUIMenuScreen::IsItemSelectable(gui_menuitem_t* item, bool strict) {
    if (!item || !item->is_selectable())
        return false;
    const bool leads_nowhere = item->target_menu.value == 0 && item->target_action.value == 0;
    if (leads_nowhere && ((flags & ui_screen_flag::targets_only) || strict))
        return !strict && item->target_dead;
    return true;
}

void cUIMenuScreen::Build() {
    gui_elem_t* root = gui_root.get();
    menu = entity_ref_t<gui_menu_t>(root && root->is_kind_of(gui_menu_t::static_class_index())
                                        ? static_cast<gui_menu_t*>(root)
                                        : nullptr);
    menuitems = find_element<gui_elem_t>(root, menuitems_name);
    // The :: is needed: inside the class name_hash means the screen's own field, which hides the
    // function.
    arrow_up = find_element<gui_elem_t>(root, ::name_hash("arrow_up"));
    arrow_down = find_element<gui_elem_t>(root, ::name_hash("arrow_down"));
    arrow_up_pc = find_element<gui_elem_t>(root, ::name_hash("arrow_up_pc"));
    arrow_down_pc = find_element<gui_elem_t>(root, ::name_hash("arrow_down_pc"));
    arrow_up_touch = find_element<gui_elem_t>(root, ::name_hash("arrow_up_touch"));
    arrow_down_touch = find_element<gui_elem_t>(root, ::name_hash("arrow_down_touch"));
    click_map = find_element<gui_elem_t>(root, click_map_name);

    items.clear();
    const menu_values_t v(menu.get());
    float x = v.x_first, y = v.y_first;
    int32_t column = 0, ordinal = 0;
    gui_elem_t* group = menuitems.get();
    for (entity_t* c = group ? group->first_child : nullptr; c; c = c->next_sibling) {
        gui_menuitem_t* item = as_menuitem(c);
        if (!item)
            continue;
        if (!item->is_active_on_platform()) {
            item->set_visible(false);
            continue;
        }
        // The ordinal also counts entries that IncludeItem turns down, so it can run ahead of the
        // position in items: with the second of three active entries left out, the third has index
        // 2 but stands at items[1].
        item->index = ordinal++;
        if (!IncludeItem(item)) {
            item->set_visible(false);
            continue;
        }
        items.emplace_back(item);
        if (v.force_x_centered) {
            AlignElementX(item, 1, 0.0f);
        } else if (x >= 0.0f) {
            // With 2 columns, x_first 10, x_grid 100, y_first 20 and y_grid 30, the entries land
            // at (10,20), (110,20), then (10,50).
            item->position.x = x;
            x += v.x_grid;
        }
        if (y >= 0.0f)
            item->position.y = y;
        if (++column == v.columns) {
            x = v.x_first;
            if (y >= 0.0f)
                y += v.y_grid;
            column = 0;
        }
        item->reset();
    }
    // Bound again while open (the GUI scene came back), the menu takes up where an open starts.
    if (IsOpen()) {
        // The window goes back to the top first, because ScrollToCursor only moves it as far as
        // the cursor needs from where it stands.
        top_row = 0;
        cursor = OpeningCursor();
        ScrollToCursor();
        RefreshItems(true);
    }
}

int32_t cUIMenuScreen::OpeningCursor() {
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (IsItemSelectable(ItemAt(i), true))
            return i;
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (IsItemSelectable(ItemAt(i), false))
            return i;
    // Without a cursor MoveCursor, UpdateFocused and ReadDirections stop early, and
    // ChooseCurrentItem only plays the refusal sound.
    return -1;
}

void cUIMenuScreen::OnOpen() {
    top_row = 0;
    cursor = OpeningCursor();
    ScrollToCursor();
    // ScrollToCursor has already made one fading pass; this one puts the looks at their end
    // values, so the menu does not open in mid-fade.
    RefreshItems(true);
    if (gui_elem_t* a = arrow_up_touch.get())
        a->set_visible(false);
    if (gui_elem_t* a = arrow_down_touch.get())
        a->set_visible(false);
}

// Stored directions and the repeat timer are dropped, so a direction kept from before the screen
// lost focus does not move the cursor on return.
void cUIMenuScreen::OnFocus() {
    cUIScreen::OnFocus();
    ScrollToCursor();
    key_dir = dir_none;
    mouse_dir = dir_none;
    repeat.Reset();
}

int32_t cUIMenuScreen::NavigateCursor(int32_t a, int32_t direction) {
    const int32_t n = ItemCount();
    if (n == 0)
        return a;
    const menu_values_t v(menu.get());
    const int32_t cols = v.columns, rows = v.rows;
    const int32_t page = rows * cols;
    // rem is the size of an incomplete last row and full the index where it starts: 7 entries in 3
    // columns give rem 1 and full 6.
    const int32_t rem = n % cols;
    const int32_t full = n - rem;
    // When paged, the four plain directions wrap inside the current page and leave top_row alone;
    // only the page directions change it.
    const bool paged = rows != 0 && v.paging;
    const int32_t base = top_row * cols;
    switch (direction) {
    case dir_right:
        if (paged) {
            // With 10 entries, 2 columns, 3 rows and top_row 3, the page starts at 6. Right from 9
            // gives 10, which is past the end, so it returns to 6; left from 6 gives 9.
            const int32_t r = base + positive_mod(a - base + 1, page);
            return r < n ? r : base;
        }
        return (a + 1) % n;
    case dir_left:
        if (paged) {
            if (a != base)
                return a - 1;
            return base + page - 1 < n ? base + page - 1 : n - 1;
        }
        return positive_mod(a - 1, n);
    case dir_up:
        if (paged) {
            int32_t r = a - cols;
            if (r < base)
                r += page;
            return r < n ? r : n - 1;
        }
        if (a >= cols)
            return a - cols;
        // From the top row of 7 entries in 3 columns, 0 goes to 6 below it, while 1 and 2 have
        // nothing below in the last row and take the last entry, also 6.
        if (rem != 0)
            return a < rem ? a + full : n - 1;
        // In a complete grid a menu with a window stops at the top; without a window it wraps
        // within the column, so 1 of 6 entries in 3 columns goes to 4.
        if (rows != 0)
            return a;
        return positive_mod(n - cols + a, n);
    case dir_down: {
        if (paged) {
            // With 2 columns, 3 rows and top_row 0, down from 5 gives 7, which lies past the
            // page's last index 5, so it wraps to 1.
            int32_t r = a + cols;
            if (r > (top_row + rows) * cols - 1)
                r -= page;
            return r < n ? r : n - 1;
        }
        if (rem != 0 && a >= full)
            return a % cols;
        const int32_t r = a + cols;
        if (r < n)
            return r;
        // Reached when no entry lies straight below. A short last row or a window sends the cursor
        // to the last entry; a complete grid without a window wraps to the top of the column.
        return rem != 0 || rows != 0 ? n - 1 : r % n;
    }
    case dir_page_up: {
        // Pages exist only with visible rows.
        if (page == 0)
            return a;
        // Relies on top_row being a multiple of rows, which ScrollToCursor keeps while paging is
        // on; otherwise the subtraction could go below 0.
        if (top_row != 0) {
            top_row -= rows;
            return a - page;
        }
        // Wraps to the last page at the same place: with 10 entries and pages of 3 rows by 2
        // columns top_row becomes 3, entry 1 goes to 7, and entry 5 would be 11 and is cut to 9.
        top_row = ((n - 1) / page) * rows;
        const int32_t r = a + top_row * cols;
        return r >= n ? n - 1 : r;
    }
    case dir_page_down: {
        if (page == 0)
            return a;
        if (base + page >= n) {
            top_row = 0;
            return a - base;
        }
        top_row += rows;
        const int32_t r = a + page;
        return r >= n ? n - 1 : r;
    }
    // The diagonal codes have no rule here and give the index back unchanged, so a subclass that
    // turns on UsesDiagonals needs its own NavigateCursor for them.
    default:
        return a;
    }
}

void cUIMenuScreen::MoveCursor(int32_t direction, int32_t steps) {
    const int32_t n = ItemCount();
    if (cursor < 0 || n == 0)
        return;
    // NavigateCursor can change top_row while it looks for an entry. If no step succeeds, the
    // window has to go back to where the cursor still is.
    const int32_t saved_top_row = top_row;
    int32_t b = cursor;
    bool moved = false;
    for (int32_t s = 0; s < steps; ++s) {
        // At most one try per entry: a menu where nothing is selectable keeps its cursor.
        int32_t next = b;
        bool found = false;
        for (int32_t tries = 0; tries < n; ++tries) {
            next = NavigateCursor(next, direction);
            if (next < 0 || next >= n)
                break;
            if (IsItemSelectable(ItemAt(next), false)) {
                found = true;
                break;
            }
        }
        // A step that finds nothing ends the run, but the steps before it stand; ScrollToCursor
        // then brings the window back to the last entry found.
        if (!found)
            break;
        b = next;
        moved = true;
    }
    if (!moved) {
        top_row = saved_top_row;
        return;
    }
    // Played once for the whole move, however many steps it took.
    frontend_manager.PlayMenuSound(2);
    SetCursor(b);
}

// The hook runs last, so it sees the new cursor and window. It is also called when the index has
// not changed.
void cUIMenuScreen::SetCursor(int32_t index) {
    const int32_t old = cursor;
    cursor = index;
    ScrollToCursor();
    OnSelectionChanged(old, index);
}

void cUIMenuScreen::ScrollToCursor() {
    const menu_values_t v(menu.get());
    const int32_t cols = v.columns, rows = v.rows;
    if (rows != 0 && cursor >= 0) {
        const int32_t first = top_row * cols;
        int32_t last = (top_row + rows) * cols - 1;
        if (cursor < first) {
            top_row = cursor / cols;
            if (v.paging)
                top_row -= top_row % rows;
        } else if (cursor > last) {
            // With 1 column, 4 rows, top_row 0 and cursor 9, the window slides down until its last
            // index is 9, giving top_row 6. Paging rounds that down to 4, whose page ends at 7, so
            // one more page makes it 8.
            while (last < cursor) {
                ++top_row;
                last += cols;
            }
            if (v.paging) {
                top_row -= top_row % rows;
                if (cursor > (top_row + rows) * cols - 1)
                    top_row += rows;
            }
        }
    }
    // Needed even when the window stays put, since the highlighted entry may have changed.
    RefreshItems(false);
}

void cUIMenuScreen::RefreshItems(bool instant) { RefreshPass(instant ? 1.0f : menu_values_t(menu.get()).fade_speed); }

void cUIMenuScreen::RefreshPass(float fade) {
    const menu_values_t v(menu.get());
    const int32_t n = ItemCount();
    menuitem_visual_t visual;
    visual.title_name = title_name;
    visual.lock_name = lock_name;
    visual.fade = fade;
    for (int32_t i = 0; i < n; ++i) {
        gui_menuitem_t* item = ItemAt(i);
        if (!item)
            continue;
        visual.selected = i == cursor;
        // The strict test here means an entry without a target is drawn as not selectable even
        // where the cursor may rest on it.
        visual.selectable = IsItemSelectable(item, true);
        visual.color = v.selection;
        if (!visual.selected) {
            visual.color = v.normal;
            // An entry that is not selected is dimmed to 0.3 of its alpha unless its first child
            // is a texture, which keeps the full normal colour.
            entity_t* first = item->first_child;
            if (!(first && first->is_kind_of(gui_texture_t::static_class_index())))
                visual.color.w *= normal_alpha_scale;
        }
        if (v.rows != 0) {
            const int32_t row = i / v.columns;
            if (row < top_row || row >= top_row + v.rows) {
                item->set_visible(false);
                continue;
            }
            // Replaces the height Build gave: with top_row 2, row 3 is drawn one y_grid below
            // y_first.
            item->position.y = float(row - top_row) * v.y_grid + v.y_first;
        }
        item->set_visible(true);
        item->update_visuals(visual);
    }
    // The arrows show while rows are hidden above or below the window.
    const int32_t row_count = (n + v.columns - 1) / v.columns;
    // The row count is rounded up: 7 entries in 3 columns make 3 rows, so with 2 visible rows the
    // lower arrow shows at top_row 0 and fades out at 1.
    approach_alpha(arrow_up.get(), v.rows != 0 && top_row != 0 ? 1.0f : 0.0f, fade);
    approach_alpha(arrow_down.get(), v.rows != 0 && top_row + v.rows < row_count ? 1.0f : 0.0f, fade);
}

void cUIMenuScreen::Update() {
    cUIScreen::Update();
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (gui_menuitem_t* item = ItemAt(i))
            item->update_focus(i == cursor);
    // Each call moves the fade one step on, so colours and arrows keep fading after the cursor has
    // stopped.
    RefreshPass(menu_values_t(menu.get()).fade_speed);
}

void cUIMenuScreen::UpdateFocused() {
    cUIScreen::UpdateFocused();
    if (cursor < 0)
        return;
    // Keys and pad win over an arrow held with the mouse. With neither, dir_none still goes to the
    // repeat timer.
    const int32_t direction = key_dir != dir_none ? key_dir : mouse_dir;
    if (repeat.Update(direction, false))
        MoveCursor(repeat.Direction(), 1);
}

int32_t cUIMenuScreen::HoveredItem(float x, float y) {
    const menu_values_t v(menu.get());
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const int32_t row = i / v.columns;
        if (v.rows != 0 && (row < top_row || row >= top_row + v.rows))
            continue;
        gui_menuitem_t* item = ItemAt(i);
        if (!item || !item->hit_test(x, y, true))
            continue;
        // The first entry hit settles the answer: if it cannot be selected the result is -1, and
        // later entries are not tried.
        return IsItemSelectable(item, false) ? i : -1;
    }
    return -1;
}

// The order is the priority: back, click map, arrows and wheel, hover, the current entry's own
// input, confirm, and held directions last. A step that uses up the input returns, so the later
// ones do not see it.
void cUIMenuScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);

    if ((IsHelplineButton(13, true) || menu_input::cancel_pressed(in)) && !IsBackDisabled()) {
        frontend_manager.PlayMenuSound(1);
        frontend_manager.PopScreen();
        return;
    }

    const bool click = menu_input::click(in);
    const float mx = in.mouse ? float(in.mouse->cursor_x) : 0.0f;
    // input is not the parameter, which is called in here though the header calls it input; giving
    // it the header's name would hide the object that supplies the height.
    const float my = input ? float(input->get_mouse_gui_y()) : 0.0f;
    if (click && hit(click_map.get(), mx, my, false)) {
        ChooseCurrentItem(in);
        return;
    }

    bool arrow_hit = false;
    // Tests the held button, not a click, so an arrow kept pressed goes on scrolling through the
    // repeat timer. The wheel counts only while the button is up and bypasses the timer: -3 moves
    // three steps down at once.
    if (in.mouse && in.mouse->button_down(0)) {
        mouse_dir = dir_none;
        if (hit(arrow_up.get(), mx, my, true))
            mouse_dir = dir_up;
        else if (hit(arrow_down.get(), mx, my, true))
            mouse_dir = dir_down;
        else if (hit(arrow_up_pc.get(), mx, my, true))
            mouse_dir = dir_up;
        else if (hit(arrow_down_pc.get(), mx, my, true))
            mouse_dir = dir_down;
        arrow_hit = mouse_dir != dir_none;
    } else {
        mouse_dir = dir_none;
        if (in.mouse && in.mouse->wheel > 0)
            MoveCursor(dir_up, in.mouse->wheel);
        else if (in.mouse && in.mouse->wheel < 0)
            MoveCursor(dir_down, -in.mouse->wheel);
    }

    int32_t hovered = -1;
    // A pressed arrow blocks hovering, so an entry lying under the arrow does not take the cursor.
    if (!arrow_hit && (mouse_moved(in) || click))
        hovered = HoveredItem(mx, my);
    if (hovered >= 0 && hovered != cursor && menu_values_t(menu.get()).mouse_move_selection) {
        frontend_manager.PlayMenuSound(2);
        SetCursor(hovered);
    }

    // The entry comes before the confirm test, so a check box or slider can use a click or key
    // itself instead of being chosen.
    if (gui_menuitem_t* item = ItemAt(cursor)) {
        bool changed = false;
        if (item->handle_input(in, hovered >= 0 && hovered == cursor, changed)) {
            if (changed) {
                OnItemChanged(item, cursor, in);
                // OnItemChanged may have altered the menu, so window and looks are brought up to
                // date.
                ScrollToCursor();
            }
            return;
        }
    }

    const bool confirm = (click && hovered >= 0) || IsHelplineButton(12, true) || menu_input::confirm_pressed(in) ||
                         menu_input::key_pressed(in, menu_input::key_enter);
    if (confirm) {
        ChooseCurrentItem(in);
        return;
    }

    ReadDirections(in);
    // Comes after ReadDirections so that it also clears what was stored a moment ago; otherwise a
    // held key would go on moving the cursor in an inactive application.
    if (menu_input::application_inactive()) {
        key_dir = dir_none;
        mouse_dir = dir_none;
    }
}

void cUIMenuScreen::ReadDirections(const ui_input_t& in) {
    key_dir = dir_none;
    if (cursor < 0)
        return;
    const bool up = pad_held(in, pad_up) || stick(in, 1) >= stick_threshold || key_held(in, key_up) ||
                    IsHelplineButton(0, false);
    const bool down = pad_held(in, pad_down) || stick(in, 1) <= -stick_threshold || key_held(in, key_down) ||
                      IsHelplineButton(1, false);
    bool right = false, left = false;
    // In a single column left and right are not read as moves unless the subclass asks for them.
    if (Columns() > 1 || UsesHorizontal()) {
        right = pad_held(in, pad_right) || stick(in, 0) >= stick_threshold || key_held(in, key_right) ||
                IsHelplineButton(3, false);
        left = pad_held(in, pad_left) || stick(in, 0) <= -stick_threshold || key_held(in, key_left) ||
               IsHelplineButton(2, false);
    }
    bool page_up = false, page_down = false;
    const int32_t rows = VisibleRows();
    // Page keys need more entries than one page holds: with 2 columns and 3 rows, at least 7.
    if (UsesPaging() && rows != 0 && ItemCount() > Columns() * rows) {
        page_up = pad_held(in, pad_shoulder_left) || key_held(in, key_page_up) || IsHelplineButton(8, false);
        page_down = pad_held(in, pad_shoulder_right) || key_held(in, key_page_down) || IsHelplineButton(9, false);
    }
    // Only one direction is kept, in this order: right, left, up, down, page up, page down.
    key_dir = right ? dir_right : left ? dir_left : up ? dir_up : down ? dir_down : page_up ? dir_page_up
            : page_down ? dir_page_down : dir_none;
    // Replaces the single direction when two are held. Left is tested first, so here it wins over
    // right, the reverse of the line above.
    if (UsesDiagonals()) {
        if (left && up)
            key_dir = dir_up_left;
        else if (left && down)
            key_dir = dir_down_left;
        else if (right && up)
            key_dir = dir_up_right;
        else if (right && down)
            key_dir = dir_down_right;
    }
}

int32_t cUIMenuScreen::EarOf(const gui_menuitem_t* item) {
    // -2 means no ear and -1 the ordinal set by Build, which is not the position in items.
    if (item->ear_index == -2)
        return -1;
    return item->ear_index == -1 ? item->index : item->ear_index;
}

void cUIMenuScreen::ChooseCurrentItem(const ui_input_t& in) {
    gui_menuitem_t* item = ItemAt(cursor);
    if (!item) {
        frontend_manager.PlayMenuSound(3);
        return;
    }
    // Dropped before anything else happens, so a held direction does not move the cursor on after
    // the choice.
    key_dir = dir_none;
    mouse_dir = dir_none;
    if (item->target_dead) {
        frontend_manager.PlayMenuSound(3);
        return;
    }
    if (!OnItemChosen(item->index, cursor, item->target_action, in))
        return;
    // The subclass may have changed the menu: look the entry up again.
    item = ItemAt(cursor);
    if (!item)
        return;
    // Target and ear are read out beforehand, so nothing touches the entry after the push, which
    // may change this menu.
    const stringhash target = item->target_menu;
    const int32_t ear = EarOf(item);
    frontend_manager.PlayMenuSound(item->click_sound_number());
    if (target.value != 0)
        frontend_manager.PushScreenByHash(target, false);
    // The menu is looked up again after the push; if it is gone, the default values turn the ear
    // off.
    if (menu_values_t(menu.get()).ear_automatic)
        SelectEar(ear);
}

// Puts the cursor on the first entry that leads to the pushed screen, so the menu points at it
// even when the push did not come from a choice here.
void cUIMenuScreen::OnScreenPushed(cUIScreen* screen, int32_t depth) {
    if (depth != 0 || !screen)
        return;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        gui_menuitem_t* item = ItemAt(i);
        if (!item || item->target_menu != screen->name_hash || !IsItemSelectable(item, true))
            continue;
        // Read before SetCursor, whose hook may change the entries.
        const int32_t ear = EarOf(item);
        SetCursor(i);
        if (ful_target_alpha < 1.0f)
            SelectEar(ear);
        return;
    }
}

void cUIMenuScreen::OnReleaseGui() {
    cUIScreen::OnReleaseGui();
    cursor = -1;
    // The entries must be reset while items still holds them; clearing the list first would leave
    // nothing to reset. top_row keeps its value, as the next open sets it to 0.
    for (const auto& ref : items)
        if (gui_menuitem_t* item = ref.get())
            item->reset_state();
    items.clear();
    menu = {};
    menuitems = {};
    click_map = {};
    arrow_up = {};
    arrow_down = {};
    arrow_up_pc = {};
    arrow_down_pc = {};
    arrow_up_touch = {};
    arrow_down_touch = {};
}

void cUIMenuScreen::OnBeginClose() {
    cUIScreen::OnBeginClose();
    for (const auto& ref : items)
        if (gui_menuitem_t* item = ref.get())
            item->on_screen_closing();
}
