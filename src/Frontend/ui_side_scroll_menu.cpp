/*
 * Runs a wrapping carousel in which a row of small tiles slides one step at a time while two large
 * pictures cross-fade. Build collects the GUI elements and the tiles' rest positions, which OnOpen
 * needs when it has the entries filled and lays out the row. HandleInput reduces keys, arrows and
 * clicks to one direction, StartSlide records each tile's start and end, Update moves the tiles
 * between them and EndSlide commits the result. While scroll_state is not idle, current still
 * names the entry being left and target the one arriving.
 */
#include "Frontend/ui_side_scroll_menu.h"

#include "Frontend/frontend_manager.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_texture.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

namespace {

constexpr float slide_rounding = 1e-4f;

constexpr stringhash tiles_name = name_hash("menuitems");
constexpr stringhash bigs_name = name_hash("menuitems_big");
constexpr stringhash text_name = name_hash("text");
constexpr stringhash description_name = name_hash("description");

gui_elem_t* find_gui(entity_t* root, stringhash name) { return root ? as_gui_elem(root->find_by_name_hash(name)) : nullptr; }

bool mouse_moved(const ui_input_t& in) { return in.mouse && (in.mouse->current.x != 0 || in.mouse->current.y != 0); }

} // namespace

cUISideScrollMenuScreen::cUISideScrollMenuScreen(const char* screen_name, uint32_t set_flags, uint32_t clear_flags)
    : cUIScreen(screen_name, set_flags, clear_flags) {}

// Brings an index into 0..n-1. The % operator keeps the sign of the dividend, so with five entries
// -1 stays -1 until n is added and makes it 4. The -1 returned for an empty list makes ShowSlot
// hide the tile.
int32_t cUISideScrollMenuScreen::Wrap(int32_t entry) const {
    const int32_t n = EntryCount();
    if (n == 0)
        return -1;
    const int32_t r = entry % n;
    return r < 0 ? r + n : r;
}

// The row leaves out the current entry, so slots from h on skip one ahead. With four visible
// slots, ten entries and current 5, h is 2 and the slots show 3, 4, 6 and 7.
int32_t cUISideScrollMenuScreen::EntryOfSlot(int32_t slot) const {
    const int32_t h = visible_slots / 2;
    return slot < h ? Wrap(current - h + slot) : Wrap(current - h + 1 + slot);
}

// StartSlide depends on both conditions: two visible slots make h at least 1, so slot h - 1
// exists, and an entry keeps its modulo from dividing by zero.
bool cUISideScrollMenuScreen::CanSlide() const { return EntryCount() > 0 && visible_slots >= 2; }

void cUISideScrollMenuScreen::Build() {
    gui_elem_t* root = gui_root.get();
    slots.clear();
    slot_x.clear();
    bigs.clear();
    texts.clear();
    descriptions.clear();
    arrow_left = entity_ref_t<gui_elem_t>(find_gui(root, ::name_hash("arrow_left")));
    arrow_right = entity_ref_t<gui_elem_t>(find_gui(root, ::name_hash("arrow_right")));
    if (gui_elem_t* tiles = find_gui(root, tiles_name))
        for (entity_t* c = tiles->first_child; c; c = c->next_sibling)
            if (c->is_kind_of(gui_texture_t::static_class_index())) {
                auto* tile = static_cast<gui_texture_t*>(c);
                slots.emplace_back(tile);
                slot_x.push_back(tile->pos.x);
            }
    if (gui_elem_t* group = find_gui(root, bigs_name))
        for (entity_t* c = group->first_child; c; c = c->next_sibling)
            if (gui_elem_t* big = as_gui_elem(c)) {
                bigs.emplace_back(big);
                // A child that is not found is stored as an empty reference, which keeps texts and
                // descriptions at the same index as bigs.
                texts.emplace_back(find_gui(big, text_name));
                descriptions.emplace_back(find_gui(big, description_name));
            }
    const int32_t tiles = int32_t(slots.size());
    // Six tiles give four visible ones and two spares. With two tiles or fewer the result is 0,
    // and HideSpares then hides them all.
    visible_slots = tiles > 2 ? tiles - 2 : 0;
    // Bound again while open (the GUI scene came back): the row stands still on the current entry.
    if (IsOpen()) {
        // A slide cut short counts as finished, because its recorded positions belong to the old
        // tiles. Steps still owed in pending_steps are kept.
        if (scroll_state != idle && target >= 0)
            current = target;
        scroll_state = idle;
        scroll_progress = 0.0f;
        target = -1;
        for (int32_t i = 0; i < int32_t(bigs.size()); ++i) {
            if (gui_elem_t* big = bigs[size_t(i)].get())
                big->set_visible(i < EntryCount());
            SetBigAlpha(i, i == current ? 1.0f : 0.0f);
        }
        LayoutSlots();
        HideSpares();
    }
}

