// A loaded profile's progress block and run tracker: bytes 0-155 the block and 156-167 the tracker as
// the profile image holds them, byte 168 the session (bit 0 story mode, bit 1 score attack, bit 2 a
// challenge, bit 3 boss training, bits 4-7 the stage), byte 169 the platform achievements the profile
// already holds (bits 0-7), then operations of the trackers and the block, one byte each with up to four
// argument bytes. Every pass must end and leave the guard byte 0 (a loaded one stays until a pass), and a
// second pass at the end change nothing.
#include <cstring>

#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Game/Scene/achievement_rules.h"
#include "Game/Scene/chronome.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/global_data.h"
#include "fuzz_target.h"

namespace {

struct reader_t {
    const uint8_t* data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= uint32_t(byte()) << (8 * b);
        return v;
    }
};

void run(reader_t& in, kdr_global_data_t& g) {
    kdr_stage_tracker_t& st = stage_tracker();
    // A loaded guard byte stays until an evaluation clears it; no pass leaves one behind.
    uint8_t loaded_guard = progress_data().guard_byte();
    while (in.more()) {
        const uint8_t op = in.byte();
        switch (op % 32) {
        case 0: progress_data().set_flag(in.byte()); break;
        case 1: progress_data().add_counter(in.byte() % 20, in.word()); break;
        case 2: progress_data().set_set_bit(in.byte() % 6, in.byte() % 40); break;
        case 3: progress_data().set_chronome_bit(int8_t(in.byte())); break;
        case 4: progress_data().set_stage_bits(int8_t(in.byte()) % 10, in.word()); break;
        case 5: progress_data().set_stage_plane_type(int8_t(in.byte()) % 10, int8_t(in.byte()) % 12); break;
        case 6: progress_data().set_pilot_bit(int8_t(in.byte()) % 10); break;
        case 7: progress_data().add_play_seconds(in.word()); break;
        case 8: progress_data().reset_piano_timer(); break;
        case 9: progress_data().set_bit(in.byte()); break;
        case 10: progress_data().grant_achievement(int8_t(in.byte()) % 14); break;
        case 11: run_tracker().begin_stage(); break;
        case 12: st.update(float(in.byte()) / 16.0f, in.byte() & 1); break;
        case 13: st.note_hit(); break;
        case 14: st.start_recollect_window(); break;
        case 15: st.note_weapon_level(int8_t(in.byte())); break;
        case 16: st.note_special_weapon_use(); break;
        case 17: st.set_boss(int8_t(in.byte())); break;
        case 18: st.on_boss_destroyed(); break;
        case 19: run_tracker().on_stage_complete(); break;
        case 20: run_tracker().on_campaign_complete(); break;
        case 21: run_tracker().reset(); break;
        case 22: select_chronome(int8_t(in.byte())); break;
        case 23: st.capsule_active = in.byte() & 1; break;
        case 24: st.token_missed = in.byte() & 1, st.extend_used = in.byte() & 1; break;
        case 25: g.rank = float(in.byte()) * 20.0f; break;
        case 26: g.difficulty = int8_t(in.byte() % 5); break;
        case 27: g.restart_count = in.byte() % 3, g.enemies_killed = in.byte(), g.enemies_missed = in.byte(); break;
        case 28:
            g.arcade_mode_player_plane_index = int8_t(in.byte() % 11);
            g.arcade_mode_gunner_index = int8_t(in.byte() % 5);
            g.arcade_mode_secondary_weapon_index = int8_t(in.byte() % 9);
            break;
        case 29: g.story_route = in.byte() & 1, st.prologue_route = in.byte() % 3; break;
        case 30: g.arcade_stage = int8_t(in.byte()) % 18, g.story_stage = in.byte() % 9; break;
        default: evaluate_achievements(progress_data()); break;
        }
        const uint8_t guard = progress_data().guard_byte();
        if (guard != 0 && guard != loaded_guard)
            __builtin_trap();
        loaded_guard = guard;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t block = kdr_progress_data_t::byte_count, tracker = kdr_run_tracker_t::byte_count;
    if (size < block + tracker + 2)
        return 0;
    kdr_global_data_t& g = ensure_global_data();
    const uint8_t session = data[block + tracker];
    g.game_mode = session & 1;
    g.score_attack_flag = session & 2;
    g.challenge_flag = session & 4;
    g.boss_index = session & 8 ? 3 : -1;
    g.story_stage = g.arcade_stage = session >> 4 & 7;

    ProfileSystem_Create();
    profile_system->config.achievement_count = 12;
    profile_system->AddUser();
    cPlayerProfile* profile = profile_system->SetActiveUser(0, -1);
    for (int32_t n = 0; n < 8; ++n)
        if ((data[block + tracker + 1] >> n) & 1u)
            profile->UnlockAchievement(n);
    auto* profile_data = new cPlayerProfileData;
    profile_data->progress.read_bytes(data);
    profile_data->run_tracker.read_bytes(data + block);
    profile->SetData(profile_data); // the profile owns it
    stage_tracker() = kdr_stage_tracker_t{};

    reader_t in{data + block + tracker + 2, size - block - tracker - 2};
    run(in, g);

    evaluate_achievements(progress_data());
    const kdr_progress_data_t after = progress_data();
    const std::vector<uint32_t> held = profile->achievements;
    const cUnlockState unlocks = profile_data->unlock_state;
    evaluate_achievements(progress_data());
    if (std::memcmp(&after, &progress_data(), sizeof after) != 0 || profile->achievements != held ||
        std::memcmp(&unlocks, &profile_data->unlock_state, sizeof unlocks) != 0 || after.guard_byte() != 0)
        __builtin_trap();

    ProfileSystem_Destroy();
    delete kdr_global_data;
    kdr_global_data = nullptr;
    return 0;
}
