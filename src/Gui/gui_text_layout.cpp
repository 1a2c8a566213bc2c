/*
 * Turns marked-up text into positioned runs of characters, linked into one batch per font. build
 * resets the state and calls parse, which sends characters to append, spaces to add_space and '<'
 * to tag; append collects one open run, finish_run breaks it to fit the box, and finish_line
 * aligns the line and moves the pen down. Positions are in device units, where the screen is 2
 * wide, until build converts the totals to virtual pixels. An open run must be finished before the
 * font, the size or the line changes.
 */
#include "Gui/gui_text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/text_database.h"
#include "Gui/font.h"
#include "Json/utf8.h"

namespace {

// The character as markup sees it: full-width forms fold onto ASCII (so a full-width '<' opens a tag),
// the rest of the code points above Latin-1 match nothing.
uint16_t fold(uint16_t code) {
    // Full-width '<' is 0xFF1C: 0x1C + 0x20 gives 0x3C, the ASCII '<'.
    if (code >= 0xFF01)
        return uint16_t((code & 0xFF) + 0x20);
    if (code >= 0x100)
        return 0xFFFF;
    return code;
}

// The next character of a source as markup sees it, without moving the source; 0 at its end.
uint16_t peek(const char* cursor, bool remap, const char** after = nullptr) {
    // At the end of the source the after pointer is left untouched, so callers use it only once a
    // character has matched.
    if (*cursor == 0)
        return 0;
    const uint16_t c = utf8_decode(cursor, remap);
    if (after)
        *after = cursor;
    return c == utf8_invalid ? c : fold(c);
}

// Past the next '>' of the source, or at its end when it has none.
const char* skip_tag(const char* cursor, bool remap) {
    while (*cursor) {
        const uint16_t c = utf8_decode(cursor, remap);
        if (c != utf8_invalid && fold(c) == '>')
            break;
    }
    return cursor;
}

} // namespace

void gui_text_layout_t::clear() {
    runs.clear();
    batches.clear();
    store_.clear();
    advances_.clear();
    has_run_ = false;
    named_controls = false;
    filled_.clear();
    box_width = total_height = widest_line = 0.0f;
}

// Without a font the layout stays empty, with all its totals at 0.
void gui_text_layout_t::build(const char* markup, const gui_text_layout_input_t& input) {
    clear();
    if (!input.font)
        return;
    default_font_ = current_font_ = input.font;
    bold_font_ = input.bold_font ? input.bold_font : input.font;
    // Three sizes are kept: the element's, to which a plain <s> returns, the running one that <s+>
    // and <s-> step, and the one in use.
    element_size_ = running_size_ = size_ = input.size;
    virtual_width_ = input.virtual_width;
    virtual_height_ = input.virtual_height;
    update_scales();
    spacing_ = 1.0f;
    per_character_ = input.per_character;
    remap_ = input.remap;
    h_align_ = input.h_align;
    bold_count_ = 0;
    inserted_bytes_ = 0;
    pen_x_ = pen_y_ = line_width_ = line_height_ = 0.0f;
    word_start_ = true;
    runs_in_line_ = word_starts_in_line_ = 0;
    line_ = 0;
    line_first_run_ = 0;
    box_pixels_ = input.box_width;
    // A box of 640 pixels on a 1280 wide screen is 1.0 in device units.
    box_ = box_pixels_ * 2.0f / virtual_width_;
    total_ = widest_ = 0.0f;

    fill_controls_ = input.fill_controls;
    control_device_ = input.control_device;
    control_preset_ = input.control_preset;
    const char* text = markup ? markup : "";
    if (fill_controls_ && std::strstr(text, "{{")) {
        filled_.emplace_back(text);
        // The call stands left of the || so that it runs even when an earlier text has already
        // named controls. The sources point into these strings, so they must stay in place until
        // parsing ends.
        named_controls = fill_controls_(filled_.back(), control_device_, control_preset_) || named_controls;
        text = filled_.back().c_str();
    }
    parse(text);
    finish_run();
    // Closes the last line only if it holds runs, so a trailing line break adds no further blank
    // line.
    if (runs_in_line_ > 0)
        finish_line(false);
    total_ = pen_y_;

    float total = total_, widest = widest_;
    // A text height of 0.5 on a 1280 x 720 screen is 180 pixels; 0.5 * 720 / 1280 = 0.28125 gives
    // the same 180 pixels when scaled by the width below.
    if (input.vertical) {
        // Lines become columns: the text's height is the columns' width and the reverse, at the ratio
        // of the two scales.
        widest = total_ * virtual_height_ / virtual_width_;
        total = widest_ * virtual_width_ / virtual_height_;
    }
    box_width = box_ * virtual_width_ * 0.5f;
    total_height = total * virtual_height_ * 0.5f;
    widest_line = widest * virtual_width_ * 0.5f;
}

