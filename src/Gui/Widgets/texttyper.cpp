/*
 * Runs a timed message through the states idle, delay, typing, display, fade-out and back to idle.
 * add_line leaves idle, update moves one state step per call, and start_line must run whenever
 * current_line moves to a new line, because type_step reads the character offsets it prepares. One
 * timer serves all states and is set again at each change. The line index picks both the text and
 * the element that shows it, while the sound count runs on across the lines of a message.
 */
#include "Gui/Widgets/texttyper.h"

#include <algorithm>
#include <cmath>

#include "Core/entity.h"
#include "Core/text_database.h"
#include "Gui/Widgets/logo_sequence.h"
#include "Gui/gui_text.h"
#include "Json/utf8.h"
#include "Sound/sound_entity.h"

namespace {

constexpr float frame_time = 1.0f / 60.0f;

// A period that is not a finite number would never run out (or never compare): it counts as none.
float period(float seconds) { return std::isfinite(seconds) ? seconds : 0.0f; }

} // namespace

// Appends to what is already bound, so binding a second time without clear would list the same
// elements twice and shift which element a line gets.
void texttyper_t::bind(entity_t* entity) {
    if (!entity)
        return;
    if (entity_t* list = entity->find_by_name("texts"))
        for (entity_t* c = list->first_child; c; c = c->next_sibling)
            if (c->is_kind_of(gui_text_t::static_class_index()))
                texts.emplace_back(static_cast<gui_text_t*>(c));
    if (entity_t* list = entity->find_by_name("sounds"))
        for (entity_t* c = list->first_child; c; c = c->next_sibling)
            if (c->is_kind_of(sound_entity_t::static_class_index()))
                sounds.emplace_back(static_cast<sound_entity_t*>(c));
}

void texttyper_t::configure(bool hold_display, float delay, float per_character, float display, float fade) {
    hold = hold_display;
    start_delay = delay;
    seconds_per_character = per_character;
    display_time = display;
    fade_time = fade;
}

void texttyper_t::set_color(const float4& c) {
    color = c;
    for (const entity_ref_t<gui_text_t>& ref : texts)
        if (gui_text_t* t = ref.get())
            t->set_color(c);
}

void texttyper_t::add_line(const std::string& key) {
    lines.emplace_back(key.empty() ? "" : text_database.lookup_string(key));
    if (state != IDLE)
        return;
    // All queued lines are looked at, not just the new one. An empty line followed by "AB" starts
    // on the second call, and the empty line still takes the first element.
    const bool something_to_type = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return !l.empty();
    });
    if (something_to_type) {
        state = DELAY;
        timer = period(start_delay);
    }
}

gui_text_t* texttyper_t::current_text() const {
    // More lines than elements: the extra lines are timed and sounded but shown nowhere.
    if (current_line < 0 || size_t(current_line) >= texts.size())
        return nullptr;
    return texts[size_t(current_line)].get();
}

void texttyper_t::start_line() {
    if (gui_text_t* t = current_text()) {
        t->set_visible(true);
        t->set_text("");
    }
    // Character ends as code points, so a cut never splits a multi-byte sequence.
    boundaries.assign(1, 0);
    const std::string& line = lines[size_t(current_line)];
    const char* const begin = line.c_str();
    for (const char* p = begin; *p;) {
        utf8_decode(p);
        // For "aé" the offsets are 0, 1, 3: showing k characters means passing the first
        // boundaries[k] bytes.
        boundaries.push_back(int32_t(p - begin));
    }
}

void texttyper_t::update() {
    switch (state) {
    case DELAY:
        timer -= frame_time;
        if (timer <= 0.0f) {
            current_line = 0;
            state = TYPING;
            // From here the timer counts up, so it has to start from 0 and not from the delay's
            // small negative rest. The first character appears in the next update.
            timer = 0.0f;
            start_line();
        }
        break;
    case TYPING:
        type_step();
        break;
    case DISPLAY:
        // With hold set the timer stands still, and the message stays until skip, reset or clear
        // is called or hold is turned off.
        if (!hold) {
            timer -= frame_time;
            if (timer <= 0.0f) {
                state = FADE_OUT;
                timer = period(fade_time);
            }
        }
        break;
    case FADE_OUT:
        fade_step();
        break;
    default:
        break;
    }
}

