/*
 * Turns script text into a list of whole pad states, each tied to a frame, and plays it into pad 0
 * or into a virtual controller if one is attached. parse_pad_script checks each line and keeps the
 * rows in frame order, which playback relies on. pad_script_play hands them to the single shared
 * player, and pad_script_apply then sends the rows that are due and reports the end of the script
 * once. A row replaces the whole state, so nothing carries over from the row before.
 */
#include "Platform/Input/pad_script.h"

#include <utility>

#include "Platform/Input/script_text.h"
#include "Platform/Input/sdl_input.h"
#include "Platform/System/shown_text.h"

namespace platform {
namespace {

// playing tells that a script was started; ended is set once its end has been reported, and stops
// further work without dropping the lines.
struct player_t {
    pad_script_t script;
    size_t next = 0;
    bool playing = false;
    bool ended = false;
};

player_t& player() {
    static player_t p;
    return p;
}

struct button_name_t {
    std::string_view name;
    uint16_t bit;
};

constexpr button_name_t button_names[] = {
    {"up", 0x0001},    {"down", 0x0002}, {"left", 0x0004}, {"right", 0x0008}, {"start", 0x0010},
    {"back", 0x0020},  {"ls", 0x0040},   {"rs", 0x0080},   {"lb", 0x0100},    {"rb", 0x0200},
    {"a", 0x1000},     {"b", 0x2000},    {"x", 0x4000},    {"y", 0x8000},
};

// Joins the bits of names linked by "+": "a+lb" gives 0x1000 | 0x0100 = 0x1100. A repeated name
// changes nothing.
bool parse_buttons(std::string_view word, uint16_t& out, std::string& reason) {
    out = 0;
    // Means no buttons, but only as the whole word; in "-+a" the "-" is an unknown button.
    if (word == "-")
        return true;
    size_t pos = 0;
    while (true) {
        const size_t plus = word.find('+', pos);
        // A doubled or trailing "+" gives an empty name, which matches no entry and is refused.
        const std::string_view name = word.substr(pos, plus == std::string_view::npos ? word.npos : plus - pos);
        bool known = false;
        for (const button_name_t& b : button_names)
            if (b.name == name) {
                out = uint16_t(out | b.bit);
                known = true;
            }
        if (!known) {
            reason = "unknown button: " + shown_text(name);
            return false;
        }
        if (plus == std::string_view::npos)
            return true;
        pos = plus + 1;
    }
}

// The fields of a line after FRAME, in order; a line holds the buttons, the triggers too, or all.
constexpr std::string_view field_names[] = {"buttons",      "left trigger",  "right trigger", "left stick x",
                                            "left stick y", "right stick x", "right stick y"};

bool parse_fields(const std::vector<std::string_view>& w, pad_gamepad_t& g, std::string& reason) {
    if (w.size() > 8) {
        reason = "extra field: " + shown_text(w[8]);
        return false;
    }
    // The valid word counts are 2, 4 and 8, frame included. field_names starts after the frame,
    // hence the minus 1: with 5 words, index 4 names "left stick y".
    if (w.size() < 2 || w.size() == 3 || (w.size() > 4 && w.size() < 8)) {
        reason = "missing field: " + std::string(field_names[w.size() - 1]); // the first one it lacks
        return false;
    }
    if (!parse_buttons(w[1], g.buttons, reason))
        return false;
    // Starts at zero, so a line that stops after the buttons or triggers leaves the remaining
    // values at rest.
    int64_t v[6] = {};
    for (size_t i = 2; i < w.size(); ++i) {
        // Words 2 and 3 are the triggers, 4 to 7 the stick axes. The ranges make the narrowing
        // casts below lossless.
        const bool trigger = i < 4;
        reason = script_number_fault(w[i], trigger ? 0 : -32768, trigger ? 255 : 32767, v[i - 2]);
        if (!reason.empty())
            return false;
    }
    g.left_trigger = uint8_t(v[0]);
    g.right_trigger = uint8_t(v[1]);
    g.thumb_lx = int16_t(v[2]);
    g.thumb_ly = int16_t(v[3]);
    g.thumb_rx = int16_t(v[4]);
    g.thumb_ry = int16_t(v[5]);
    return true;
}

} // namespace

bool parse_pad_script(std::string_view text, pad_script_t& out, pad_script_error_t& error) {
    out.lines.clear();
    uint32_t line_number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        const auto fail = [&](std::string reason) {
            out.lines.clear();
            error.line = line_number;
            error.reason = std::move(reason);
            return false;
        };
        if (line_number > script_max_lines)
            return fail("more than 100000 lines");
        if (script_line_too_long(line))
            return fail("line over 256 characters");
        // Cut before the split, so a comment may follow the fields. The length check above has
        // already counted it. Without a "#", find gives npos and the line stays whole.
        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> words = script_words(line);
        if (words.empty())
            continue;
        int64_t frame = 0;
        // Leaving out the top value keeps one frame number free after any last line, which
        // pad_script_apply needs to see the end.
        if (std::string fault = script_number_fault(words[0], 0, UINT32_MAX - 1, frame); !fault.empty())
            return fail(std::move(fault));
        // Rows may share a frame; played in one call, the later one decides the final state.
        if (!out.lines.empty() && uint32_t(frame) < out.lines.back().frame)
            return fail("frame " + std::string(words[0]) + " before " + std::to_string(out.lines.back().frame));
        pad_script_line_t row;
        row.frame = uint32_t(frame);
        std::string reason;
        if (!parse_fields(words, row.gamepad, reason))
            return fail(reason);
        out.lines.push_back(row);
    }
    if (out.lines.empty()) {
        error.line = 0;
        error.reason = script_empty_reason(text);
        return false;
    }
    return true;
}

