/*
 * Runs a screen's life over GUI elements it only borrows: Open binds the root by name and starts a
 * transition, each update steps it, and its end after a Close releases the root. Slide and fade
 * share one progress value that runs from 1 down to 0; the open flag decides which way it is read,
 * so Open and Close can reverse each other half-way. BindGui does the layout around the subclass's
 * Build and can run again on a screen whose root has gone. Held elements may vanish between
 * updates, so they are fetched through their references and tested for null.
 */
#include "Gui/Widgets/ui_screen.h"

#include <cmath>

#include "Core/locale.h"
#include "Gui/frontend_state.h"
#include "Gui/gui_scene.h"
#include "Gui/gui_text.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

namespace {

constexpr float ease_rate = 0.1f;
constexpr stringhash credits_screen_name = name_hash("credits_screen");
constexpr stringhash label_name = name_hash("label");
constexpr stringhash ear_name = name_hash("ful");
constexpr stringhash rose_name = name_hash("rose");
constexpr stringhash label_below_name = name_hash("label_alatet");
constexpr stringhash helpline_name = name_hash("helpline");

gui_elem_t* find_gui(entity_t* root, stringhash name) { return root ? as_gui_elem(root->find_by_name_hash(name)) : nullptr; }

// Moves the alpha a tenth of the remaining way per call, so it nears the target without a fixed
// end: from 0 towards 1 it goes 0.1, 0.19, 0.271.
void ease_alpha(gui_elem_t* e, float target) {
    if (!e)
        return;
    float4 c = e->get_color();
    c.w += (target - c.w) * ease_rate;
    e->set_color(c);
}

} // namespace

entity_t* ui_find_gui_node(const char* name) {
    gui_scene_t* scene = frontend_state ? frontend_state->attached_scene.get() : nullptr;
    return scene ? scene->find_by_name(name) : nullptr;
}

// Clear bits win over set bits: the defaults are 0x224, and a screen that clears given_x starts
// with 0x220. The hash is taken from the member name, which must stay declared before it, since
// members initialise in declaration order.
cUIScreen::cUIScreen(const char* screen_name, uint32_t set_flags, uint32_t clear_flags)
    : name(screen_name ? screen_name : ""), name_hash(name.c_str()),
      flags((ui_screen_flag::defaults | set_flags) & ~clear_flags) {}

cUIScreen::~cUIScreen() = default;

// Looks the element up by name instead of through gui_root, so a screen that is not bound can be
// parked too.
void cUIScreen::ParkGui() {
    gui_elem_t* root = as_gui_elem(ui_find_gui_node(name.c_str()));
    if (!root)
        return;
    if (IsFade()) {
        float4 c = root->get_color();
        c.w = 0.0f;
        root->set_color(c);
    } else {
        root->position.x = gui_space_width;
    }
}

float cUIScreen::TransitionStep() { return IsFade() ? 1.0f / 120.0f : 1.0f / 30.0f; }

void cUIScreen::SetAlpha(float alpha) {
    if (gui_elem_t* root = gui_root.get()) {
        float4 c = root->get_color();
        c.w = alpha;
        root->set_color(c);
    }
}

// Turns the progress round for the new direction; from rest, 0 becomes 1. With instant it is 0 at
// once, and the next step ends the transition.
void cUIScreen::RestartTransition() {
    if (IsFade()) {
        progress = (flags & ui_screen_flag::instant) ? 0.0f : 1.0f - progress;
        return;
    }
    // The closing curve mirrors the opening one, so a reversal half-way keeps the root where it is.
    const double p = progress;
    // With open_x 240, an opening at progress 0.5 has the root at 0.125 * 1040 + 240 = 370.
    // Closing from there gives the cube root of 0.875, about 0.956, and 0.875 * -1040 + 1280 is
    // 370 again.
    progress = float(std::pow(1.0 - p * p * p, 0.3333333432674408));
}

void cUIScreen::ApplyTransition() {
    gui_elem_t* root = gui_root.get();
    if (!root)
        return;
    if (IsFade()) {
        // t is how far the screen is faded in, whichever way it is going. The smoothstep curve
        // flattens both ends: t 0.25 gives alpha 0.15625.
        const float t = IsOpen() ? 1.0f - progress : progress;
        SetAlpha((3.0f - 2.0f * t) * t * t);
        return;
    }
    const float a = IsOpen() ? gui_space_width : float(open_x);
    const float b = IsOpen() ? float(open_x) : gui_space_width;
    root->position.x = std::trunc(progress * progress * progress * (a - b) + b);
}

