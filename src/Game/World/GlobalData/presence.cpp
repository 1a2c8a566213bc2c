/*
 * Turns an activity number and a list of context pairs into one line of localised text. The mode
 * picks a template from the text database, which is scanned once from left to right: plain
 * characters are copied, and each name in double braces is replaced. A replacement goes from name
 * to context id, from id to the pair's value, from value to a table row, and from the row's key to
 * its localised text. The tables are indexed directly by context values, so their row order must
 * match the numbers callers store.
 */
#include "Game/World/GlobalData/presence.h"

#include <cstring>
#include <string_view>

#include "Core/text_database.h"
#include "Game/World/GlobalData/string_buffer.h"

// Indexed by mode, so the order of the keys is the numbering of the modes.
const char* const presence_mode_keys[presence_mode_count] = {
    "presence:inactive",     "presence:main_menu",     "presence:prologue",      "presence:story",
    "presence:arcade",       "presence:score_attack",  "presence:boss_training", "presence:challenge"};

const presence_stage_row_t presence_stages[8] = {
    {"stage:prologue:short", nullptr, "prologue"},
    {"stage:i:short", "stage:moneta_point", "moneta_point"},
    {"stage:ii:short", "stage:bokumono", "bokumono"},
    {"stage:iii:short", "stage:aiborg_factory", "aiborg_factory"},
    {"stage:iv:short", "stage:cardinal_canyon", "cardinal_canyon"},
    {"stage:v:short", "stage:mirage_mountain", "mirage_mountain"},
    {"stage:vi:short", "stage:tira", "tira"},
    {"stage:vii:short", "stage:siriad", "siriad"},
};

const presence_difficulty_row_t presence_difficulties[4] = {
    {"Easy", "difficulty:easy"}, {"Normal", "difficulty:normal"}, {"Hard", "difficulty:hard"},
    {"Insane", "difficulty:insane"}};

// The script name and the text key differ in places: value 7 is "Assembly_Hall" to scripts but
// shows the text of "boss:angrenost:name".
const presence_boss_row_t presence_bosses[13] = {
    {"Kolobok", "boss:kolobok:name"},         {"Acridoidea", "boss:acridoidea:name"},
    {"Melkor", "boss:melkor:name"},           {"Matouschka", "boss:matouschka:name"},
    {"Tsuchigumo", "boss:tsuchigumo:name"},   {"Papa_Carlo", "boss:papa_carlo:name"},
    {"Libelle", "boss:libelle:name"},         {"Assembly_Hall", "boss:angrenost:name"},
    {"Steropes", "boss:steropes:name"},       {"Zeppelin", "boss:b630214:name"},
    {"Domus", "boss:domus:name"},             {"Observatory", "boss:palladion:name"},
    {"Siriad", "boss:ophan:name"}};

// Values 0 to 14 are five groups of three challenges; 15 to 17 are the versus entries.
const char* const presence_challenges[18] = {
    "challenge:aim_01:name",        "challenge:aim_02:name",        "challenge:aim_03:name",
    "challenge:evade_01:name",      "challenge:evade_02:name",      "challenge:evade_03:name",
    "challenge:maneuver_01:name",   "challenge:maneuver_02:name",   "challenge:maneuver_03:name",
    "challenge:manipulate_01:name", "challenge:manipulate_02:name", "challenge:manipulate_03:name",
    "challenge:survive_01:name",    "challenge:survive_02:name",    "challenge:survive_03:name",
    "versus:versus_1:name",         "versus:versus_2:name",         "versus:versus_3:name"};

