/*
 * Checks, on a started device, how geometry reaches the device: space handed out of the shared
 * dynamic vertex buffer, the fixed quad index buffer, and the path from a vertex buffer's format
 * bytes to the bound declaration. The stream tests keep one order: reset the streams, set each
 * vertex buffer, which binds it and adds its codes to a global layout key, then commit with a mask
 * of the shader's inputs, which finds or builds the declaration. Layout key and dirty flags are
 * globals outside the fixture, so the tests set or clear them where they matter. Results are read
 * back from the device's recorded state and call counters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Render/dynamic_vertexbuffer.h"
#include "Render/indexbuffer.h"
#include "Render/quad_indices.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "Render/vertexbuffer.h"
#include "render_fixture.h"

namespace {

namespace gpu = platform;

// Starts a device for each test and keeps a borrowed pointer to the shared dynamic buffer. The
// pointer holds until the device is shut down, so a test must not use it after that.
class DeviceBuffers : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        dynamic = qorrender::dynamic_vertexbuffer();
        ASSERT_NE(dynamic, nullptr);
    }
    // Reserves and releases at once; returns whether the lock gave a pointer.
    bool reserve(uint32_t bytes, uint32_t& offset, uint32_t& generation) {
        // On failure the two outputs keep the caller's values, which the table of lock cases
        // checks by filling them with 7 first.
        void* p = qorrender::dynamic_vb_lock(bytes, &offset, &generation);
        if (p)
            qorrender::dynamic_vb_unlock();
        return p != nullptr;
    }
    // An ASSERT leaves just this helper: a refused frame is reported as a failure, but the calling
    // test runs on.
    void present() {
        ASSERT_TRUE(qorrender::begin_frame());
        qorrender::end_frame(true);
    }
    // Goes through `dynamic` at each call instead of keeping the device object, because a device
    // reset releases that object and makes another.
    gpu::gpu_vertex_buffer_t& dynamic_buffer() { return *dynamic->buffer; }

    qorrender::dynamic_vertexbuffer_t* dynamic = nullptr;
};

// ---- the dynamic vertex buffer

TEST_F(DeviceBuffers, LocksOfAFrameFollowEachOtherAndAPresentStartsOver) {
    // 99 is a value the first lock cannot give, so the 0 and 1 below are known to have been
    // written by it.
    uint32_t offset = 99, generation = 99;
    ASSERT_TRUE(reserve(100, offset, generation));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(generation, 1u);
    EXPECT_EQ(dynamic_buffer().last_lock.flags, gpu::gpu_lock::discard);
    EXPECT_EQ(dynamic_buffer().last_lock.size, 100u);

    // The second lock begins where the first ended, at 100, and moves the write offset to 100 +
    // 200 = 300. It uses no_overwrite because draws of the same frame may still read the first 100
    // bytes; a discard here would lose them.
    ASSERT_TRUE(reserve(200, offset, generation));
    EXPECT_EQ(offset, 100u);
    EXPECT_EQ(generation, 1u);
    EXPECT_EQ(dynamic_buffer().last_lock.offset, 100u);
    EXPECT_EQ(dynamic_buffer().last_lock.flags, gpu::gpu_lock::no_overwrite);
    EXPECT_EQ(dynamic->write_offset, 300u);

    // The present raises the generation from 1 to 2 and rewinds the offset, so data locked before
    // it can be told from data locked after it. The next lock is at 0 again and may discard the
    // old contents.
    present();
    ASSERT_TRUE(reserve(50, offset, generation));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(generation, 2u);
    EXPECT_EQ(dynamic_buffer().last_lock.flags, gpu::gpu_lock::discard);
}

TEST_F(DeviceBuffers, ALockThatWouldReachTheEndFailsWithoutAdvancing) {
    struct lock_case {
        uint32_t before; // bytes reserved first
        uint32_t bytes;
        bool succeeds;
    };
    // A lock succeeds when it has at least one byte and offset + bytes stays below 8388608. From
    // 8388600, 7 bytes end at 8388607 and fit, while 8 bytes end at 8388608 and fail. The last two
    // rows need the sum taken without 32-bit wrapping, or a huge request would look tiny.
    const lock_case cases[] = {
        {0, 0, false},                // nothing to write
        {0, 8388608, false},          // the end test is greater or equal
        {0, 8388607, true},           //
        {8388600, 7, true},           // ends one byte short of the end
        {8388600, 8, false},          //
        {100, 0xFFFFFFFFu, false},    // in 32 bits the end would wrap to 99
        {100, 0xFFFFFF9Cu + 1, false} // ... or to exactly 0
    };
    for (const lock_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.bytes);
        // Rewinds the write offset to 0, so each row starts from an empty buffer whatever the row
        // before it reserved.
        present();
        uint32_t offset = 7, generation = 7;
        if (c.before) {
            ASSERT_TRUE(reserve(c.before, offset, generation));
        }
        // Read after the preparing lock: this is where the tested lock has to begin, and where the
        // write offset has to stay if it fails.
        const uint32_t at = dynamic->write_offset;
        offset = generation = 7;
        EXPECT_EQ(reserve(c.bytes, offset, generation), c.succeeds);
        EXPECT_EQ(dynamic->write_offset, c.succeeds ? at + c.bytes : at);
        EXPECT_EQ(offset, c.succeeds ? at : 7u);
    }
}

TEST_F(DeviceBuffers, AFailedDeviceLockDoesNotAdvance) {
    uint32_t offset = 0, generation = 0;
    ASSERT_TRUE(reserve(64, offset, generation));
    // Makes the device refuse the lock although the request fits. The 64 bytes must not be counted
    // as used, so the retry below gets the same offset, 64, and leaves no gap.
    gpu::gpu_faults().fail_lock = true;
    EXPECT_FALSE(reserve(64, offset, generation));
    EXPECT_EQ(dynamic->write_offset, 64u);
    qorrender::dynamic_vb_unlock(); // nothing is locked: nothing happens
    EXPECT_FALSE(dynamic_buffer().locked());
    gpu::gpu_faults().fail_lock = false;
    ASSERT_TRUE(reserve(64, offset, generation));
    EXPECT_EQ(offset, 64u);
}

TEST_F(DeviceBuffers, TheBufferIsADynamicWriteOnlyDefaultPoolBufferOfEightMebibytes) {
    // 8 * 1024 * 1024 = 8388608 bytes. The default pool means the buffer has to be released before
    // a device reset and made again after it, and an fvf of 0 leaves the layout to vertex
    // declarations.
    EXPECT_EQ(dynamic_buffer().size(), 8388608u);
    EXPECT_EQ(dynamic_buffer().usage(), gpu::gpu_usage::dynamic | gpu::gpu_usage::write_only);
    EXPECT_EQ(dynamic_buffer().pool(), gpu::gpu_pool::default_pool);
    EXPECT_EQ(dynamic_buffer().fvf(), 0u);
}

// ---- the quad index buffer

TEST_F(DeviceBuffers, QuadIndicesMakeTwoTrianglesOfEachQuad) {
    const indexbuffer_t* quads = qorrender::quad_indexbuffer();
    ASSERT_NE(quads, nullptr);
    // 16-bit indices reach 65536 vertices, which is 16384 quads of 4, and 6 indices for each quad
    // give 98304. The last quad therefore uses vertices 65532 to 65535.
    EXPECT_EQ(quads->index_count, 98304u);
    ASSERT_NE(quads->buffer, nullptr);
    EXPECT_EQ(quads->buffer->size(), 98304u * 2);
    EXPECT_EQ(quads->buffer->format(), gpu::gpu_fmt::index16);
    EXPECT_EQ(quads->buffer->pool(), gpu::gpu_pool::managed);
    std::vector<uint16_t> indices(98304);
    // The buffer exposes raw bytes, so they are copied into 16-bit values before comparing.
    std::memcpy(indices.data(), quads->buffer->bytes(), indices.size() * 2);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<uint16_t>{65532, 65533, 65534, 65532, 65534, 65535}));
}

// ---- streams and declarations

uint64_t bit(uint8_t usage, uint8_t index) { return qorrender::shader_input_flag(usage, index); }

// Gives an empty list when no declaration is bound, so a missing one shows up as a size mismatch
// and not as a null access.
std::vector<gpu::gpu_vertex_element_t> bound_declaration() {
    const gpu::gpu_vertex_declaration_t* d = qorrender::device()->state().declaration;
    return d ? d->elements() : std::vector<gpu::gpu_vertex_element_t>{};
}

// The expected form of one declaration element. The method is left out because expect_elements
// wants 0 for each element.
struct element_t {
    uint16_t stream, offset;
    uint8_t type, usage, index;
};
void expect_elements(const std::vector<gpu::gpu_vertex_element_t>& got, const std::vector<element_t>& want) {
    // Stops here on different lengths, since the loop below indexes both lists with one counter.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].stream, want[i].stream);
        EXPECT_EQ(got[i].offset, want[i].offset);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].method, 0u);
        EXPECT_EQ(got[i].usage, want[i].usage);
        EXPECT_EQ(got[i].usage_index, want[i].index);
    }
}

namespace dt = platform::gpu_decltype;
namespace du = platform::gpu_declusage;

TEST_F(DeviceBuffers, ElementsTheShaderDoesNotReadAreLeftOutButKeepTheirBytes) {
    // The codes are read from the lowest byte up: 03, then 33, then 42. They take 12, 12 and 8
    // bytes, which gives the stride of 32 checked below.
    vertexbuffer_t vb(4, 0x423303); // position, normal, texture coordinate
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(vb);
    // The top byte is masked off because it holds the shader's input signature, not a code. The
    // first code reads 83 and not 03, as its top bit marks the start of a stream.
    EXPECT_EQ(qorrender::vertex_streams.layout_key & 0x00FFFFFFFFFFFFFF, 0x423383u);
    EXPECT_EQ(qorrender::vertex_streams.stream_count, 1u);
    EXPECT_EQ(qorrender::vertex_streams.element_count, 3u);
    EXPECT_EQ(gpu().state().streams[0].buffer, vb.buffer);
    EXPECT_EQ(gpu().state().streams[0].stride, 32u);

    // The normal is not among the inputs, so it gets no element, but the texture coordinate still
    // sits at 24 = 12 + 12. Closing the gap would make the shader read normals as coordinates.
    qorrender::commit_vertex_declaration(bit(du::position, 0) | bit(du::texcoord, 0));
    expect_elements(bound_declaration(), {{0, 0, dt::float3, du::position, 0}, {0, 24, dt::float2, du::texcoord, 0}});
}

TEST_F(DeviceBuffers, UsageIndicesCountPerUsage) {
    // Offsets run 0, 12, 16, 24 and 32 for sizes 12, 4, 8, 8 and 4. The coordinates count 0, 1, 2
    // among themselves, while the colour starts its own count at 0.
    vertexbuffer_t vb(4, 0x7942424103); // position, 3 texture coordinates, colour
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(vb);
    qorrender::commit_vertex_declaration(bit(du::position, 0) | bit(du::texcoord, 0) | bit(du::texcoord, 1) |
                                         bit(du::color, 0));
    // The third coordinate would be index 2, which the shader does not read.
    expect_elements(bound_declaration(), {{0, 0, dt::float3, du::position, 0},
                                          {0, 12, dt::float1, du::texcoord, 0},
                                          {0, 16, dt::float2, du::texcoord, 1},
                                          {0, 32, dt::ubyte4n, du::color, 0}});
}

// A shader reading five texture coordinates gets them, and not the tangent beside them.
TEST_F(DeviceBuffers, AFifthTextureCoordinateIsNoTangent) {
    vertexbuffer_t vb(4, 0x53424242424203); // position, 5 texture coordinates, tangent
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(vb);
    // The tangent is not asked for. It lies at byte 52, after five coordinates of 8 bytes, and
    // would appear as a seventh element if its input flag were the same as that of texture
    // coordinate 4.
    uint64_t inputs = bit(du::position, 0);
    for (uint8_t i = 0; i < 5; ++i)
        inputs |= bit(du::texcoord, i);
    qorrender::commit_vertex_declaration(inputs);
    expect_elements(bound_declaration(),
                    {{0, 0, dt::float3, du::position, 0}, {0, 12, dt::float2, du::texcoord, 0},
                     {0, 20, dt::float2, du::texcoord, 1}, {0, 28, dt::float2, du::texcoord, 2},
                     {0, 36, dt::float2, du::texcoord, 3}, {0, 44, dt::float2, du::texcoord, 4}});
}

TEST_F(DeviceBuffers, EachStreamStartsItsOwnOffsetsAndADynamicStreamBindsTheSharedBuffer) {
    uint32_t offset = 0, generation = 0;
    // Moves the shared buffer on by 100 bytes, so that the stream offset checked below is not 0 by
    // accident.
    ASSERT_TRUE(reserve(100, offset, generation));
    vertexbuffer_t positions(4, 0x03);
    // A vertex count of 0 makes this buffer take its space from the shared dynamic buffer at each
    // lock, so it has to be locked before it is bound.
    vertexbuffer_t immediate(0, 0x7942); // texture coordinate and colour, per frame
    ASSERT_NE(immediate.lock(4 * 12), nullptr);
    immediate.unlock();
    EXPECT_EQ(immediate.dynamic_offset, 100u);

    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(positions);
    qorrender::set_vertex_stream(immediate);
    EXPECT_EQ(qorrender::vertex_streams.stream_count, 2u);
    EXPECT_EQ(gpu().state().streams[1].buffer, dynamic->buffer);
    EXPECT_EQ(gpu().state().streams[1].offset, 100u);
    EXPECT_EQ(gpu().state().streams[1].stride, 12u);
    // With all bits set no element is filtered out, so the declaration shows the whole layout.
    // Offsets restart at 0 in stream 1; the 100 bytes belong to the stream binding and not to the
    // elements.
    qorrender::commit_vertex_declaration(~uint64_t(0));
    expect_elements(bound_declaration(), {{0, 0, dt::float3, du::position, 0},
                                          {1, 0, dt::float2, du::texcoord, 0},
                                          {1, 8, dt::ubyte4n, du::color, 0}});
}

// A format byte from a file with its top bit set is still one element of its own stream: the bit
// is the key's mark of a stream's first code, and only bound streams are declared.
TEST_F(DeviceBuffers, AFormatBytesTopBitStartsNoStream) {
    vertexbuffer_t odd(3, 0x01FFFF); // two codes of colour FLOAT1 with the top bit, a FLOAT1 position
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(odd);
    // Of the codes FF, FF and 01, the second loses its top bit and becomes 7F. The first keeps it,
    // since the first code of a stream carries the mark anyway.
    EXPECT_EQ(qorrender::vertex_streams.layout_key & 0x00FFFFFFFFFFFFFF, 0x017FFFu);
    qorrender::commit_vertex_declaration(~uint64_t(0));
    expect_elements(bound_declaration(), {{0, 0, dt::float1, du::color, 0},
                                          {0, 4, dt::float1, du::color, 1},
                                          {0, 8, dt::float1, du::position, 0}});
}

TEST_F(DeviceBuffers, OneDeclarationIsBuiltPerKey) {
    vertexbuffer_t a(4, 0x4203), b(4, 0x03);
    auto bind = [](const vertexbuffer_t& vb) {
        qorrender::reset_vertex_streams();
        qorrender::set_vertex_stream(vb);
        qorrender::commit_vertex_declaration(~uint64_t(0));
    };
    bind(a);
    bind(a);
    // The second bind of the same layout finds the declaration made by the first. It is still set
    // on the device again, which is why the set counter below reaches 4 for four binds.
    EXPECT_EQ(gpu().counters().create_vertex_declaration, 1u);
    bind(b);
    bind(a);
    EXPECT_EQ(gpu().counters().create_vertex_declaration, 2u);
    EXPECT_EQ(gpu().counters().set_vertex_declaration, 4u + 1); // and the start-up's unbinding
    // Another input signature in the top byte is another declaration, kept by the reset of streams.
    qorrender::vertex_streams.layout_key |= uint64_t(3) << 56;
    bind(a);
    EXPECT_EQ(qorrender::vertex_streams.layout_key >> 56, 3u);
    EXPECT_EQ(gpu().counters().create_vertex_declaration, 3u);
    EXPECT_EQ(qorrender::vertex_declaration_count(), 3u);
    // Resetting the streams keeps the top byte, so the signature is cleared directly and does not
    // stay behind in the global key.
    qorrender::vertex_streams.layout_key = 0;
}

TEST_F(DeviceBuffers, CodesPastSevenNeverReachTheSignatureByte) {
    vertexbuffer_t first(1, 0x79423303);  // position, normal, texture coordinate, colour
    vertexbuffer_t second(1, 0x45416353); // tangent, binormal, two texture coordinates
    // A signature that must survive both streams. Seven codes fill the lower 56 bits, and an
    // eighth written at the next position would overwrite it.
    qorrender::vertex_streams.layout_key = uint64_t(0xAB) << 56;
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(first);
    qorrender::set_vertex_stream(second);
    // Read from the lowest byte: 83 33 42 79 for the first stream, D3 63 41 for the second, then
    // the signature AB. D3 is 53 with the stream mark, and the eighth code, 45, is dropped.
    EXPECT_EQ(qorrender::vertex_streams.layout_key, 0xAB4163D379423383u);
    EXPECT_EQ(qorrender::vertex_streams.element_count, 7u);
    EXPECT_EQ(qorrender::vertex_streams.stream_count, 2u);
    qorrender::commit_vertex_declaration(~uint64_t(0));
    const std::vector<gpu::gpu_vertex_element_t> elements = bound_declaration();
    ASSERT_EQ(elements.size(), 7u);
    EXPECT_EQ(elements[6].stream, 1u);
    // 24 is the 12 bytes of the tangent plus the 12 of the binormal, counted within the second
    // stream. The usage index is 1 because usages are counted across streams and the first one
    // already holds coordinate 0.
    EXPECT_EQ(elements[6].offset, 24u);
    EXPECT_EQ(elements[6].usage, du::texcoord);
    EXPECT_EQ(elements[6].usage_index, 1u);
    qorrender::vertex_streams.layout_key = 0;
}

TEST_F(DeviceBuffers, StreamSettersMarkTheDeclarationDirty) {
    vertexbuffer_t vb(1, 0x03);
    // Cleared by hand before each setter, so the exact comparison also proves that no other flag
    // is raised.
    qorrender::state_dirty_flags = 0;
    qorrender::reset_vertex_streams();
    EXPECT_EQ(qorrender::state_dirty_flags, qorrender::state_dirty::vertex_declaration);
    qorrender::state_dirty_flags = 0;
    qorrender::set_vertex_stream(vb);
    EXPECT_EQ(qorrender::state_dirty_flags, qorrender::state_dirty::vertex_declaration);
}

TEST_F(DeviceBuffers, TheSameIndexBufferTwiceIsBoundOnce) {
    indexbuffer_t a(6), b(6);
    const uint64_t before = gpu().counters().set_indices;
    qorrender::set_index_buffer(&a);
    qorrender::set_index_buffer(&a);
    EXPECT_EQ(gpu().counters().set_indices, before + 1);
    EXPECT_EQ(gpu().state().indices, a.buffer);
    qorrender::set_index_buffer(&b);
    // Null is a real change that unbinds the buffer, so the calls counted are a, b and null: three
    // in all, with the repeated a skipped.
    qorrender::set_index_buffer(nullptr);
    EXPECT_EQ(gpu().counters().set_indices, before + 3);
    EXPECT_EQ(gpu().state().indices, nullptr);

    // The end of a frame forgets it: the next frame binds it again.
    qorrender::set_index_buffer(&a);
    present();
    EXPECT_EQ(gpu().state().indices, nullptr);
    // Taken after the present, so that calls made by the end of the frame are not counted. If the
    // cache still remembered `a`, the next bind would be skipped and the device left without
    // indices.
    const uint64_t after_frame = gpu().counters().set_indices;
    qorrender::set_index_buffer(&a);
    EXPECT_EQ(gpu().counters().set_indices, after_frame + 1);
}

TEST_F(DeviceBuffers, TheStateCacheResetUnbindsWhatADeviceResetWouldFind) {
    vertexbuffer_t vb(1, 0x03);
    indexbuffer_t ib(3);
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(vb);
    qorrender::set_index_buffer(&ib);
    qorrender::commit_vertex_declaration(~uint64_t(0));
    qorrender::state_dirty_flags = 0;
    qorrender::reset_state_cache();
    EXPECT_EQ(qorrender::state_dirty_flags, qorrender::state_dirty::all);
    const gpu::gpu_device_state_t& s = gpu().state();
    EXPECT_EQ(s.streams[0].buffer, nullptr);
    EXPECT_EQ(s.indices, nullptr);
    EXPECT_EQ(s.declaration, nullptr);
    EXPECT_EQ(s.vertex_shader, nullptr);
    EXPECT_EQ(s.pixel_shader, nullptr);
    // The one reference left is the vertex buffer's own. A stream still bound would hold a second
    // one and keep the device object alive after its owner lets go.
    EXPECT_EQ(vb.buffer->reference_count(), 1u);
}

} // namespace
