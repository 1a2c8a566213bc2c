#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Core/binary_stream.h"
#include "Render/indexbuffer.h"
#include "Render/vertexbuffer.h"
#include "render_fixture.h"

namespace {

namespace gpu = platform;

// Little-endian words and bytes, or big-endian ones for a stream that swaps.
struct bytes_t {
    std::vector<uint8_t> data;
    bool big = false;

    bytes_t& word(uint64_t v, int size) {
        for (int i = 0; i < size; ++i)
            data.push_back(uint8_t(v >> (8 * (big ? size - 1 - i : i))));
        return *this;
    }
    bytes_t& u32(uint32_t v) { return word(v, 4); }
    bytes_t& u64(uint64_t v) { return word(v, 8); }
    bytes_t& raw(std::initializer_list<uint8_t> b) {
        data.insert(data.end(), b);
        return *this;
    }
    bytes_t& fill(size_t n, uint8_t first) {
        for (size_t i = 0; i < n; ++i)
            data.push_back(uint8_t(first + i));
        return *this;
    }
};

class MeshBlocks : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
    }
};

// A vertex block whose data size is not count x stride fills at most the buffer, leaves what the
// file lacks 0 and reads past the rest, so the next field is read where the file has it.
TEST_F(MeshBlocks, AVertexBlockFillsItsBufferAndTheNextFieldFollowsTheStatedSize) {
    struct row_t {
        const char* name;
        uint32_t count, size;
        bool whole;
    };
    const row_t rows[] = {
        {"exact", 3, 36, true},
        {"short data", 3, 24, true},
        {"long data", 3, 48, true},
        {"count past the end", 1000, 36, false},
        {"size past the end", 3, 5000, false},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.name);
        bytes_t b;
        // What follows a vertex block in a file: the count x stride bytes must be there.
        b.u32(r.count).u64(0x03).u32(r.size).fill(std::min<uint32_t>(r.size, 48), 1).u32(0xC0FFEE).fill(16, 0);
        binary_stream_t stream;
        stream.open_memory(b.data.data(), uint32_t(b.data.size()));
        vertexbuffer_t vb;
        ASSERT_EQ(vb.read(stream), r.whole);
        if (!r.whole) {
            EXPECT_EQ(vb.buffer, nullptr) << "nothing made for a damaged block";
            continue;
        }
        EXPECT_EQ(vb.vertex_count, 3u);
        EXPECT_EQ(vb.stride, 12u);
        ASSERT_NE(vb.buffer, nullptr);
        ASSERT_EQ(vb.buffer->size(), 36u);
        for (uint32_t i = 0; i < 36; ++i)
            EXPECT_EQ(vb.buffer->bytes()[i], i < r.size ? uint8_t(1 + i) : 0) << i;
        uint32_t next = 0;
        EXPECT_TRUE(stream.read_u32(next));
        EXPECT_EQ(next, 0xC0FFEEu);
    }
}

TEST_F(MeshBlocks, ACountOfZeroReadsNoDataAndLeavesTheBuffer) {
    vertexbuffer_t vb(2, 0x03);
    indexbuffer_t ib(6);
    gpu::gpu_vertex_buffer_t* vertices = vb.buffer;
    gpu::gpu_index_buffer_t* indices = ib.buffer;
    bytes_t b;
    b.u32(0).u64(0x4203).u32(0).u32(0).u32(77).u32(0xC0FFEE);
    binary_stream_t stream;
    stream.open_memory(b.data.data(), uint32_t(b.data.size()));
    ASSERT_TRUE(vb.read(stream));
    ASSERT_TRUE(ib.read(stream, 2));
    EXPECT_EQ(vb.buffer, vertices);
    EXPECT_EQ(vb.vertex_count, 2u);
    EXPECT_EQ(ib.buffer, indices);
    EXPECT_EQ(ib.index_count, 6u);
    uint32_t next = 0;
    EXPECT_TRUE(stream.read_u32(next));
    EXPECT_EQ(next, 0xC0FFEEu);
}

