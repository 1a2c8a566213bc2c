/*
 * Shows one encyclopedia page at a time and scrolls its text. The list screen hands over the
 * chosen action as the entry and opens the viewer, which shows the page whose name hash matches.
 * Input moves a scroll target held between 0 and the text's scroll range, and each focused update
 * eases the shown position toward it.
 */
#include "Frontend/Screens/encyclopedia_screens.h"

#include "Frontend/frontend_manager.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_textformatter.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

namespace {

constexpr int key_up = 200;
constexpr int key_down = 208;
constexpr int pad_up = 0;
constexpr int pad_down = 1;
constexpr int32_t direction_up = 1;
constexpr int32_t direction_down = 2;

gui_elem_t* child_named(gui_elem_t* root, const char* name) {
    return root ? as_gui_elem(root->find_by_name(name)) : nullptr;
}

gui_textformatter_t* text_of(gui_elem_t* page) {
    entity_t* e = page ? page->find_by_name("text") : nullptr;
    return e && e->is_kind_of(gui_textformatter_t::static_class_index()) ? static_cast<gui_textformatter_t*>(e) : nullptr;
}

} // namespace

cUIEncyclopediaDetailsScreen::cUIEncyclopediaDetailsScreen(const char* screen_name)
    : cUIScreen(screen_name, 0x180, 0) {}

void cUIEncyclopediaDetailsScreen::Build() {
    gui_elem_t* root = gui_root.get();
    pages = entity_ref_t<gui_elem_t>(child_named(root, "pages"));
    scroll_button = entity_ref_t<gui_elem_t>(child_named(root, "scroll_button"));
}

// Zero without a text, which hides the scroll hint and holds the wheel's target at 0.
float cUIEncyclopediaDetailsScreen::ScrollRange() {
    gui_textformatter_t* t = text.get();
    return t ? t->get_scroll_range() : 0.0f;
}

// Starts afresh at each opening, since the entry may differ from the last one. The page must be
// picked before the scroll reset and the hint, as both work on its text.
void cUIEncyclopediaDetailsScreen::OnOpen() {
    cUIScreen::OnOpen();
    text = {};
    if (gui_elem_t* list = pages.get()) {
        for (entity_t* c = list->first_child; c; c = c->next_sibling) {
            gui_elem_t* page = as_gui_elem(c);
            if (!page)
                continue;
            // No page has the name hash 0: without an entry every page hides.
            const bool shown = entry.value != 0 && c->name == entry;
            page->set_visible(shown);
            // If several pages match, the first one with a text is the one that scrolls.
            if (shown && !text.get())
                text = entity_ref_t<gui_textformatter_t>(text_of(page));
        }
    }
    scroll = scroll_target = 0.0f;
    repeat.Reset();
    if (gui_textformatter_t* t = text.get())
        t->set_scroll(0.0f);
    if (gui_elem_t* hint = scroll_button.get()) {
        float4 c = hint->get_color();
        c.w = ScrollRange() > 0.0f ? 1.0f : 0.0f;
        hint->set_color(c);
    }
}

void cUIEncyclopediaDetailsScreen::UpdateFocused() {
    cUIScreen::UpdateFocused();
    // Covers the fraction scroll_ease of the remaining distance per update, so the movement slows
    // as it nears the target.
    scroll += (scroll_target - scroll) * scroll_ease;
    if (gui_textformatter_t* t = text.get())
        t->set_scroll(scroll);
}

void cUIEncyclopediaDetailsScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    // Back is handled first and returns, so a closing screen takes no scroll step.
    if (IsHelplineButton(13, true) || menu_input::cancel_pressed(in)) {
        frontend_manager.PlayMenuSound(1);
        frontend_manager.PopScreen();
        return;
    }
    const float range = ScrollRange();
    // Forward turns of the wheel go up the page.
    if (const int32_t w = in.mouse ? in.mouse->wheel : 0; w != 0) {
        // The step grows with the wheel count: w = 2 takes two steps off the target. The limits
        // below then cut it at the top or the end of the text.
        scroll_target -= scroll_step * float(w);
        if (w > 0 && scroll_target < 0.0f)
            scroll_target = 0.0f;
        if (w < 0 && scroll_target > range)
            scroll_target = range;
    }
    bool up = false, down = false;
    if (text.get()) {
        const pad_state_t* pad = in.pad;
        // These helpers read a missing keyboard or pad as not pressed, so the tests below need no
        // null checks.
        const auto key_held = [&](int k) { return in.keyboard && in.keyboard->key_down(k); };
        const auto value = [&](int b) { return pad ? pad->button_value(b) : 0.0f; };
        const auto axis = [&](int a) { return pad ? pad->axis(a) : 0.0f; };
        up = value(pad_up) >= 0.5f || axis(1) >= 0.6f || axis(3) >= 0.6f || key_held(key_up) ||
             IsHelplineButton(0, false);
        down = value(pad_down) >= 0.5f || axis(1) <= -0.6f || axis(3) <= -0.6f || key_held(key_down) ||
               IsHelplineButton(1, false);
    }
    // Up wins when both directions are held, and losing focus counts as letting go.
    const int32_t code = frontend_manager.focus_lost ? 0 : up ? direction_up : down ? direction_down : 0;
    // Called even with code 0, so that the repeat sees the release. It decides when a held
    // direction takes another step.
    if (!repeat.Update(code, false))
        return;
    frontend_manager.PlayMenuSound(2);
    if (code == direction_up) {
        scroll_target -= scroll_step;
        if (scroll_target < 0.0f)
            scroll_target = 0.0f;
    } else {
        scroll_target += scroll_step;
        if (scroll_target > range)
            scroll_target = range;
    }
}

void cUIEncyclopediaDetailsScreen::OnReleaseGui() {
    pages = {};
    text = {};
    scroll_button = {};
}

cUIPageListScreen::cUIPageListScreen(const char* screen_name, const char* viewer_name)
    : cUIMenuScreen(screen_name, 0x180, 0), viewer(viewer_name) {}

// Returns true even when no viewer opens, be it for a zero action or because no screen of the
// right kind has the viewer's name.
bool cUIPageListScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t&) {
    if (action.value == 0)
        return true;
    if (auto* details = dynamic_cast<cUIEncyclopediaDetailsScreen*>(frontend_manager.FindScreen(viewer))) {
        // Must be set before the screen opens, because OnOpen picks the page from it.
        details->entry = action;
        frontend_manager.OpenScreen(details, false);
    }
    return true;
}