void cUIScreen::UpdateTransition() {
    if (!transition_running)
        return;
    if (!IsBound()) {
        // Opened or closed without a root: there is nothing to slide or fade, and a screen that waits
        // for its transition to go on would wait for ever. A root lost mid-way to a scene switch waits
        // for the next scene to bind it instead.
        if (!ends_unbound_)
            return;
        progress = 0.0f;
        FinishTransition();
        return;
    }
    // A full slide takes 30 updates, a full fade 120.
    const float step = TransitionStep();
    progress -= step;
    // Steps of 1/120 do not add up to 1 exactly in float: what is left of the last one ends it too.
    const bool done = progress <= step * 0.001f;
    if (done)
        progress = 0.0f;
    ApplyTransition();
    if (done)
        FinishTransition();
}

void cUIScreen::FinishTransition() {
    ends_unbound_ = false;
    // Cleared before the hook, so that a Close made inside OnTransitionDone can set it again
    // without being overwritten.
    transition_running = false;
    OnTransitionDone();
    // A screen may close as soon as it has opened: that closing runs on.
    if (!transition_running && !IsOpen())
        ReleaseGui();
}

void cUIScreen::ClearGui() {
    gui_root = {};
    ForgetElements();
}

void cUIScreen::ForgetElements() {
    label = {};
    rose = {};
    helpline = {};
    helpline_menu = {};
    ful = {};
}

// A touch already held when focus arrives sets the latch, and ReleaseInputLatch drops it once no
// touch is left, so a press begun earlier can be told from a new one.
void cUIScreen::OnFocus() { input_latch = input && input->front_touch.is_touching(); }

void cUIScreen::Update() {
    if (gui_elem_t* ear = ful.get()) {
        float4 c = ear->get_color();
        c.w += (ful_target_alpha - c.w) * ease_rate;
        ear->set_color(c);
    }
    if (!HasFocus())
        ease_alpha(helpline.get(), 0.0f);
}

void cUIScreen::UpdateFocused() { ease_alpha(helpline.get(), 1.0f); }

void cUIScreen::HandleInput(const ui_input_t& in) {
    // Both are reset first, so a click lasts for one call and IsHelplineButton does not answer
    // from an earlier one.
    helpline_clicked = false;
    helpline_button = -1;
    if (gui_helpline_t* h = helpline_menu.get())
        h->get_button_under_mouse(in, helpline_button, helpline_clicked);
    // A right click anywhere is the help line's back button, with or without a help line.
    if (in.mouse && in.mouse->button_pressed(1)) {
        helpline_button = 13;
        helpline_clicked = true;
    }
}

void cUIScreen::ReleaseInputLatch(const ui_input_t& in) {
    if (input_latch && !(in.touch && in.touch->is_touching()))
        input_latch = false;
}

void cUIScreen::Open(int32_t x) {
    // Settled before BindGui, which derives available_width from it.
    open_x = IsFade() ? 0 : (flags & ui_screen_flag::given_x) ? x : GetOpenX();
    helpline_button = -1;
    helpline_clicked = false;
    BindGui();
    flags |= ui_screen_flag::open;
    RestartTransition();
    transition_running = true;
    ends_unbound_ = !IsBound();
    OnOpen();
}

void cUIScreen::Close() {
    // The hook runs while the open flag is still set; the GUI itself goes only when the transition
    // ends.
    OnBeginClose();
    flags &= ~ui_screen_flag::open;
    RestartTransition();
    transition_running = true;
    ends_unbound_ = !IsBound();
}

void cUIScreen::GiveFocus() {
    flags |= ui_screen_flag::focus;
    ful_target_alpha = 0.0f;
    OnFocus();
}

void cUIScreen::LoseFocus() {
    flags &= ~ui_screen_flag::focus;
    OnFocusLost();
}

