/*
 * Writes one carousel entry from a small description, so that the carousels share the handling of
 * locks and absent elements. The tile goes into the screen's texture list, while picture, text and
 * description go straight to GUI elements, each skipped when its element does not exist.
 */
#include "Frontend/Screens/carousel_entries.h"

#include "Frontend/ui_side_scroll_menu.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "Gui/gui_texture.h"

namespace {

// The lists may be shorter than the number of entries, so an index past the end gives null, as a
// negative one does.
gui_elem_t* element_at(const std::vector<entity_ref_t<gui_elem_t>>& list, int32_t i) {
    return i >= 0 && size_t(i) < list.size() ? list[size_t(i)].get() : nullptr;
}

} // namespace

void set_element_text(gui_elem_t* element, const char* text) {
    if (!element)
        return;
    if (element->is_kind_of(gui_text_t::static_class_index()))
        static_cast<gui_text_t*>(element)->set_text(text);
    else if (element->is_kind_of(gui_textformatter_t::static_class_index()))
        static_cast<gui_textformatter_t*>(element)->set_text(text);
}

void carousel_set_entry(cUISideScrollMenuScreen& screen, int32_t i, const carousel_entry_t& entry) {
    if (i < 0)
        return;
    // Grows the list and never shrinks it: entry 5 in a list of three makes it six long. Callers
    // that sized it beforehand see no change.
    if (screen.textures.size() <= size_t(i))
        screen.textures.resize(size_t(i) + 1);
    // Without a texture row the tile is reset, but the big picture keeps what it had.
    screen.textures[size_t(i)] = entry.textures ? entry.textures->tile(entry.locked) : stringhash();
    gui_elem_t* big = element_at(screen.bigs, i);
    if (big && entry.textures && big->is_kind_of(gui_texture_t::static_class_index()))
        static_cast<gui_texture_t*>(big)->set_texture(entry.textures->picture(entry.locked));
    if (entry.text)
        set_element_text(element_at(screen.texts, i), entry.text);
    if (entry.description)
        set_element_text(element_at(screen.descriptions, i), entry.description);
}
