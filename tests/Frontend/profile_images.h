#pragma once
// Profile data for the image tests: one with every saved field away from its default (and a run the
// check accepts), and a second, different one with unsaved members set, to parse into.
#include <cstring>

#include "Frontend/profile_data.h"

inline cPlayerProfileData full_profile_data() {
    cPlayerProfileData d;
    cProfileSettings& s = d.settings;
    s.options = 0xFFF5A5A5u;
    s.music_volume = 11;
    s.sfx_volume = 22;
    s.voice_volume = 33;
    s.brightness = 44;
    s.brightness_3d = 55;
    s.mouse_sensitivity = 201;
    s.padding[0] = 0xA1;
    s.padding[1] = 0xA2;
    for (uint32_t i = 0; i < kdr_progress_data_t::word_count; ++i)
        d.progress.words[i] = 0x01020304u * (i + 1);
    d.run_tracker.continue_used = 1;
    d.run_tracker.clean_stage_streak = 0x87654321u;
    d.run_tracker.special_used = 1;
    std::memcpy(d.run_tracker_padding, "\x11\x12\x13\x14\x15\x16", 6);
    cSavedRun& r = d.saved_run;
    r.valid = 1;
    std::memcpy(r.padding0, "\x21\x22\x23", 3);
    r.first_stage = 2;
    r.current_stage = 6;
    r.modes = 0xCDAB0103u; // difficulty 3, co-op, two bytes kept as read
    r.continues_at_start = 999;
    r.continues = -5;
    r.score = 0xFEEDBEEFu;
    r.weapon_level = -7;
    r.secondary_weapon = 4;
    r.pool_values[0] = 0x42C80000u;
    r.pool_values[1] = 0xDEADBEEFu;
    r.kill_chain = -30000;
    r.story = 1;
    std::memcpy(r.padding1, "\x31\x32\x33", 3);
    d.unlock_state.bits[0] = 0xF00FF00Fu;
    d.unlock_state.bits[1] = 0x0FF00FF0u;
    d.unlock_state.credits = 999;
    d.unlock_state.padding = 0xBEEF;
    d.reserved = 0x5C;
    for (size_t i = 0; i < sizeof d.tail; ++i)
        d.tail[i] = uint8_t(255 - i);
    return d;
}

inline cPlayerProfileData other_profile_data() {
    cPlayerProfileData d;
    d.settings.options = 7;
    d.settings.music_volume = 1;
    d.progress.words[3] = 3;
    d.run_tracker.clean_stage_streak = 9;
    d.saved_run.valid = 1;
    d.saved_run.current_stage = 2;
    d.saved_run.score = 12345;
    d.unlock_state.credits = 5;
    d.reserved = 1;
    d.tail[100] = 9;
    d.SetLastChallenge(4);
    d.unlock_notices.Add({1, 2});
    d.unlock_notices.Add({9, 3});
    return d;
}
