// Drawing a pool: the index order, the vertices of both batches, their constants, the bound on bullets
// drawn, the material switch and a full dynamic buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Render/dynamic_vertexbuffer.h"
#include "bullet_draw_fixture.h"

namespace {

constexpr int enemy = kdr_bullet_controller_t::enemy_pool;

// What one recorded draw wrote into the dynamic buffer.
struct drawn_t {
    // Points into the device's own list of draws, so read it before drawing anything more.
    const platform::gpu_draw_record_t* record = nullptr;
    std::vector<kdr_bullet_vertex_t> vertices;
};

class BulletDrawing : public BulletDraw {
protected:
    // Pairs each recorded draw with a copy of its vertices, read back from the dynamic buffer at
    // the offset the draw had bound. Both batches can be read after the event because the second
    // is written behind the first, not over it.
    std::vector<drawn_t> drawn() {
        std::vector<drawn_t> out;
        const platform::gpu_vertex_buffer_t* dynamic = qorrender::dynamic_vertexbuffer()->buffer;
        for (const platform::gpu_draw_record_t& r : gpu().recorded_draws()) {
            drawn_t d;
            d.record = &r;
            EXPECT_EQ(r.streams[0].buffer, dynamic->id());
            EXPECT_EQ(r.streams[0].stride, sizeof(kdr_bullet_vertex_t));
            d.vertices.resize(r.num_vertices);
            std::memcpy(d.vertices.data(), dynamic->bytes() + r.streams[0].offset,
                        d.vertices.size() * sizeof(kdr_bullet_vertex_t));
            out.push_back(d);
        }
        return out;
    }
    float4 constant(const drawn_t& d, uint32_t reg) {
        const float* v = gpu().draw_constant(*d.record, false, reg);
        // A register that was not set gives -1 in each component, so the comparison fails instead
        // of reading through null.
        return v ? float4(v[0], v[1], v[2], v[3]) : float4(-1, -1, -1, -1);
    }
};

TEST_F(BulletDrawing, EachQuadIsIndexedAsTwoTrianglesOfItsFourCorners) {
    make("");
    const platform::gpu_index_buffer_t* ib = s->enemy().indices.buffer;
    ASSERT_NE(ib, nullptr);
    // 5000 quads of 6 indices, 2 bytes each. Quad q uses 4q + {0, 2, 1, 2, 0, 3}, so the last
    // starts at 19996 and its highest index is 19999, which fits in 16 bits.
    ASSERT_EQ(ib->size(), 30000u * 2u);
    const uint16_t* i = reinterpret_cast<const uint16_t*>(ib->bytes());
    const uint16_t first[12] = {0, 2, 1, 2, 0, 3, 4, 6, 5, 6, 4, 7};
    EXPECT_EQ(std::memcmp(i, first, sizeof first), 0);
    const uint16_t g = 4 * 4999;
    const uint16_t last[6] = {g, uint16_t(g + 2), uint16_t(g + 1), uint16_t(g + 2), g, uint16_t(g + 3)};
    EXPECT_EQ(std::memcmp(i + 6 * 4999, last, sizeof last), 0);
    EXPECT_NE(s->mine().indices.buffer, ib); // each pool has its own
}

TEST_F(BulletDrawing, APlainBatchThenAnAdditiveOneWithTheirVerticesAndConstants) {
    make(R"("kdr_bullet_descriptor_t": {"name": "plain", "additive": false, "size": [0.5, 0.5],
                                         "tile_size": [128, 128], "tile_count": [3, 1]},
            "kdr_bullet_descriptor_t": {"name": "glow", "size": [0.5, 0.25]},
            "kdr_bullet_descriptor_t": {"name": "anchored", "additive": false, "_3d": true, "size": [0.4, 0.4]})");
    const kdr_bullet_descriptor_t* plain = s->descriptor("plain");
    const kdr_bullet_descriptor_t* glow = s->descriptor("glow");
    kdr_bullet_system_t& pool = s->enemy();
    kdr_bullet_t a = bullet_stage_t::bullet({1, 2}, 0.7f, 0.0f, plain);
    a.anim_time = 1.25f;
    kdr_bullet_t b = bullet_stage_t::bullet({-1, 0.5f}, -1.0f, 0.0f, glow);
    // The fade is vanish / 30: 15 gives 0.5 here, and the 1 given to the next bullet gives 1/30. A
    // bullet that is not vanishing has fade 1.
    b.vanish = 15;
    kdr_bullet_t c = bullet_stage_t::bullet({0, 0}, 2.0f, 0.0f, plain);
    c.vanish = 1;
    c.anim_time = 2.5f;
    kdr_bullet_t d = bullet_stage_t::bullet({3, -1}, 0.0f, 0.0f, s->descriptor("anchored"));
    // The anchor is stored in world space, while pos is an offset from it in virtual 3D space.
    // Drawing brings the anchor back and adds the two: (-2, 0.5) + (3, -1) = (1, -0.5).
    d.anchor = s->camera->virtual3d_to_world({-2, 0.5f, 0});
    kdr_bullet_t none = bullet_stage_t::bullet({0, 0}); // no kind: nothing to draw
    for (const kdr_bullet_t& x : {a, b, none, c, d})
        pool.append(x);
    pool.draw(transparent);

