/*
 * Builds DDS images in memory with a writer, reads them back through the info reader and the
 * texture, cube and volume creators, and checks size, format, chain and every stored byte. The
 * round trips walk the file with a running offset that starts after the header and must land
 * exactly on the file's end, so a skipped, repeated or misordered level shows. The other half asks
 * for things the file doesn't hold, or damages the file, and tells two failures apart: an invalid
 * call for a sound file with the wrong request, invalid data for a broken file. Objects a test
 * creates are released by hand, and two tests end by checking that none is left.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_formats.h"
#include "Platform/Gpu/gpu_test_fixture.h"
#include "Platform/Gpu/image_file.h"

namespace {

using namespace platform;

// Sets just these six fields; whatever else the description holds keeps its default. For a chain
// that goes down to 1 x 1 the caller works out the level count: 64 x 32 needs 7, from the longer
// edge.
dds_image_t image(uint32_t type, uint32_t format, uint32_t w, uint32_t h, uint32_t d, uint32_t levels) {
    dds_image_t i;
    i.resource_type = type;
    i.format = format;
    i.width = w;
    i.height = h;
    i.depth = d;
    i.levels = levels;
    return i;
}

// A failed read is recorded but doesn't stop the caller, since the fatal ASSERT macros can't be
// used in a function that returns a value. The later checks on the info then fail too.
image_info_t info_of(const std::vector<uint8_t>& file) {
    image_info_t info;
    EXPECT_EQ(get_image_info_from_file_in_memory(file.data(), uint32_t(file.size()), &info), gpu_ok);
    return info;
}

// The packed rows of a surface, as the file stores them.
std::vector<uint8_t> packed(const gpu_surface_t& s) {
    // Sizes come from the format, not from the pitch, so padding at the end of a row is left out
    // and the result can be compared with file bytes directly.
    const gpu_format_info_t& f = *gpu_format_info(s.desc().format);
    const size_t row = size_t(gpu_row_bytes(f, s.desc().width));
    std::vector<uint8_t> out;
    // Rows here are rows of blocks for the block formats: a 13 x 7 DXT1 surface gives 2 rows of 4
    // blocks, 64 bytes in all.
    for (uint32_t r = 0; r < gpu_row_count(f, s.desc().height); ++r)
        out.insert(out.end(), s.bits() + size_t(r) * s.pitch(), s.bits() + size_t(r) * s.pitch() + row);
    return out;
}

// Takes the next bytes of the file and moves the caller's offset past them, so successive calls
// must follow the file's own order. Nothing checks the range: at + bytes may not pass the end of
// the file.
std::vector<uint8_t> slice_of(const std::vector<uint8_t>& file, size_t& at, size_t bytes) {
    std::vector<uint8_t> out(file.begin() + long(at), file.begin() + long(at + bytes));
    at += bytes;
    return out;
}

TEST_F(GpuTest, A2DTextureWithItsChainReadsBack) {
    gpu_adapter_config().row_pitch_padding = 8; // rows copied one by one at the texture's pitch
    // Seven levels are the full chain: the width goes 64, 32, 16, 8, 4, 2, 1, while the height
    // reaches 1 a level earlier and stays there. That makes 2731 texels, or 10924 bytes after the
    // header.
    const std::vector<uint8_t> file = dds_write(image(gpu_rtype::texture, gpu_fmt::a8r8g8b8, 64, 32, 1, 7));
    const image_info_t info = info_of(file);
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 32u);
    EXPECT_EQ(info.depth, 1u);
    EXPECT_EQ(info.mip_levels, 7u);
    EXPECT_EQ(info.format, gpu_fmt::a8r8g8b8);
    EXPECT_EQ(info.resource_type, gpu_rtype::texture);
    EXPECT_EQ(info.image_file_format, image_file_format_dds);

    gpu_texture_t* t = nullptr;
    image_info_t source;
    ASSERT_EQ(create_texture_from_file_in_memory_ex(device, file.data(), uint32_t(file.size()), info.width, info.height,
                                                    info.mip_levels, 0, info.format, gpu_pool::managed,
                                                    image_default, image_filter::box, 0, &source, nullptr, &t),
              gpu_ok);
    EXPECT_EQ(source.mip_levels, 7u);
    // The caller holds the one reference, so the single release below is enough to let the texture
    // go.
    EXPECT_EQ(t->reference_count(), 1u);
    EXPECT_EQ(t->pool(), gpu_pool::managed);
    ASSERT_EQ(t->get_level_count(), 7u);
    size_t at = dds_header_size;
    for (uint32_t l = 0; l < 7; ++l) {
        gpu_surface_desc_t d;
        ASSERT_EQ(t->get_level_desc(l, &d), gpu_ok);
        EXPECT_EQ(d.width, gpu_mip_size(64, l));
        EXPECT_EQ(d.height, gpu_mip_size(32, l));
        EXPECT_EQ(packed(*t->level(l)), slice_of(file, at, d.width * d.height * 4)) << "level " << l;
    }
    // Equality shows that the seven levels account for all the data, with no gap between them and
    // nothing left over.
    EXPECT_EQ(at, file.size());
    // The whole chain comes from one creation call, not one for each level.
    EXPECT_EQ(device->counters().create_texture, 1u);
    t->release();

    // The requests that mean "as the file says" work as well.
    ASSERT_EQ(create_texture_from_file_in_memory_ex(device, file.data(), uint32_t(file.size()), 0, image_default,
                                                    image_from_file, 0, image_from_file, gpu_pool::managed,
                                                    image_default, image_default, 0, nullptr, nullptr, &t),
              gpu_ok);
    t->release();
}

// The file stores a face with its whole chain before the next face starts. Each face here has 256
// + 64 + 16 + 4 + 1 = 341 texels, 1364 bytes.
TEST_F(GpuTest, ACubeReadsBackFaceByFace) {
    const std::vector<uint8_t> file = dds_write(image(gpu_rtype::cube_texture, gpu_fmt::x8r8g8b8, 16, 16, 1, 5));
    const image_info_t info = info_of(file);
    EXPECT_EQ(info.resource_type, gpu_rtype::cube_texture);
    EXPECT_EQ(info.mip_levels, 5u);
    gpu_cube_texture_t* cube = nullptr;
    ASSERT_EQ(create_cube_texture_from_file_in_memory_ex(device, file.data(), uint32_t(file.size()), info.width,
                                                         info.mip_levels, 0, info.format, gpu_pool::managed,
                                                         image_default, image_default, 0, nullptr, nullptr, &cube),
              gpu_ok);
    // The offset is set once, outside both loops, because it has to run on from the last level of
    // one face to the first level of the next.
    size_t at = dds_header_size;
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t l = 0; l < 5; ++l) {
            const uint32_t edge = gpu_mip_size(16, l);
            EXPECT_EQ(packed(*cube->face_level(face, l)), slice_of(file, at, edge * edge * 4)) << face << " " << l;
        }
    EXPECT_EQ(at, file.size());
    cube->release();

    // A cube is no 2D texture.
    gpu_texture_t* t = nullptr;
    // The file itself is sound and its size, levels and format are the ones asked for, so the kind
    // of texture is the one thing wrong and the answer is an invalid call, not invalid data.
    EXPECT_EQ(create_texture_from_file_in_memory_ex(device, file.data(), uint32_t(file.size()), 16, 16, 5, 0,
                                                    info.format, gpu_pool::managed, image_default, image_default, 0,
                                                    nullptr, nullptr, &t),
              gpu_err_invalid_call);
}

// A volume's file goes level by level, and within a level slice by slice. Depth halves along with
// width and height: 8 x 4 x 4, 4 x 2 x 2, 2 x 1 x 1 and 1 x 1 x 1, which is 128 + 16 + 2 + 1 = 147
// bytes at one byte a texel.
TEST_F(GpuTest, AVolumeReadsBackSliceBySlice) {
    gpu_adapter_config().row_pitch_padding = 4;
    const std::vector<uint8_t> file = dds_write(image(gpu_rtype::volume_texture, gpu_fmt::l8, 8, 4, 4, 4));
    const image_info_t info = info_of(file);
    EXPECT_EQ(info.resource_type, gpu_rtype::volume_texture);
    EXPECT_EQ(info.depth, 4u);
    EXPECT_EQ(info.format, gpu_fmt::l8);
    gpu_volume_texture_t* v = nullptr;
    ASSERT_EQ(create_volume_texture_from_file_in_memory_ex(device, file.data(), uint32_t(file.size()), 8, 4, 4, 4, 0,
                                                           gpu_fmt::l8, gpu_pool::managed, image_default,
                                                           image_default, 0, nullptr, nullptr, &v),
              gpu_ok);
    size_t at = dds_header_size;
    for (uint32_t l = 0; l < 4; ++l) {
        const gpu_volume_texture_t::level_t* level = v->level(l);
        // The slice count is taken from the level, since it shrinks down the chain: 4, 2, 1, 1.
        for (uint32_t slice = 0; slice < level->desc.depth; ++slice)
            for (uint32_t row = 0; row < level->desc.height; ++row) {
                // Memory has a pitch for rows and another for slices, both of which may be larger
                // than the texels they hold, so each row is located by itself. The row's length is
                // the plain width only because L8 has one byte a texel.
                const uint8_t* stored = level->memory.get() + slice * level->slice_pitch + row * level->row_pitch;
                EXPECT_EQ(std::vector<uint8_t>(stored, stored + level->desc.width),
                          slice_of(file, at, level->desc.width))
                    << l << " " << slice << " " << row;
            }
    }
    EXPECT_EQ(at, file.size());
    v->release();
}

// Extents round up to whole 4 x 4 blocks, of 8 bytes for DXT1 and 16 for DXT3 and DXT5. So 13 x 7
// takes 4 x 2 blocks, and a 2 x 2 or 1 x 1 level still takes a full one.
TEST_F(GpuTest, BlockFormatsHaveTheirLevelSizes) {
    EXPECT_EQ(dds_slice_size(gpu_fmt::dxt1, 16, 16), 128u);
    EXPECT_EQ(dds_slice_size(gpu_fmt::dxt1, 2, 2), 8u);
    EXPECT_EQ(dds_slice_size(gpu_fmt::dxt1, 13, 7), 4u * 2 * 8);
    EXPECT_EQ(dds_slice_size(gpu_fmt::dxt5, 16, 16), 256u);
    EXPECT_EQ(dds_slice_size(gpu_fmt::dxt5, 1, 1), 16u);
    EXPECT_EQ(dds_slice_size(gpu_fmt::dxt3, 5, 4), 32u);

    for (uint32_t format : {gpu_fmt::dxt1, gpu_fmt::dxt5}) {
        const uint32_t block = format == gpu_fmt::dxt1 ? 8 : 16;
        const std::vector<uint8_t> file = dds_write(image(gpu_rtype::texture, format, 13, 7, 1, 4));
        // 13 x 7, 6 x 3, 3 x 1, 1 x 1: 8 + 2 + 1 + 1 blocks.
        EXPECT_EQ(file.size(), dds_header_size + size_t(block) * 12);
        const image_info_t info = info_of(file);
        EXPECT_EQ(info.format, format);
        gpu_texture_t* t = nullptr;
        ASSERT_EQ(create_texture_from_file_in_memory_ex(device, file.data(), uint32_t(file.size()), 13, 7, 4, 0, format,
                                                        gpu_pool::managed, image_default, image_default, 0, nullptr,
                                                        nullptr, &t),
                  gpu_ok);
        size_t at = dds_header_size;
        const uint32_t blocks[4] = {8, 2, 1, 1};
        for (uint32_t l = 0; l < 4; ++l)
            EXPECT_EQ(packed(*t->level(l)), slice_of(file, at, blocks[l] * block)) << format << " level " << l;
        t->release();
    }
}

// Many of these formats share a texel size and differ only in how the channels lie, such as
// A8R8G8B8 and A8B8G8R8, so reading back the same format shows that the header tells them apart.
// No device is needed, as just the header reader runs.
TEST(DdsFormat, EveryFormatTheWriterKnowsReadsBackAsItself) {
    for (uint32_t format :
         {gpu_fmt::a8r8g8b8, gpu_fmt::x8r8g8b8, gpu_fmt::a8b8g8r8, gpu_fmt::x8b8g8r8, gpu_fmt::r8g8b8, gpu_fmt::r5g6b5,
          gpu_fmt::a1r5g5b5, gpu_fmt::x1r5g5b5, gpu_fmt::a4r4g4b4, gpu_fmt::x4r4g4b4, gpu_fmt::r3g3b2,
          gpu_fmt::a8r3g3b2, gpu_fmt::a2b10g10r10, gpu_fmt::a2r10g10b10, gpu_fmt::g16r16, gpu_fmt::l8, gpu_fmt::a8l8,
          gpu_fmt::a4l4, gpu_fmt::l16, gpu_fmt::a8, gpu_fmt::v8u8, gpu_fmt::q8w8v8u8, gpu_fmt::v16u16,
          gpu_fmt::a16b16g16r16, gpu_fmt::r16f, gpu_fmt::g16r16f, gpu_fmt::a16b16g16r16f, gpu_fmt::r32f,
          gpu_fmt::g32r32f, gpu_fmt::a32b32g32r32f, gpu_fmt::dxt1, gpu_fmt::dxt2, gpu_fmt::dxt3, gpu_fmt::dxt4,
          gpu_fmt::dxt5}) {
        const std::vector<uint8_t> file = dds_write(image(gpu_rtype::texture, format, 8, 8, 1, 2));
        dds_info_t info;
        dds_read_error_t error;
        ASSERT_TRUE(dds_read_info(file.data(), file.size(), info, &error)) << format << ": " << error.reason;
        EXPECT_EQ(info.format, format);
        EXPECT_EQ(info.data_size, file.size() - dds_header_size);
    }
    // For a format it can't write, the writer returns an empty file.
    EXPECT_TRUE(dds_write(image(gpu_rtype::texture, gpu_fmt::d24x8, 8, 8, 1, 1)).empty());
}

// Each row differs in exactly one field from the request that fits the file (16 x 8, 2 levels, no
// usage, A8R8G8B8, managed, no key, no palette), so each refusal can be put down to that field.
// Keep it so when adding rows.
TEST_F(GpuTest, RequestsOtherThanTheFileFail) {
    const std::vector<uint8_t> file = dds_write(image(gpu_rtype::texture, gpu_fmt::a8r8g8b8, 16, 8, 1, 2));
    const uint32_t size = uint32_t(file.size());
    struct request {
        uint32_t w, h, levels, usage, format, pool, key;
        void* palette;
    };
    // Left unfilled: the last row needs only a pointer that isn't null.
    uint8_t palette[1024];
    const request rows[] = {
        {32, 8, 2, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, 0, nullptr},
        {16, 16, 2, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, 0, nullptr},
        {16, 8, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, 0, nullptr},
        {16, 8, image_default, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, 0, nullptr}, // the file has no full chain
        {16, 8, 2, gpu_usage::dynamic, gpu_fmt::a8r8g8b8, gpu_pool::managed, 0, nullptr},
        {16, 8, 2, 0, gpu_fmt::x8r8g8b8, gpu_pool::managed, 0, nullptr},
        {16, 8, 2, 0, gpu_fmt::a8r8g8b8, gpu_pool::default_pool, 0, nullptr},
        {16, 8, 2, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, 0xFF000000, nullptr},
        {16, 8, 2, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, 0, palette},
    };
    for (const request& r : rows) {
        // Starts at null for every row, so the check after the call shows that a refused request
        // hands out no object.
        gpu_texture_t* t = nullptr;
        EXPECT_EQ(create_texture_from_file_in_memory_ex(device, file.data(), size, r.w, r.h, r.levels, r.usage,
                                                        r.format, r.pool, image_default, image_default, r.key, nullptr,
                                                        r.palette, &t),
                  gpu_err_invalid_call);
        EXPECT_EQ(t, nullptr);
    }
    gpu_volume_texture_t* v = nullptr;
    // The reverse of asking for a cube as a 2D texture: a flat file is refused as a volume even at
    // depth 1, with the other values matching.
    EXPECT_EQ(create_volume_texture_from_file_in_memory_ex(device, file.data(), size, 16, 8, 1, 2, 0, gpu_fmt::a8r8g8b8,
                                                           gpu_pool::managed, image_default, image_default, 0, nullptr,
                                                           nullptr, &v),
              gpu_err_invalid_call);

    // A format the adapter does not offer is read, and refused at creation.
    const std::vector<uint8_t> rgb = dds_write(image(gpu_rtype::texture, gpu_fmt::r8g8b8, 4, 4, 1, 1));
    EXPECT_EQ(info_of(rgb).format, gpu_fmt::r8g8b8);
    gpu_texture_t* t = nullptr;
    EXPECT_EQ(create_texture_from_file_in_memory_ex(device, rgb.data(), uint32_t(rgb.size()), 4, 4, 1, 0,
                                                    gpu_fmt::r8g8b8, gpu_pool::managed, image_default, image_default,
                                                    0, nullptr, nullptr, &t),
              gpu_err_invalid_call);
    EXPECT_EQ(gpu_census_total(), 0u);
}

// Works on its own copy, so one good file can serve many rows and calls can be nested to change
// two fields. It overwrites four bytes in the host's byte order, and at + 4 must lie within the
// file.
std::vector<uint8_t> patched(std::vector<uint8_t> file, size_t at, uint32_t value) {
    std::memcpy(file.data() + at, &value, 4);
    return file;
}

TEST(DdsFormat, DamageIsReportedWhereItIs) {
    const std::vector<uint8_t> flat = dds_write(image(gpu_rtype::texture, gpu_fmt::a8r8g8b8, 16, 16, 1, 5));
    const std::vector<uint8_t> cube = dds_write(image(gpu_rtype::cube_texture, gpu_fmt::a8r8g8b8, 8, 8, 1, 1));
    const std::vector<uint8_t> volume = dds_write(image(gpu_rtype::volume_texture, gpu_fmt::l8, 4, 4, 4, 1));
    // Start of the 2 x 2 level, after those of 256, 64 and 16 texels. It takes 16 bytes, so level3
    // + 16 is where the last level, 1 x 1, begins.
    const size_t level3 = dds_header_size + (256 + 64 + 16) * 4;
    // A bad header field is reported at that field's offset, missing data at the start of the
    // level, face or slice that is incomplete, not at the cut. The volume has 16 bytes a slice:
    // with 20 of its 64 gone, 44 remain, two slices are whole and the third is short, hence 32
    // past the header. Six levels are too many because 16 x 16 ends after five.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t offset;
    } rows[] = {
        {"short header", std::vector<uint8_t>(flat.begin(), flat.begin() + 127), 127},
        {"magic", patched(flat, 0, 0x20534443), 0},
        {"height 0", patched(flat, dds_offset_height, 0), dds_offset_height},
        {"width over 16384", patched(flat, dds_offset_width, 16385), dds_offset_width},
        {"too many levels", patched(flat, dds_offset_mip_count, 6), dds_offset_mip_count},
        {"DX10", patched(patched(flat, 80, 0x4), dds_offset_fourcc, 0x30315844), dds_offset_fourcc},
        {"unknown code", patched(patched(flat, 80, 0x4), dds_offset_fourcc, 0x31495441), dds_offset_fourcc},
        {"unknown masks", patched(flat, 92, 0x00FF0001), dds_offset_pixel_format},
        {"data short of a level", std::vector<uint8_t>(flat.begin(), flat.end() - 1), level3 + 16},
        {"cube and volume", patched(cube, dds_offset_caps2, 0x200 | 0xFC00 | 0x200000), dds_offset_caps2},
        {"cube of five faces", patched(cube, dds_offset_caps2, 0x200 | 0x7C00), dds_offset_caps2},
        {"cube not square", patched(cube, dds_offset_width, 16), dds_offset_width},
        {"data short of a face", std::vector<uint8_t>(cube.begin(), cube.end() - 256), dds_header_size + 5 * 256},
        {"volume depth 0", patched(volume, dds_offset_depth, 0), dds_offset_depth},
        {"data short of a slice", std::vector<uint8_t>(volume.begin(), volume.end() - 20), dds_header_size + 32},
    };
    for (const auto& r : rows) {
        dds_info_t info;
        dds_read_error_t error;
        EXPECT_FALSE(dds_read_info(r.bytes.data(), r.bytes.size(), info, &error)) << r.what;
        EXPECT_EQ(error.offset, r.offset) << r.what << ": " << error.reason;
        // The same bytes must also fail through the image call, which gives no offset but must
        // answer invalid data.
        image_info_t image_info;
        EXPECT_EQ(get_image_info_from_file_in_memory(r.bytes.data(), uint32_t(r.bytes.size()), &image_info),
                  gpu_err_invalid_data)
            << r.what;
    }
}

// At 16 bytes a texel, 16384 x 16384 comes to exactly 2 to the 32nd bytes. Computed in 32 bits
// that would wrap to 0 and seem to fit the 256 bytes present, so the size has to be worked out in
// 64 bits and compared with the data before anything is created.
TEST_F(GpuTest, AHugeHeaderOverFewBytesAllocatesNothing) {
    std::vector<uint8_t> file = dds_write(image(gpu_rtype::texture, gpu_fmt::a32b32g32r32f, 4, 4, 1, 1));
    file = patched(patched(file, dds_offset_width, 16384), dds_offset_height, 16384);
    gpu_texture_t* t = nullptr;
    EXPECT_EQ(create_texture_from_file_in_memory_ex(device, file.data(), uint32_t(file.size()), 0, 0, image_from_file, 0,
                                                    0, gpu_pool::managed, image_default, image_default, 0, nullptr,
                                                    nullptr, &t),
              gpu_err_invalid_data);
    EXPECT_EQ(device->counters().create_texture, 0u);
    EXPECT_TRUE(gpu_object_log().empty());
}

// Every cut and every flipped byte of each kind of file, under the sanitizers.
TEST_F(GpuTest, EveryTruncationAndFlippedByteIsHandled) {
    const std::vector<std::vector<uint8_t>> files = {
        dds_write(image(gpu_rtype::texture, gpu_fmt::a8r8g8b8, 8, 4, 1, 4)),
        dds_write(image(gpu_rtype::cube_texture, gpu_fmt::dxt1, 4, 4, 1, 3)),
        dds_write(image(gpu_rtype::volume_texture, gpu_fmt::a8l8, 4, 2, 2, 2)),
    };
    // Returns whether the info could be read, which is all the callers judge by. All three
    // creators are then tried whatever the file's kind; each may refuse, and what succeeds is
    // released at once so the count at the end stays at zero.
    const auto try_all = [&](const std::vector<uint8_t>& bytes) {
        const uint32_t size = uint32_t(bytes.size());
        image_info_t info;
        if (gpu_failed(get_image_info_from_file_in_memory(bytes.data(), size, &info)))
            return false;
        // Widened before multiplying, so that a huge damaged extent can't wrap round to a small
        // product and pass.
        EXPECT_LE(uint64_t(info.width) * info.height, uint64_t(dds_max_extent) * dds_max_extent);
        gpu_texture_t* t = nullptr;
        gpu_cube_texture_t* c = nullptr;
        gpu_volume_texture_t* v = nullptr;
        const auto ask = image_from_file;
        if (gpu_succeeded(create_texture_from_file_in_memory_ex(device, bytes.data(), size, ask, ask, ask, 0, ask,
                                                                gpu_pool::managed, 0, 0, 0, nullptr, nullptr, &t)))
            t->release();
        if (gpu_succeeded(create_cube_texture_from_file_in_memory_ex(device, bytes.data(), size, ask, ask, 0, ask,
                                                                     gpu_pool::managed, 0, 0, 0, nullptr, nullptr, &c)))
            c->release();
        if (gpu_succeeded(create_volume_texture_from_file_in_memory_ex(device, bytes.data(), size, ask, ask, ask, ask,
                                                                       0, ask, gpu_pool::managed, 0, 0, 0, nullptr,
                                                                       nullptr, &v)))
            v->release();
        return true;
    };
    for (const std::vector<uint8_t>& file : files) {
        ASSERT_TRUE(try_all(file));
        // Stops one byte short of the whole file. The data ends exactly where the last level does,
        // so even a single missing byte must be refused.
        for (size_t n = 0; n < file.size(); ++n)
            EXPECT_FALSE(try_all(std::vector<uint8_t>(file.begin(), file.begin() + long(n)))) << n;
        // Flips go over the header alone, where a changed byte can alter how the rest is read. The
        // four masks change a low, a middle and the top bit, then the whole byte.
        for (size_t i = 0; i < dds_header_size; ++i)
            for (uint8_t flip : {uint8_t(0x01), uint8_t(0x10), uint8_t(0x80), uint8_t(0xFF)}) {
                std::vector<uint8_t> damaged = file;
                damaged[i] ^= flip;
                // The result is ignored, because some flips leave a file that can still be read.
                // What counts is that the calls return, the extent stays in bounds and nothing is
                // left alive.
                try_all(damaged);
            }
    }
    EXPECT_EQ(gpu_census_total(), 0u);
}

} // namespace