// Reads from a stack of sources: an inserted text goes on top, is read to its end and popped, and
// the source below continues after its tag. Inserted text may therefore contain markup, and bold
// or size changes made in it stay in force afterwards.
void gui_text_layout_t::parse(const char* markup) {
    source_stack_t stack;
    stack.push_back({markup});
    while (!stack.empty()) {
        source_t& source = stack.back();
        if (*source.cursor == 0) {
            stack.pop_back();
            continue;
        }
        const uint16_t c = utf8_decode(source.cursor, remap_);
        if (c == utf8_invalid)
            continue;
        // Only the choice of case uses the folded character; append gets the original, so a
        // full-width letter keeps its own glyph.
        switch (fold(c)) {
        case ' ':
        case '\t': {
            // Counts this blank and those following it; a tab is as wide as one space.
            uint32_t n = 1;
            for (const char* next = nullptr;; ++n) {
                const uint16_t m = peek(source.cursor, remap_, &next);
                if (m != ' ' && m != '\t')
                    break;
                source.cursor = next;
            }
            // Without a space (and without U+FFFD) the spaces vanish.
            if (const glyph_t* g = current_font_->find_glyph(' '))
                add_space(float(n) * g->advance * scale_x_);
            break;
        }
        case '\n':
            // The open run belongs to the line being ended, so it has to be placed first.
            finish_run();
            finish_line(false);
            break;
        // Dropped, so that a carriage return with a line feed makes one line break.
        case '\r': break;
        case '<': tag(source, stack); break;
        default: append(c); break;
        }
    }
}

