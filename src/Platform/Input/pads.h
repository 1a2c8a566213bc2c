#pragma once
// Stand-in for the platform's game-pad interface: four users, each a pad that is connected or not,
// with a button word, two trigger bytes and four signed thumb values; the two motor speeds that
// the game sets are recorded. Headless, tests and recorded input write the pads; with the real backend
// (sdl_input.h) the real pads write them at each state read and rumble as the speeds are set.
#include <cstdint>

namespace platform {

constexpr uint32_t pad_user_count = 4;

// Results of the pad calls.
constexpr uint32_t pad_success = 0;
constexpr uint32_t pad_not_connected = 1167;
constexpr uint32_t pad_bad_arguments = 160;

struct pad_gamepad_t {
    uint16_t buttons = 0;
    uint8_t left_trigger = 0;
    uint8_t right_trigger = 0;
    int16_t thumb_lx = 0, thumb_ly = 0, thumb_rx = 0, thumb_ry = 0;
};

struct pad_state_report_t {
    uint32_t packet = 0;
    pad_gamepad_t gamepad;
};

struct pad_vibration_t {
    uint16_t left_motor = 0;
    uint16_t right_motor = 0;
};

// One user's pad as the tests see it.
struct pad_source_t {
    bool connected = false;
    pad_gamepad_t gamepad;
    uint32_t packet = 0;
    pad_vibration_t vibration; // the last speeds set while connected
    int vibration_calls = 0;   // set-state calls that reached the pad
};

// The state of a connected pad; pad_not_connected otherwise, pad_bad_arguments for a user past 3.
uint32_t pad_get_state(uint32_t user, pad_state_report_t* out);
// Sets both motors of a connected pad.
uint32_t pad_set_state(uint32_t user, const pad_vibration_t* vibration);

// Users 0 to 3; a user past 3 is an error of the test.
pad_source_t& pad_source(uint32_t user);
void reset_pads();

} // namespace platform
