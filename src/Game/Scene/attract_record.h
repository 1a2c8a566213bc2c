#pragma once
// The attract demo's input record: what player 0's pad did, one frame per stage update, kept inside
// the stage scene; a stage that replays feeds it back into the pad instead, so the ship flies as
// recorded.
#include <cstdint>

struct pad_state_t;

// One frame of the pad: the button word (the start button never recorded), the two trigger bytes and
// the left stick.
struct kdr_input_frame_t {
    uint16_t buttons = 0;
    uint8_t left_trigger = 0;
    uint8_t right_trigger = 0;
    int16_t left_x = 0;
    int16_t left_y = 0;
};
static_assert(sizeof(kdr_input_frame_t) == 8);

constexpr uint16_t pad_start_bit = 0x0010;

// A fixed array of frames with a count: nothing is allocated for it.
class kdr_attract_record_t {
public:
    static constexpr int32_t capacity = 50000;

    kdr_attract_record_t() = default;
    // The frames up to the count; the rest are zero.
    kdr_attract_record_t(const kdr_attract_record_t& other);
    kdr_attract_record_t& operator=(const kdr_attract_record_t&) = delete;

    // Zero-fills the frames from the count up to n (held to 0..capacity), which becomes the count.
    void resize(int32_t n);
    // The other's frames up to its count, which becomes this one's.
    void copy_from(const kdr_attract_record_t& other);

    kdr_input_frame_t frames[capacity] = {};
    int32_t count = 0;
};

// The pad's frame as recorded: the start bit cleared. The pad's sticks are bytes (the stick / 256).
kdr_input_frame_t record_frame(const pad_state_t& pad);
// Overwrites the pad's buttons, triggers and left stick with the frame.
void replay_frame(pad_state_t& pad, const kdr_input_frame_t& frame);

// One stage update of the demo: with a pad, a frame within the record is replayed into it (replay) or
// recorded from it; the cursor advances in both modes, also past the end and without a pad.
void attract_step(kdr_attract_record_t& record, int32_t& cursor, pad_state_t* pad, bool replay);