    const std::vector<drawn_t> draws = drawn();
    // Bullets are sorted by their kind's additive flag, keeping pool order within a batch. The
    // plain batch holds the first, fourth and fifth bullets at vertices 0, 4 and 8; the additive
    // one holds the second; the one without a kind takes no room in either.
    ASSERT_EQ(draws.size(), 2u);
    const drawn_t& first = draws[0];
    const drawn_t& second = draws[1];
    EXPECT_TRUE(first.record->indexed);
    EXPECT_EQ(first.record->primitive_type, 4u); // a triangle list
    EXPECT_EQ(first.record->primitive_count, 6u);
    EXPECT_EQ(first.record->num_vertices, 12u);
    EXPECT_EQ(first.record->start, 0u);
    EXPECT_EQ(first.record->indices, pool.indices.buffer->id());
    EXPECT_EQ(second.record->primitive_count, 2u);
    const qor3d::texture_record_t* atlas = qor3d::find_texture("textures/bullet_atlas");
    EXPECT_EQ(first.record->textures[0], atlas->texture->id());
    EXPECT_EQ(second.record->textures[0], atlas->texture->id());

    // The camera's virtual3d-to-world matrix places them; the colour tells the batches apart.
    for (const drawn_t* x : {&first, &second})
        for (uint32_t r = 0; r < 4; ++r)
            EXPECT_EQ(constant(*x, r), float4(s->camera->virtual3d_to_world_matrix.m[r][0],
                                              s->camera->virtual3d_to_world_matrix.m[r][1],
                                              s->camera->virtual3d_to_world_matrix.m[r][2],
                                              s->camera->virtual3d_to_world_matrix.m[r][3]));
    EXPECT_EQ(constant(first, 4), float4(1, 1, 1, 1));
    // Alpha 0 marks the additive batch and alpha 1 the plain one; the rest of the colour is the
    // same.
    EXPECT_EQ(constant(second, 4), float4(1, 1, 1, 0));

    // a: live, frame 1 blending a quarter toward frame 2; size (0.5, 0.5) gives c = 127.
    const uint8_t across_square[4] = {1, 1, 255, 255};
    // Corner byte 0 runs along the bullet, 0 at one end and 255 at the other. Byte 1 runs across
    // it as 128 - c or 128 + c, with c = 127 x width / length cut to a whole number: 127 for a
    // square gives 1 and 255, and 63 for 0.25 / 0.5 gives 65 and 191.
    for (int k = 0; k < 4; ++k) {
        const kdr_bullet_vertex_t& v = first.vertices[size_t(k)];
        EXPECT_EQ(v.position[0], 1.0f);
        EXPECT_EQ(v.position[1], 2.0f);
        EXPECT_EQ(v.position[2], 0.0f);
        EXPECT_EQ(v.position[3], 0.7f);
        EXPECT_EQ(v.shape[0], 0.5f);
        EXPECT_EQ(v.shape[1], 0.5f);
        EXPECT_EQ(v.shape[2], 1.0f);
        EXPECT_EQ(v.shape[3], 0.25f);
        // The 8 bytes are one corner of the table entry: its own u, v and the u, v of the frame it
        // blends toward.
        EXPECT_EQ(std::memcmp(v.frame_uv, plain->frames[1].corners[k], 8), 0) << k;
        EXPECT_EQ(v.corner[0], k == 1 || k == 2 ? 255 : 0) << k;
        EXPECT_EQ(v.corner[1], across_square[k]) << k;
        EXPECT_EQ(v.corner[2], 0);
        EXPECT_EQ(v.corner[3], 0);
        uint32_t color;
        std::memcpy(&color, v.color, 4);
        EXPECT_EQ(color, 0x00FFFFFFu);
    }
    // c: dead, frame 2, fade 1/30, the dying colour.
    const kdr_bullet_vertex_t& cv = first.vertices[4];
    EXPECT_EQ(cv.position[3], 2.0f);
    EXPECT_EQ(cv.shape[2], 1.0f / 30.0f);
    EXPECT_EQ(cv.shape[3], 0.5f);
    EXPECT_EQ(std::memcmp(cv.frame_uv, plain->frames[2].corners[0], 8), 0);
    uint32_t dying;
    std::memcpy(&dying, cv.color, 4);
    EXPECT_EQ(dying, 0xFF7F7F7Fu);
    // d: anchored, drawn where its anchor puts it.
    const kdr_bullet_vertex_t& dv = first.vertices[8];
    EXPECT_NEAR(dv.position[0], 1.0f, 1e-4f);
    EXPECT_NEAR(dv.position[1], -0.5f, 1e-4f);
    EXPECT_EQ(dv.shape[0], 0.4f);
    // b: fading, size (0.5, 0.25) gives c = 63.
    const uint8_t across_flat[4] = {65, 65, 191, 191};
    for (int k = 0; k < 4; ++k) {
        const kdr_bullet_vertex_t& v = second.vertices[size_t(k)];
        EXPECT_EQ(v.position[0], -1.0f);
        EXPECT_EQ(v.shape[0], 0.5f);
        EXPECT_EQ(v.shape[1], 0.5f); // the length twice: the corner code keeps the proportions
        EXPECT_EQ(v.shape[2], 0.5f);
        EXPECT_EQ(v.corner[1], across_flat[k]) << k;
    }
    // The raw bytes at their offsets.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(second.vertices.data());
    float f;
    // A vertex is 48 bytes: four floats of position and direction, four of shape from byte 16, the
    // frame coordinates from 32, the corner from 40 and the colour from 44. These checks catch a
    // reordered member that the named reads above would miss.
    std::memcpy(&f, raw + 12, 4);
    EXPECT_EQ(f, -1.0f); // direction
    std::memcpy(&f, raw + 24, 4);
    EXPECT_EQ(f, 0.5f); // fade
    EXPECT_EQ(raw[48 + 40], 255); // vertex 1's corner byte 0
    EXPECT_EQ(raw[41], 65);
    EXPECT_EQ(raw[44], 0x7F); // dying: blue first
    EXPECT_EQ(raw[47], 0xFF);
    EXPECT_EQ(gpu().counters().misuses, 0u);
}

