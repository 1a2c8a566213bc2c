/*
 * Lets the player choose a plane from three groups, moving left and right within a group and up
 * and down between groups. OnOpen rebuilds the table nav from the unlock state, and NavigateCursor
 * only reads it. The skins collected in Build are matched to planes by position, and each update
 * moves their colours towards the cursor's plane and group. A choice stores the plane in the
 * global data, selects the group's ear and opens the character menu.
 */
#include "Frontend/Screens/plane_screen.h"

#include "Frontend/Screens/arcade_choice_screen.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/gui_screen.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

namespace {

// The fixed layout: group, right and left of each plane, and the group heads.
constexpr int32_t plane_group[] = {0, 0, 0, 1, 1, 2, 2, 0, 0};
// To the right, group 0 runs 0, 2, 1, 7 and back to 0; group 1 alternates 3 and 4, group 2 5 and
// 6. The left table runs the same cycles backwards. Plane 8 leads into group 0, but no plane leads
// to it.
constexpr int32_t plane_right[] = {2, 7, 1, 4, 3, 6, 5, 0, 0};
constexpr int32_t plane_left[] = {7, 2, 0, 4, 3, 6, 5, 1, 0};
constexpr int32_t group_heads[] = {0, 3, 5};
constexpr int32_t group_count = 3;
constexpr int32_t n = cUIPlaneScreen::plane_count;

constexpr stringhash chronome_changed = name_hash("UIMessage/Chronome/Changed");

const float4 lit{1, 1, 1, 1};
const float4 half_lit{1, 1, 1, 0.5f};
const float4 dark{0, 0, 0, 0};

gui_elem_t* child_named(gui_elem_t* parent, stringhash name) {
    if (!parent)
        return nullptr;
    for (entity_t* c = parent->first_child; c; c = c->next_sibling)
        if (c->name == name)
            return as_gui_elem(c);
    return nullptr;
}

} // namespace

cUIPlaneScreen::cUIPlaneScreen() : cUIMenuScreen("plane_menu", 0x100, 0x400) {
    // -1 means no move, so the cursor cannot move before BuildNavigation has run.
    for (auto& row : nav)
        row.fill(-1);
}

int32_t cUIPlaneScreen::GroupOf(int32_t plane) { return plane >= 0 && plane < n ? plane_group[plane] : -1; }

void cUIPlaneScreen::Build() {
    cUIMenuScreen::Build();
    skins.clear();
    skins.reserve(n);
    entity_t* root = gui_root.get();
    gui_elem_t* selectors = root ? as_gui_elem(root->find_by_name("skin_selectors")) : nullptr;
    for (entity_t* c = selectors ? selectors->first_child : nullptr; c; c = c->next_sibling) {
        gui_elem_t* selector = as_gui_elem(c);
        if (!selector)
            continue;
        // The position in skins is the plane's number, so the order of the selectors matters;
        // children that are not GUI elements use up no number. A missing "normal" or "locked"
        // child leaves an empty reference, which the users of skins test for.
        skins.push_back({entity_ref_t<gui_elem_t>(selector), entity_ref_t<gui_elem_t>(child_named(selector, "normal")),
                         entity_ref_t<gui_elem_t>(child_named(selector, "locked"))});
    }
}

void cUIPlaneScreen::BuildNavigation() {
    const cUnlockState& unlocks = *GetActiveUnlockState();
    for (int32_t p = 0; p < n; ++p) {
        nav[size_t(p)].fill(-1);
        // Slot 0 doubles as the unlock mark: the plane's own number, or -1 when locked. It must be
        // filled for all planes first, because the walks below look ahead to other planes.
        nav[size_t(p)][0] = unlocks.IsPlaneAvailable(p) ? p : -1;
    }
    auto unlocked = [&](int32_t p) { return nav[size_t(p)][0] >= 0; };
    // Along a link table from p to the first unlocked plane; plane 8's walk enters a cycle that never
    // comes back to it, so every walk is bounded.
    auto walk = [&](int32_t p, const int32_t* links) {
        int32_t q = links[p];
        // With 2 and 1 locked, going right from 0 passes both and stops at 7. When 0 is the only
        // unlocked plane of its group, the walk comes back to 0.
        for (int32_t steps = 0; steps < n && !unlocked(q); ++steps)
            q = links[q];
        return unlocked(q) ? q : -1;
    };
    for (int32_t p = 0; p < n; ++p) {
        if (!unlocked(p))
            continue;
        nav[size_t(p)][dir_right] = walk(p, plane_right);
        nav[size_t(p)][dir_left] = walk(p, plane_left);
    }
    // Each group's entry: its head, else the first unlocked plane to the head's right.
    int32_t entry[group_count];
    for (int32_t g = 0; g < group_count; ++g) {
        int32_t e = group_heads[g];
        // If 0 is locked and 2 is not, group 0 is entered at 2. Coming back to the head means the
        // whole group is locked, marked by -1. The loop ends because each head lies on its own
        // cycle.
        while (!unlocked(e)) {
            e = plane_right[e];
            if (e == group_heads[g]) {
                e = -1;
                break;
            }
        }
        entry[g] = e;
    }
    for (int32_t g = 0; g < group_count; ++g) {
        if (entry[g] < 0)
            continue;
        // A group without another open group leads to itself. Locked groups are passed over: with
        // group 1 locked, down from group 0 goes to group 2. Adding group_count keeps the index
        // from going negative.
        int32_t prev = g, next = g;
        for (int32_t k = 1; k < group_count; ++k)
            if (entry[(g - k + group_count) % group_count] >= 0) {
                prev = (g - k + group_count) % group_count;
                break;
            }
        for (int32_t k = 1; k < group_count; ++k)
            if (entry[(g + k) % group_count] >= 0) {
                next = (g + k) % group_count;
                break;
            }
        // The entry and every plane right of it, around the group's cycle.
        int32_t p = entry[g];
        for (int32_t steps = 0; steps < n && p >= 0; ++steps) {
            nav[size_t(p)][dir_up] = entry[prev];
            nav[size_t(p)][dir_down] = entry[next];
            // Follows the finished right links, which already leave out locked planes, so they
            // must be set before this loop. Plane 8 is not reached and keeps -1 for up and down.
            p = nav[size_t(p)][dir_right];
            if (p == entry[g])
                break;
        }
    }
}

