#pragma once
// The run the story menu can continue: whether there is one, its first and current stage, difficulty
// and player mode, continues, score, weapon level and pools, kill chain and whether it is a story run.
// A run start arms it, every stage end captures the session into it, "continue" restores it.
#include <cstddef>
#include <cstdint>

struct cSavedRun {
    static constexpr size_t image_size = 52;
    // The fields a restore starts a game from, and the highest value each may hold.
    static constexpr int32_t max_stage = 7;
    static constexpr uint8_t max_difficulty = 3;
    static constexpr uint8_t max_multi_mode = 2;

    uint8_t valid = 0; // 1: a run can be continued
    uint8_t padding0[3] = {};
    int32_t first_stage = 0;
    int32_t current_stage = 0;
    uint32_t modes = 0; // low byte the difficulty, the next the multi mode; the two above kept as read
    int32_t continues_at_start = 0;
    int32_t continues = 0;
    uint32_t score = 0;
    int32_t weapon_level = 0;     // the primary weapon level
    int32_t secondary_weapon = 0; // the sub-weapon charges
    // The pilot-ability energy's float bits, and a second pool word the session has no value for (kept
    // as read).
    uint32_t pool_values[2] = {};
    int32_t kill_chain = 0;
    uint8_t story = 0; // 1: the run is in story mode
    uint8_t padding1[3] = {};

    uint8_t difficulty() const { return uint8_t(modes); }
    uint8_t multi_mode() const { return uint8_t(modes >> 8); }
    // The current stage, difficulty and multi mode are ones a game can start from.
    bool CanRestore() const;

    // Copies the global game data's session: current stage through story flag. The valid byte, the
    // first stage and the continues at run start are the run start's to set.
    void Capture();
    // Starts a game at the current stage with the run's difficulty and multi mode, then writes the
    // session back. A run that cannot be restored clears the valid byte and changes nothing else; false
    // then, and without global game data.
    bool Restore();

    // The record's 52 image bytes, field by field, little-endian.
    void ReadImage(const uint8_t* bytes);
    void WriteImage(uint8_t* bytes) const;
};
