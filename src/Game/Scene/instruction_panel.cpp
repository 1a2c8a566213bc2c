/*
 * Runs an instruction over a held stage as a small state machine. Bind finds the nodes, Show fills
 * them for the input device last used and raises the pause bit, HandleInput latches a confirm, and
 * Update consumes it and moves the state on. With a picture the states go opening, instruction,
 * turning, text_shown, closing, closed; without one, opening leads straight to text_shown. Both
 * routes enter the text through Read, which sets the stage switches. Close lowers the pause bit,
 * and Release also forgets the bound nodes.
 */
#include "Game/Scene/instruction_panel.h"

#include "Game/Scene/hud_context.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Game/World/GlobalData/profile_settings.h"
#include "Game/frontend_link.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_textformatter.h"
#include "Gui/ui_input.h"

namespace {

// Added once per Update and not scaled by frame time, so a fade lasts about twenty updates.
constexpr float transition_step = 0.05f;
constexpr float ease = 0.1f;

// Three runs of three: pad, mouse, keyboard. Show adds 0, 3 or 6 to a field of 0 to 2, so mouse
// field 2 gives index 5, "mouse_c"; this order and those offsets must change together.
const char* const preset_names[9] = {"type_a",  "type_b",  "type_c",     "mouse_a",    "mouse_b",
                                     "mouse_c", "keyboard_a", "keyboard_b", "keyboard_c"};

gui_elem_t* child_named(gui_elem_t* in, const char* name) {
    return in ? as_gui_elem(in->find_by_name(name)) : nullptr;
}

// A preset field outside 0..2 reads as the first preset.
int32_t preset_field(uint32_t mask) {
    const cProfileSettings* s = GetActiveSettings();
    const uint32_t v = s ? s->GetField(mask) : 0;
    return v <= 2 ? int32_t(v) : 0;
}

// The node's children: visible when named P, "instruction" or "controller"; the last named P or
// "instruction" is the picture, the "controller" one the pad marker.
void show_page(gui_elem_t* node, stringhash preset, gui_elem_t*& picture, gui_elem_t*& marker) {
    // Emptied before the null check because Show reuses the same two variables for the second
    // page: without a second node they would still hold the first page's picture and marker.
    picture = marker = nullptr;
    if (!node)
        return;
    const stringhash instruction("instruction"), controller("controller");
    for (entity_t* c = node->first_child; c; c = c->next_sibling) {
        gui_elem_t* g = as_gui_elem(c);
        if (!g)
            continue;
        const stringhash name = c->name;
        g->set_visible(name == preset || name == instruction || name == controller);
        if (name == preset || name == instruction)
            picture = g;
        else if (name == controller && !marker)
            marker = g;
    }
}

// Covers a tenth of the remaining distance per call: from 1 towards 0 it gives 0.9, 0.81, 0.729,
// nearing the target without landing on it at once.
void ease_alpha(gui_elem_t* e, float target) {
    if (e)
        set_alpha(e, e->get_color().w + (target - e->get_color().w) * ease);
}

} // namespace

hud_instruction_panel_t::hud_instruction_panel_t() : pause_bit(frontend_alloc_audio_pause_bit(false)) {
    first_fader.set_rates(6.0f, 4.0f);
    first_fader.blink_rise_speed = first_fader.blink_dip_speed = 3.0f;
    second_fader.set_rates(6.0f, 4.0f);
    second_fader.blink_rise_speed = second_fader.blink_dip_speed = 3.0f;
}

void hud_instruction_panel_t::Bind(gui_elem_t* node) {
    root = entity_ref_t<gui_elem_t>(node);
    if (node)
        node->set_visible(false);
    controller_group = entity_ref_t<gui_elem_t>(child_named(node, "controller_group"));
    mouse_group = entity_ref_t<gui_elem_t>(child_named(node, "mouse_group"));
    keyboard_group = entity_ref_t<gui_elem_t>(child_named(node, "keyboard_group"));
    gui_elem_t* tg = child_named(node, "text_group");
    text_group = entity_ref_t<gui_elem_t>(tg);
    entity_t* t = tg ? tg->find_by_name("text") : nullptr;
    // find_by_name matches the name alone, so the class is checked before the cast; an element of
    // another class leaves the reference empty and Show skips the text.
    text_element = entity_ref_t<gui_textformatter_t>(
        t && t->is_kind_of(gui_textformatter_t::static_class_index()) ? static_cast<gui_textformatter_t*>(t) : nullptr);
    group = controller_group;
}