void cUIScreen::BindGui() {
    // A root that still exists ends the call. A deleted one reads as null here, and the stale
    // elements are dropped below even if no new root is found.
    if (gui_root.get())
        return;
    gui_elem_t* root = as_gui_elem(ui_find_gui_node(name.c_str()));
    gui_root = {};
    ForgetElements();
    if (!root)
        return;
    gui_root = entity_ref_t<gui_elem_t>(root);
    // With a root the transition can play out, so it no longer has to end at its first step.
    ends_unbound_ = false;
    // Only credits that are shown keep the fonts' names; their release turns this off again.
    if (name_hash == credits_screen_name && current_locale)
        current_locale->credits_text_mode = 1;
    for (entity_t* c = root->first_child; c; c = c->next_sibling)
        if (c->name == label_name) {
            label = entity_ref_t<gui_elem_t>(as_gui_elem(c));
            break;
        }
    ful = entity_ref_t<gui_elem_t>(find_gui(root, ear_name));
    rose = entity_ref_t<gui_elem_t>(find_gui(root, rose_name));
    gui_elem_t* label_below = find_gui(root, label_below_name);

    root->activate_now(false);
    ful_target_alpha = 0.0f;
    if (gui_elem_t* ear = ful.get()) {
        float4 c = ear->get_color();
        c.w = 0.0f;
        ear->set_color(c);
    }
    const float margin = (flags & ui_screen_flag::covers) && frontend_state
                             ? frontend_state->cover_margin + frontend_state->right_cover_width
                             : 0.0f;
    // Build may align elements, so the width has to be known before it: open_x 240 without covers
    // leaves 1040.
    available_width = gui_space_width - float(open_x) - margin;

    Build();

    // The ear element stays hidden once built; SelectEar only picks among its children.
    if (gui_elem_t* ear = ful.get())
        ear->set_visible(false);
    ful = {};

    if (gui_elem_t* title = label.get()) {
        AlignElementX(title, 1, 0.0f);
        // Without the element to follow, a plain label lies at y 50 and a text label at 79.
        float y = label_below ? label_below->position.y : label_y;
        if (title->is_kind_of(gui_text_t::static_class_index()))
            y += text_label_drop;
        title->position.y = y;
    }
    if (gui_elem_t* r = rose.get())
        AlignElementX(r, 1, 0.0f);
    BindHelpline(root);
    // On a first Open the open flag is still clear and progress is 0, so this puts the root at its
    // closed place, x 1280 or alpha 0. A screen bound again while open gets the place its progress
    // calls for.
    ApplyTransition();
}

void cUIScreen::BindHelpline(gui_elem_t* root) {
    gui_elem_t* line = find_gui(root, helpline_name);
    helpline = entity_ref_t<gui_elem_t>(line);
    gui_helpline_t* menu =
        line && line->is_kind_of(gui_helpline_t::static_class_index()) ? static_cast<gui_helpline_t*>(line) : nullptr;
    helpline_menu = entity_ref_t<gui_helpline_t>(menu);
    if (!line)
        return;
    // A gui_helpline_t can opt out of the alignment; an element of another kind is aligned
    // regardless.
    if (!menu || menu->auto_align_right)
        AlignElementX(line, 2, float(frontend_state ? frontend_state->layout_margin : 64));
    // Starts invisible; UpdateFocused eases it in once the screen has focus.
    float4 c = line->get_color();
    c.w = 0.0f;
    line->set_color(c);
}

void cUIScreen::ReleaseGui() {
    // The hook comes first, while the subclass can still reach the root and the standard elements.
    OnReleaseGui();
    ForgetElements();
    if (gui_elem_t* root = gui_root.get())
        root->deactivate_now();
    gui_root = {};
}

void cUIScreen::ForceRelease() {
    // A closing screen without a root is let go too, before its transition's end would run.
    if (IsOpen() || (!IsBound() && !transition_running))
        return;
    // Progress 0 with the open flag clear is the closed rest state, so a later Open starts from
    // the far end and not from half-way.
    progress = 0.0f;
    transition_running = false;
    ends_unbound_ = false;
    ReleaseGui();
}

void cUIScreen::SelectEar(int32_t n) {
    ful_target_alpha = 1.0f;
    gui_elem_t* ear = ful.get();
    if (!ear)
        return;
    int32_t i = 0;
    // i counts every child, including those that are no GUI element, so n is a position among all
    // children.
    for (entity_t* c = ear->first_child; c; c = c->next_sibling, ++i)
        if (gui_elem_t* g = as_gui_elem(c))
            g->set_visible(i == n);
}

// Turns a place within the screen into an x relative to the element's parent. The root's own x is
// left out, so the result holds while the screen slides. With available_width 1040, a 200-wide
// element and a margin of 64, centring without hcenter_fix gives 420, and right alignment gives
// 776 if min_x equals the element's x; an ancestor at x 20 lowers either by 20.
void cUIScreen::AlignElement(float& x_out, gui_elem_t* element, int32_t mode, float value) {
    if (!element || mode < 0 || mode > 2)
        return;
    float min_x = 0.0f, max_x = 0.0f;
    const float width = element->measure_width(min_x, max_x, false, false);
    float ancestors = 0.0f;
    const entity_t* root = gui_root.get();
    for (entity_t* p = element->parent; p && p != root; p = p->parent) {
        const gui_elem_t* g = as_gui_elem(p);
        if (!g)
            break;
        ancestors += g->position.x;
    }
    float x = value;
    if (mode == 1) {
        x = (available_width - width) * 0.5f;
        if (element->hcenter_fix)
            x -= min_x;
    } else if (mode == 2) {
        // min_x - position.x is how far the measured left edge lies from the element's origin;
        // taking it off puts the measured right edge at the margin.
        x = available_width - value - (min_x - element->position.x) - width;
    }
    x_out = x - ancestors;
}

void cUIScreen::AlignElementX(gui_elem_t* element, int32_t mode, float value) {
    if (element)
        AlignElement(element->position.x, element, mode, value);
}
