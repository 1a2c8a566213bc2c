/*
 * Follows the vertex and index buffer wrappers from format code and count to the device buffer
 * beneath, through creation, locking, copying and release. A vertex buffer made with a count owns
 * a managed buffer, while one made with count 0 takes space in a shared dynamic buffer at each
 * lock. The checks read the device buffer's size, pool, last lock and reference count, and use a
 * census of live buffers to see that replaced ones are gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "Render/dynamic_vertexbuffer.h"
#include "Render/indexbuffer.h"
#include "Render/vertexbuffer.h"
#include "render_fixture.h"

namespace {

namespace gpu = platform;

class BufferWrappers : public RenderTest {
protected:
    // The base set-up must run before the device starts. A failed assertion here keeps the test
    // body from running, so the tests can assume a device.
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
    }
};

TEST(VertexFormat, StrideAndCountFollowTheCodes) {
    struct format_case {
        vertex_format_t format;
        uint32_t stride, count;
    };
    // Each byte of the format is one element's code, starting from the lowest, and the stride is
    // the sum of their sizes. The count runs up to the highest byte that is not zero, so 0x0300
    // has two elements but only the 12 bytes of code 03. The last case fills all eight bytes and
    // gives 44.
    for (const format_case& c : {format_case{0, 0, 0}, format_case{0x03, 12, 1}, format_case{0x4202, 16, 2},
                                 format_case{0x423303, 32, 3}, format_case{0x79, 4, 1},
                                 format_case{0x0300, 12, 2}, // a zero byte inside counts with no size
                                 format_case{0x4E4D4C4B4A494847, 4 + 8 + 4 + 4 + 8 + 4 + 4 + 8, 8}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        EXPECT_EQ(vertex_format_stride(c.format), c.stride);
        EXPECT_EQ(vertex_format_element_count(c.format), c.count);
    }
}

TEST_F(BufferWrappers, AVertexBufferIsAManagedBufferOfCountTimesStride) {
    vertexbuffer_t vb(10, 0x4202);
    EXPECT_EQ(vb.vertex_count, 10u);
    EXPECT_EQ(vb.stride, 16u);
    EXPECT_EQ(vb.element_count, 2u);
    EXPECT_EQ(vb.format, 0x4202u);
    ASSERT_NE(vb.buffer, nullptr);
    EXPECT_EQ(vb.buffer->size(), 160u);
    EXPECT_EQ(vb.buffer->pool(), gpu::gpu_pool::managed);
    EXPECT_EQ(vb.buffer->usage(), 0u);
    EXPECT_EQ(vb.buffer->fvf(), 0u);

    uint8_t* bytes = vb.lock(4); // the size asked for does not matter
    ASSERT_EQ(bytes, vb.buffer->bytes());
    EXPECT_EQ(vb.buffer->last_lock.offset, 0u);
    // The 4 given to `lock` is not passed on: the device sees size 0, and the test then writes all
    // 160 bytes (10 vertices of 16) through the pointer.
    EXPECT_EQ(vb.buffer->last_lock.size, 0u);
    EXPECT_EQ(vb.buffer->last_lock.flags, 0u);
    std::memset(bytes, 0xAB, 160);
    vb.unlock();
    EXPECT_FALSE(vb.buffer->locked());
    EXPECT_EQ(vb.buffer->bytes()[159], 0xAB);

    // Creating again replaces the buffer.
    vb.create(2, 0x03);
    EXPECT_EQ(vb.buffer->size(), 24u);
    // The new buffer is 2 x 12 = 24 bytes. A census of 1 shows that the 160-byte one was released,
    // not just forgotten.
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::vertex_buffer, gpu::gpu_pool::managed), 1u);
    vb.release();
    EXPECT_EQ(vb.buffer, nullptr);
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::vertex_buffer, gpu::gpu_pool::managed), 0u);
}

TEST_F(BufferWrappers, AVertexBufferWithoutVerticesReservesInTheSharedBuffer) {
    vertexbuffer_t vb(0, 0x7903);
    EXPECT_EQ(vb.buffer, nullptr);
    EXPECT_EQ(vb.stride, 16u);
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::vertex_buffer, gpu::gpu_pool::managed), 0u);
    qorrender::dynamic_vertexbuffer_t& dynamic = *qorrender::dynamic_vertexbuffer();

    uint8_t* first = vb.lock(64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, dynamic.buffer->bytes());
    EXPECT_TRUE(dynamic.buffer->locked());
    vb.unlock();
    EXPECT_FALSE(dynamic.buffer->locked());
    EXPECT_EQ(vb.dynamic_offset, 0u);
    EXPECT_EQ(vb.dynamic_generation, 1u);

    // The second reservation starts where the first ended, at 0 + 64, even though the first is
    // already unlocked.
    ASSERT_NE(vb.lock(32), nullptr);
    vb.unlock();
    EXPECT_EQ(vb.dynamic_offset, 64u);
    // Ending this frame sends the shared buffer back to offset 0 and raises the generation from 1
    // to 2. An offset therefore has a meaning only together with the generation it was reserved
    // in.
    ASSERT_TRUE(qorrender::begin_frame());
    qorrender::end_frame(true);
    ASSERT_NE(vb.lock(32), nullptr);
    vb.unlock();
    EXPECT_EQ(vb.dynamic_offset, 0u);
    EXPECT_EQ(vb.dynamic_generation, 2u);
    EXPECT_EQ(vb.lock(0), nullptr);
}

TEST_F(BufferWrappers, CopiesShareTheDeviceBuffer) {
    vertexbuffer_t original(3, 0x03);
    indexbuffer_t indices(6);
    {
        vertexbuffer_t copy(original);
        indexbuffer_t index_copy(indices);
        EXPECT_EQ(copy.buffer, original.buffer);
        EXPECT_EQ(copy.vertex_count, 3u);
        EXPECT_EQ(copy.stride, 12u);
        EXPECT_EQ(original.buffer->reference_count(), 2u);
        EXPECT_EQ(index_copy.buffer, indices.buffer);
        EXPECT_EQ(indices.buffer->reference_count(), 2u);

        // Starts with a device buffer of its own, which the assignment has to release before
        // sharing the other; the census below confirms it.
        vertexbuffer_t assigned(5, 0x4202);
        assigned = original;
        EXPECT_EQ(assigned.buffer, original.buffer);
        EXPECT_EQ(assigned.vertex_count, 3u);
        EXPECT_EQ(original.buffer->reference_count(), 3u);
        // Makes the next statement a self-assignment. The count must stay at 3, neither gaining a
        // reference nor losing one.
        const vertexbuffer_t& same = assigned;
        assigned = same;
        EXPECT_EQ(original.buffer->reference_count(), 3u);
        EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::vertex_buffer, gpu::gpu_pool::managed), 1u); // the 5 went
    }
    // Leaving the scope destroys `copy` and `assigned`, taking the count from 3 to 1.
    EXPECT_EQ(original.buffer->reference_count(), 1u);
    EXPECT_EQ(indices.buffer->reference_count(), 1u);
}

TEST_F(BufferWrappers, AnIndexBufferHoldsSixteenBitIndices) {
    indexbuffer_t ib(9);
    ASSERT_NE(ib.buffer, nullptr);
    EXPECT_EQ(ib.index_count, 9u);
    EXPECT_EQ(ib.buffer->size(), 18u);
    EXPECT_EQ(ib.buffer->format(), gpu::gpu_fmt::index16);
    EXPECT_EQ(ib.buffer->pool(), gpu::gpu_pool::managed);
    uint16_t* indices = ib.lock();
    ASSERT_NE(indices, nullptr);
    // The ninth index sits at byte 8 x 2 = 16, with its low byte 0x34 first.
    indices[8] = 0x1234;
    ib.unlock();
    EXPECT_EQ(ib.buffer->bytes()[16], 0x34);
    EXPECT_FALSE(ib.buffer->locked());

    // A count of 0 releases the old buffer and makes no new one; `lock` then gives null and
    // `unlock` has to cope with having no buffer.
    ib.create(0);
    EXPECT_EQ(ib.buffer, nullptr);
    EXPECT_EQ(ib.lock(), nullptr);
    ib.unlock();
}

// Whatever the device refuses leaves an empty buffer whose lock gives nothing to write into.
TEST_F(BufferWrappers, WhatCannotBeMadeOrLockedLocksToNull) {
    // Format 0 has stride 0, so four vertices come to no bytes at all.
    vertexbuffer_t no_format(4, 0);
    EXPECT_EQ(no_format.buffer, nullptr);
    EXPECT_EQ(no_format.lock(16), nullptr);
    no_format.unlock();

    // 0x20000000 x 16 is 0x200000000, which does not fit in 32 bits and would wrap to 0 there.
    vertexbuffer_t too_large(0x20000000, 0x04); // 16 bytes a vertex: 8 GiB
    EXPECT_EQ(too_large.buffer, nullptr);
    EXPECT_EQ(too_large.lock(16), nullptr);

    vertexbuffer_t vb(4, 0x03);
    indexbuffer_t ib(6);
    // Set after both buffers exist, so that only locking fails. The flag is shared state and must
    // be cleared again before other locks are tried.
    gpu::gpu_faults().fail_lock = true;
    EXPECT_EQ(vb.lock(48), nullptr);
    EXPECT_EQ(ib.lock(), nullptr);
    gpu::gpu_faults().fail_lock = false;

    // From here on there is no device. Constructors still record the count, as `orphan` shows with
    // 4, but have no buffer behind it.
    qorrender::device_shutdown();
    vertexbuffer_t orphan(4, 0x03);
    indexbuffer_t orphan_indices(6);
    vertexbuffer_t orphan_dynamic(0, 0x03);
    EXPECT_EQ(orphan.vertex_count, 4u);
    EXPECT_EQ(orphan.buffer, nullptr);
    EXPECT_EQ(orphan.lock(48), nullptr);
    EXPECT_EQ(orphan_indices.lock(), nullptr);
    EXPECT_EQ(orphan_dynamic.lock(48), nullptr);
    orphan.unlock();
    orphan_dynamic.unlock();
    // Buffers may outlive the device: vb and ib release theirs after it.
}

} // namespace