// Entered with the cursor just behind '<'. Unknown selectors insert nothing, and everything up to
// the next '>' is skipped.
void gui_text_layout_t::tag(source_t& source, source_stack_t& stack) {
    const char* after = source.cursor;
    const uint16_t selector = peek(source.cursor, remap_, &after);
    if (selector == 0)
        return; // '<' ends the source
    // The character after '<' is the selector even when it is '>': "<>" skips to the next '>'.
    switch (selector) {
    case 'b':
        if (peek(after, remap_) == '-') {
            // Bold nests by count: after <b><b>, one <b-> leaves the text bold and the second ends
            // it. A surplus <b-> is ignored, as the count never falls below 0.
            if (bold_count_ > 0 && --bold_count_ == 0)
                set_font(default_font_);
        } else {
            if (bold_count_++ == 0)
                set_font(bold_font_);
        }
        break;
    case 'g': append('<'); break;
    case 'l': append('>'); break;
    case 'q': append('"'); break;
    case 'n':
        finish_run();
        finish_line(false);
        break;
    case 's': {
        const char* cursor = after;
        const char* next = nullptr;
        const uint16_t sign = peek(cursor, remap_, &next);
        if (sign == '+' || sign == '-') {
            // Each repeated sign is a half step: <s++> takes size 2 to 3. From 1, <s---> stops at
            // 0.5, because only sizes above 0.5 are lowered.
            for (; peek(cursor, remap_, &next) == sign; cursor = next) {
                if (sign == '+')
                    running_size_ += 0.5f;
                else if (running_size_ > 0.5f)
                    running_size_ -= 0.5f;
            }
            set_size(running_size_);
        } else {
            running_size_ = element_size_;
            if (element_size_ > 0.0f)
                set_size(element_size_);
        }
        break;
    }
    case 'k': {
        const char* key = nullptr;
        if (peek(after, remap_, &key) != '/')
            break;
        // The key runs to the '>'; a key without one is an unterminated tag and inserts nothing.
        const char* cursor = key;
        const char* key_end = nullptr;
        // Decodes character by character so that a full-width '>' ends the key too; key_end stays
        // in front of it.
        while (*cursor) {
            const char* at = cursor;
            const uint16_t c = utf8_decode(cursor, remap_);
            if (c != utf8_invalid && fold(c) == '>') {
                key_end = at;
                break;
            }
        }
        // The outer source is moved past the tag before anything is pushed, since it resumes from
        // here.
        source.cursor = cursor;
        // The stack also counts the markup itself, so this allows exactly
        // gui_text_max_insert_depth nested insertions, which stops a key whose text inserts
        // itself.
        if (!key_end || key_end == key || stack.size() > size_t(gui_text_max_insert_depth))
            return;
        const char* text = text_database.lookup_bytes(key, size_t(key_end - key));
        if (fill_controls_ && std::strstr(text, "{{")) {
            filled_.emplace_back(text);
            named_controls = fill_controls_(filled_.back(), control_device_, control_preset_) || named_controls;
            text = filled_.back().c_str();
        }
        const size_t length = std::strlen(text);
        // The byte limit covers all insertions of one build together. The subtraction cannot wrap,
        // because inserted_bytes_ never exceeds the maximum.
        if (length == 0 || length > gui_text_max_inserted_bytes - inserted_bytes_)
            return;
        inserted_bytes_ += length;
        stack.push_back({text}); // `source` is not used after this
        return;
    }
    default: break;
    }
    source.cursor = skip_tag(after, remap_);
}

void gui_text_layout_t::set_font(const font_t* font) {
    if (font == current_font_)
        return;
    // place_run files a run under the current font, so the run has to be finished before the font
    // is replaced.
    finish_run();
    current_font_ = font;
    update_scales();
}

void gui_text_layout_t::set_size(float size) {
    if (size == size_)
        return;
    finish_run();
    size_ = size;
    update_scales();
}

void gui_text_layout_t::update_scales() {
    scale_x_ = current_font_->glyph_scale / virtual_width_ * size_;
    scale_y_ = scale_x_ * virtual_width_ / virtual_height_;
}

// A character without a glyph neither opens a run nor takes up room.
void gui_text_layout_t::append(uint16_t code) {
    const glyph_t* g = current_font_->find_glyph(code);
    if (!g)
        return;
    if (!has_run_) {
        run_ = gui_text_run_t{};
        run_.size = size_;
        run_.first = uint32_t(store_.size());
        run_.bold = bold_count_ > 0;
        run_.word_start = word_start_;
        has_run_ = true;
    }
    // store_ and advances_ grow in step, so a run's first and count index both.
    store_.push_back(char16_t(code));
    advances_.push_back(g->advance * scale_x_);
    ++run_.count;
    const float line_height = current_font_->line_height;
    // A positive line height is used as it is; one above -1 up to 0 takes the lowest edge of the
    // glyphs instead. At -1 or below the height stays 0, and finish_line does not move such a run
    // vertically.
    if (line_height > 0.0f)
        run_.height = std::max(run_.height, line_height * scale_y_);
    else if (line_height > -1.0f)
        run_.height = std::max(run_.height, (g->y_offset + g->h) * scale_y_);
}

