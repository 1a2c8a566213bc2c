/*
 * Keeps the loaded fonts in one level registry and turns character codes into glyph rectangles.
 * Loading takes the texture of the font's name, fills the glyphs from one of three table layouts,
 * then sorts them and indexes the low codes, in that order. A lookup translates button letters
 * first, uses the index while it still fits the table and otherwise searches, with U+FFFD as the
 * fallback. The texture has to be there before the font is loaded: without it the font gets no
 * glyphs, and a second load of a registered name does nothing.
 */
#include "Gui/font.h"

#include <algorithm>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/level_registry.h"
#include "Core/locale.h"
#include "Platform/Gpu/gpu_types.h"
#include "Render/resources.h"

namespace {

level_registry_t<font_t> fonts;

struct button_t {
    char letter;
    uint8_t index;
};
// Letters may share an index, as '+' and 'A' share 10, but no letter occurs twice, so the order of
// the scan does not matter.
constexpr button_t button_table[27] = {
    {'+', 10}, {'-', 11}, {'*', 12}, {'T', 13}, {'(', 14}, {')', 15}, {'U', 0},  {'D', 1},  {'L', 2},
    {'R', 3},  {'M', 4},  {'P', 5},  {'1', 6},  {'2', 7},  {'3', 8},  {'4', 9},  {'A', 10}, {'B', 11},
    {'X', 12}, {'Y', 13}, {'5', 14}, {'6', 15}, {'H', 16}, {'V', 17}, {'7', 18}, {'8', 19}, {'9', 20},
};
// Indexed by device: 'A', with index 10, becomes 2058, 10, 1034 or 3082 for devices 0 to 3.
constexpr uint32_t bank_base[4] = {2048, 0, 1024, 3072};

// Needs the glyphs ascending by code; among equal codes it returns whichever it meets first.
const glyph_t* search(const std::vector<glyph_t>& glyphs, uint32_t code) {
    // Signed bounds: an empty table ends at once instead of wrapping.
    int64_t low = 0, high = int64_t(glyphs.size()) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        const uint32_t c = glyphs[size_t(middle)].code;
        if (c == code)
            return &glyphs[size_t(middle)];
        if (code < c)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

// The level-0 format and width of any kind of texture; false when the texture cannot say.
bool level0_desc(const platform::gpu_base_texture_t& t, uint32_t& format, uint32_t& width) {
    using namespace platform;
    // Each kind needs its own cast; whatever is neither volume nor cube is read as a plain
    // texture.
    if (t.get_type() == gpu_rtype::volume_texture) {
        gpu_volume_desc_t d;
        if (gpu_failed(static_cast<const gpu_volume_texture_t&>(t).get_level_desc(0, &d)))
            return false;
        format = d.format;
        width = d.width;
        return true;
    }
    gpu_surface_desc_t d;
    const gpu_result r = t.get_type() == gpu_rtype::cube_texture
                             ? static_cast<const gpu_cube_texture_t&>(t).get_level_desc(0, &d)
                             : static_cast<const gpu_texture_t&>(t).get_level_desc(0, &d);
    if (gpu_failed(r))
        return false;
    format = d.format;
    width = d.width;
    return true;
}

void load_grid(font_t& font, const font_file_t& file) {
    const uint32_t columns = font_grid_columns(file), count = font_grid_glyph_count(file);
    if (count == 0)
        return;
    const uint32_t rows = font_grid_rows(file);
    font.glyphs.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        glyph_t& g = font.glyphs[i];
        g.code = file.first_code + i;
        // Cells are numbered row by row: with 16 columns and 8 rows, cell 35 has u 3/16 and v 2/8,
        // and is 1/8 high.
        g.u = float(i % columns) / float(columns);
        g.v = float(i / columns) / float(rows);
        // widths is indexed by the character code, not by the cell: with first_code 32, cell 35
        // reads entry 67.
        g.w = float(file.widths[g.code]) / font.normaliser;
        g.h = 1.0f / float(rows);
        g.advance = g.w;
    }
    font.line_height = 0.75f / float(rows);
}

void load_raw0(font_t& font, const font_file_t& file) {
    // This layout brings its own metrics, which replace those load took from the texture, mono
    // included.
    font.normaliser = file.normaliser;
    font.glyph_scale = file.glyph_scale;
    font.line_height = file.line_height;
    font.padding = file.padding;
    font.mono = file.mono != 0;
    font.glyphs = file.glyphs;
}

void load_spr0(font_t& font, const font_file_t& file) {
    const float n = font.normaliser;
    font.glyphs.resize(file.sprites.size());
    for (size_t i = 0; i < file.sprites.size(); ++i) {
        const font_sprite_t& s = file.sprites[i];
        glyph_t& g = font.glyphs[i];
        g.code = s.code;
        g.u = float(s.x) / n;
        g.v = float(s.y) / n;
        g.w = float(s.width) / n;
        g.h = float(s.height) / n;
        g.y_offset = -72.0f / n;
        g.advance = g.w;
    }
    font.buttons = true;
    font.line_height = -10;
    // Font units times this scale give a quarter of the sprite's pixels: at n 1024 a 64-pixel
    // sprite is 0.0625 wide, and 0.0625 * 256 is 16 virtual pixels at text size 2.
    font.glyph_scale = n * 0.25f;
}

void load(font_t& font, stringhash name, binary_stream_t& stream) {
    const qor3d::texture_record_t* record = qor3d::find_texture(name);
    uint32_t format = 0, width = 0;
    if (!record || !record->texture || !level0_desc(*record->texture.get(), format, width)) {
        // The font stays registered without texture or glyphs, and its lookups give null.
        font.texture.reset();
        font.mono = false;
        font.normaliser = 0;
        return;
    }
    font.texture = record->texture;
    font.mono = format == platform::gpu_fmt::l8;
    // Starting values from the texture's width: the grid layout keeps both, raw0 replaces both and
    // spr0 replaces only the scale.
    font.normaliser = font.glyph_scale = float(width);

    // The entry's bytes from the stream's position: in place for a memory source, else read once.
    std::vector<uint8_t> copy;
    const uint8_t* bytes = nullptr;
    const uint32_t size = stream.remaining();
    if (stream.is_memory()) {
        bytes = stream.data() + stream.position();
    } else {
        copy.resize(size);
        // Cuts the buffer to what was read, so a short read is parsed at its true length.
        copy.resize(stream.read(copy.data(), size));
        bytes = copy.data();
    }
    font_file_t file;
    // A damaged table (a header cut short, a count the entry cannot hold) leaves the font without glyphs.
    if (font_file_read(bytes, stream.is_memory() ? size : copy.size(), stream.swap(), file) !=
        font_file_status::ok)
        return;
    switch (file.layout) {
    case font_layout::grid: load_grid(font, file); break;
    case font_layout::raw0: load_raw0(font, file); break;
    case font_layout::spr0: load_spr0(font, file); break;
    case font_layout::unknown: break;
    }
    // Lookups are binary searches: a table written out of order is put in order once here.
    std::stable_sort(font.glyphs.begin(), font.glyphs.end(),
                     [](const glyph_t& a, const glyph_t& b) { return a.code < b.code; });
    // The codes of most texts resolved once, so a frame's texts search for none of their glyphs.
    font.index_glyphs();
}

// Without a locale the device counts as 3, so button letters take the bank at 3072.
int32_t last_input_device() { return current_locale ? current_locale->last_input_device : 3; }

} // namespace

