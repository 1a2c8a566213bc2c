#pragma once
// Bitmap fonts: a texture holding the glyphs and a table of where each character lies in it, kept by
// name hash under a lifetime level 0 to 3. The glyph table comes from a "dat" package entry (see
// font_file.h), the texture is the renderer's texture of the same name. Button fonts hold up to four
// banks of controller pictures; a text writes a button as a plain letter and the lookup picks the bank
// of the input device used last.
#include <array>
#include <cstdint>
#include <vector>

#include "Core/level_registry.h"
#include "Gui/font_file.h"
#include "Json/stringhash.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/gpu_ref.h"

class binary_stream_t;

struct font_t {
    std::vector<glyph_t> glyphs; // sorted by code, ascending
    // Held with a reference of its own: a texture of a shorter-lived level stays valid while the font
    // needs it. Null when no texture of the font's name was loaded.
    gpu_ref<platform::gpu_base_texture_t> texture;
    float normaliser = 0;  // texel extent pixel rectangles are divided by
    float glyph_scale = 0; // virtual pixels per font unit at text size 2
    // Above 0 a fixed height; between -1 and 0 each glyph's y offset + height; -1 or below none.
    float line_height = 0;
    float padding = 0; // font units around every quad and its texture rectangle
    bool mono = false; // one-channel texture: drawn with the mono material
    bool buttons = false;

    // The glyph of a code, U+FFFD's for a code the table lacks, or null.
    const glyph_t* find_glyph(uint32_t code) const;
    // Resolves the lookups of the first 256 codes once, from the glyphs as they are now: find_glyph
    // then answers them without a search, for as long as the glyph table is not replaced or resized.
    void index_glyphs();

private:
    static constexpr uint32_t indexed_codes = 256;
    std::array<int32_t, indexed_codes> indexed_{}; // glyph index per code, -1 for none
    const glyph_t* indexed_table_ = nullptr;       // the table indexed_ was made from, and its size
    size_t indexed_size_ = 0;
    bool indexed_any_ = false;
};

// The picture a button letter stands for in a button font: bank base (by input device: 0 -> 2048,
// 1 -> 0, 2 -> 1024, 3 -> 3072) + the letter's button index. A code that names no button, or a device
// outside 0 to 3, gives the code unchanged.
uint32_t font_button_code(uint32_t code, int32_t device);

// Does nothing: the registry needs no start-up.
void font_system_init();
// Destroys every font.
void font_system_shutdown();
// Destroys the fonts of levels n to 3; n above 3 does nothing.
void font_release_levels(uint32_t level);
// Counts releases: a font pointer taken before the count changed may be gone (see font_ref_t).
uint32_t font_release_count();
// The font of that name at any level, or null.
const font_t* font_find(stringhash name);

// The "dat" loader: creates the record at the level and reads its glyph table, unless the name is
// registered at any level already.
void font_load_from_package(stringhash name, binary_stream_t& stream, uint32_t level);
// The "ttf" loader: only registers an empty font, unless the name is registered already; a "dat" entry
// of the same name that comes later is then skipped.
void font_register(stringhash name, binary_stream_t& stream, uint32_t level);

// The font name for the current language: Japanese and Chinese draw the two text faces with their own
// fonts, except while the credits run.
stringhash gui_select_font_name(stringhash name);
// font_find of gui_select_font_name.
const font_t* gui_select_font(stringhash name);

// A font chosen once and used across frames. After a release of levels it looks its name up again, so
// it never points at a destroyed font.
class font_ref_t {
public:
    void select(stringhash name) { ref_.bind(gui_select_font_name(name)); }
    const font_t* get() const { return ref_.get(); }
    void clear() { ref_.clear(); }

private:
    level_ref_t<const font_t, font_find, font_release_count> ref_;
};
