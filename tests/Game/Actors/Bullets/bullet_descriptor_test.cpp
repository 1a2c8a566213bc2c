// Bullet kinds: their properties and the sprite-frame table.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/tracer.h"

namespace {

// Frees a loaded entity through destroy_tree rather than a plain delete, whichever way a test is
// left, a failed ASSERT included.
struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};
using descriptor_ptr = std::unique_ptr<kdr_bullet_descriptor_t, tree_deleter>;

// Wraps a bare member list in an object keyed by the class name, so a test writes just the
// properties it cares about. The caller owns the result. The cast is unchecked and holds because
// the key names that very class.
descriptor_ptr load(const std::string& properties) {
    entity_t* e = create_from_text(R"({"kdr_bullet_descriptor_t": {)" + properties + "}}");
    EXPECT_NE(e, nullptr) << properties;
    return descriptor_ptr(static_cast<kdr_bullet_descriptor_t*>(e));
}

TEST(BulletDescriptor, DefaultsAndProperties) {
    const descriptor_ptr d = load(R"("name": "d")");
    EXPECT_EQ(d->uv_top_left, int2(0, 0));
    EXPECT_EQ(d->tile_size, int2(256, 256));
    EXPECT_EQ(d->tile_count, int2(1, 1));
    EXPECT_EQ(d->anim_speed, 1.0f);
    EXPECT_EQ(d->size, float2(0.3f, 0.3f));
    EXPECT_EQ(d->hit_size, float2(0.025f, 0.025f));
    EXPECT_EQ(d->damage, 1.0f);
    EXPECT_EQ(d->damage_rank_multiplier, 0.0f);
    EXPECT_EQ(d->hp, 0.0f);
    EXPECT_EQ(d->_3d, 0);
    EXPECT_EQ(d->additive, 1);
    EXPECT_EQ(d->kepernyo_szeletol_nem_megijedo, 0);
    EXPECT_EQ(d->secondary_weapon, 0);
    EXPECT_EQ(d->tracer_params.tracer, 0);
    EXPECT_EQ(d->tracer_params.node_lifespan, 0.3f);
    EXPECT_EQ(d->tracer_params.section_length, 0.5f);
    EXPECT_EQ(d->tracer_params.width, 0.5f);
    EXPECT_EQ(d->tracer_params.texture, stringhash("textures/line_bullet"));
    EXPECT_EQ(d->tracer_params.animframe_count, 1);
    EXPECT_EQ(d->tracer_params.anim_start_frame, 0);
    EXPECT_EQ(d->tracer_params.anim_speed, 1.0f);
    EXPECT_EQ(d->tracer_params.tile_per_section, 1.0f);
    EXPECT_EQ(d->frames.size(), 1u); // built at load

    // Each value here differs from its default, so a property that failed to bind would show. The
    // dotted names reach into the nested tracer_params.
    const descriptor_ptr e = load(R"("uv_top_left": [16, 32], "tile_size": [64, 32], "tile_count": [4, 2],
        "anim_speed": 0.5, "size": [0.6, 0.2], "hit_size": [0.1, 0.2], "damage": 3, "damage_rank_multiplier": 0.25,
        "hp": 2.7, "_3d": true, "additive": false, "kepernyo_szeletol_nem_megijedo": true,
        "explosion_effect": "boom", "secondary_weapon": true, "tracer_params.tracer": true,
        "tracer_params.node_lifespan": 0.5, "tracer_params.section_length": 0.25, "tracer_params.width": 0.75,
        "tracer_params.texture": "textures/trail", "tracer_params.animframe_count": 4,
        "tracer_params.anim_start_frame": 2, "tracer_params.anim_speed": 3, "tracer_params.tile_per_section": 2)");
    EXPECT_EQ(e->uv_top_left, int2(16, 32));
    EXPECT_EQ(e->tile_count, int2(4, 2));
    EXPECT_EQ(e->size, float2(0.6f, 0.2f));
    EXPECT_EQ(e->hp, 2.7f);
    EXPECT_EQ(e->additive, 0);
    EXPECT_EQ(e->explosion_effect, stringhash("boom"));
    EXPECT_EQ(e->frames.size(), 8u);

    // The ribbon a bullet of this kind takes.
    for (bool mode_3d : {false, true}) {
        // Part of the block comes from the descriptor, such as animframe_count 4 into frame_count
        // and anim_start_frame 2 into loop_start_frame. The fades, screen_relative, mode, no_taper
        // and unscaled_time are expected as fixed values, and mode_3d may change material_3d
        // alone.
        const kdr_tracer_params_t p = e->tracer_block(mode_3d);
        EXPECT_EQ(p.fade_in, 0.0f);
        EXPECT_EQ(p.section_length, 0.25f);
        EXPECT_EQ(p.width, 0.75f);
        EXPECT_EQ(p.node_lifespan, 0.5f);
        EXPECT_EQ(p.tiles_per_section, 2.0f);
        EXPECT_EQ(p.texture, stringhash("textures/trail"));
        EXPECT_EQ(p.screen_relative, 1);
        EXPECT_EQ(p.mode, 3);
        EXPECT_EQ(p.frame_count, 4);
        EXPECT_EQ(p.anim_speed, 3.0f);
        EXPECT_EQ(p.no_taper, 0);
        EXPECT_EQ(p.loop_start_frame, 2);
        EXPECT_EQ(p.material_3d, mode_3d ? 1 : 0);
        EXPECT_EQ(p.initial_fade, 0.0f);
        EXPECT_EQ(p.unscaled_time, 0);
    }
}