bool load_pad_script(const std::string& path, pad_script_t& out, pad_script_error_t& error) {
    out.lines.clear();
    std::string text;
    if (!read_script_text(path, text)) {
        error.line = 0;
        error.reason = "cannot read the file";
        return false;
    }
    return parse_pad_script(text, out, error);
}

std::string pad_script_message(const std::string& path, const pad_script_error_t& error) {
    return "ERROR: " + path + ":" + std::to_string(error.line) + ": " + error.reason;
}

void pad_script_play(pad_script_t script) {
    player_t& p = player();
    p.script = std::move(script);
    p.next = 0;
    p.playing = true;
    p.ended = false;
}

// Leaves the pad as the last row set it, still connected and with its buttons held.
void pad_script_stop() {
    player_t& p = player();
    p.script.lines.clear();
    p.next = 0;
    p.playing = false;
    p.ended = false;
}

bool pad_script_apply(uint32_t frame) {
    player_t& p = player();
    if (!p.playing || p.ended)
        return false;
    const std::vector<pad_script_line_t>& lines = p.script.lines;
    // After skipped frames, each row due is sent in order, so pad 0's packet can rise by more than
    // one in a call.
    while (p.next < lines.size() && lines[p.next].frame <= frame) {
        const pad_gamepad_t& gamepad = lines[p.next++].gamepad;
        // A test aid: the line goes through a virtual game controller, read as a real pad.
        if (sdl_virtual_pad_attached()) {
            sdl_set_virtual_pad(gamepad);
            continue;
        }
        pad_source_t& pad = pad_source(0);
        // The first row played connects the pad; no line of the script can disconnect it.
        pad.connected = true;
        pad.gamepad = gamepad;
        ++pad.packet;
    }
    // The last line's frame has been played through once the next frame begins.
    if (p.next == lines.size() && (lines.empty() || frame > lines.back().frame)) {
        // With a last row at frame 10, the call for 10 returns false and the one for 11 returns
        // true. This flag makes later calls return false.
        p.ended = true;
        return true;
    }
    return false;
}

size_t pad_script_played() { return player().next; }

} // namespace platform