void cUIPlaneScreen::OnOpen() {
    cUIMenuScreen::OnOpen();
    BuildNavigation();
    for (size_t i = 0; i < skins.size(); ++i) {
        // Selectors beyond the nine planes are shown as locked.
        const bool unlocked = i < size_t(n) && nav[i][0] >= 0;
        if (gui_elem_t* e = skins[i].normal.get())
            e->set_visible(unlocked);
        if (gui_elem_t* e = skins[i].locked.get())
            e->set_visible(!unlocked);
    }
    HighlightSkins(1.0f);
}

void cUIPlaneScreen::HighlightSkins(float rate) {
    const int32_t group = GroupOf(cursor);
    for (size_t i = 0; i < skins.size(); ++i) {
        const int32_t plane = int32_t(i);
        // The cursor's plane is lit, the rest of its group half lit and other groups transparent.
        // The test for a negative group matters when the cursor is on no plane: extra skins also
        // have group -1 and would otherwise match.
        const float4& target = GroupOf(plane) != group || group < 0 ? dark : plane == cursor ? lit : half_lit;
        if (gui_elem_t* e = skins[i].normal.get())
            menu_approach_color(e, target, rate);
        if (gui_elem_t* e = skins[i].locked.get())
            menu_approach_color(e, target, rate);
    }
}

void cUIPlaneScreen::Update() {
    cUIMenuScreen::Update();
    const gui_menu_t* m = menu.get();
    HighlightSkins(m ? m->selection_fade_speed : 1.0f);
}

void cUIPlaneScreen::HandleInput(const ui_input_t& in) {
    if (menu_input::click(in) && in.mouse) {
        const float mx = float(in.mouse->cursor_x);
        const float my = input ? float(input->get_mouse_gui_y()) : 0.0f;
        const int32_t group = GroupOf(cursor);
        for (size_t i = 0; i < skins.size() && group >= 0; ++i) {
            gui_elem_t* locked = skins[i].locked.get();
            gui_elem_t* normal = skins[i].normal.get();
            // Only unlocked skins of the cursor's own group take the click, since the other groups
            // are transparent.
            if (GroupOf(int32_t(i)) != group || (locked && locked->is_visible()) || !normal ||
                !normal->hit_test(mx, my, true))
                continue;
            frontend_manager.PlayMenuSound(1);
            // A click on a skin moves the cursor without choosing, and the return keeps the menu
            // from handling the same click.
            SetCursor(int32_t(i));
            return;
        }
    }
    cUIMenuScreen::HandleInput(in);
}

int32_t cUIPlaneScreen::NavigateCursor(int32_t index, int32_t direction) {
    // Only the nine planes have moves; from another entry the cursor keeps its place.
    if (index < 0 || index >= n || direction < 0 || direction >= nav_slots)
        return -1;
    return nav[size_t(index)][size_t(direction)];
}

bool cUIPlaneScreen::OnItemChosen(int32_t, int32_t index, stringhash action, const ui_input_t&) {
    // An entry without an action counts as handled, and nothing is stored or opened.
    if (action.value == 0)
        return true;
    // The plane is stored before the character menu is pushed, so the choice is in place when that
    // menu opens.
    if (kdr_global_data)
        kdr_global_data->set_player_plane_index(int8_t(index));
    frontend_report_choice(name, index);
    SelectEar(GroupOf(index));
    frontend_manager.PushScreen("character_menu", false);
    return true;
}

void cUIPlaneScreen::OnEvent(stringhash id, const char*, int32_t) {
    // The plane was changed elsewhere, so the cursor follows the stored index.
    if (id == chronome_changed && kdr_global_data)
        choice_set_cursor(*this, kdr_global_data->arcade_mode_player_plane_index);
}

void cUIPlaneScreen::OnReleaseGui() {
    cUIMenuScreen::OnReleaseGui();
    // The references point into the GUI being released; Build collects them anew.
    skins.clear();
}
