/*
 * Runs a choice list over the HUD as a cycle of four states: closed, opening, open, closing and
 * closed again. Open holds the game and starts the fade-in, Update advances both fades, and
 * HandleInput acts once the list is fully open. A pick goes through Choose, which records it,
 * starts the fade-out and calls the script; the game stays held until Update ends that fade with
 * Close. Bind supplies the nodes beforehand, and the order of the highlights is the numbering of
 * the choices.
 */
#include "Game/Scene/route_selector.h"


#include "App/application.h"
#include "Game/Scene/hud_animators.h"
#include "Game/Scene/hud_context.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/frontend_link.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_hooks.h"
#include "Gui/ui_input.h"

namespace {

// Added to the timer on each update, so a fade from 0 to 1 takes about 20 updates.
constexpr float transition_step = 0.05f;
// The share of the remaining distance a highlight covers per update: from 0 towards 1 it goes 0.1,
// 0.19, 0.271.
constexpr float ease = 0.1f;
constexpr int pad_up = 0;
constexpr int pad_down = 1;
constexpr int key_up = 200;
constexpr int key_down = 208;
constexpr int32_t dir_up = 1;
constexpr int32_t dir_down = 2;

void play_sound(int32_t n) {
    if (gui_hooks.play_menu_sound)
        gui_hooks.play_menu_sound(n);
}

bool pad_held(const ui_input_t& in, int button) { return in.pad && in.pad->button_value(button) >= 0.5f; }
float stick_y(const ui_input_t& in) { return in.pad ? in.pad->axis(1) : 0.0f; }
bool key_held(const ui_input_t& in, int key) { return in.keyboard && in.keyboard->key_down(key); }

} // namespace

hud_route_selector_t::hud_route_selector_t() : pause_bit(frontend_alloc_audio_pause_bit(false)) {}

void hud_route_selector_t::Bind(gui_elem_t* node) {
    root = entity_ref_t<gui_elem_t>(node);
    highlights.clear();
    if (!node)
        return;
    node->set_visible(false);
    entity_t* holder = node->find_by_name("menu_highlights");
    // Children that are not GUI elements take no index, so a choice's number is its place among
    // the GUI children alone.
    for (entity_t* c = holder ? holder->first_child : nullptr; c; c = c->next_sibling)
        if (gui_elem_t* g = as_gui_elem(c))
            highlights.emplace_back(g);
}

void hud_route_selector_t::Open(int32_t owner_handle) {
    if (gui_elem_t* r = root.get()) {
        r->set_visible(true);
        // Shown but transparent: the fade in Update starts from here, without a flash of the full
        // list.
        set_alpha(r, 0.0f);
    }
    owner = owner_handle;
    state = opening;
    timer = 0.0f;
    frontend_set_audio_pause(pause_bit, true);
    repeat.Reset();
    selection = 0;
    for (const entity_ref_t<gui_elem_t>& h : highlights)
        set_alpha(h.get(), 0.0f);
}

void hud_route_selector_t::Update() {
    gui_elem_t* r = root.get();
    if (state == opening) {
        timer += transition_step;
        if (timer >= 1.0f) {
            set_alpha(r, 1.0f);
            state = open;
            timer = 0.0f;
        } else {
            set_alpha(r, hud_smooth(timer));
        }
    } else if (state == closing) {
        timer += transition_step;
        if (timer >= 1.0f)
            Close();
        else
            set_alpha(r, hud_smooth(1.0f - timer));
    }
    // This runs in every state: outside open each target is 0, so the highlights fade out along
    // with the closing list.
    for (size_t i = 0; i < highlights.size(); ++i) {
        gui_elem_t* h = highlights[i].get();
        if (!h)
            continue;
        const float target = state == open && int32_t(i) == selection ? 1.0f : 0.0f;
        const float a = h->get_color().w;
        set_alpha(h, a + (target - a) * ease);
    }
    // The held stage does not give itself its look.
    if (state != closed && current_stage)
        current_stage->apply_slow_motion_look();
}

void hud_route_selector_t::HandleInput(const ui_input_t& in) {
    if (state != open)
        return;
    if (menu_input::confirm_pressed(in) || menu_input::key_pressed(in, menu_input::key_enter) ||
        menu_input::key_pressed(in, menu_input::key_space)) {
        play_sound(1);
        Choose(selection);
        return;
    }
    const bool click = menu_input::click(in);
    // A resting cursor does not count, or it would at once take back a selection made with the
    // keys or the pad.
    const bool moved = in.mouse && (in.mouse->current.x != 0 || in.mouse->current.y != 0);
    if (moved || click) {
        const float mx = in.mouse ? float(in.mouse->cursor_x) : 0.0f;
        const float my = input ? float(input->get_mouse_gui_y()) : 0.0f;
        for (size_t i = 0; i < highlights.size(); ++i) {
            gui_elem_t* h = highlights[i].get();
            if (!h || !h->hit_test(mx, my, true))
                continue;
            if (click) {
                play_sound(1);
                selection = int32_t(i);
                Choose(selection);
            } else if (int32_t(i) != selection) {
                selection = int32_t(i);
                play_sound(2);
            }
            return;
        }
    }
    const bool up = pad_held(in, pad_up) || stick_y(in) >= 0.5f || key_held(in, key_up);
    const bool down = pad_held(in, pad_down) || stick_y(in) <= -0.5f || key_held(in, key_down);
    // Up wins when both directions are held. With the focus lost the code is 0, as if the
    // direction had been let go.
    const int32_t code = hud_focus_lost() ? 0 : up ? dir_up : down ? dir_down : 0;
    if (!repeat.Update(code, false))
        return;
    play_sound(2);
    // Without choices a direction changes nothing.
    const int32_t count = int32_t(highlights.size());
    if (count == 0)
        return;
    // Adding count before the modulo keeps the step up from going negative: with 3 choices, up
    // from 0 gives (0 + 3 - 1) % 3 = 2, and down from 2 gives 0.
    if (repeat.Direction() == dir_up)
        selection = (selection + count - 1) % count;
    else
        selection = (selection + 1) % count;
}

void hud_route_selector_t::Choose(int32_t index) {
    if (state == closed || state == closing)
        return;
    // Set before the script runs, so a second Choose from within the callback is ignored.
    state = closing;
    timer = 0.0f;
    stage_tracker().prologue_route = index;
    // A module without the function leaves the choice unanswered; the selector closes all the same.
    asIScriptFunction* f = application ? application->script_host.find_function("prologue_route_selector_choice") : nullptr;
    // The function must take exactly two parameters, since two arguments are set below.
    asIScriptContext* context = f && f->GetParamCount() == 2 ? application->script_host.get_free_context() : nullptr;
    if (!context || context->Prepare(f) < 0)
        return;
    context->SetArgDWord(0, AngelScript::asDWORD(index));
    context->SetArgDWord(1, AngelScript::asDWORD(owner));
    context->Execute();
}

void hud_route_selector_t::Close() {
    state = closed;
    timer = 0.0f;
    frontend_set_audio_pause(pause_bit, false);
    if (gui_elem_t* r = root.get()) {
        set_alpha(r, 0.0f);
        r->set_visible(false);
    }
}

void hud_route_selector_t::StepAside(bool aside) {
    if (gui_elem_t* r = root.get(); r && state != closed)
        r->set_visible(!aside);
}

void hud_route_selector_t::Release() {
    // Left open, it would answer the next stage's first confirm and keep that stage held.
    Close();
    // Forgotten only after Close, which still needs the root to hide it.
    root = {};
    highlights.clear();
}
