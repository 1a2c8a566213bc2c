/*
 * Keeps the four pads in one array that both sides share: writers fill an entry through
 * pad_source, and the state calls read it or record motor speeds in it.
 */
#include "Platform/Input/pads.h"

#include "Platform/Input/sdl_input.h"

namespace platform {
namespace {

pad_source_t pads[pad_user_count];

} // namespace

uint32_t pad_get_state(uint32_t user, pad_state_report_t* out) {
    if (user >= pad_user_count || !out)
        return pad_bad_arguments;
    // Comes before the connected test because a running real backend updates the entry here, its
    // connected flag included.
    sdl_input_before_pad_read(user);
    const pad_source_t& p = pads[user];
    if (!p.connected)
        return pad_not_connected;
    out->packet = p.packet;
    out->gamepad = p.gamepad;
    return pad_success;
}

uint32_t pad_set_state(uint32_t user, const pad_vibration_t* vibration) {
    if (user >= pad_user_count || !vibration)
        return pad_bad_arguments;
    pad_source_t& p = pads[user];
    if (!p.connected)
        return pad_not_connected;
    p.vibration = *vibration;
    ++p.vibration_calls;
    sdl_input_rumble(user, *vibration);
    return pad_success;
}

pad_source_t& pad_source(uint32_t user) {
    static pad_source_t unused; // a user past 3 reaches nothing
    if (user >= pad_user_count) {
        // Cleared at each such call, so nothing written for an earlier bad user is seen later.
        unused = {};
        return unused;
    }
    return pads[user];
}

void reset_pads() {
    for (pad_source_t& p : pads)
        p = {};
}

} // namespace platform
