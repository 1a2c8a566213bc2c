/*
 * Turns script text into a list of timed commands and plays it into the keyboard, mouse, cursor
 * and pad sources. parse_input_script cuts the text into lines, parse_line appends one or two
 * commands for each, and a final sort puts them in order of update. input_script_play hands a list
 * to the single shared player, whose position only moves forward as input_script_apply carries out
 * what is due. Parsing never touches the player, so a script can be checked while another plays.
 */
#include "Platform/Input/input_script.h"

#include <algorithm>
#include <utility>

#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Platform/Input/script_text.h"
#include "Platform/System/shown_text.h"

namespace platform {
namespace {

// next is the index of the first command not carried out yet. playing stays true after the last
// command, until input_script_stop.
struct player_t {
    input_script_t script;
    size_t next = 0;
    bool playing = false;
};

player_t& player() {
    static player_t p;
    return p;
}

// down, up or tap: 1, 0, 2.
bool press(std::string_view word, int32_t& out) {
    // Matches whole words in lower case, and leaves out untouched for any other word. The 2 of a
    // tap never reaches a command: pressed splits it into a 1 and a 0.
    if (word == "down")
        out = 1;
    else if (word == "up")
        out = 0;
    else if (word == "tap")
        out = 2;
    else
        return false;
    return true;
}

// One line's commands; the reason of its fault otherwise.
bool parse_line(const std::vector<std::string_view>& w, uint32_t update, std::vector<input_command_t>& out,
                std::string& reason) {
    using C = input_command_t;
    // The line's words after U and the command must be these fields; a fault names the first field
    // missing, or the first word too many.
    const auto fields = [&](std::initializer_list<std::string_view> names) {
        // The 2 stands for U and the command word, so w must hold at least two words, which the
        // size check before the first use ensures. "5 key 30" has 3 words where 4 are due, and
        // names[1] is reported missing; "5 key 30 down now" reports w[4], "now".
        const size_t n = 2 + names.size();
        if (w.size() < n)
            reason = "missing field: " + std::string(names.begin()[w.size() - 2]);
        else if (w.size() > n)
            reason = "extra field: " + shown_text(w[n]);
        return w.size() == n;
    };
    // Returns false so that a caller can set the reason and leave in one statement.
    const auto missing = [&](std::string_view name) {
        reason = "missing field: " + std::string(name);
        return false;
    };
    const auto unknown = [&](std::string_view word) {
        reason = "unknown word: " + shown_text(word);
        return false;
    };
    constexpr std::string_view press_name = "down, up or tap";
    const auto num = [&](std::string_view word, int64_t low, int64_t high, int64_t& v) {
        // An empty reason means the number was accepted, so this also wipes any earlier reason.
        reason = script_number_fault(word, low, high, v);
        return reason.empty();
    };
    // A press command: down, up, or a tap's down now and up at the next update.
    const auto pressed = [&](C c, std::string_view word) {
        int32_t p = 0;
        if (!press(word, p))
            return unknown(word);
        // A tap has p of 2 and so goes down here first. c is a copy, so the caller's command keeps
        // its values.
        c.a = p == 0 ? 0 : 1;
        out.push_back(c);
        // "7 key 30 tap" gives a down at 7 and an up at 8. The up may now stand before further
        // commands of update 7, which the sort in parse_input_script puts right.
        if (p == 2) {
            c.update = update + 1;
            c.a = 0;
            out.push_back(c);
        }
        return true;
    };
    if (w.size() < 2)
        return missing("command (key, mouse, cursor, wheel or pad)");
    C c;
    c.update = update;
    int64_t v = 0, v2 = 0;
    const std::string_view what = w[1];
    if (what == "key") {
        // fields must run first: it proves that w[2] and w[3] exist. The range also makes the cast
        // to uint8_t lossless.
        if (!fields({"scan code", press_name}) || !num(w[2], 1, 255, v))
            return false;
        c.kind = C::key;
        c.code = uint8_t(v);
        return pressed(c, w[3]);
    }
    if (what == "mouse") {
        // The third word decides the shape of the line, so its presence is checked before fields
        // can be chosen.
        if (w.size() < 3)
            return missing("button or move");
        if (w[2] == "move") {
            if (!fields({"move", "x movement", "y movement"}) || !num(w[3], -10000, 10000, v) ||
                !num(w[4], -10000, 10000, v2))
                return false;
            c.kind = C::mouse_move;
            c.a = int32_t(v);
            c.b = int32_t(v2);
            out.push_back(c);
            return true;
        }
        // Any third word other than "move" is taken as a button number, so a misspelt "move" on a
        // line of four words is reported as a number fault.
        if (!fields({"button", press_name}) || !num(w[2], 0, 7, v))
            return false;
        c.kind = C::mouse_button;
        c.code = uint8_t(v);
        return pressed(c, w[3]);
    }
    if (what == "cursor") {
        if (!fields({"x", "y"}) || !num(w[2], 0, 16383, v) || !num(w[3], 0, 16383, v2))
            return false;
        c.kind = C::cursor;
        c.a = int32_t(v);
        c.b = int32_t(v2);
        out.push_back(c);
        return true;
    }
    if (what == "wheel") {
        if (!fields({"notches"}) || !num(w[2], -100, 100, v))
            return false;
        c.kind = C::wheel;
        c.a = int32_t(v);
        out.push_back(c);
        return true;
    }
    if (what == "pad") {
        if (w.size() < 3)
            return missing("pad number");
        // Checked before the operation is looked at, so a bad pad number is the fault reported
        // even when the rest of the line is wrong too.
        if (!num(w[2], 0, 3, v))
            return false;
        if (w.size() < 4)
            return missing("connect, disconnect, button or stick");
        c.pad = uint8_t(v);
        const std::string_view op = w[3];
        if (op == "connect" || op == "disconnect") {
            // op has already matched, so it only fills its place in the count; with four words
            // present, just an extra word can fail here.
            if (!fields({"pad number", op}))
                return false;
            c.kind = C::pad_connect;
            c.a = op == "connect";
            out.push_back(c);
            return true;
        }
        if (op == "button") {
            if (!fields({"pad number", "button", "button number", press_name}) || !num(w[4], 0, 15, v))
                return false;
            c.kind = C::pad_button;
            c.code = uint8_t(v);
            return pressed(c, w[5]);
        }
        if (op == "stick") {
            // "3 pad 0 stick lx" has 5 of 6 words, so names[3], "value", is reported missing.
            if (!fields({"pad number", "stick", "axis (lx, ly, rx or ry)", "value"}))
                return false;
            static constexpr std::string_view axes[4] = {"lx", "ly", "rx", "ry"};
            const auto* axis = std::find(std::begin(axes), std::end(axes), w[4]);
            if (axis == std::end(axes))
                return unknown(w[4]);
            if (!num(w[5], -32768, 32767, v))
                return false;
            c.kind = C::pad_stick;
            // The index in axes is the stored code, so the order here must match the thumbs array
            // in apply.
            c.code = uint8_t(axis - std::begin(axes));
            c.a = int32_t(v);
            out.push_back(c);
            return true;
        }
        return unknown(op);
    }
    return unknown(what);
}

// Changes one button and keeps the rest: button 12 sets or clears only 0x1000. Triggers have no
// halfway value here, just 0 or 255.
void set_pad_button(pad_gamepad_t& g, uint8_t button, bool down) {
    // The platform has no buttons 10 and 11: they stand for the triggers.
    if (button == 10)
        g.left_trigger = down ? 255 : 0;
    else if (button == 11)
        g.right_trigger = down ? 255 : 0;
    else if (down)
        g.buttons = uint16_t(g.buttons | (1u << button));
    else
        g.buttons = uint16_t(g.buttons & ~(1u << button));
}

void apply(const input_command_t& c) {
    using C = input_command_t;
    switch (c.kind) {
    case C::key: set_key(c.code, c.a != 0); break;
    case C::mouse_button: set_mouse_button(c.code, c.a != 0); break;
    case C::mouse_move: move_mouse(c.a, c.b, 0); break;
    case C::cursor: set_cursor_pos(c.a, c.b); break;
    // -2 notches add -240 to the wheel movement not yet read.
    case C::wheel: move_mouse(0, 0, c.a * 120); break;
    case C::pad_connect: pad_source(c.pad).connected = c.a != 0; break;
    case C::pad_button:
        set_pad_button(pad_source(c.pad).gamepad, c.code, c.a != 0);
        // Counts each button command, even one that leaves the button as it was.
        ++pad_source(c.pad).packet;
        break;
    case C::pad_stick: {
        pad_gamepad_t& g = pad_source(c.pad).gamepad;
        int16_t* thumbs[4] = {&g.thumb_lx, &g.thumb_ly, &g.thumb_rx, &g.thumb_ry};
        *thumbs[c.code] = int16_t(c.a);
        ++pad_source(c.pad).packet;
        break;
    }
    }
}

} // namespace

bool parse_input_script(std::string_view text, input_script_t& out, input_script_error_t& error) {
    out.commands.clear();
    uint32_t line_number = 0;
    uint32_t last_update = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a line break is still parsed, while a break at the very end adds no
        // further line.
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        const auto fail = [&](std::string reason) {
            // Drops the commands of earlier good lines, so a refused script cannot be played in
            // part.
            out.commands.clear();
            error.line = line_number;
            error.reason = std::move(reason);
            return false;
        };
        // Blank and comment lines count towards this limit too.
        if (line_number > input_script_max_lines)
            return fail("more than 100000 lines");
        if (script_line_too_long(line))
            return fail("line over 256 characters");
        const std::vector<std::string_view> words = script_words(line);
        // Only a leading "#" makes a comment. In "5 key 30 down # jump" the "#" is an extra field
        // and refuses the script.
        if (words.empty() || words[0][0] == '#')
            continue;
        int64_t update = 0;
        // The top value is left out so that a tap's release at update + 1 cannot wrap round to 0.
        if (std::string fault = script_number_fault(words[0], 0, UINT32_MAX - 1, update); !fault.empty())
            return fail(std::move(fault));
        // Equal numbers pass, so several lines can act at one update.
        if (uint32_t(update) < last_update)
            return fail("update " + std::string(words[0]) + " before " + std::to_string(last_update));
        last_update = uint32_t(update);
        std::string reason;
        if (!parse_line(words, uint32_t(update), out.commands, reason))
            return fail(reason);
    }
    if (out.commands.empty()) {
        error.line = 0;
        error.reason = script_empty_reason(text);
        return false;
    }
    // A tap's release comes after the commands of its line's update, before those of the next.
    std::stable_sort(out.commands.begin(), out.commands.end(),
                     [](const input_command_t& x, const input_command_t& y) { return x.update < y.update; });
    return true;
}

