/*
 * Builds a stage's demo from its text pad script and holds it in one record shared by the
 * functions below. Loading stops a running demo and empties the record before refilling it,
 * starting takes effect only when frames were loaded, and the first take after a start gets a
 * pointer while later takes get null. That pointer refers to the shared record, so another load
 * changes the frames behind it.
 */
#include "Game/Scene/attract_demo.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "Core/binary_stream.h"
#include "Platform/Input/pad_script.h"

namespace {

// A demo of the record's whole capacity, one line a frame, is well within this.
constexpr uint32_t max_demo_bytes = 4u << 20;

// The buttons the input layer derives from the triggers past half way.
constexpr uint16_t left_trigger_bit = 0x0400, right_trigger_bit = 0x0800;

kdr_attract_record_t demo_record;
bool demo_running = false;
bool demo_taken = false; // a stage begun for the demo took its record

// A trigger at 127 leaves its bit clear and 128 sets it; the trigger's own value is kept either
// way.
kdr_input_frame_t frame_of(const platform::pad_gamepad_t& g) {
    kdr_input_frame_t f;
    f.buttons = uint16_t(g.buttons & ~pad_start_bit);
    if (g.left_trigger > 127)
        f.buttons |= left_trigger_bit;
    if (g.right_trigger > 127)
        f.buttons |= right_trigger_bit;
    f.left_trigger = g.left_trigger;
    f.right_trigger = g.right_trigger;
    f.left_x = g.thumb_lx;
    f.left_y = g.thumb_ly;
    return f;
}

// "scenes/stage_reef" gives "stage_reef".
std::string name_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void attract_record_from_script(const platform::pad_script_t& script, kdr_attract_record_t& record) {
    // Emptying first makes the later resize zero every frame, so frames before the script's first
    // line are neutral instead of left over from an earlier demo.
    record.resize(0);
    const auto& lines = script.lines;
    if (lines.empty())
        return;
    const uint32_t capacity = uint32_t(kdr_attract_record_t::capacity);
    // The capacity test comes before the addition, so a last line at the highest uint32_t frame
    // cannot wrap round to an end of 0.
    const uint32_t end = lines.back().frame >= capacity ? capacity : lines.back().frame + 1;
    record.resize(int32_t(end));
    for (size_t i = 0; i < lines.size() && lines[i].frame < end; ++i) {
        // Lines at frames 0, 10 and 25 fill 0 to 9, 10 to 24 and 25 alone, for a count of 26. This
        // relies on the frames ascending.
        const uint32_t to = i + 1 < lines.size() ? std::min(lines[i + 1].frame, end) : end;
        std::fill(record.frames + lines[i].frame, record.frames + to, frame_of(lines[i].gamepad));
    }
}

bool load_attract_demo(const std::string& stage) {
    demo_running = false;
    // Cleared before the file is opened, so after a failed load start_attract_demo finds no frames
    // and nothing runs.
    demo_record.resize(0);
    const std::string path = "demos/" + name_of(stage) + ".pad";
    binary_stream_t stream;
    if (!stream.open(path.c_str()))
        return false;
    if (stream.size() > max_demo_bytes) {
        std::fprintf(stderr, "attract demo: %s: over %u bytes; no demo\n", path.c_str(), max_demo_bytes);
        return false;
    }
    std::string text(stream.size(), '\0');
    if (stream.read(text.data(), uint32_t(text.size())) != text.size()) {
        std::fprintf(stderr, "attract demo: %s: could not be read; no demo\n", path.c_str());
        return false;
    }
    platform::pad_script_t script;
    platform::pad_script_error_t error;
    if (!platform::parse_pad_script(text, script, error)) {
        std::fprintf(stderr, "attract demo: %s:%u: %s; no demo\n", path.c_str(), error.line, error.reason.c_str());
        return false;
    }
    attract_record_from_script(script, demo_record);
    return demo_record.count > 0;
}

void start_attract_demo() {
    demo_running = demo_record.count > 0;
    demo_taken = false;
}

void end_attract_demo() { demo_running = false; }

bool attract_demo_running() { return demo_running; }

const kdr_attract_record_t& attract_demo_record() { return demo_record; }

const kdr_attract_record_t* take_attract_demo_record() {
    if (!demo_running || demo_taken)
        return nullptr;
    demo_taken = true;
    return &demo_record;
}
