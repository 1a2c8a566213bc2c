#pragma once
// kdr_bullet_descriptor_t: one kind of bullet, a child of the bullet controller: its sprite frames in the
// stage's bullet atlas, its size, hit size, damage, flags and the ribbon its bullets trail. After
// post-load it is plain data; the pools read it through their bullets.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

struct kdr_tracer_params_t;

// The four corners of a sprite frame (top-left, top-right, bottom-right, bottom-left), each u, v of the
// frame and u, v of the next frame, in 1/32767 of the atlas's 512-pixel width.
struct kdr_bullet_frame_t {
    int16_t corners[4][4];
};

// What a descriptor asks of its bullets' ribbons.
struct kdr_bullet_tracer_desc_t {
    uint8_t tracer = 0; // each bullet gets a ribbon
    float node_lifespan = 0.3f;
    float section_length = 0.5f;
    float width = 0.5f;
    stringhash texture{"textures/line_bullet"};
    int32_t animframe_count = 1;
    int32_t anim_start_frame = 0;
    float anim_speed = 1.0f;
    float tile_per_section = 1.0f;
};

class kdr_bullet_descriptor_t : public entity_t {
    KD_ENTITY_CLASS(kdr_bullet_descriptor_t)
public:
    // The entity's post-load, then the frame table.
    void post_load() override;

    // The frames the sheet holds: tile_count.x x tile_count.y, each count read below 1 as 1 and above
    // 256 as 256, so no table or wrap ever divides by 0 or grows without bound.
    uint32_t frame_count() const { return tiles(tile_count.x) * tiles(tile_count.y); }
    // Fills frames and frame_mask from the properties: a table of the next power of two of
    // frame_count() frames, frame i blending toward i + 1 (the last toward 0), the entries past the
    // frames repeating them.
    void build_frames();
    // The ribbon's set-up for one of this kind's bullets; `material_3d` is the controller's 3D mode.
    kdr_tracer_params_t tracer_block(bool material_3d) const;

    // Reflected.
    int2 uv_top_left{0, 0};  // pixels of the first frame in the atlas
    int2 tile_size{256, 256}; // pixels of one frame
    int2 tile_count{1, 1};    // frames across and down, left to right, then down
    float anim_speed = 1.0f;  // frames per frame of dt
    float2 size{0.3f, 0.3f};  // sprite length along the flight and width across it, playfield units
    float2 hit_size{0.025f, 0.025f}; // x: the hit diameter against the ships
    float damage = 1.0f;
    float damage_rank_multiplier = 0.0f; // extra damage per rank level
    float hp = 0.0f;                     // hits at which a player bullet dies (0 and 1: the first)
    uint8_t _3d = 0;                     // bullets stay with the world point they were fired at
    uint8_t additive = 1;                // drawn in the additive batch
    uint8_t kepernyo_szeletol_nem_megijedo = 0; // bullets stay when they leave the screen
    stringhash explosion_effect;         // what the stage spawns where such a player bullet dies on an enemy
    uint8_t secondary_weapon = 0;        // hits count as secondary-weapon hits
    kdr_bullet_tracer_desc_t tracer_params;

    std::vector<kdr_bullet_frame_t> frames;
    uint32_t frame_mask = 0;

    // Frames along one side of the sheet as every reader takes them.
    static constexpr int32_t max_tiles_per_side = 256;
    static uint32_t tiles(int32_t n) { return uint32_t(std::clamp(n, 1, max_tiles_per_side)); }
};
