#pragma once
// What the boss, chapter, challenge and versus carousels write into an entry: its tile, its big
// picture and the big picture's "text" or "description". An entry past the GUI's big pictures gets no
// picture, and a big picture without the text element gets no text. Also the text of a label, which
// is a one-line text or a formatted text.
#include <cstdint>

#include "Frontend/Screens/frontend_textures.h"

class cUISideScrollMenuScreen;
class gui_elem_t;

// Tile, big picture and, when given, the text and the description of entry i, by its lock.
struct carousel_entry_t {
    const frontend_texture_row_t* textures = nullptr;
    bool locked = false;
    const char* text = nullptr;        // null: left as it is
    const char* description = nullptr; // null: left as it is
};
void carousel_set_entry(cUISideScrollMenuScreen& screen, int32_t i, const carousel_entry_t& entry);

// The text (a key, a literal or markup) of a gui_text_t or gui_textformatter_t; nothing for another
// element or none.
void set_element_text(gui_elem_t* element, const char* text);