bool load_input_script(const std::string& path, input_script_t& out, input_script_error_t& error) {
    // Cleared before the read, so a failed read leaves no old commands behind.
    out.commands.clear();
    std::string text;
    if (!read_script_text(path, text)) {
        error.line = 0;
        error.reason = "cannot read the file";
        return false;
    }
    return parse_input_script(text, out, error);
}

std::string input_script_message(const std::string& path, const input_script_error_t& error) {
    return "ERROR: " + path + ":" + std::to_string(error.line) + ": " + error.reason;
}

// Sets only the player. Keys, buttons and pads still held from an earlier script stay held until a
// command changes them.
void input_script_play(input_script_t script) {
    player_t& p = player();
    p.script = std::move(script);
    p.next = 0;
    p.playing = true;
}

// Releases nothing: what the script pressed stays pressed. Both counts read 0 afterwards.
void input_script_stop() {
    player_t& p = player();
    p.script.commands.clear();
    p.next = 0;
    p.playing = false;
}

void input_script_apply(uint32_t update) {
    player_t& p = player();
    if (!p.playing)
        return;
    const std::vector<input_command_t>& commands = p.script.commands;
    // Catches up when updates are skipped: a call with 6 after one with 3 carries out 4, 5 and 6
    // in order, so a tap at 4 goes down and up within that call. Repeating a number does nothing
    // more.
    while (p.next < commands.size() && commands[p.next].update <= update)
        apply(commands[p.next++]);
}

size_t input_script_applied() { return player().next; }

size_t input_script_size() { return player().script.commands.size(); }

} // namespace platform