void texttyper_t::type_step() {
    if (current_line < 0 || size_t(current_line) >= lines.size()) {
        state = DISPLAY;
        timer = period(display_time);
        return;
    }
    const std::string& line = lines[size_t(current_line)];
    const int32_t n = int32_t(boundaries.size()) - 1;
    // No typing period: the whole line in this one update rather than a division by zero.
    const float per_character = period(seconds_per_character);
    const bool at_once = !(per_character > 0.0f);
    // Characters due, counted in floats first: a tiny period must not overflow the integer.
    const float due = at_once ? float(n) : timer / per_character;
    // The character being timed is already shown, hence the + 1. At 0.02 s per character, timer 0
    // shows one, 1/60 s (0.83 due) still one, and 2/60 s (1.67 due) two. An empty line gives 0 and
    // finishes in this same update.
    const int32_t k = due >= float(n) ? n : std::min(int32_t(due) + 1, n);

    gui_text_t* text = current_text();
    if (text && k > 0)
        text->set_text(line.c_str(), boundaries[size_t(k)]);

    // typed_before keeps the comparison in step with a counter that spans the whole message;
    // without it a second line would stay silent until it outgrew the first. The counter also
    // advances past a deleted sound, which lets the loop end.
    if (!sounds.empty())
        while (sound_counter <= typed_before + k) {
            if (sound_entity_t* sound = sounds[size_t(sound_counter) % sounds.size()].get())
                sound->play(float3(0, 0, 0));
            ++sound_counter;
        }

    timer += frame_time;
    if (at_once || timer >= float(n) * per_character) {
        if (text)
            text->set_text(line.c_str());
        ++current_line;
        typed_before += n;
        if (size_t(current_line) >= lines.size()) {
            state = DISPLAY;
            timer = period(display_time);
        } else {
            timer = 0.0f;
            start_line();
        }
    }
}

void texttyper_t::fade_step() {
    timer -= frame_time;
    if (timer <= 0.0f) {
        for (const entity_ref_t<gui_text_t>& ref : texts)
            if (gui_text_t* t = ref.get())
                t->set_visible(false);
        state = IDLE;
        // Start-up may be waiting on this flag, so the end of a fade has to lower it.
        logos_running = 0;
        return;
    }
    for (const entity_ref_t<gui_text_t>& ref : texts)
        if (gui_text_t* t = ref.get()) {
            float4 c = t->get_color();
            // Alpha falls from 1 towards 0. A fade time of 0 ends in the branch above before this
            // division, provided fade_time is not changed during the fade.
            c.w = timer / period(fade_time);
            t->set_color(c);
        }
}

void texttyper_t::skip() {
    if (state == TYPING || state == DISPLAY) {
        state = FADE_OUT;
        timer = period(fade_time);
    } else {
        state = IDLE;
    }
}

void texttyper_t::hide_all() {
    // The fade wrote its alpha into the elements, so full alpha is put back here; otherwise the
    // next message would start nearly transparent.
    float4 c = color;
    c.w = 1.0f;
    for (const entity_ref_t<gui_text_t>& ref : texts)
        if (gui_text_t* t = ref.get()) {
            t->set_color(c);
            t->set_visible(false);
        }
}

void texttyper_t::reset() {
    lines.clear();
    typed_before = 0;
    sound_counter = 0;
    state = IDLE;
    hide_all();
}

void texttyper_t::hide_texts() {
    hide_all();
    typed_before = 0;
    sound_counter = 0;
}

void texttyper_t::clear() {
    typed_before = 0;
    sound_counter = 0;
    lines.clear();
    sounds.clear();
    texts.clear();
    state = IDLE;
}