TEST_F(BulletDrawing, OnlyTheFirst5000BulletsAreDrawn) {
    make(R"("kdr_bullet_descriptor_t": {"name": "k", "additive": false})");
    kdr_bullet_system_t& pool = s->enemy();
    for (int i = 0; i < 5001; ++i)
        pool.append(bullet_stage_t::bullet({float(i % 20) - 10.0f, 0}, 0.0f, 0.0f, s->descriptor("k")));
    // The 5001st bullet gets a direction no other has, so finding 9 among the drawn vertices would
    // mean the bound had been passed. The bound equals the 5000 quads the index buffer covers.
    pool.bullets.back().direction = 9.0f;
    pool.draw(transparent);
    const std::vector<drawn_t> draws = drawn();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].record->primitive_count, 10000u);
    EXPECT_EQ(draws[0].record->num_vertices, 20000u);
    for (const kdr_bullet_vertex_t& v : draws[0].vertices)
        EXPECT_NE(v.position[3], 9.0f);
    EXPECT_EQ(gpu().counters().misuses, 0u);
}

TEST_F(BulletDrawing, NothingIsDrawnWithoutBulletsAPassForTheLayerOrRoomInTheDynamicBuffer) {
    make(R"("kdr_bullet_descriptor_t": {"name": "k"})");
    kdr_bullet_system_t& pool = s->enemy();
    pool.draw(transparent); // empty
    pool.append(bullet_stage_t::bullet({0, 0}, 0.0f, 0.0f, s->descriptor("k")));
    pool.draw(opaque); // the material has no pass there
    EXPECT_TRUE(gpu().recorded_draws().empty());

    // The 3D material: its layer instead.
    EXPECT_EQ(pool.layer_mask, 1u << transparent);
    message_params_t params;
    params.get_or_add(stringhash("3d")).set_bool(true);
    // One message switches the material of both pools, and each pool's layer_mask follows the
    // layer in which the new material has its pass.
    s->controller->handle_message(stringhash("change_bullet_type"), &params);
    EXPECT_EQ(pool.layer_mask, 1u << opaque);
    EXPECT_EQ(s->mine().layer_mask, 1u << opaque);
    pool.draw(transparent);
    EXPECT_TRUE(gpu().recorded_draws().empty());
    pool.draw(opaque);
    EXPECT_EQ(gpu().recorded_draws().size(), 1u);

    // A lock that would reach the buffer's end fails: that batch draws nothing.
    uint32_t offset = 0, generation = 0;
    const uint32_t room = qorrender::dynamic_vertexbuffer_size - qorrender::dynamic_vertexbuffer()->write_offset;
    // Takes up all but 100 bytes of the buffer, while one quad needs 4 x 48 = 192. The draw that
    // follows therefore gets no lock, and it must leave without recording a draw or misusing the
    // device.
    ASSERT_NE(qorrender::dynamic_vb_lock(room - 100, &offset, &generation), nullptr);
    qorrender::dynamic_vb_unlock();
    pool.draw(opaque);
    EXPECT_EQ(gpu().recorded_draws().size(), 1u);
    EXPECT_EQ(gpu().counters().misuses, 0u);
}

TEST_F(BulletDrawing, TheRenderWorldDrawsThePoolsInTheirLayer) {
    make(R"("kdr_bullet_descriptor_t": {"name": "k"})");
    s->add(enemy, bullet_stage_t::bullet({0, 0}, 0.0f, 0.0f, s->descriptor("k")));
    render_world_t& world = s->fixture->app->render_world;
    int listed = 0;
    // Finds the pools by address among all the world's objects, which shows that both were
    // registered there, and draws them through the renderobject_t interface as the world would.
    for (qor3d::renderobject_t* o : world.objects)
        if (o == &s->enemy() || o == &s->mine()) {
            ++listed;
            o->draw(transparent);
        }
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(gpu().recorded_draws().size(), 1u); // the player pool is empty
}

} // namespace
