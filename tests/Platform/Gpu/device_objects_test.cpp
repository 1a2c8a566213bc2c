/*
 * Checks what the adapter offers and how the objects made by a device behave: their creation,
 * references, locks, stored bytes and refusals. A refused request returns gpu_err_invalid_call and
 * adds to the device's refused counter, while a census and a log outside the device follow the
 * objects as they come and go. Tests steer the outcome through gpu_adapter_config() and
 * gpu_faults(), which act on an adapter and device that already exist. Counts in the census and
 * the log are compared as absolute numbers, so both have to be empty when a test starts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Gpu/gpu_test_fixture.h"
#include "Platform/Gpu/shader_bytecode.h"

namespace {

using namespace platform;

TEST_F(GpuTest, AdapterOffersTheDefaultModesSamplesAndFormats) {
    // Version 31 is turned down with no fault set. The second call passes the right version, so
    // its null comes from the injected fault alone.
    EXPECT_EQ(gpu_create(31), nullptr);
    gpu_faults().fail_create = true;
    EXPECT_EQ(gpu_create(gpu_sdk_version), nullptr);
    gpu_faults().fail_create = false;

    // Modes are kept per format: none is listed for a8r8g8b8 by default, although that is the
    // format a windowed back buffer gets.
    EXPECT_EQ(adapter->get_adapter_mode_count(0, gpu_fmt::a8r8g8b8), 0u);
    ASSERT_EQ(adapter->get_adapter_mode_count(0, gpu_fmt::x8r8g8b8), 3u);
    const uint32_t sizes[3][2] = {{1280, 720}, {1600, 900}, {1920, 1080}};
    for (uint32_t i = 0; i < 3; ++i) {
        gpu_display_mode_t m;
        ASSERT_EQ(adapter->enum_adapter_modes(0, gpu_fmt::x8r8g8b8, i, &m), gpu_ok);
        EXPECT_EQ(m.width, sizes[i][0]);
        EXPECT_EQ(m.height, sizes[i][1]);
        EXPECT_EQ(m.refresh_rate, 60u);
    }
    gpu_display_mode_t m;
    // Indices run from 0 to 2 here, so 3 is the first one past the end.
    EXPECT_EQ(adapter->enum_adapter_modes(0, gpu_fmt::x8r8g8b8, 3, &m), gpu_err_invalid_call);

    // A color and a depth format both go through the 17 types from 0 to 16. Type 16 is refused
    // along with the counts between the supported ones.
    for (uint32_t format : {gpu_fmt::a8r8g8b8, gpu_fmt::d24x8})
        for (uint32_t type = 0; type <= 16; ++type) {
            // The non-maskable kind (1) is not offered: no surface of it is made.
            const bool supported = type == 0 || type == 2 || type == 4 || type == 8;
            EXPECT_EQ(gpu_succeeded(adapter->check_device_multi_sample_type(0, gpu_devtype::hal, format, 1, type,
                                                                            nullptr)),
                      supported)
                << format << " type " << type;
        }

    // The answer depends on usage, resource type and format together, so a format can appear more
    // than once: d16 passes as a depth-stencil texture and fails as a plain one, and a8 passes as
    // a plain texture and fails as a target.
    const struct {
        uint32_t usage, rtype, format;
        bool supported;
    } rows[] = {
        {gpu_usage::depth_stencil, gpu_rtype::texture, gpu_fmt::intz, true},
        {gpu_usage::depth_stencil, gpu_rtype::texture, gpu_fmt::df24, false},
        {gpu_usage::depth_stencil, gpu_rtype::texture, gpu_fmt::rawz, false},
        {0, gpu_rtype::surface, gpu_fmt::atoc, false},
        {gpu_usage::render_target, gpu_rtype::texture, gpu_fmt::null_target, true},
        {gpu_usage::render_target, gpu_rtype::texture, gpu_fmt::g16r16f, true},
        {0, gpu_rtype::texture, gpu_fmt::dxt5, true},
        {gpu_usage::render_target, gpu_rtype::texture, gpu_fmt::dxt1, false},
        {gpu_usage::depth_stencil, gpu_rtype::surface, gpu_fmt::a8r8g8b8, false},
        // Alpha-only and luminance-with-alpha formats are textures, never targets.
        {0, gpu_rtype::texture, gpu_fmt::a8, true},
        {gpu_usage::render_target, gpu_rtype::texture, gpu_fmt::a8, false},
        {gpu_usage::render_target, gpu_rtype::surface, gpu_fmt::a8, false},
        {gpu_usage::render_target, gpu_rtype::texture, gpu_fmt::a8l8, false},
        {gpu_usage::render_target, gpu_rtype::texture, gpu_fmt::a4l4, false},
        {gpu_usage::render_target, gpu_rtype::texture, gpu_fmt::l8, false},
        {gpu_usage::render_target, gpu_rtype::surface, gpu_fmt::v8u8, false},
        {gpu_usage::render_target, gpu_rtype::surface, gpu_fmt::x8r8g8b8, true},
        // No sRGB reads or writes in any format.
        {gpu_usage::query_srgbread, gpu_rtype::texture, gpu_fmt::a8r8g8b8, false},
        {gpu_usage::query_srgbread, gpu_rtype::texture, gpu_fmt::dxt1, false},
        {gpu_usage::render_target | gpu_usage::query_srgbwrite, gpu_rtype::texture, gpu_fmt::a8r8g8b8, false},
        {gpu_usage::query_srgbwrite, gpu_rtype::surface, gpu_fmt::x8r8g8b8, false},
        // Depth formats are depth-stencil surfaces and 2D textures alone; NULL is a target alone.
        {gpu_usage::depth_stencil, gpu_rtype::texture, gpu_fmt::d16, true},
        {0, gpu_rtype::texture, gpu_fmt::d16, false},
        {gpu_usage::depth_stencil, gpu_rtype::cube_texture, gpu_fmt::d24s8, false},
        {gpu_usage::depth_stencil, gpu_rtype::volume_texture, gpu_fmt::intz, false},
        {0, gpu_rtype::surface, gpu_fmt::null_target, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(gpu_succeeded(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8, r.usage, r.rtype,
                                                             r.format)),
                  r.supported)
            << r.format;

    gpu_caps_t caps;
    ASSERT_EQ(adapter->get_device_caps(0, gpu_devtype::hal, &caps), gpu_ok);
    EXPECT_EQ(caps.max_texture_width, 8192u);
    EXPECT_EQ(caps.max_anisotropy, 16u);
}

TEST_F(GpuTest, AdapterSettingsAreTheTestsToChoose) {
    // This is a reference to the live settings, so the edits reach the adapter and the device
    // without making either of them again.
    gpu_adapter_config_t& c = gpu_adapter_config();
    c.modes.push_back({2560, 1440, 60, gpu_fmt::a8r8g8b8});
    // Bit n of a mask allows sample type n, so this leaves d24x8 with type 2 alone and type 4 is
    // refused. The mask of a8r8g8b8 is a separate entry and still allows type 4.
    c.multisample_masks[gpu_fmt::d24x8] = 1u << 2;
    c.formats.insert(gpu_fmt::atoc);
    c.caps.max_texture_width = 4096;
    c.caps.max_anisotropy = 8;
    EXPECT_EQ(adapter->get_adapter_mode_count(0, gpu_fmt::a8r8g8b8), 1u);
    EXPECT_EQ(adapter->check_device_multi_sample_type(0, gpu_devtype::hal, gpu_fmt::d24x8, 1, 4, nullptr),
              gpu_err_not_available);
    EXPECT_EQ(adapter->check_device_multi_sample_type(0, gpu_devtype::hal, gpu_fmt::a8r8g8b8, 1, 4, nullptr), gpu_ok);
    EXPECT_EQ(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8, 0, gpu_rtype::surface, gpu_fmt::atoc),
              gpu_ok);
    gpu_caps_t caps;
    ASSERT_EQ(device->get_device_caps(&caps), gpu_ok);
    EXPECT_EQ(caps.max_texture_width, 4096u);
    EXPECT_EQ(caps.max_anisotropy, 8u);
    gpu_texture_t* t = nullptr;
    // One texel above the new limit of 4096: creation is held to the same caps that
    // get_device_caps reports.
    EXPECT_EQ(device->create_texture(4097, 16, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &t), gpu_err_invalid_call);
    // The same call succeeded a few lines earlier, so the failure can come only from the fault.
    gpu_faults().fail_caps = true;
    EXPECT_EQ(device->get_device_caps(&caps), gpu_err_invalid_call);
}

TEST_F(GpuTest, AWindowedDeviceTakesTheClientSize) {
    EXPECT_EQ(params.back_buffer_width, 640u);
    EXPECT_EQ(params.back_buffer_height, 480u);
    gpu_surface_t* back = nullptr;
    ASSERT_EQ(device->get_render_target(0, &back), gpu_ok);
    EXPECT_EQ(back, device->back_buffer());
    gpu_surface_desc_t d;
    ASSERT_EQ(back->get_desc(&d), gpu_ok);
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 480u);
    EXPECT_EQ(d.format, gpu_fmt::a8r8g8b8);
    EXPECT_EQ(d.usage, gpu_usage::render_target);
    // get_render_target hands out a reference that the program has to give back; a back buffer
    // still held would block a reset.
    back->release();
    gpu_viewport_t v;
    ASSERT_EQ(device->get_viewport(&v), gpu_ok);
    EXPECT_EQ(v.width, 640u);
    EXPECT_EQ(v.height, 480u);
    EXPECT_EQ(gpu_current_device(), device);
    // The device's own surfaces are not in the census.
    EXPECT_EQ(gpu_census_total(), 0u);
}

TEST_F(GpuTest, CreationFailsWhenInjectedOrTheSizeIsNotPossible) {
    gpu_device_t* second = nullptr;
    gpu_faults().fail_create_device = true;
    gpu_present_parameters_t p = windowed(window);
    EXPECT_EQ(adapter->create_device(0, gpu_devtype::hal, window, 0, &p, &second), gpu_err_not_available);
    EXPECT_EQ(second, nullptr);
    gpu_faults().fail_create_device = false;

    // The parameters are built afresh because the failed call was given a pointer to the old ones
    // and may write to them.
    p = windowed(window);
    p.windowed = 0;
    p.back_buffer_width = 1600;
    p.back_buffer_height = 900;
    p.fullscreen_refresh_rate = 60;
    // A full-screen size has to match one of the adapter's modes, and 1600 x 900 at 60 Hz does.
    // The fixture's device is still alive, so two devices can exist at once.
    ASSERT_EQ(adapter->create_device(0, gpu_devtype::hal, window, 0, &p, &second), gpu_ok);
    EXPECT_EQ(second->back_buffer()->desc().width, 1600u);
    second->release();
    // No mode has this size, so creation fails instead of picking the nearest one.
    p.back_buffer_width = 1024;
    p.back_buffer_height = 768;
    EXPECT_EQ(adapter->create_device(0, gpu_devtype::hal, window, 0, &p, &second), gpu_err_invalid_call);
    p.back_buffer_width = 1600;
    p.back_buffer_height = 900;
    // The size is a listed one again, but at 60 Hz only: the refresh rate must match as well.
    p.fullscreen_refresh_rate = 75;
    EXPECT_EQ(adapter->create_device(0, gpu_devtype::hal, window, 0, &p, &second), gpu_err_invalid_call);

    // A minimized window has no client area to take a back buffer size from.
    platform::show_window(window, show_command::minimized);
    p = windowed(window);
    EXPECT_EQ(adapter->create_device(0, gpu_devtype::hal, window, 0, &p, &second), gpu_err_invalid_call);
    p = windowed(nullptr);
    EXPECT_EQ(adapter->create_device(0, gpu_devtype::hal, nullptr, 0, &p, &second), gpu_err_invalid_call);
    EXPECT_EQ(adapter->create_device(1, gpu_devtype::hal, window, 0, &p, &second), gpu_err_invalid_call);
}

TEST_F(GpuTest, ReferencesCensusAndLogFollowEveryObject) {
    gpu_texture_t* managed = texture(64, 64);
    gpu_texture_t* target = target_texture(32, 32);
    gpu_vertex_buffer_t* vb = nullptr;
    gpu_index_buffer_t* ib = nullptr;
    ASSERT_EQ(device->create_vertex_buffer(256, gpu_usage::dynamic | gpu_usage::write_only, 0, gpu_pool::default_pool, &vb),
              gpu_ok);
    ASSERT_EQ(device->create_index_buffer(64, 0, gpu_fmt::index16, gpu_pool::managed, &ib), gpu_ok);
    EXPECT_EQ(gpu_census(gpu_kind::texture, gpu_pool::managed), 1u);
    EXPECT_EQ(gpu_census(gpu_kind::texture, gpu_pool::default_pool), 1u);
    EXPECT_EQ(gpu_census(gpu_kind::vertex_buffer), 1u);
    // The two are the target texture and the vertex buffer; the other texture and the index buffer
    // are managed.
    EXPECT_EQ(gpu_census_in_pool(gpu_pool::default_pool), 2u);
    EXPECT_EQ(gpu_census_total(), 4u);

    // A level surface shares its texture's count; binding holds a reference too.
    EXPECT_EQ(managed->reference_count(), 1u);
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(target->get_surface_level(0, &level), gpu_ok);
    EXPECT_EQ(target->reference_count(), 2u);
    EXPECT_EQ(level->container_texture(), target);
    ASSERT_EQ(device->set_texture(3, managed), gpu_ok);
    EXPECT_EQ(managed->reference_count(), 2u);
    // The program gives up its reference while stage 3 keeps one, so the texture stays in the
    // census until the stage is cleared. Only that unbinding destroys it, and the pointer must not
    // be used afterwards.
    EXPECT_EQ(managed->release(), 1u); // the stage still holds it
    EXPECT_EQ(gpu_census(gpu_kind::texture, gpu_pool::managed), 1u);
    ASSERT_EQ(device->set_texture(3, nullptr), gpu_ok);
    EXPECT_EQ(gpu_census(gpu_kind::texture, gpu_pool::managed), 0u);

    // The level still holds the texture, so one reference remains after the program lets go of the
    // texture itself.
    EXPECT_EQ(target->release(), 1u);
    EXPECT_EQ(level->release(), 0u); // the last reference, through the level, frees the texture
    vb->release();
    ib->release();
    EXPECT_EQ(gpu_census_total(), 0u);

    const std::vector<gpu_log_entry_t>& log = gpu_object_log();
    // Four creations and four destructions. Taking the level surface and binding the texture added
    // no entries, since neither makes an object of its own.
    ASSERT_EQ(log.size(), 8u);
    const gpu_kind order[] = {gpu_kind::texture, gpu_kind::texture, gpu_kind::vertex_buffer, gpu_kind::index_buffer};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(log[i].created);
        EXPECT_EQ(log[i].kind, order[i]);
    }
    // Entries 4 to 7 stand in the order of destruction, not of release calls: managed was logged
    // when its stage was cleared, then came target, the vertex buffer and the index buffer.
    EXPECT_FALSE(log[4].created);
    EXPECT_EQ(log[4].id, log[0].id); // the managed texture went first, at its unbinding
    EXPECT_EQ(log[5].id, log[1].id);
    EXPECT_EQ(log[5].pool, gpu_pool::default_pool);
    EXPECT_EQ(log[7].kind, gpu_kind::index_buffer);
}

TEST_F(GpuTest, ObjectsOutliveTheDeviceThatMadeThem) {
    gpu_texture_t* t = texture(16, 16);
    gpu_vertex_buffer_t* vb = nullptr;
    ASSERT_EQ(device->create_vertex_buffer(64, 0, 0, gpu_pool::managed, &vb), gpu_ok);
    ASSERT_EQ(device->set_texture(0, t), gpu_ok);
    ASSERT_EQ(device->set_stream_source(0, vb, 0, 16), gpu_ok);
    gpu_surface_t* back = nullptr;
    ASSERT_EQ(device->get_render_target(0, &back), gpu_ok);
    // The count reaches 0 although a texture, a vertex buffer and the back buffer are still held,
    // so these objects do not keep the device alive.
    EXPECT_EQ(device->release(), 0u);
    device = nullptr;
    EXPECT_EQ(gpu_current_device(), nullptr);
    // The bindings went with the device; what the program holds stays usable.
    EXPECT_EQ(t->reference_count(), 1u);
    gpu_locked_rect_t locked;
    // Locking works on memory the texture owns and needs no device, and the same goes for the
    // vertex buffer below.
    ASSERT_EQ(t->lock_rect(0, &locked, nullptr, 0), gpu_ok);
    EXPECT_EQ(t->unlock_rect(0), gpu_ok);
    void* bytes = nullptr;
    ASSERT_EQ(vb->lock(0, 0, &bytes, 0), gpu_ok);
    vb->unlock();
    EXPECT_EQ(back->desc().width, 640u);
    back->release();
    t->release();
    vb->release();
}

TEST_F(GpuTest, TexturesKeepTheirLevelsAndPixels) {
    // The padding has to be set before the texture is made to count in its rows. It makes the
    // pitch differ from width times texel size, so code that ignores the pitch shows up.
    gpu_adapter_config().row_pitch_padding = 12;
    // Zero levels asks for the full chain. Each level halves both sides and stops a side at 1, so
    // 256 x 64 takes nine levels; the height is down to 1 at level 6, while the width is still 4.
    gpu_texture_t* t = texture(256, 64, 0);
    ASSERT_EQ(t->get_level_count(), 9u);
    EXPECT_EQ(t->get_type(), gpu_rtype::texture);
    const uint32_t sizes[9][2] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (uint32_t l = 0; l < 9; ++l) {
        gpu_surface_desc_t d;
        ASSERT_EQ(t->get_level_desc(l, &d), gpu_ok);
        EXPECT_EQ(d.width, sizes[l][0]);
        EXPECT_EQ(d.height, sizes[l][1]);
        EXPECT_EQ(d.pool, gpu_pool::managed);
    }
    gpu_surface_desc_t d;
    EXPECT_EQ(t->get_level_desc(9, &d), gpu_err_invalid_call);

    gpu_locked_rect_t whole;
    ASSERT_EQ(t->lock_rect(1, &whole, nullptr, 0), gpu_ok);
    EXPECT_EQ(whole.pitch, 128 * 4 + 12); // rows wider than their pixels
    // A level that is locked cannot be locked again, and below, one that is not locked cannot be
    // unlocked.
    EXPECT_EQ(t->lock_rect(1, &whole, nullptr, 0), gpu_err_invalid_call);
    const uint32_t texel = 0x11223344;
    // Texel (5, 3) lies at 3 rows of 524 bytes plus 5 texels of 4 bytes, which is byte 1592.
    // Stepping by 512 bytes a row would miss it by 36.
    std::memcpy(static_cast<uint8_t*>(whole.bits) + 3 * whole.pitch + 5 * 4, &texel, 4);
    ASSERT_EQ(t->unlock_rect(1), gpu_ok);
    EXPECT_EQ(t->unlock_rect(1), gpu_err_invalid_call);
    EXPECT_EQ(t->level(1)->pixel(5, 3), texel);

    // The rectangle starts at (4, 2), so texel (5, 3) is at (1, 1) from the returned pointer. Rows
    // are still a full level pitch apart, not the width of the rectangle.
    const rect_t part{4, 2, 8, 6};
    gpu_locked_rect_t sub;
    ASSERT_EQ(t->lock_rect(1, &sub, &part, 0), gpu_ok);
    uint32_t read;
    std::memcpy(&read, static_cast<uint8_t*>(sub.bits) + 1 * sub.pitch + 1 * 4, 4);
    EXPECT_EQ(read, texel);
    t->unlock_rect(1);
    // Level 1 is 128 texels wide, so a right edge of 129 reaches one texel outside.
    const rect_t outside{0, 0, 129, 1};
    EXPECT_EQ(t->lock_rect(1, &sub, &outside, 0), gpu_err_invalid_call);
    t->release();

    // Depth formats never lock; default-pool textures only when dynamic.
    gpu_texture_t* depth = texture(16, 16, 1, gpu_usage::depth_stencil, gpu_fmt::intz, gpu_pool::default_pool);
    EXPECT_EQ(depth->lock_rect(0, &whole, nullptr, 0), gpu_err_invalid_call);
    gpu_texture_t* rt = target_texture(16, 16);
    EXPECT_EQ(rt->lock_rect(0, &whole, nullptr, 0), gpu_err_invalid_call);
    gpu_texture_t* dynamic = texture(16, 16, 1, gpu_usage::dynamic, gpu_fmt::r32f, gpu_pool::default_pool);
    EXPECT_EQ(dynamic->lock_rect(0, &whole, nullptr, gpu_lock::discard), gpu_ok);
    EXPECT_EQ(whole.pitch, 16 * 4 + 12);
    dynamic->unlock_rect(0);
    depth->release();
    rt->release();
    dynamic->release();

    // Block formats lock by blocks of 4 x 4.
    gpu_texture_t* dxt = texture(16, 8, 0, 0, gpu_fmt::dxt1);
    // A row of blocks takes the place of a row of texels: 16 texels are 4 blocks of 8 bytes, and
    // with the padding the pitch is 44.
    ASSERT_EQ(dxt->lock_rect(0, &whole, nullptr, 0), gpu_ok);
    EXPECT_EQ(whole.pitch, 4 * 8 + 12);
    dxt->unlock_rect(0);
    EXPECT_EQ(dxt->level(3)->byte_size(), size_t(8 + 12)); // 2 x 1 is one block
    dxt->release();
}

TEST_F(GpuTest, CubeAndVolumeTexturesKeepTheirFacesAndSlices) {
    gpu_cube_texture_t* cube = nullptr;
    ASSERT_EQ(device->create_cube_texture(32, 0, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &cube), gpu_ok);
    EXPECT_EQ(cube->get_level_count(), 6u);
    EXPECT_EQ(cube->get_type(), gpu_rtype::cube_texture);
    gpu_locked_rect_t r;
    // Only face 4 is written. Face 3 reading zero at the same level shows that the faces have
    // separate memory and that it starts out cleared.
    ASSERT_EQ(cube->lock_rect(4, 1, &r, nullptr, 0), gpu_ok);
    std::memset(r.bits, 0xAB, 4);
    cube->unlock_rect(4, 1);
    EXPECT_EQ(cube->face_level(4, 1)->pixel(0, 0), 0xABABABABu);
    EXPECT_EQ(cube->face_level(3, 1)->pixel(0, 0), 0u);
    // A cube has faces 0 to 5, so 6 is one too many.
    EXPECT_EQ(cube->lock_rect(6, 0, &r, nullptr, 0), gpu_err_invalid_call);
    gpu_surface_t* face = nullptr;
    ASSERT_EQ(cube->get_cube_map_surface(4, 1, &face), gpu_ok);
    EXPECT_EQ(face->desc().width, 16u);
    face->release();
    cube->release();

    gpu_volume_texture_t* volume = nullptr;
    // The longest side sets the length of the chain: 8, 4, 2, 1 gives four levels. Depth halves
    // along with width and height, so level 1 is 4 x 2 x 2.
    ASSERT_EQ(device->create_volume_texture(8, 4, 4, 0, 0, gpu_fmt::l8, gpu_pool::managed, &volume), gpu_ok);
    EXPECT_EQ(volume->get_level_count(), 4u);
    gpu_volume_desc_t vd;
    ASSERT_EQ(volume->get_level_desc(1, &vd), gpu_ok);
    EXPECT_EQ(vd.width, 4u);
    EXPECT_EQ(vd.height, 2u);
    EXPECT_EQ(vd.depth, 2u);
    gpu_locked_box_t box;
    // The box is left, top, right, bottom, front, back: columns 1 to 2, rows 0 to 1, slice 1. Its
    // first byte is one slice of 8 bytes plus one column into the level, which is byte 9.
    const gpu_box_t part{1, 0, 3, 2, 1, 2};
    ASSERT_EQ(volume->lock_box(1, &box, &part, 0), gpu_ok);
    EXPECT_EQ(box.row_pitch, 4);
    EXPECT_EQ(box.slice_pitch, 8);
    static_cast<uint8_t*>(box.bits)[0] = 7;
    volume->unlock_box(1);
    EXPECT_EQ(volume->level(1)->memory[8 + 1], 7);
    volume->release();
}

TEST_F(GpuTest, RequestsThePlatformRefusesAreInvalidCallsAndCounted) {
    // The counter is read first and compared as a difference, so only the requests below count.
    const uint64_t refused = device->counters().refused;
    gpu_texture_t* t = nullptr;
    gpu_cube_texture_t* c = nullptr;
    gpu_volume_texture_t* v = nullptr;
    gpu_surface_t* s = nullptr;
    gpu_vertex_buffer_t* vb = nullptr;
    gpu_index_buffer_t* ib = nullptr;
    // The calls run in order as the array is filled, one rule broken in each. In the second, for
    // example, 16 x 16 has a chain of five levels (16, 8, 4, 2, 1), so six are refused. The number
    // printed on a failure is the position in this list, counted from 0.
    const gpu_result results[] = {
        device->create_texture(0, 16, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &t),
        device->create_texture(16, 16, 6, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &t),
        device->create_texture(16, 16, 1, 0, gpu_fmt::df24, gpu_pool::managed, &t),
        device->create_texture(16, 16, 1, 0, 12345, gpu_pool::managed, &t),
        device->create_texture(16, 16, 1, gpu_usage::render_target, gpu_fmt::a8r8g8b8, gpu_pool::managed, &t),
        device->create_texture(16, 16, 1, gpu_usage::depth_stencil, gpu_fmt::a8r8g8b8, gpu_pool::default_pool, &t),
        device->create_texture(16, 16, 1, 0, gpu_fmt::d24x8, gpu_pool::managed, &t),
        device->create_texture(16, 16, 1, gpu_usage::dynamic, gpu_fmt::a8r8g8b8, gpu_pool::managed, &t),
        device->create_texture(16, 16, 1, gpu_usage::render_target, gpu_fmt::dxt1, gpu_pool::default_pool, &t),
        device->create_texture(16, 16, 1, gpu_usage::render_target, gpu_fmt::a8, gpu_pool::default_pool, &t),
        device->create_cube_texture(16, 1, gpu_usage::render_target, gpu_fmt::a8l8, gpu_pool::default_pool, &c),
        device->create_cube_texture(0, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &c),
        device->create_volume_texture(8, 8, 4096, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &v),
        device->create_render_target(64, 64, gpu_fmt::a8r8g8b8, 3, 0, 0, &s),
        device->create_render_target(64, 64, gpu_fmt::d24x8, 0, 0, 0, &s),
        device->create_render_target(64, 64, gpu_fmt::a8, 0, 0, 0, &s),
        device->create_depth_stencil_surface(64, 64, gpu_fmt::a8r8g8b8, 0, 0, 0, &s),
        device->create_depth_stencil_surface(64, 64, gpu_fmt::d24x8, 16, 0, 0, &s),
        device->create_vertex_buffer(0, 0, 0, gpu_pool::managed, &vb),
        device->create_vertex_buffer(64, gpu_usage::dynamic, 0, gpu_pool::managed, &vb),
        device->create_index_buffer(64, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &ib),
    };
    for (size_t i = 0; i < std::size(results); ++i)
        EXPECT_EQ(results[i], gpu_err_invalid_call) << "request " << i;
    EXPECT_EQ(device->counters().refused, refused + std::size(results));
    // A refused call leaves the caller's pointer null, and nothing half made stays in the census.
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(gpu_census_total(), 0u);

    // The same shapes in what the platform accepts.
    ASSERT_EQ(device->create_render_target(64, 64, gpu_fmt::a8r8g8b8, 4, 0, 0, &s), gpu_ok);
    EXPECT_EQ(s->desc().multisample_type, 4u);
    s->release();
    ASSERT_EQ(device->create_depth_stencil_surface(64, 64, gpu_fmt::d24x8, 8, 0, 0, &s), gpu_ok);
    EXPECT_EQ(s->kind(), gpu_kind::depth_stencil);
    s->release();
    ASSERT_EQ(device->create_texture(16, 16, 1, 0, gpu_fmt::a8, gpu_pool::managed, &t), gpu_ok);
    t->release();
    // These counters take in successful calls only: three render targets and two depth surfaces
    // were refused above, and each counter still stands at 1.
    EXPECT_EQ(device->counters().create_render_target, 1u);
    EXPECT_EQ(device->counters().create_depth_stencil_surface, 1u);
}

TEST_F(GpuTest, BufferLocksAreRecordedAndOverwritesOfFreshBytesCounted) {
    gpu_vertex_buffer_t* dynamic = nullptr;
    ASSERT_EQ(device->create_vertex_buffer(1000, gpu_usage::dynamic | gpu_usage::write_only, 0, gpu_pool::default_pool,
                                           &dynamic),
              gpu_ok);
    void* p = nullptr;
    // A discard lock gives up the old contents, so the record of written bytes starts again from
    // nothing.
    ASSERT_EQ(dynamic->lock(0, 100, &p, gpu_lock::discard), gpu_ok);
    EXPECT_EQ(p, dynamic->bytes());
    std::memset(p, 1, 100);
    dynamic->unlock();
    EXPECT_EQ(dynamic->last_lock.offset, 0u);
    EXPECT_EQ(dynamic->last_lock.size, 100u);
    EXPECT_EQ(dynamic->last_lock.flags, gpu_lock::discard);
    // This covers bytes 100 to 299, right after the 0 to 99 written before. Touching ranges do not
    // overlap, so it is no misuse.
    ASSERT_EQ(dynamic->lock(100, 200, &p, gpu_lock::no_overwrite), gpu_ok);
    EXPECT_EQ(p, dynamic->bytes() + 100);
    dynamic->unlock();
    EXPECT_EQ(device->counters().misuses, 0u);
    // Over bytes written since the discard: a misuse the platform would not report.
    ASSERT_EQ(dynamic->lock(250, 100, &p, gpu_lock::no_overwrite), gpu_ok);
    dynamic->unlock();
    EXPECT_EQ(device->counters().misuses, 1u);
    // The discard makes the whole buffer free to write again, so the 950 bytes that follow over
    // old data are not counted.
    ASSERT_EQ(dynamic->lock(0, 50, &p, gpu_lock::discard), gpu_ok);
    dynamic->unlock();
    ASSERT_EQ(dynamic->lock(50, 950, &p, gpu_lock::no_overwrite), gpu_ok);
    dynamic->unlock();
    EXPECT_EQ(device->counters().misuses, 1u);
    EXPECT_EQ(dynamic->lock_count, 5u);

    // A lock without flags over written bytes is not a misuse; the counter still reads 1 at the
    // end of the test. last_lock keeps the size as it was passed, 0, and not the 400 bytes it
    // stands for.
    ASSERT_EQ(dynamic->lock(600, 0, &p, 0), gpu_ok); // size 0: to the end
    EXPECT_EQ(p, dynamic->bytes() + 600);
    EXPECT_EQ(dynamic->last_lock.size, 0u);
    dynamic->unlock();
    EXPECT_EQ(dynamic->unlock(), gpu_err_invalid_call);

    const uint64_t refused = device->counters().refused;
    // 900 + 101 is one byte past the end of 1000. The pointer is set to null, so the address from
    // the last good lock is not left in it.
    EXPECT_EQ(dynamic->lock(900, 101, &p, 0), gpu_err_invalid_call);
    EXPECT_EQ(p, nullptr);
    gpu_index_buffer_t* still = nullptr;
    ASSERT_EQ(device->create_index_buffer(60, 0, gpu_fmt::index16, gpu_pool::managed, &still), gpu_ok);
    EXPECT_EQ(still->lock(0, 0, &p, gpu_lock::discard), gpu_err_invalid_call); // discard only when dynamic
    EXPECT_EQ(device->counters().refused, refused + 2);

    // An injected failure must leave the buffer unlocked, or the ordinary lock after it would be
    // refused.
    gpu_faults().fail_lock = true;
    EXPECT_EQ(still->lock(0, 0, &p, 0), gpu_err_invalid_call);
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(still->locked());
    gpu_faults().fail_lock = false;
    ASSERT_EQ(still->lock(0, 0, &p, 0), gpu_ok);
    EXPECT_EQ(still->index_size(), 2u);
    still->unlock();
    still->release();

    // A locked buffer is not locked again, the usual writing-on lock included.
    ASSERT_EQ(dynamic->lock(0, 10, &p, gpu_lock::discard), gpu_ok);
    // Besides being refused, this lock must leave no trace in the written bytes: the same range is
    // locked again below and the misuse counter does not move.
    EXPECT_EQ(dynamic->lock(10, 10, &p, gpu_lock::no_overwrite), gpu_err_invalid_call);
    dynamic->unlock();
    ASSERT_EQ(dynamic->lock(10, 10, &p, gpu_lock::no_overwrite), gpu_ok);
    EXPECT_EQ(p, dynamic->bytes() + 10);
    dynamic->unlock();
    // Six locks up to the one with size 0, two refused, one failed by injection, one good one on
    // the index buffer, and three in the last part.
    EXPECT_EQ(device->counters().locks, 13u); // every call, the refused and failed ones too
    EXPECT_EQ(device->counters().misuses, 1u);
    dynamic->release();
}

// The written bytes are exact to the byte, across word edges and after a discard.
TEST(GpuWrittenBytes, OverlapIsExactToTheByte) {
    // mark takes a half-open range, tells whether any byte in it was already written, and then
    // records the range. The ranges cross 64 and 128 because the record is kept in words, where a
    // wrong mask would show at the edges.
    gpu_written_bytes_t written(300);
    EXPECT_FALSE(written.mark(10, 70));  // across the first word edge
    EXPECT_FALSE(written.mark(70, 128)); // touching is not overlapping
    EXPECT_FALSE(written.mark(0, 10));
    EXPECT_TRUE(written.mark(127, 128));
    // Byte 5 is already written, but an empty range covers no byte and so overlaps nothing.
    EXPECT_FALSE(written.mark(5, 5)); // empty
    EXPECT_FALSE(written.mark(200, 300));
    // Only byte 200 was written before, and that single byte at the far end is enough.
    EXPECT_TRUE(written.mark(128, 201));
    EXPECT_FALSE(written.mark(201, 200)); // reversed: empty
    EXPECT_TRUE(written.mark(299, 300));
    written.clear();
    EXPECT_FALSE(written.mark(0, 300));
    // Bytes 63 and 64 are the last of one word and the first of the next.
    EXPECT_TRUE(written.mark(63, 65));
    written.clear();
    // With byte 64 alone written, byte 63 must still be free: neighbours on either side of a word
    // edge do not affect each other.
    EXPECT_FALSE(written.mark(64, 65));
    EXPECT_FALSE(written.mark(63, 64));
    EXPECT_TRUE(written.mark(0, 300));
}

// Only a write from the run's end with nothing in the map takes the short way.
TEST(GpuWrittenBytes, WritingOnIsSeenOnlyWhileTheMapIsEmpty) {
    // Writes that follow one another from byte 0 are kept as a single run, known by its end, and
    // the map is used only once that pattern breaks. extends asks whether a write at an offset
    // would continue the run, and extend then moves its end.
    gpu_written_bytes_t written(300);
    EXPECT_TRUE(written.extends(0));
    EXPECT_FALSE(written.extends(1));
    written.extend(100);
    EXPECT_TRUE(written.extends(100));
    // mark moves the run's end as well, from 100 to 150, so both ways of recording can be mixed.
    EXPECT_FALSE(written.mark(100, 150)); // the same by the whole rule
    EXPECT_TRUE(written.extends(150));
    // The write skips bytes 150 to 199, which one run cannot describe. From here until clear,
    // extends answers false even at the end of the last write.
    EXPECT_FALSE(written.mark(200, 250)); // a gap: the run goes into the map
    EXPECT_FALSE(written.extends(250));
    // These bytes were recorded as part of the run, so this shows that they were carried into the
    // map.
    EXPECT_TRUE(written.mark(120, 130));
    written.clear();
    EXPECT_TRUE(written.extends(0));
    written.extend(300);
    EXPECT_TRUE(written.mark(299, 300));
}

TEST_F(GpuTest, DeclarationsKeepTheirElementsAndRefuseBadOnes) {
    const gpu_vertex_element_t elements[] = {
        {0, 0, gpu_decltype::float3, 0, gpu_declusage::position, 0},
        {0, 12, gpu_decltype::d3dcolor, 0, gpu_declusage::color, 0},
        {1, 0, gpu_decltype::float2, 0, gpu_declusage::texcoord, 1},
        gpu_decl_end,
    };
    gpu_vertex_declaration_t* decl = nullptr;
    ASSERT_EQ(device->create_vertex_declaration(elements, &decl), gpu_ok);
    // The end marker is not kept among the elements, but get_declaration writes it and counts it,
    // so a caller's array needs room for one more: four entries here.
    ASSERT_EQ(decl->elements().size(), 3u);
    EXPECT_EQ(decl->elements()[2].usage_index, 1);
    gpu_vertex_element_t copy[4];
    uint32_t count = 0;
    ASSERT_EQ(decl->get_declaration(copy, &count), gpu_ok);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(copy[3].stream, 0xFF);
    decl->release();

    gpu_vertex_element_t twice[] = {elements[0], elements[0], gpu_decl_end};
    // Offset 12 puts the second element right behind the first, as a float3 takes 12 bytes. The
    // two do not overlap, which leaves the repeated usage and usage index as the reason for the
    // refusal.
    twice[1].offset = 12;
    EXPECT_EQ(device->create_vertex_declaration(twice, &decl), gpu_err_invalid_call);
    gpu_vertex_element_t bad_type[] = {elements[0], gpu_decl_end};
    bad_type[0].type = gpu_decltype::unused;
    EXPECT_EQ(device->create_vertex_declaration(bad_type, &decl), gpu_err_invalid_call);
    // No end marker follows, so the search for it has to stop by itself within these 66 entries.
    std::vector<gpu_vertex_element_t> endless(66, elements[0]);
    // Each element gets its own pair of usage and usage index, entry 17 getting 1 and 1, so the
    // list cannot be refused for a duplicate.
    for (size_t i = 0; i < endless.size(); ++i)
        endless[i].usage_index = uint8_t(i % 16), endless[i].usage = uint8_t(i / 16);
    EXPECT_EQ(device->create_vertex_declaration(endless.data(), &decl), gpu_err_invalid_call);
}

TEST_F(GpuTest, ShadersNeedTheirKindsVersionAndEndToken) {
    shader_code_layout_t code_layout;
    code_layout.inputs = {{gpu_declusage::position, 0, 0}};
    const std::vector<uint8_t> vs = shader_code_write(code_layout);
    // The same layout is written again as a pixel shader, so the two blobs differ in kind while
    // sharing their inputs.
    code_layout.vertex = false;
    const std::vector<uint8_t> ps = shader_code_write(code_layout);

    gpu_vertex_shader_t* v = nullptr;
    gpu_pixel_shader_t* p = nullptr;
    ASSERT_EQ(device->create_vertex_shader(vs.data(), vs.size(), &v), gpu_ok);
    EXPECT_EQ(v->version(), 0xFFFE0300u);
    uint32_t size = 0;
    // Without a buffer the call only reports the size in bytes; the second call then copies the
    // code out.
    ASSERT_EQ(v->get_function(nullptr, &size), gpu_ok);
    EXPECT_EQ(size, vs.size());
    std::vector<uint8_t> back(size);
    ASSERT_EQ(v->get_function(back.data(), &size), gpu_ok);
    EXPECT_EQ(back, vs);
    ASSERT_EQ(device->create_pixel_shader(ps.data(), ps.size(), &p), gpu_ok);
    EXPECT_EQ(p->version(), 0xFFFF0300u);

    std::vector<uint8_t> trailing = vs;
    // Five bytes also make the length no multiple of 4, so the code is cut at the end token and
    // not at the size passed in.
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5}); // bytes after the end token are not code
    gpu_vertex_shader_t* v2 = nullptr;
    ASSERT_EQ(device->create_vertex_shader(trailing.data(), trailing.size(), &v2), gpu_ok);
    EXPECT_EQ(v2->code().size() * 4, vs.size());
    v2->release();

    gpu_vertex_shader_t* none = nullptr;
    gpu_pixel_shader_t* none_ps = nullptr;
    // The upper half of the version token tells the kind, 0xFFFE for vertex and 0xFFFF for pixel,
    // so each blob is refused by the other call.
    EXPECT_EQ(device->create_vertex_shader(ps.data(), ps.size(), &none), gpu_err_invalid_call);
    EXPECT_EQ(device->create_pixel_shader(vs.data(), vs.size(), &none_ps), gpu_err_invalid_call);
    EXPECT_EQ(device->create_vertex_shader(vs.data(), vs.size() - 4, &none), gpu_err_invalid_call); // no end token
    std::vector<uint8_t> four = vs;
    // The version token is stored low byte first, so byte 1 holds the major version and 0xFFFE0300
    // becomes 0xFFFE0400.
    four[1] = 4; // vs_4_0
    EXPECT_EQ(device->create_vertex_shader(four.data(), four.size(), &none), gpu_err_invalid_call);
    EXPECT_EQ(device->create_vertex_shader(nullptr, 0, &none), gpu_err_invalid_call);
    EXPECT_EQ(none, nullptr);
    // Only v is left: v2 has been released, and the refused calls created nothing. Shaders belong
    // to no memory pool and are counted under none.
    EXPECT_EQ(gpu_census(gpu_kind::vertex_shader), 1u);
    EXPECT_EQ(gpu_census(gpu_kind::pixel_shader, gpu_pool::none), 1u);
    v->release();
    p->release();
}

} // namespace
