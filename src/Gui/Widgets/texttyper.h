#pragma once
// texttyper_t: the HUD's typewriter. It types queued lines one character (code point) at a time into
// text elements of the GUI tree, one element per line, with a typing sound per character, holds the
// finished message and fades it out. It is not an entity: the HUD screen owns it, binds it to its GUI
// and calls update once per 1/60 s frame; the stage scene configures it and queues the lines. The text
// elements and sound entities belong to the GUI tree, never to the typer, which holds them by id: one
// deleted while bound is skipped (its line is timed and sounded but shown nowhere; its turn among the
// typing sounds plays nothing). A period that is not a finite number counts as 0.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/vector.h"
#include "Core/entity.h"

class gui_text_t;
class sound_entity_t;

class texttyper_t {
public:
    enum state_t : int32_t { IDLE = 0, DELAY = 1, TYPING = 2, DISPLAY = 3, FADE_OUT = 4 };

    // Appends, in sibling order, the text children of the descendant named "texts" (the entity
    // included) and the sound children of the one named "sounds". A missing one binds nothing of its
    // kind; children of other classes are left out.
    void bind(entity_t* entity);
    void configure(bool hold, float start_delay, float seconds_per_character, float display_time, float fade_time);
    // Stores the colour and writes it into every text element's current colour.
    void set_color(const float4& color);
    // Queues the text of a text-database key (an empty key queues an empty line, a missing key an
    // empty text) and leaves idle for the start delay once a queued line has something to type.
    void add_line(const std::string& key);
    // One step of 1/60 s.
    void update();
    // Typing or displaying: fades out what is shown; any other state: idle at once.
    void skip();
    // Forgets the lines and the counts, goes idle and hides every element at the typer's colour.
    void reset();
    // Hides every element at the typer's colour and forgets the counts; state and lines stay.
    void hide_texts();
    // Forgets the counts, the lines and the bound elements and sounds; goes idle.
    void clear();

    std::vector<entity_ref_t<gui_text_t>> texts;
    std::vector<entity_ref_t<sound_entity_t>> sounds;
    bool hold = false;
    float start_delay = 0.5f;
    float seconds_per_character = 0.02f;
    float display_time = 1.75f;
    float fade_time = 1.0f;
    int32_t state = IDLE;
    float timer = 0.0f; // counts up while typing, down otherwise
    int32_t current_line = -1;
    int32_t typed_before = 0;  // characters of the finished lines of this message
    int32_t sound_counter = 0; // typing sounds started
    float4 color{1, 1, 1, 1};
    std::vector<std::string> lines; // UTF-8
    // Byte offset after each character of the current line, after a leading 0.
    std::vector<int32_t> boundaries;

private:
    void start_line();
    void type_step();
    void fade_step();
    // The element of the current line; null when the line has none (or it was deleted).
    gui_text_t* current_text() const;
    void hide_all();
};