namespace {

// These values index placeholders, and append_placeholder casts its loop index back to this type,
// so both must keep the same order.
enum placeholder_t { stage, level, boss, difficulty, challenge, placeholder_count };

struct placeholder_row_t {
    std::string_view name;
    int32_t context_entry; // in the profile system's context-id table
    const char* missing;
};
// In the order of the context-id table's entries 11 to 15.
constexpr placeholder_row_t placeholders[placeholder_count] = {
    {"STAGE", 11, "!!CTX/STAGE: MISSING!!"},
    {"LEVEL", 12, "!!CTX/LEVEL: MISSING!!"},
    {"BOSS", 13, "!!CTX/BOSS: MISSING!!"},
    {"DIFFICULTY", 14, "!!CTX/DIFF: MISSING!!"},
    {"CHALLENGE", 15, "!!CTX/CHALLENGE: MISSING!!"},
};

template <class T, size_t N>
const T* row(const T (&table)[N], int32_t value) {
    // The sign is tested first, because a negative value cast to size_t would become huge.
    return value >= 0 && size_t(value) < N ? &table[value] : nullptr;
}

// The key of the placeholder's table entry; null outside the table. LEVEL of the prologue is "".
const char* table_key(placeholder_t p, int32_t value) {
    switch (p) {
    case stage:
        if (const presence_stage_row_t* r = row(presence_stages, value))
            return r->short_key;
        return nullptr;
    case level:
        if (const presence_stage_row_t* r = row(presence_stages, value))
            return r->name_key ? r->name_key : "";
        return nullptr;
    case boss:
        if (const presence_boss_row_t* r = row(presence_bosses, value))
            return r->key;
        return nullptr;
    case difficulty:
        if (const presence_difficulty_row_t* r = row(presence_difficulties, value))
            return r->key;
        return nullptr;
    case challenge:
        if (const char* const* r = row(presence_challenges, value))
            return *r;
        return nullptr;
    default: return nullptr;
    }
}

// An empty key means an intended blank, so it skips the database; null must be caught by the
// caller.
const char* localised(const char* key) { return *key ? text_database.lookup(key) : ""; }

void append_placeholder(string_buffer_t& out, std::string_view name, int32_t count,
                        const presence_context_t* contexts) {
    for (int32_t p = 0; p < placeholder_count; ++p) {
        // The match is exact, so a name with spaces inside the braces or in lower case ends as a
        // bad name.
        if (placeholders[p].name != name)
            continue;
        const int32_t id = presence_context_ids[placeholders[p].context_entry];
        for (int32_t i = 0; i < count; ++i) {
            if (contexts[i].id != id)
                continue;
            // The first pair with the right id decides. If its value is outside the table, the
            // missing text is written and later pairs are not tried. For STAGE, the pair with id 0
            // and value 1 gives "stage:i:short".
            const char* key = table_key(placeholder_t(p), contexts[i].value);
            out.append(key ? localised(key) : placeholders[p].missing);
            return;
        }
        out.append(placeholders[p].missing);
        return;
    }
    out.append("!!CTX: BAD NAME!!");
}

} // namespace

void compose_presence_text(string_buffer_t& out, int32_t mode, int32_t count, const presence_context_t* contexts) {
    // Tested before the range, because 9 also lies outside 0 to 7 and would otherwise read as an
    // internal error.
    if (mode == presence_invalid_mode) {
        out.assign("-INVALID-");
        return;
    }
    if (mode < 0 || mode >= presence_mode_count) {
        out.assign("-INTERNAL ERROR-");
        return;
    }
    if (!contexts || count < 0)
        count = 0;
    // This is only a view: the looked-up template must stay in place while the loop makes further
    // lookups.
    const std::string_view text = text_database.lookup(presence_mode_keys[mode]);
    out.clear();
    out.reserve(64);
    size_t i = 0;
    while (i < text.size()) {
        // A single brace is ordinary text. Only the template is scanned, so braces inside an
        // inserted text are not expanded.
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            const size_t name_start = i + 2;
            const size_t close = text.find("}}", name_start);
            // Text already written stays in front of the error mark.
            if (close == std::string_view::npos || close == name_start) {
                out.append("!!CTX: NO END!!");
                return;
            }
            append_placeholder(out, text.substr(name_start, close - name_start), count, contexts);
            // In "{{LEVEL}}!" the name starts at 2 and the closing braces at 7, so the scan goes
            // on at 9, the exclamation mark.
            i = close + 2;
            continue;
        }
        out.push_char(text[i]);
        ++i;
    }
}
