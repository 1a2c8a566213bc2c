// Textures written again after GL has them (the ocean's heights and normals are written every frame):
// the new pixels reach every level and face written, the others keep theirs, and the storage made at
// first takes them, none made anew. For every kind of texture (2D with levels, cube, volume), for
// pixels GL takes as they are, converted (A4L4) and S3TC blocks (as GL takes them, and decoded), with
// the storage made whole where the context offers it and level by level where it does not.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/Gpu/gpu_formats.h"
#include "gl_test_fixture.h"

using namespace platform;

namespace {

// Texel (x, y) of a level (and slice) into pixel (x, y): exact texels, whatever the filters.
constexpr const char* fetch_2d = "texelFetch(QOR_TEXTURE_DIFFUSE, ivec2(gl_FragCoord.xy), int(kd_ps_c[0].x))";
constexpr const char* fetch_3d =
    "texelFetch(QOR_TEXTURE_DIFFUSE, ivec3(ivec2(gl_FragCoord.xy), int(kd_ps_c[0].y)), int(kd_ps_c[0].x))";

struct storage_case_t {
    const char* name;
    bool mutable_storage; // level by level, as where the context makes no fixed storage
    bool decode_s3tc;
};

class GlTextureRewrite : public GlTest, public testing::WithParamInterface<storage_case_t> {
protected:
    GlTextureRewrite() {
        gl_options.mutable_storage = GetParam().mutable_storage;
        gl_options.decode_s3tc = GetParam().decode_s3tc;
    }

    // The texels of a level (and slice) of the texture on stage 0, drawn into a target of its size.
    std::vector<uint32_t> fetched(gpu_base_texture_t* tex, bool volume, uint32_t level, uint32_t slice, uint32_t w,
                                  uint32_t h) {
        // A target of each size, made at the first read so that later reads make no storage.
        gpu_surface_t*& t = targets_[{w, h}];
        if (t)
            device->set_render_target(0, t);
        else
            t = target(w, h);
        if (!pass_) {
            pass_ = vertex_shader(pass_through);
            fetch_[0] = sampling_shader("sampler2D", fetch_2d, "where");
            fetch_[1] = sampling_shader("sampler3D", fetch_3d, "where");
        }
        device->set_vertex_shader(pass_);
        device->set_pixel_shader(fetch_[volume ? 1 : 0]);
        device->set_render_state(gpu_rs::cullmode, 1);
        device->set_texture(0, tex);
        const float where[4] = {float(level), float(slice), 0, 0};
        device->set_pixel_shader_constant_f(0, where, 1);
        bind_vertices(rectangle(-0.5f, -0.5f, float(w) - 0.5f, float(h) - 0.5f, w, h));
        draw_strip();
        device->set_texture(0, nullptr);
        return pixels(t);
    }

    uint64_t storage() const { return executor->counters().storage_allocations; }

private:
    gpu_vertex_shader_t* pass_ = nullptr;
    gpu_pixel_shader_t* fetch_[2] = {};
    std::map<std::pair<uint32_t, uint32_t>, gpu_surface_t*> targets_;
};

// A colour for a level (or face, or slice) of a round of writes.
uint32_t colour(uint32_t round, uint32_t part) {
    return 0xFF000000u | (round * 0x50 + 0x20) << 16 | (part * 0x15) << 8 | (0xF0 - part * 0x11);
}

void fill_level(const gpu_locked_rect_t& locked, uint32_t w, uint32_t h, uint32_t argb) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * uint32_t(locked.pitch) + x * 4, &argb, 4);
}

