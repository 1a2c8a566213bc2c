/*
 * Expands short lists of base names into tables of hashed texture names. Each getter keeps its
 * table in a function-local static, filled through make_table and make_row on the first call and
 * returned by reference afterwards. Row i comes from name i, so reordering a list changes which
 * item gets which pictures.
 */
#include "Frontend/Screens/frontend_textures.h"

#include <string>

namespace {

constexpr const char* folder = "textures/gui/frontend/";

// prefix + name + "_small", "_small_locked", then the big picture's suffix and its locked form.
frontend_texture_row_t make_row(const char* prefix, const char* name, const char* big_suffix) {
    // "boss_", "sub" and "_big" give boss_sub_small, boss_sub_small_locked, boss_sub_big and
    // boss_sub_big_locked, all under the folder. With an empty suffix the big picture is the bare
    // base name, such as ch_aim_01, and its locked form ch_aim_01_locked.
    const std::string base = std::string(folder) + prefix + name;
    const std::string big = base + big_suffix;
    return {stringhash((base + "_small").c_str()), stringhash((base + "_small_locked").c_str()),
            stringhash(big.c_str()), stringhash((big + "_locked").c_str())};
}

// N is deduced from the name list. A list whose length differs from its frontend count constant
// yields another array type, so the getter no longer compiles.
template <size_t N>
std::array<frontend_texture_row_t, N> make_table(const char* prefix, const char* const (&names)[N],
                                                 const char* big_suffix) {
    std::array<frontend_texture_row_t, N> rows;
    for (size_t i = 0; i < N; ++i)
        rows[i] = make_row(prefix, names[i], big_suffix);
    return rows;
}

constexpr const char* boss_names[] = {"kolobok",    "sub",    "melkor",  "matouschka", "tsuchigumo",
                                      "papacarlo",  "libelle", "factory", "steropes",   "zepelin",
                                      "domus",      "palladion", "ophanim"};
constexpr const char* stage_names[] = {"prologue", "moneta", "bokumono", "factory",
                                       "cardinal", "enkie",  "tira",     "siriad"};
constexpr const char* challenge_names[] = {"aim_01",        "aim_02",        "aim_03",     "evade_01",
                                           "evade_02",      "evade_03",      "maneuver_01", "maneuver_02",
                                           "maneuver_03",   "manipulate_01", "manipulate_02", "manipulate_03",
                                           "survive_01",    "survive_02",    "survive_03"};
constexpr const char* versus_names[] = {"versus_1", "versus_2", "versus_3"};

} // namespace

const std::array<frontend_texture_row_t, frontend_boss_count>& boss_textures() {
    // The static lives until the program ends, so callers may keep the reference.
    static const auto rows = make_table("boss_", boss_names, "_big");
    return rows;
}

const std::array<frontend_texture_row_t, frontend_stage_count>& stage_textures() {
    static const auto rows = make_table("stage_", stage_names, "_big");
    return rows;
}

const std::array<frontend_texture_row_t, frontend_challenge_count>& challenge_textures() {
    static const auto rows = make_table("ch_", challenge_names, "");
    return rows;
}

const std::array<frontend_texture_row_t, frontend_versus_count>& versus_textures() {
    // Versus arenas share the "ch_" prefix with the challenges.
    static const auto rows = make_table("ch_", versus_names, "");
    return rows;
}