// Moves the pen but not line_width_, so spaces at the end of a line do not count when it is
// aligned.
void gui_text_layout_t::add_space(float width) {
    finish_run();
    word_start_ = true;
    pen_x_ += width;
}

// With characters of 0.25 each, a pen at 0.5 and a limit of 1.0, two fit: the sum may equal the
// limit but not exceed it.
uint32_t gui_text_layout_t::fitting(float pen, float limit) const {
    // Stops at the first character that does not fit, so that splitting a long run costs its length
    // once; every width test goes through here, summed from the run's start as its width is.
    float width = 0.0f;
    uint32_t n = 0;
    for (; n < run_.count; ++n) {
        width += advances_[run_.first + n];
        if (pen + width > limit)
            break;
    }
    return n;
}

// Take a box of 1.0, the pen at 0.5 and five characters of 0.25. Per character, two go on this
// line and three on the next. Otherwise the whole run moves down, where four fit and the fifth
// takes another line.
void gui_text_layout_t::finish_run() {
    if (!has_run_)
        return;
    if (per_character_) {
        for (;;) {
            uint32_t fit = fitting(pen_x_, box_);
            if (fit == 0) {
                if (!fresh_line()) {
                    finish_line(true);
                    continue;
                }
                fit = 1; // a fresh line takes a character even when it overflows the box
            }
            if (fit >= run_.count)
                break;
            place_piece(fit);
            finish_line(true);
        }
    }
    // The whole run moves to the next line; from an empty line that would only add a blank line.
    if (!fresh_line() && fitting(pen_x_, box_) < run_.count)
        finish_line(true);
    // A run wider than the box is split against the whole box.
    for (;;) {
        // At least one character is placed each time round, so the loop ends even if the box is
        // narrower than a glyph.
        const uint32_t fit = std::max(fitting(0.0f, box_), 1u);
        if (fit >= run_.count)
            break;
        place_piece(fit);
        finish_line(true);
    }
    place_run();
}

// Places the first count characters and keeps the remainder as the open run. The remainder is
// copied beforehand, because place_run closes the run.
void gui_text_layout_t::place_piece(uint32_t count) {
    gui_text_run_t rest = run_;
    rest.first += count;
    rest.count -= count;
    run_.count = count;
    place_run();
    run_ = rest;
    has_run_ = true;
}

void gui_text_layout_t::place_run() {
    run_.width = 0.0f;
    for (uint32_t i = 0; i < run_.count; ++i)
        run_.width += advances_[run_.first + i];
    run_.x = pen_x_;
    run_.y = pen_y_;
    // Runs of one font form a chain through next, ending at -1. If runs 0 and 2 share a font and
    // run 1 is bold, run 0 points to 2.
    run_.next = -1;
    run_.line = line_;
    pen_x_ += run_.width;
    line_width_ = pen_x_;
    line_height_ = std::max(line_height_, run_.height);
    ++runs_in_line_;
    if (run_.word_start)
        ++word_starts_in_line_;

    const int32_t index = int32_t(runs.size());
    auto batch = std::find_if(batches.begin(), batches.end(),
                              [&](const gui_font_batch_t& b) { return b.font == current_font_; });
    if (batch == batches.end()) {
        batches.push_back({current_font_, index, -1, 0});
        batch = batches.end() - 1;
    } else {
        runs[size_t(batch->last)].next = index;
    }
    batch->last = index;
    batch->count += run_.count;
    runs.push_back(run_);
    // A run that follows without a space continues the same word, as when bold starts in mid-word.
    word_start_ = false;
    has_run_ = false;
}