TEST_P(GlTextureRewrite, EveryLevelWrittenAgainReadsItsNewPixelsInTheStorageMadeAtFirst) {
    gpu_texture_t* tex = hold(texture(8, 4, 3));
    const auto write = [&](uint32_t round, uint32_t level) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(tex->lock_rect(level, &locked, nullptr, 0), gpu_ok);
        fill_level(locked, gpu_mip_size(8, level), gpu_mip_size(4, level), colour(round, level));
        tex->unlock_rect(level);
    };
    const auto expect_levels = [&](const uint32_t (&rounds)[3], const std::string& when) {
        for (uint32_t level = 0; level < 3; ++level) {
            const uint32_t w = gpu_mip_size(8, level), h = gpu_mip_size(4, level);
            EXPECT_EQ(fetched(tex, false, level, 0, w, h),
                      std::vector<uint32_t>(size_t(w) * h, colour(rounds[level], level)))
                << when << ", level " << level;
        }
    };
    for (uint32_t level = 0; level < 3; ++level)
        write(0, level);
    expect_levels({0, 0, 0}, "first");
    const uint64_t made = storage();
    // Every level again, then one alone: each draw after a write takes it.
    for (uint32_t level = 0; level < 3; ++level)
        write(1, level);
    expect_levels({1, 1, 1}, "every level again");
    write(2, 1);
    expect_levels({1, 2, 1}, "level 1 alone");
    EXPECT_EQ(storage(), made) << "a write made storage anew";
}

TEST_P(GlTextureRewrite, EveryCubeFaceAndLevelWrittenAgainReadsItsNewPixelsInTheStorageMadeAtFirst) {
    gpu_cube_texture_t* cube = nullptr;
    ASSERT_EQ(device->create_cube_texture(4, 2, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &cube), gpu_ok);
    hold(cube);
    const auto write = [&](uint32_t round, uint32_t face, uint32_t level) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(cube->lock_rect(face, level, &locked, nullptr, 0), gpu_ok);
        fill_level(locked, gpu_mip_size(4, level), gpu_mip_size(4, level), colour(round, face * 2 + level));
        cube->unlock_rect(face, level);
    };
    // A face's level read as GL holds it (reading it takes what was written first).
    const auto read = [&](uint32_t face, uint32_t level) {
        gpu_surface_t* s = nullptr;
        EXPECT_EQ(cube->get_cube_map_surface(face, level, &s), gpu_ok);
        hold(s);
        return pixels(s);
    };
    const auto expect_all = [&](uint32_t round, uint32_t written_face, uint32_t written_round,
                                const std::string& when) {
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t level = 0; level < 2; ++level) {
                const uint32_t r = face == written_face ? written_round : round;
                const uint32_t n = gpu_mip_size(4, level) * gpu_mip_size(4, level);
                EXPECT_EQ(read(face, level), std::vector<uint32_t>(n, colour(r, face * 2 + level)))
                    << when << ", face " << face << " level " << level;
            }
    };
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 2; ++level)
            write(0, face, level);
    expect_all(0, 6, 0, "first");
    const uint64_t made = storage();
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 2; ++level)
            write(1, face, level);
    expect_all(1, 6, 0, "every face again");
    write(2, 3, 0);
    write(2, 3, 1);
    expect_all(1, 3, 2, "face 3 alone");
    EXPECT_EQ(storage(), made) << "a write made storage anew";
}

TEST_P(GlTextureRewrite, EveryVolumeSliceAndLevelWrittenAgainReadsItsNewPixelsInTheStorageMadeAtFirst) {
    gpu_volume_texture_t* volume = nullptr;
    ASSERT_EQ(device->create_volume_texture(4, 2, 4, 2, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &volume), gpu_ok);
    hold(volume);
    const auto write = [&](uint32_t round, uint32_t level) {
        gpu_locked_box_t box;
        ASSERT_EQ(volume->lock_box(level, &box, nullptr, 0), gpu_ok);
        const uint32_t w = gpu_mip_size(4, level), h = gpu_mip_size(2, level), d = gpu_mip_size(4, level);
        for (uint32_t z = 0; z < d; ++z)
            fill_level({box.row_pitch, static_cast<uint8_t*>(box.bits) + size_t(z) * uint32_t(box.slice_pitch)}, w, h,
                       colour(round, level * 4 + z));
        volume->unlock_box(level);
    };
    const auto expect_levels = [&](uint32_t round0, uint32_t round1, const std::string& when) {
        for (uint32_t level = 0; level < 2; ++level) {
            const uint32_t w = gpu_mip_size(4, level), h = gpu_mip_size(2, level), d = gpu_mip_size(4, level);
            for (uint32_t z = 0; z < d; ++z)
                EXPECT_EQ(fetched(volume, true, level, z, w, h),
                          std::vector<uint32_t>(size_t(w) * h, colour(level ? round1 : round0, level * 4 + z)))
                    << when << ", level " << level << " slice " << z;
        }
    };
    write(0, 0);
    write(0, 1);
    expect_levels(0, 0, "first");
    const uint64_t made = storage();
    write(1, 0);
    write(1, 1);
    expect_levels(1, 1, "every level again");
    write(2, 1);
    expect_levels(1, 2, "level 1 alone");
    EXPECT_EQ(storage(), made) << "a write made storage anew";
}