uint32_t font_button_code(uint32_t code, int32_t device) {
    if (device < 0 || device > 3)
        return code;
    const uint16_t c = uint16_t(code);
    for (const button_t& b : button_table)
        if (c == uint16_t(b.letter))
            return bank_base[device] + b.index;
    return code;
}

const glyph_t* font_t::find_glyph(uint32_t code) const {
    // Translation comes before the index, which is keyed by the translated codes. Device 1 gives
    // button codes 0 to 20, which the index answers; the other banks start at 1024 and are
    // searched.
    if (buttons)
        code = font_button_code(code, last_input_device());
    // The index holds only for the table it was made from: a copied font's glyphs lie at another
    // address, so its lookups fall through to the search.
    if (code < indexed_codes && indexed_any_ && indexed_table_ == glyphs.data() && indexed_size_ == glyphs.size()) {
        const int32_t i = indexed_[code];
        return i < 0 ? nullptr : &glyphs[size_t(i)];
    }
    if (const glyph_t* g = search(glyphs, code))
        return g;
    // U+FFFD itself was just searched for without success, so it is not tried twice.
    return code == 0xFFFD ? nullptr : search(glyphs, 0xFFFD);
}

// Stores positions with the fallback already applied, so -1 means that neither the code nor U+FFFD
// is in the table. Reordering the glyphs in place changes neither address nor size, so the index
// has to be made again after it.
void font_t::index_glyphs() {
    const glyph_t* fallback = search(glyphs, 0xFFFD);
    for (uint32_t code = 0; code < indexed_codes; ++code) {
        const glyph_t* g = search(glyphs, code);
        if (!g)
            g = fallback;
        indexed_[code] = g ? int32_t(g - glyphs.data()) : -1;
    }
    indexed_table_ = glyphs.data();
    indexed_size_ = glyphs.size();
    indexed_any_ = true;
}

void font_system_init() {}

void font_system_shutdown() { font_release_levels(0); }

void font_release_levels(uint32_t level) { fonts.release(level); }

uint32_t font_release_count() { return fonts.release_count(); }

const font_t* font_find(stringhash name) { return fonts.find(name); }

void font_load_from_package(stringhash name, binary_stream_t& stream, uint32_t level) {
    // The name is tested across all levels, so the first load decides the lifetime: asking for
    // level 1 does not move a font already held at level 3.
    if (fonts.find(name))
        return;
    if (font_t* font = fonts.at(level, name))
        load(*font, name, stream);
}

void font_register(stringhash name, binary_stream_t&, uint32_t level) {
    if (!fonts.find(name))
        fonts.at(level, name);
}

stringhash gui_select_font_name(stringhash name) {
    if (!current_locale || current_locale->credits_text_mode)
        return name;
    const int32_t language = current_locale->language_index;
    // Only languages 8 and 9 have replacement faces, and only for the two names below; other names
    // pass through.
    if (language != 8 && language != 9)
        return name;
    if (name == stringhash("fonts/gotham_narrow_book_otf"))
        return language == 8 ? stringhash("fonts/jap_book_otf") : stringhash("fonts/cjk_book_otf");
    if (name == stringhash("fonts/gotham_narrow_bold_otf"))
        return language == 8 ? stringhash("fonts/jap_bold_otf") : stringhash("fonts/cjk_bold_otf");
    return name;
}

// A replacement face that is not loaded gives null; the name asked for is not tried instead.
const font_t* gui_select_font(stringhash name) { return font_find(gui_select_font_name(name)); }
