#pragma once
// The rich-presence text: a localised template for the player's activity ("presence:story" ...) whose
// placeholders {{STAGE}}, {{LEVEL}}, {{DIFFICULTY}}, {{BOSS}} and {{CHALLENGE}} are filled from context
// pairs. Faults in a template are written into the text, so they show wherever it is shown. The tables
// of stage, difficulty, boss and challenge keys are the game's presence tables; the boss table's script
// names are also the names the stage scripts unlock bosses by.
#include <cstdint>

struct string_buffer_t;

// The profile system's context-id table: the ids of the presence placeholders are entries 11 to 15
// (STAGE, LEVEL, BOSS, DIFFICULTY and CHALLENGE), the context kinds 0 to 4 the frontend stores with a
// presence. The other entries name no context on this platform.
inline constexpr int32_t presence_context_ids[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                     -1, -1, -1, 0,  1,  2,  3,  4};

// One context: its id (an entry of the context-id table) and its value, an index into the
// placeholder's table.
struct presence_context_t {
    int32_t id;
    int32_t value;
};

struct presence_stage_row_t {
    const char* short_key;
    const char* name_key; // null for the prologue
    const char* script_name;
};
struct presence_difficulty_row_t {
    const char* display_name;
    const char* key;
};
struct presence_boss_row_t {
    const char* script_name;
    const char* key;
};

inline constexpr int32_t presence_mode_count = 8;
inline constexpr int32_t presence_invalid_mode = 9;
extern const char* const presence_mode_keys[presence_mode_count];
extern const presence_stage_row_t presence_stages[8];
extern const presence_difficulty_row_t presence_difficulties[4];
extern const presence_boss_row_t presence_bosses[13];
extern const char* const presence_challenges[18];

// Builds the text of mode (0 to 7; 9 "-INVALID-", any other "-INTERNAL ERROR-") into out, whose
// previous text is dropped. count pairs are read from contexts (none when it is null or count < 1).
// A placeholder name other than the five gives "!!CTX: BAD NAME!!"; a placeholder without its pair,
// or whose value lies outside its table, gives the name's missing text ("!!CTX/STAGE: MISSING!!" ...);
// LEVEL of the prologue gives an empty text; an unterminated or empty placeholder gives
// "!!CTX: NO END!!" and ends the text.
void compose_presence_text(string_buffer_t& out, int32_t mode, int32_t count, const presence_context_t* contexts);