void hud_instruction_panel_t::Show(const char* first_name, const char* second_name, const char* markup,
                                   hud_fader_t* animator, stage_flag_t a, stage_flag_t b) {
    first = first_name ? first_name : "";
    second = second_name ? second_name : "";
    text = markup ? markup : "";

    int32_t preset = 0;
    switch (hud_last_input_device()) {
    case 1:
        group = mouse_group;
        preset = 3 + preset_field(cProfileSettings::mouse_preset_mask);
        break;
    case 2:
        group = keyboard_group;
        preset = 6 + preset_field(cProfileSettings::keyboard_preset_mask);
        break;
    default:
        group = controller_group;
        preset = preset_field(cProfileSettings::gamepad_preset_mask);
        break;
    }
    const stringhash p(preset_names[preset]);
    gui_elem_t* g = group.get();
    for (gui_elem_t* each : {controller_group.get(), mouse_group.get(), keyboard_group.get()})
        if (each)
            each->set_visible(each == g);

    const stringhash first_hash(first.c_str()), second_hash(second.c_str()), controller("controller");
    gui_elem_t* n1 = nullptr;
    gui_elem_t* n2 = nullptr;
    for (entity_t* c = g ? g->first_child : nullptr; c; c = c->next_sibling) {
        gui_elem_t* e = as_gui_elem(c);
        if (!e)
            continue;
        const stringhash name = c->name;
        // An empty name is ruled out before the hashes are compared, so it selects no child. If
        // both names are equal, the first match becomes page one and a further match page two.
        const bool is_first = !first.empty() && name == first_hash;
        const bool is_second = !second.empty() && name == second_hash;
        e->set_visible(is_first || is_second || name == controller);
        if (is_first && !n1)
            n1 = e;
        else if (is_second && !n2)
            n2 = e;
    }
    first_node = entity_ref_t<gui_elem_t>(n1);
    second_node = entity_ref_t<gui_elem_t>(n2);

    if (gui_textformatter_t* t = text_element.get())
        t->set_text(text.c_str());
    if (gui_elem_t* r = root.get()) {
        r->set_visible(true);
        set_alpha(r, 0.0f);
    }

    first_fader.element = {};
    second_fader.element = {};
    // Update tells page two from page one by the second fader's blink_state; a value left from an
    // earlier showing would make the first confirm skip page two.
    first_fader.blink_state = second_fader.blink_state = 0;
    first_fader.blink_value = second_fader.blink_value = 1.0f;
    first_pad_marker = second_pad_marker = {};
    if (n1) {
        set_alpha(g, 1.0f);
        set_alpha(text_group.get(), 0.0f);
        gui_elem_t* picture = nullptr;
        gui_elem_t* marker = nullptr;
        show_page(n1, p, picture, marker);
        first_fader.attach(picture);
        first_fader.set(1.0f);
        first_pad_marker = entity_ref_t<gui_elem_t>(marker);
        set_alpha(marker, 1.0f);
        show_page(n2, p, picture, marker);
        second_fader.attach(picture);
        second_fader.set(0.0f);
        second_pad_marker = entity_ref_t<gui_elem_t>(marker);
        set_alpha(marker, 0.0f);
    } else {
        // Without a first picture the text stands alone, even if the second name matched a child.
        set_alpha(g, 0.0f);
        set_alpha(text_group.get(), 1.0f);
    }

    hud_animator = animator;
    flag_a = a;
    flag_b = b;
    state = opening;
    timer = 0.0f;
    confirmed = false;
    frontend_set_audio_pause(pause_bit, true);
}

