/*
 * Moves a run between the live session and a fixed 52-byte record. Capture fills the fields from
 * the global game data, WriteImage and ReadImage carry them to and from bytes, and Restore starts
 * a game and lays the fields over it. ReadImage accepts whatever values it finds, so Restore tests
 * them through CanRestore first.
 */
#include "Game/World/GlobalData/saved_run.h"

#include <bit>
#include <cstring>

#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/image_bytes.h"

bool cSavedRun::CanRestore() const {
    // Both modes are unsigned bytes, so only the stage needs a lower bound.
    return current_stage >= 0 && current_stage <= max_stage && difficulty() <= max_difficulty &&
           multi_mode() <= max_multi_mode;
}

void cSavedRun::Capture() {
    if (!kdr_global_data)
        return;
    const kdr_global_data_t& g = *kdr_global_data;
    current_stage = g.story_stage;
    // The byte casts keep a negative value out of the neighbouring bits: difficulty 2 with multi
    // mode 1 gives 0x0102 in the low half.
    modes = (modes & 0xFFFF0000u) | uint32_t(uint8_t(g.difficulty)) | uint32_t(uint8_t(g.multi_mode)) << 8;
    continues = g.continues;
    score = uint32_t(g.score);
    weapon_level = g.power_level;
    secondary_weapon = g.secondary_pool;
    pool_values[0] = std::bit_cast<uint32_t>(g.gunner_pool);
    kill_chain = g.kill_chain;
    story = g.game_mode == 1 ? 1 : 0;
}

bool cSavedRun::Restore() {
    // Tested before the global data, so an unfit run loses its valid byte even without a session.
    if (!CanRestore()) {
        valid = 0;
        return false;
    }
    if (!kdr_global_data)
        return false;
    kdr_global_data_t& g = *kdr_global_data;
    // Must come first: it zeroes the score and kill chain and resets the power level and pools
    // written below.
    g.start_new_game(current_stage, -1, -1);
    g.set_difficulty(difficulty());
    g.set_multi_mode(multi_mode());
    g.continues_at_start = int16_t(continues_at_start);
    g.continues = int16_t(continues);
    g.score = int32_t(score);
    g.power_level = int8_t(weapon_level);
    g.secondary_pool = int8_t(secondary_weapon);
    g.gunner_pool = std::bit_cast<float>(pool_values[0]);
    g.kill_chain = int16_t(kill_chain);
    g.game_mode = story != 0 ? 1 : 0;
    return true;
}

void cSavedRun::ReadImage(const uint8_t* b) {
    valid = b[0];
    // Padding is carried along so that an image read and written back keeps its bytes.
    std::memcpy(padding0, b + 1, 3);
    first_stage = image_load_i32(b + 4);
    current_stage = image_load_i32(b + 8);
    modes = image_load_u32(b + 12);
    continues_at_start = image_load_i32(b + 16);
    continues = image_load_i32(b + 20);
    score = image_load_u32(b + 24);
    weapon_level = image_load_i32(b + 28);
    secondary_weapon = image_load_i32(b + 32);
    pool_values[0] = image_load_u32(b + 36);
    pool_values[1] = image_load_u32(b + 40);
    kill_chain = image_load_i32(b + 44);
    story = b[48];
    std::memcpy(padding1, b + 49, 3);
}

// Offsets mirror ReadImage; the last copy ends at byte 52, so the buffer must hold image_size
// bytes.
void cSavedRun::WriteImage(uint8_t* b) const {
    b[0] = valid;
    std::memcpy(b + 1, padding0, 3);
    image_store_i32(b + 4, first_stage);
    image_store_i32(b + 8, current_stage);
    image_store_u32(b + 12, modes);
    image_store_i32(b + 16, continues_at_start);
    image_store_i32(b + 20, continues);
    image_store_u32(b + 24, score);
    image_store_i32(b + 28, weapon_level);
    image_store_i32(b + 32, secondary_weapon);
    image_store_u32(b + 36, pool_values[0]);
    image_store_u32(b + 40, pool_values[1]);
    image_store_i32(b + 44, kill_chain);
    b[48] = story;
    std::memcpy(b + 49, padding1, 3);
}