void cUISideScrollMenuScreen::OnOpen() {
    current = -1;
    FillEntries();
    const int32_t tiles = int32_t(slots.size());
    visible_slots = tiles > 2 ? tiles - 2 : 0;
    if (current < 0 || current >= EntryCount())
        current = 0;
    for (int32_t i = 0; i < int32_t(bigs.size()); ++i) {
        gui_elem_t* big = bigs[size_t(i)].get();
        if (!big)
            continue;
        big->set_visible(i < EntryCount());
        if (i < EntryCount())
            SetBigAlpha(i, i == current ? 1.0f : 0.0f);
    }
    LayoutSlots();
    HideSpares();
    scroll_state = idle;
    scroll_progress = 0.0f;
    target = -1;
    pending_steps = 0;
}

void cUISideScrollMenuScreen::OnFocus() {
    cUIScreen::OnFocus();
    repeat.Reset();
}

void cUISideScrollMenuScreen::SetBigAlpha(int32_t index, float alpha) {
    if (index < 0 || index >= int32_t(bigs.size()))
        return;
    if (gui_elem_t* big = bigs[size_t(index)].get())
        menu_set_alpha(big, alpha);
}

void cUISideScrollMenuScreen::SetSlotX(int32_t slot, float x) {
    if (slot < 0 || slot >= int32_t(slots.size()))
        return;
    if (gui_texture_t* tile = slots[size_t(slot)].get())
        tile->position.x = x;
}

void cUISideScrollMenuScreen::SetSlotWidth(int32_t slot, float scale) {
    if (slot < 0 || slot >= int32_t(slots.size()))
        return;
    if (gui_texture_t* tile = slots[size_t(slot)].get())
        tile->set_width(tile->width_property * scale);
}

void cUISideScrollMenuScreen::ShowSlot(int32_t slot, int32_t entry, float x, float width_scale) {
    if (slot < 0 || slot >= int32_t(slots.size()))
        return;
    gui_texture_t* tile = slots[size_t(slot)].get();
    if (!tile)
        return;
    if (entry < 0) {
        tile->set_visible(false);
        return;
    }
    if (size_t(entry) < textures.size())
        tile->set_texture(textures[size_t(entry)]);
    tile->position.x = x;
    tile->set_width(tile->width_property * width_scale);
    tile->set_visible(true);
}

void cUISideScrollMenuScreen::HideSpares() {
    for (size_t i = size_t(visible_slots); i < slots.size(); ++i)
        if (gui_texture_t* tile = slots[i].get())
            tile->set_visible(false);
}

void cUISideScrollMenuScreen::LayoutSlots() {
    for (int32_t i = 0; i < visible_slots && i < int32_t(slots.size()); ++i)
        ShowSlot(i, EntryOfSlot(i), slot_x[size_t(i)], 1.0f);
}