TEST(BulletDescriptor, AThreeByOneSheetMakesATableOfFourWhoseLastRepeatsTheFirst) {
    const descriptor_ptr d = load(R"("tile_size": [128, 128], "tile_count": [3, 1])");
    ASSERT_EQ(d->frames.size(), 4u);
    // The table size less one: three frames round up to four entries, and index & 3 then stays
    // inside the table whatever the index.
    EXPECT_EQ(d->frame_mask, 3u);
    // 128 pixels are 128 x 32767 / 512 = 8191 units; frame 2 blends toward frame 0.
    const int16_t frame2[4][4] = {{16382, 0, 0, 0}, {24573, 0, 8191, 0}, {24573, 8191, 8191, 8191}, {16382, 8191, 0, 8191}};
    // Each row is one corner as u, v and then the u, v it blends toward, going top left, top
    // right, bottom right, bottom left. The tile size is cut to a whole number before it is
    // multiplied: 2 x 8191 = 16382, where converting 256 pixels in one go would give 16383.
    EXPECT_EQ(std::memcmp(d->frames[2].corners, frame2, sizeof frame2), 0);
    const int16_t frame0[4][4] = {{0, 0, 8191, 0}, {8191, 0, 16382, 0}, {8191, 8191, 16382, 8191}, {0, 8191, 8191, 8191}};
    EXPECT_EQ(std::memcmp(d->frames[0].corners, frame0, sizeof frame0), 0);
    EXPECT_EQ(std::memcmp(&d->frames[3], &d->frames[0], sizeof(kdr_bullet_frame_t)), 0);
}

TEST(BulletDescriptor, RowsRunDownFromTheFirstFramesCorner) {
    const descriptor_ptr d = load(R"("uv_top_left": [256, 64], "tile_size": [64, 32], "tile_count": [2, 3])");
    // 2 x 3 tiles are 6 frames, rounded up to 8 entries, so entries 6 and 7 wrap round to frames 0
    // and 1.
    ASSERT_EQ(d->frames.size(), 8u);
    const int16_t u0 = 16383, v0 = 4095, tu = 4095, tv = 2047; // 256, 64, 64 and 32 pixels
    // Frame 3: column 1 of row 1; frame 5 (the last) blends toward frame 0.
    const auto& f3 = d->frames[3].corners;
    EXPECT_EQ(f3[0][0], u0 + tu);
    EXPECT_EQ(f3[0][1], v0 + tv);
    EXPECT_EQ(f3[0][2], u0);          // frame 4: column 0
    EXPECT_EQ(f3[0][3], v0 + 2 * tv); // of row 2
    const auto& f5 = d->frames[5].corners;
    // Corner 2 is the bottom right one, a tile further both ways than the frame's origin: frame 5
    // sits in column 1 of row 2, which puts this corner at 2 tu and 3 tv.
    EXPECT_EQ(f5[2][0], u0 + 2 * tu);
    EXPECT_EQ(f5[2][1], v0 + 3 * tv);
    EXPECT_EQ(f5[2][2], u0 + tu);
    EXPECT_EQ(f5[2][3], v0 + tv);
    EXPECT_EQ(std::memcmp(&d->frames[6], &d->frames[0], sizeof(kdr_bullet_frame_t)), 0);
    EXPECT_EQ(std::memcmp(&d->frames[7], &d->frames[1], sizeof(kdr_bullet_frame_t)), 0);
}

TEST(BulletDescriptor, TileCountsBelowOneActAsOneAndHugeOnesAreBounded) {
    const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    struct case_t {
        int2 count;
        uint32_t frames, table;
    } cases[] = {{{0, 0}, 1, 1},        {{-3, 2}, 2, 2},        {{5, 1}, 5, 8},
                 {{300, 1}, 256, 256},  {{big, small}, 256, 256}, {{big, big}, 65536, 65536}};
    // Each side is held to 1 through 256 before multiplying: -3 x 2 acts as 1 x 2, 300 x 1 as 256
    // x 1, and the largest count both ways gives 256 x 256 = 65536 frames. The table is then the
    // next power of two, 5 becoming 8.
    for (const case_t& c : cases) {
        kdr_bullet_descriptor_t d;
        d.tile_count = c.count;
        d.uv_top_left = {big, small}; // wraps in 16 bits, never overflows the arithmetic
        d.tile_size = {big, big};
        // This descriptor is made in code, not loaded, so its table has to be built by hand once
        // the fields are set.
        d.build_frames();
        EXPECT_EQ(d.frame_count(), c.frames) << c.count.x << " x " << c.count.y;
        EXPECT_EQ(d.frames.size(), c.table) << c.count.x << " x " << c.count.y;
        EXPECT_EQ(d.frame_mask, c.table - 1);
    }
}

} // namespace
