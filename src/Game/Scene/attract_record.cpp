/*
 * Converts between the live pad and stored frames, and steps a cursor through the record once per
 * stage update. The record has a fixed size, so counts are clamped before frames are filled or
 * copied.
 */
#include "Game/Scene/attract_record.h"

#include <algorithm>
#include <cstring>

#include "Gui/input.h"

kdr_attract_record_t::kdr_attract_record_t(const kdr_attract_record_t& other) : count(other.count) {
    std::memcpy(frames, other.frames, sizeof(kdr_input_frame_t) * size_t(std::clamp(count, 0, capacity)));
}

void kdr_attract_record_t::resize(int32_t n) {
    n = std::clamp(n, 0, capacity);
    // Shrinking leaves old frames in place; growing clears them. From 10 to 4 and then to 8,
    // frames 4 to 7 become zero.
    if (n > count)
        std::fill(frames + std::max(count, 0), frames + n, kdr_input_frame_t{});
    count = n;
}

void kdr_attract_record_t::copy_from(const kdr_attract_record_t& other) {
    count = std::clamp(other.count, 0, capacity);
    std::memcpy(frames, other.frames, sizeof(kdr_input_frame_t) * size_t(count));
}

kdr_input_frame_t record_frame(const pad_state_t& pad) {
    kdr_input_frame_t f;
    f.buttons = uint16_t(pad.buttons & ~pad_start_bit);
    // The casts keep the bit pattern: a trigger of 200 sits in the signed axis as -56 and returns
    // as 200 on replay.
    f.left_trigger = uint8_t(pad.axes[4]);
    f.right_trigger = uint8_t(pad.axes[5]);
    // A stick byte of -128 becomes -32768 and 127 becomes 32512, so both fit, and the shift by 8
    // in replay_frame restores them exactly.
    f.left_x = int16_t(pad.axes[0] * 256);
    f.left_y = int16_t(pad.axes[1] * 256);
    return f;
}

void replay_frame(pad_state_t& pad, const kdr_input_frame_t& frame) {
    pad.buttons = frame.buttons;
    pad.axes[4] = int8_t(frame.left_trigger);
    pad.axes[5] = int8_t(frame.right_trigger);
    pad.axes[0] = int8_t(frame.left_x >> 8);
    pad.axes[1] = int8_t(frame.left_y >> 8);
}

void attract_step(kdr_attract_record_t& record, int32_t& cursor, pad_state_t* pad, bool replay) {
    if (pad && cursor >= 0 && cursor < record.count) {
        if (replay)
            replay_frame(*pad, record.frames[cursor]);
        else
            record.frames[cursor] = record_frame(*pad);
    }
    // Counts updates: it runs on past the end, and never wraps back over the record.
    if (cursor < INT32_MAX)
        ++cursor;
}
