#pragma once
// The layout of a multi-line text box: the markup is parsed over a stack of sources (the text, then
// texts inserted by key), broken into lines that fit the box and kept as runs of glyphs, each run one
// font and size on one line, chained per font so that each font draws with one call. Nothing here
// needs a device: fonts are only read, and the virtual GUI size comes in with the input.
//
// Markup: <b> or <b+> bold on, <b-> bold off (counted), <g> '<', <l> '>', <q> '"', <n> line break,
// <s> the box's size, <s+...> and <s-...> half steps of the size, <k/KEY> the text-database text of KEY
// read as markup in place. Characters after the tag's letter up to and including '>' are dropped, so
// unknown tags vanish. Full-width forms (U+FF01 and above) match as their ASCII letters.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct font_t;

// One piece of text in one font and size on one line. Positions are device units from the box's
// top-left corner, y downward.
struct gui_text_run_t {
    float size = 0.0f;
    uint32_t first = 0; // its code units in the layout's text store
    uint32_t count = 0;
    float x = 0.0f, y = 0.0f;
    float width = 0.0f, height = 0.0f;
    bool bold = false;
    bool word_start = false;
    int32_t next = -1; // the next run of the same batch, -1 at the end
    uint32_t line = 0; // from 0, in reading order
};

// The runs of one font in reading order.
struct gui_font_batch_t {
    const font_t* font = nullptr;
    int32_t first = -1, last = -1;
    uint32_t count = 0; // characters
};

enum gui_h_align_t : int32_t { H_ALIGN_LEFT = 0, H_ALIGN_RIGHT = 1, H_ALIGN_CENTERED = 2, H_ALIGN_JUSTIFIED = 3 };

// <k/...> texts inserted inside inserted texts stop at this depth: a text that names itself ends.
constexpr int gui_text_max_insert_depth = 8;
// And one layout inserts at most this many bytes of text: a text that names itself several times
// would otherwise grow as the count to the power of the depth. An insertion past it inserts nothing.
constexpr size_t gui_text_max_inserted_bytes = 256 * 1024;

// What one layout is made from.
struct gui_text_layout_input_t {
    const font_t* font = nullptr;      // regular; without it the layout stays empty
    const font_t* bold_font = nullptr; // null: bold keeps the regular font
    float size = 2.0f;                 // 2 draws a font at its own pixel size
    float box_width = 100.0f;          // virtual pixels
    int32_t h_align = H_ALIGN_LEFT;
    bool per_character = false; // break inside runs (Japanese)
    bool remap = true;          // decode through the code-point remap table
    bool vertical = false;      // columns: the two results are swapped
    float virtual_width = 1280.0f, virtual_height = 720.0f;
    // Writes the controls a text names as {{action}} (the markup and each inserted text) for the
    // device and preset; null leaves them as written.
    bool (*fill_controls)(std::string& text, int32_t device, int32_t preset) = nullptr;
    int32_t control_device = 2, control_preset = -1;
};

class gui_text_layout_t {
public:
    // Lays the markup out (up to its end or its first zero byte). Texts for <k/...> come from the
    // text database in the current language.
    void build(const char* markup, const gui_text_layout_input_t& input);
    // Frees the runs and batches and zeroes the results.
    void clear();

    // The code units of a run.
    std::u16string_view text(const gui_text_run_t& run) const {
        return std::u16string_view(store_.data() + run.first, run.count);
    }
    // What the layout shows, as UTF-8: the runs in reading order, a space before each word, a line
    // break between lines. Characters the font lacks are not in it, as they are not drawn.
    std::string plain_text() const;

    // Results, virtual pixels.
    float box_width = 0.0f;
    float total_height = 0.0f;
    float widest_line = 0.0f;
    bool named_controls = false; // some text of it named controls
    std::vector<gui_text_run_t> runs; // reading order
    std::vector<gui_font_batch_t> batches;

private:
    struct source_t {
        const char* cursor;
    };
    // The markup and the texts inserted into it, innermost last. Insertions stop at the depth
    // limit, so the stack has a fixed size and a layout takes nothing from the heap for it.
    struct source_stack_t {
        source_t sources[gui_text_max_insert_depth + 1];
        size_t count = 0;
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        source_t& back() { return sources[count - 1]; }
        void push_back(source_t s) { sources[count++] = s; }
        void pop_back() { --count; }
    };

    void parse(const char* markup);
    void tag(source_t& source, source_stack_t& stack);
    void set_font(const font_t* font);
    void set_size(float size);
    void update_scales();
    void append(uint16_t code);
    void add_space(float width);
    void finish_run();
    // Splits off the first `count` characters of the current run and places them.
    void place_piece(uint32_t count);
    void place_run();
    void finish_line(bool wrapped);
    bool fresh_line() const { return runs_in_line_ == 0 && pen_x_ == 0.0f; }
    // How many characters of the current run, from its start, fit when it starts at `pen`.
    uint32_t fitting(float pen, float limit) const;

    const font_t* default_font_ = nullptr;
    const font_t* current_font_ = nullptr;
    const font_t* bold_font_ = nullptr;
    float element_size_ = 0.0f;
    float running_size_ = 0.0f;
    float size_ = 0.0f;
    float scale_x_ = 0.0f, scale_y_ = 0.0f;
    float spacing_ = 1.0f;
    bool per_character_ = false;
    bool remap_ = true;
    int32_t h_align_ = H_ALIGN_LEFT;
    int32_t bold_count_ = 0;
    size_t inserted_bytes_ = 0;
    float virtual_width_ = 1280.0f, virtual_height_ = 720.0f;
    bool (*fill_controls_)(std::string&, int32_t, int32_t) = nullptr;
    int32_t control_device_ = 2, control_preset_ = -1;
    // The texts with their controls written in, which the sources point into while parsing.
    std::deque<std::string> filled_;

    float pen_x_ = 0.0f, pen_y_ = 0.0f;
    float line_width_ = 0.0f, line_height_ = 0.0f;
    bool word_start_ = true;
    uint32_t runs_in_line_ = 0, word_starts_in_line_ = 0;
    uint32_t line_ = 0;
    size_t line_first_run_ = 0;
    float box_pixels_ = 0.0f, box_ = 0.0f;
    float total_ = 0.0f, widest_ = 0.0f;

    bool has_run_ = false;
    gui_text_run_t run_; // the run being built: its characters are the end of the store
    std::u16string store_;
    std::vector<float> advances_; // device units, parallel to the store
};