TEST_F(MeshBlocks, AnIndexBlockIsSixteenBitIndicesAndItsCountMustFit) {
    bytes_t b;
    b.u32(3).u32(0xDEAD).raw({5, 0, 6, 0, 7, 0});
    binary_stream_t stream;
    stream.open_memory(b.data.data(), uint32_t(b.data.size()));
    indexbuffer_t ib;
    ASSERT_TRUE(ib.read(stream, 8));
    ASSERT_NE(ib.buffer, nullptr);
    EXPECT_EQ(ib.index_count, 3u);
    const uint16_t* i = reinterpret_cast<const uint16_t*>(ib.buffer->bytes());
    EXPECT_EQ(i[0], 5);
    EXPECT_EQ(i[2], 7);

    bytes_t lying;
    lying.u32(4).u32(0).raw({5, 0, 6, 0, 7, 0});
    stream.open_memory(lying.data.data(), uint32_t(lying.data.size()));
    indexbuffer_t other;
    EXPECT_FALSE(other.read(stream, 8));
    EXPECT_EQ(other.buffer, nullptr);
}

// An index reaching past the part's vertices would have the device read past its vertex buffer: the
// block is refused, with or without a device buffer to read into.
TEST_F(MeshBlocks, AnIndexPastTheVerticesIsRefused) {
    bytes_t b;
    b.u32(3).u32(0).raw({0, 0, 1, 0, 0x60, 0xEA}); // 0, 1, 60000
    for (bool with_device : {true, false}) {
        SCOPED_TRACE(with_device);
        if (!with_device)
            qorrender::device_shutdown();
        binary_stream_t stream;
        for (uint32_t vertices : {3u, 60000u, 60001u}) {
            stream.open_memory(b.data.data(), uint32_t(b.data.size()));
            indexbuffer_t ib;
            EXPECT_EQ(ib.read(stream, vertices), vertices == 60001u) << vertices;
            EXPECT_EQ(ib.buffer != nullptr, with_device && vertices == 60001u);
            EXPECT_EQ(ib.index_count, vertices == 60001u ? 3u : 0u);
        }
    }
}

// A stream that swaps reverses the format as one 64-bit value and each element of each vertex by
// its type's unit: 4 bytes for floats, 2 for shorts; indices by 2.
TEST_F(MeshBlocks, ASwappingStreamReversesEachElementByItsUnit) {
    bytes_t b;
    b.big = true;
    // FLOAT1 position, SHORT2 texture coordinate: 8 bytes a vertex.
    b.u32(2).u64(0x4701).u32(16);
    b.raw({0x3F, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02});
    b.raw({0x40, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x04});
    b.u32(2).u32(0).raw({0x00, 0x05, 0x01, 0x00});
    binary_stream_t stream;
    stream.open_memory(b.data.data(), uint32_t(b.data.size()), true);
    vertexbuffer_t vb;
    indexbuffer_t ib;
    ASSERT_TRUE(vb.read(stream));
    ASSERT_TRUE(ib.read(stream, 257));
    EXPECT_EQ(vb.format, 0x4701u);
    EXPECT_EQ(vb.stride, 8u);
    ASSERT_NE(vb.buffer, nullptr);
    struct vertex_t {
        float x;
        int16_t u, v;
    } v[2];
    std::memcpy(v, vb.buffer->bytes(), sizeof v);
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[0].u, 1);
    EXPECT_EQ(v[0].v, 2);
    EXPECT_EQ(v[1].x, 2.0f);
    EXPECT_EQ(v[1].v, 4);
    const uint16_t* i = reinterpret_cast<const uint16_t*>(ib.buffer->bytes());
    EXPECT_EQ(i[0], 5);
    EXPECT_EQ(i[1], 256);
}

} // namespace