// Expects CanSlide to hold. The row moves right for the previous entry and left for the next. No
// tile crosses the centre: the one beside it moves a single gap inwards, spare v brings the old
// current entry out on the other side, and spare v + 1 brings a new entry in at the far end.
void cUISideScrollMenuScreen::StartSlide(int32_t direction) {
    const int32_t v = visible_slots, h = v / 2, n = EntryCount();
    const float gap = slot_x[1] - slot_x[0];
    start_x.assign(size_t(v + 2), 0.0f);
    end_x.assign(size_t(v + 2), 0.0f);
    scroll_progress = 0.0f;
    if (direction == dir_previous) {
        scroll_state = sliding_previous;
        target = (current - 1 + n) % n;
        // A slide in the owed direction pays off one step, whatever input started it; a slide the
        // other way leaves the debt unchanged.
        if (pending_steps < 0)
            ++pending_steps;
        for (int32_t i = 0; i < v; ++i) {
            start_x[size_t(i)] = slot_x[size_t(i)];
            end_x[size_t(i)] = slot_x[size_t(i + 1)];
        }
        // Replaces the loop's value for the tile just left of the centre, which would otherwise
        // travel across the big picture to slot h.
        end_x[size_t(h - 1)] = slot_x[size_t(h - 1)] + gap;
        start_x[size_t(v)] = slot_x[size_t(h)] - gap;
        end_x[size_t(v)] = slot_x[size_t(h)];
        start_x[size_t(v + 1)] = slot_x[0] - gap;
        end_x[size_t(v + 1)] = slot_x[0];
        ShowSlot(v, current, start_x[size_t(v)], 1.0f);
        // This is the entry slot 0 will show after the step, so the final layout matches what the
        // spare displayed. With four visible slots and current 5 it is entry 2.
        ShowSlot(v + 1, Wrap(current - h - 1), start_x[size_t(v + 1)], 1.0f);
    } else {
        scroll_state = sliding_next;
        target = (current + 1) % n;
        if (pending_steps > 0)
            --pending_steps;
        start_x[0] = slot_x[0];
        end_x[0] = slot_x[0] - gap;
        for (int32_t i = 1; i < v; ++i) {
            start_x[size_t(i)] = slot_x[size_t(i)];
            end_x[size_t(i)] = slot_x[size_t(i - 1)];
        }
        end_x[size_t(h)] = slot_x[size_t(h)] - gap;
        start_x[size_t(v)] = slot_x[size_t(h - 1)] + gap;
        end_x[size_t(v)] = slot_x[size_t(h - 1)];
        start_x[size_t(v + 1)] = slot_x[size_t(v - 1)] + gap;
        end_x[size_t(v + 1)] = slot_x[size_t(v - 1)];
        ShowSlot(v, current, start_x[size_t(v)], 1.0f);
        ShowSlot(v + 1, Wrap(current + v - h + 1), start_x[size_t(v + 1)], 1.0f);
    }
    for (int32_t i = 0; i < v + 2; ++i)
        SetSlotX(i, start_x[size_t(i)]);
}

void cUISideScrollMenuScreen::EndSlide() {
    // The order matters with a single entry, where target equals current: the write of 1 comes
    // last and the picture stays visible.
    SetBigAlpha(current, 0.0f);
    SetBigAlpha(target, 1.0f);
    scroll_progress -= 1.0f;
    // LayoutSlots derives the entries from current, so this has to come first. The layout also
    // returns the visible tiles to their rest x and full width.
    current = target;
    LayoutSlots();
    HideSpares();
    scroll_state = idle;
}

void cUISideScrollMenuScreen::Update() {
    cUIScreen::Update();
    if (scroll_state == idle) {
        for (int32_t i = 0; i < int32_t(bigs.size()); ++i)
            SetBigAlpha(i, i == current ? 1.0f : 0.0f);
        return;
    }
    // A rebinding may have taken tiles away since the slide started.
    const int32_t v = visible_slots;
    if (v < 2 || start_x.size() != size_t(v + 2) || slots.size() < size_t(v + 2)) {
        EndSlide();
        return;
    }
    // The interval is read anew each frame, so a change of repeat speed alters a slide under way.
    // An interval of 5 adds 0.2 per update; zero or less ends the slide at once.
    const int32_t interval = repeat.CurrentInterval();
    scroll_progress += 1.0f / float(interval > 0 ? interval : 1);
    // Steps of 1/5 or 1/6 do not add up to 1 exactly in float: what is left of the last one ends it too.
    if (scroll_progress >= 1.0f - slide_rounding) {
        EndSlide();
        return;
    }
    const float p = scroll_progress;
    SetBigAlpha(current, 1.0f - p);
    SetBigAlpha(target, p);
    for (int32_t i = 0; i < v + 2; ++i)
        SetSlotX(i, start_x[size_t(i)] + (end_x[size_t(i)] - start_x[size_t(i)]) * p);
    // The outermost tiles change width too: one narrows to nothing while spare v + 1 widens. At
    // the left end the tile is pinned to slot_x[0], overriding the interpolated x; at the right
    // end it moves as its width changes.
    if (scroll_state == sliding_previous) {
        SetSlotWidth(v - 1, 1.0f - p);
        SetSlotX(v + 1, slot_x[0]);
        SetSlotWidth(v + 1, p);
    } else {
        SetSlotX(0, slot_x[0]);
        SetSlotWidth(0, 1.0f - p);
        SetSlotWidth(v + 1, p);
    }
}

void cUISideScrollMenuScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);

    const bool click = menu_input::click(in);
    const float mx = in.mouse ? float(in.mouse->cursor_x) : 0.0f;
    const float my = input ? float(input->get_mouse_gui_y()) : 0.0f;
    bool big_hit = false;
    if (mouse_moved(in) || click) {
        for (const auto& ref : bigs)
            if (gui_elem_t* big = ref.get()) {
                // The first big picture that still exists stands for the whole centre area,
                // whichever entry is current; the break leaves the others untested.
                big_hit = big->hit_test(mx, my, true);
                break;
            }
        if (big_hit && click) {
            ChooseCurrentEntry();
            return;
        }
    }

    int32_t arrow = dir_none;
    if (in.mouse && in.mouse->button_down(0)) {
        gui_elem_t* left = arrow_left.get();
        gui_elem_t* right = arrow_right.get();
        if (left && left->is_visible() && left->hit_test(mx, my, true))
            arrow = dir_previous;
        else if (right && right->is_visible() && right->hit_test(mx, my, true))
            arrow = dir_next;
    }

    if (!big_hit && arrow == dir_none && click && CanSlide()) {
        const int32_t h = visible_slots / 2;
        for (int32_t i = 0; i < visible_slots; ++i) {
            gui_texture_t* tile = slots[size_t(i)].get();
            if (tile && tile->is_visible() && tile->hit_test(mx, my, true)) {
                // With four visible slots the tiles owe -2, -1, 1 and 2 steps from left to right.
                // The value is added, so clicks made during a slide build up.
                pending_steps += i < h ? i - h : i - h + 1;
                break;
            }
        }
    }

    if ((IsHelplineButton(13, true) || menu_input::cancel_pressed(in)) && !IsBackDisabled()) {
        frontend_manager.PlayMenuSound(1);
        frontend_manager.PopScreen();
        return;
    }

    const bool confirm = IsHelplineButton(12, true) || menu_input::confirm_pressed(in) ||
                         menu_input::key_pressed(in, menu_input::key_enter) ||
                         menu_input::key_pressed(in, menu_input::key_space);
    if (confirm) {
        ChooseCurrentEntry();
        return;
    }

    const bool right = menu_input::right_held(in) || IsHelplineButton(3, false);
    const bool left = menu_input::left_held(in) || IsHelplineButton(2, false);
    // Right wins over left, either wins over owed steps, and owed steps win over an arrow under
    // the mouse.
    int32_t direction = arrow;
    bool keep_speed = false;
    if (right) {
        direction = dir_next;
    } else if (left) {
        direction = dir_previous;
    } else if (pending_steps != 0) {
        direction = pending_steps < 0 ? dir_previous : dir_next;
        keep_speed = true;
    }
    if (menu_input::application_inactive())
        direction = dir_none;
    // repeat.Update stands first so that it runs during a slide as well. With the operands
    // swapped, short-circuiting would skip it until the row is idle.
    if (!repeat.Update(direction, keep_speed) || scroll_state != idle)
        return;
    if (!CanSlide()) {
        pending_steps = 0;
        return;
    }
    frontend_manager.PlayMenuSound(2);
    StartSlide(repeat.Direction());
}

void cUISideScrollMenuScreen::ChooseCurrentEntry() {
    const int32_t entry = scroll_state != idle ? target : current;
    if (EntryCount() == 0 || entry < 0 || entry >= EntryCount() || !IsEntrySelectable(entry)) {
        frontend_manager.PlayMenuSound(3);
        return;
    }
    // Dropping the owed steps keeps the row from moving on past the chosen entry. A slide already
    // under way still runs to its end.
    pending_steps = 0;
    frontend_manager.PlayMenuSound(1);
    OnEntryChosen(entry);
}

void cUISideScrollMenuScreen::OnReleaseGui() {
    cUIScreen::OnReleaseGui();
    // visible_slots and scroll_state keep their values here. If a slide was running, the next
    // Update finds too few slots and ends it.
    arrow_left = {};
    arrow_right = {};
    slots.clear();
    bigs.clear();
    texts.clear();
    descriptions.clear();
    slot_x.clear();
}
