#pragma once
// The texture tables of the frontend's carousels: per boss, story stage, challenge and versus arena
// the name hashes of its small tile, its locked small tile, its big picture and its locked big
// picture, all under "textures/gui/frontend/". Built once, at the first use (the registry's making).
#include <array>
#include <cstdint>

#include "Json/stringhash.h"

struct frontend_texture_row_t {
    stringhash small;
    stringhash small_locked;
    stringhash big;
    stringhash big_locked;

    stringhash tile(bool locked) const { return locked ? small_locked : small; }
    stringhash picture(bool locked) const { return locked ? big_locked : big; }
};

constexpr int32_t frontend_boss_count = 13;
constexpr int32_t frontend_stage_count = 8;
constexpr int32_t frontend_challenge_count = 15;
constexpr int32_t frontend_versus_count = 3;

const std::array<frontend_texture_row_t, frontend_boss_count>& boss_textures();
const std::array<frontend_texture_row_t, frontend_stage_count>& stage_textures();
const std::array<frontend_texture_row_t, frontend_challenge_count>& challenge_textures();
const std::array<frontend_texture_row_t, frontend_versus_count>& versus_textures();