// Pixels GL takes converted (A4L4 widened) and in blocks (DXT1, taken as blocks or decoded): levels of
// 8 x 8, 4 x 4 and 2 x 2 (a block larger than its level), each of one colour.
TEST_P(GlTextureRewrite, ConvertedAndBlockPixelsWrittenAgainReadTheirNewValuesInTheStorageMadeAtFirst) {
    gpu_texture_t* a4l4 = hold(texture(8, 8, 3, 0, gpu_fmt::a4l4));
    gpu_texture_t* dxt1 = hold(texture(8, 8, 3, 0, gpu_fmt::dxt1));
    // A4L4: alpha in the high nibble, luminance in the low one.
    const auto write_a4l4 = [&](uint32_t level, uint8_t texel) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(a4l4->lock_rect(level, &locked, nullptr, 0), gpu_ok);
        const uint32_t n = gpu_mip_size(8, level);
        for (uint32_t y = 0; y < n; ++y)
            std::memset(static_cast<uint8_t*>(locked.bits) + size_t(y) * uint32_t(locked.pitch), texel, n);
        a4l4->unlock_rect(level);
    };
    // DXT1 blocks of one colour: both ends that colour (R5G6B5), every index 0.
    const auto write_dxt1 = [&](uint32_t level, uint16_t c565) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(dxt1->lock_rect(level, &locked, nullptr, 0), gpu_ok);
        const uint32_t blocks = (gpu_mip_size(8, level) + 3) / 4;
        const uint8_t block[8] = {uint8_t(c565), uint8_t(c565 >> 8), uint8_t(c565), uint8_t(c565 >> 8), 0, 0, 0, 0};
        auto* bits = static_cast<uint8_t*>(locked.bits);
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx)
                std::memcpy(bits + size_t(by) * uint32_t(locked.pitch) + bx * 8, block, 8);
        dxt1->unlock_rect(level);
    };
    const auto expect = [&](gpu_texture_t* tex, const uint32_t (&argb)[3], const std::string& when) {
        for (uint32_t level = 0; level < 3; ++level) {
            const uint32_t n = gpu_mip_size(8, level);
            EXPECT_EQ(fetched(tex, false, level, 0, n, n), std::vector<uint32_t>(size_t(n) * n, argb[level]))
                << when << ", level " << level;
        }
    };
    const uint16_t red = 0xF800, green = 0x07E0, blue = 0x001F, white = 0xFFFF;
    write_a4l4(0, 0xF0); // opaque black
    write_a4l4(1, 0x5A); // alpha 5, luminance 10 (of 15)
    write_a4l4(2, 0xFF); // opaque white
    write_dxt1(0, red);
    write_dxt1(1, green);
    write_dxt1(2, white);
    expect(a4l4, {0xFF000000, 0x55AAAAAA, 0xFFFFFFFF}, "A4L4 first");
    expect(dxt1, {0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF}, "DXT1 first");
    const uint64_t made = storage();
    write_a4l4(0, 0xAF); // alpha 10, white
    write_a4l4(2, 0x05); // alpha 0, luminance 5
    write_dxt1(1, blue);
    write_dxt1(2, red);
    expect(a4l4, {0xAAFFFFFF, 0x55AAAAAA, 0x00555555}, "A4L4 levels 0 and 2 again");
    expect(dxt1, {0xFFFF0000, 0xFF0000FF, 0xFFFF0000}, "DXT1 levels 1 and 2 again");
    EXPECT_EQ(storage(), made) << "a write made storage anew";
}

INSTANTIATE_TEST_SUITE_P(Storage, GlTextureRewrite,
                         testing::Values(storage_case_t{"Whole", false, false},
                                         storage_case_t{"LevelByLevel", true, false},
                                         storage_case_t{"DecodedBlocks", true, true}),
                         [](const testing::TestParamInfo<storage_case_t>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