void hud_instruction_panel_t::Update() {
    // A confirm lasts one update: it is cleared before the switch, so one made during opening or
    // turning is dropped and cannot carry over to the next page.
    const bool confirm = confirmed;
    confirmed = false;
    gui_elem_t* r = root.get();
    switch (state) {
    case opening:
        timer += transition_step;
        set_alpha(r, hud_smooth(timer));
        if (timer >= 1.0f) {
            set_alpha(r, 1.0f);
            timer = 0.0f;
            if (first_node.get()) {
                state = instruction;
                first_fader.start_blink(0);
            } else {
                state = text_shown;
                Read();
            }
        }
        break;
    case instruction: {
        const bool second_picture = second_fader.element.get() != nullptr;
        const bool second_blinks = second_picture && second_fader.blink_state != 0;
        if (confirm) {
            // With two pages, the first confirm finds the second picture not yet blinking and
            // flips to it; the next finds it blinking and starts the turn to the text. With one
            // page the first confirm turns at once.
            if (!second_picture || second_blinks) {
                state = turning;
                timer = 0.0f;
                (second_blinks ? second_fader : first_fader).stop_blink();
            } else {
                first_fader.stop_blink();
                first_fader.target = 0.0f;
                second_fader.set(1.0f);
                second_fader.start_blink(0);
                timer = 0.0f;
            }
        } else if (second_blinks) {
            // second_blinks was read before any confirm was handled, so the markers start to cross
            // on the update after the flip.
            ease_alpha(first_pad_marker.get(), 0.0f);
            ease_alpha(second_pad_marker.get(), 1.0f);
        }
        break;
    }
    case turning:
        timer += transition_step;
        set_alpha(group.get(), hud_smooth(1.0f - timer));
        set_alpha(text_group.get(), hud_smooth(timer));
        if (timer >= 1.0f) {
            state = text_shown;
            timer = 0.0f;
            // The timer can step past 1, so the exact end values are written here.
            set_alpha(group.get(), 0.0f);
            set_alpha(text_group.get(), 1.0f);
            Read();
        }
        break;
    case text_shown:
        if (confirm) {
            // IsShowing is false from here on, so further confirms are ignored, but the pause bit
            // stays up until Close: the panel keeps its hold through the fade.
            state = closing;
            timer = 0.0f;
            if (hud_animator)
                hud_animator->stop_blink();
        }
        break;
    case closing:
        timer += transition_step;
        set_alpha(r, hud_smooth(1.0f - timer));
        if (timer >= 1.0f)
            Close();
        break;
    default:
        break;
    }
    // The pictures shine between half and full brightness.
    for (hud_fader_t* f : {&first_fader, &second_fader}) {
        // Blink and page fade multiply: a smoothed blink of 0.5 with current at 0.4 gives 0.75 *
        // 0.4 = 0.3. Once Close has emptied the elements, no picture is written.
        f->Update();
        if (gui_elem_t* picture = f->element.get())
            set_alpha(picture, (hud_smooth(f->blink_value) * 0.5f + 0.5f) * f->current);
    }
    // The held stage does not give itself its look.
    if (state != closed && current_stage)
        current_stage->apply_slow_motion_look();
}

void hud_instruction_panel_t::Read() {
    // The switches are written only while the panel holds the game, so no save is under way.
    kelodrav_scene_t* stage = current_stage;
    // The flags are pointers to members, applied to whichever stage is current now. With no stage
    // or the pause bit down they are skipped, while the HUD animator still blinks.
    if (stage && (hud_audio_pause_mask() & pause_bit) != 0) {
        if (flag_a)
            stage->*flag_a = true;
        if (flag_b)
            stage->*flag_b = true;
    }
    if (hud_animator)
        hud_animator->start_blink(0);
}

void hud_instruction_panel_t::HandleInput(const ui_input_t& in) {
    if (!IsShowing())
        return;
    bool confirm = menu_input::confirm_pressed(in) || menu_input::key_pressed(in, menu_input::key_enter) ||
                   menu_input::key_pressed(in, menu_input::key_space) || menu_input::click(in);
    if (in.touch)
        for (size_t i = 0; i < in.touch->touches.size() && !confirm; ++i)
            confirm = in.touch->touch_began(int(i));
    if (!confirm)
        return;
    if (gui_hooks.play_menu_sound)
        gui_hooks.play_menu_sound(1);
    // Only a latch: several confirms between two updates count as one, and the state moves in
    // Update.
    confirmed = true;
}

void hud_instruction_panel_t::Forget() {
    first_fader.element = {};
    second_fader.element = {};
    first_node = second_node = first_pad_marker = second_pad_marker = {};
    hud_animator = nullptr;
    flag_a = flag_b = nullptr;
    confirmed = false;
}

void hud_instruction_panel_t::Close() {
    state = closed;
    timer = 0.0f;
    frontend_set_audio_pause(pause_bit, false);
    if (gui_elem_t* r = root.get()) {
        set_alpha(r, 0.0f);
        r->set_visible(false);
    }
    Forget();
}

void hud_instruction_panel_t::StepAside(bool aside) {
    // Only visibility changes; the state, timer and pause bit stay, so the panel still holds the
    // game while aside. A closed panel is skipped, or coming back would reveal its hidden root.
    if (gui_elem_t* r = root.get(); r && state != closed)
        r->set_visible(!aside);
}

void hud_instruction_panel_t::Release() {
    // Left showing, it would hold the next stage and read that stage's first confirm.
    Close();
    // Emptied after Close, which needs the root to hide it.
    root = controller_group = mouse_group = keyboard_group = group = text_group = {};
    text_element = {};
}