void gui_text_layout_t::finish_line(bool wrapped) {
    const size_t first = line_first_run_, end = runs.size();
    // Lowers shorter runs so that bottoms meet: a run of height 0.10 in a line of 0.15 moves down
    // by 0.05.
    for (size_t i = first; i < end; ++i)
        if (runs[i].height > 0.0f)
            runs[i].y += line_height_ - runs[i].height;

    const float w = virtual_width_;
    const auto shift_all = [&](float by) {
        for (size_t i = first; i < end; ++i)
            runs[i].x += by;
    };
    switch (h_align_) {
    case H_ALIGN_RIGHT:
        if (box_ - line_width_ > 0.0f)
            shift_all(box_ - line_width_);
        break;
    // A line of 101 pixels in a box of 200 moves by floor(99 * 0.5) = 49 pixels; the factor 2 / w
    // turns that into device units.
    case H_ALIGN_CENTERED: {
        // Whole pixels, and an even number of them, so that glyphs stay on the pixel grid.
        const float shift =
            std::floor((box_pixels_ - std::floor(line_width_ * w * 0.5f + 0.49f)) * 0.5f) * 2.0f / w;
        if (shift > 0.0f)
            shift_all(shift);
        break;
    }
    case H_ALIGN_JUSTIFIED: {
        if (!wrapped)
            break; // the last line of a paragraph stays left
        // Gaps lie before every word that does not open the line.
        int64_t gaps = 0;
        for (size_t i = first + 1; i < end; ++i)
            gaps += runs[i].word_start ? 1 : 0;
        double free = std::trunc(double(box_pixels_) - std::floor(double(line_width_) * w * 0.5 + 0.49));
        // Less than one free pixel leaves the line as it is, and a line without gaps must not
        // reach the division below.
        if (gaps == 0 || !(free >= 1.0))
            break;
        const int64_t pixels = int64_t(std::min(free, 1e9));
        // Ten pixels over three gaps give 4, 3 and 3. The sum so far is added to each run, so the
        // words move by 4, 7 and 10, and later runs of a word move with it.
        const int64_t each = pixels / gaps, more = pixels % gaps;
        int64_t gap = 0, given = 0;
        for (size_t i = first + 1; i < end; ++i) {
            if (runs[i].word_start) {
                given += each + (gap < more ? 1 : 0);
                ++gap;
            }
            runs[i].x += float(given) * 2.0f / w;
        }
        break;
    }
    default: break;
    }

    // A line without any height, such as a blank one, takes the current font's line height or else
    // the height of '!'.
    if (line_height_ == 0.0f) {
        const float font_height = current_font_->line_height * scale_y_;
        if (font_height > 0.0f)
            line_height_ = font_height;
        else if (const glyph_t* g = current_font_->find_glyph('!'))
            line_height_ = g->h * scale_y_;
    }
    pen_y_ += line_height_ * spacing_;
    pen_x_ = 0.0f;
    widest_ = std::max(widest_, line_width_);
    line_width_ = line_height_ = 0.0f;
    runs_in_line_ = word_starts_in_line_ = 0;
    word_start_ = true;
    line_first_run_ = runs.size();
    ++line_;
}

// Spacing is rebuilt from the runs, not the source: several spaces become one, and blank lines
// between two runs leave a single line break.
std::string gui_text_layout_t::plain_text() const {
    std::string out;
    for (size_t i = 0; i < runs.size(); ++i) {
        const gui_text_run_t& r = runs[i];
        if (i > 0 && r.line != runs[i - 1].line)
            out += '\n';
        else if (i > 0 && r.word_start)
            out += ' ';
        for (const char16_t c : text(r)) {
            const uint32_t u = c;
            // Encodes as UTF-8; 16-bit characters need at most three bytes. For example, 0xE9
            // becomes C3 A9.
            if (u < 0x80) {
                out += char(u);
            } else if (u < 0x800) {
                out += char(0xC0 | (u >> 6));
                out += char(0x80 | (u & 0x3F));
            } else {
                out += char(0xE0 | (u >> 12));
                out += char(0x80 | ((u >> 6) & 0x3F));
                out += char(0x80 | (u & 0x3F));
            }
        }
    }
    return out;
}
