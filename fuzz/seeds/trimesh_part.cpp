/*
 * Assembles binary mesh inputs: a piece count, that many pieces, then a run of floats from
 * queries(). Each block starts a fresh seed_writer_t, appends in exactly that order and passes its
 * bytes to the sink. The shared square and the generated fans supply the geometry, while strides,
 * claimed counts, indices and positions are varied to make the damaged cases.
 */
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "Core/Math/vector.h"
#include "seeds/seed_registry.h"

namespace {

// Appends values to a growing byte buffer. Integers go low byte first, and each narrower write
// drops the higher bits.
class seed_writer_t {
public:
    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v), u8(v >> 8); }
    void u32(uint32_t v) { u16(v), u16(v >> 16); }
    void f(float v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    // A piece header and its bytes: positions padded to the stride, then the indices.
    void piece(uint32_t stride, uint32_t flags, uint32_t claimed, const std::vector<float3>& positions,
               const std::vector<uint16_t>& indices) {
        // The claimed count is independent of the positions given, so a header can lie, while the
        // byte length and index count come from the real data. Four positions at stride 12 give
        // 48.
        u8(stride), u8(flags), u32(claimed), u16(uint32_t(positions.size() * stride)), u16(uint32_t(indices.size()));
        for (const float3& p : positions) {
            const size_t at = bytes.size();
            f(p.x), f(p.y), f(p.z);
            // Sizes the record from its start: stride 20 adds eight filler bytes after the
            // position, 12 adds none, and 8 cuts z off again.
            bytes.resize(at + stride, 0x5A);
        }
        for (uint16_t i : indices)
            u16(i);
    }
    std::vector<uint8_t> bytes;
};

const std::vector<float3> square = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
const std::vector<uint16_t> square_indices = {0, 1, 2, 0, 2, 3};

// A fan of n triangles around the origin in z = 0 (more than a leaf holds).
std::vector<float3> fan_positions(int n) {
    // Yields n + 2 points, the centre and n + 1 on the rim, so 60 triangles need 62. At 0.2
    // radians a step, that fan goes round almost twice.
    std::vector<float3> p = {{0, 0, 0}};
    for (int i = 0; i <= n; ++i)
        p.push_back({std::cos(float(i) * 0.2f) * 10.0f, std::sin(float(i) * 0.2f) * 10.0f, float(i % 3)});
    return p;
}
// The highest index is n + 1, the last point fan_positions(n) makes; call both with the same n.
std::vector<uint16_t> fan_indices(int n) {
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), {0, uint16_t(i + 1), uint16_t(i + 2)});
    return out;
}

// Must come after the last piece, since the floats carry no header of their own.
void queries(seed_writer_t& w) {
    for (float v : {0.5f, 0.5f, -3.0f, 0.5f, 0.5f, 3.0f, 2.0f, 0.2f, 0.1f, -0.5f, 0.2f, 0.1f, 4.0f})
        w.f(v);
}

} // namespace

KD_FUZZ_SEEDS(trimesh_part) {
    {
        seed_writer_t w;
        w.u8(1);
        w.piece(12, 0, 4, square, square_indices);
        queries(w);
        sink.add("square.bin", w.bytes);
    }
    {
        seed_writer_t w;
        w.u8(3);
        // Index 9 is out of range for four vertices, and eight indices make two triples with two
        // left over.
        w.piece(20, 0, 4, square, {0, 1, 2, 0, 2, 9, 3, 2});       // an index past the piece, two trailing
        w.piece(12, 0, 1000, square, square_indices);              // a count that lies
        w.piece(8, 0, 4, square, square_indices);                  // too short for a position
        queries(w);
        sink.add("damaged_pieces.bin", w.bytes);
    }
    {
        seed_writer_t w;
        w.u8(1);
        w.piece(12, 0, 62, fan_positions(60), fan_indices(60));
        queries(w);
        sink.add("fan.bin", w.bytes);
    }
    {
        // 40,000 then 30,000 vertices: the second is refused, and the third with it.
        seed_writer_t w;
        // The claimed counts add up to 70,000, more than 16-bit indices can address, though each
        // piece carries just four vertices.
        w.u8(3);
        w.piece(12, 1, 40000, square, square_indices);
        w.piece(16, 1, 30000, square, square_indices);
        w.piece(12, 0, 4, square, square_indices);
        queries(w);
        sink.add("past_65536.bin", w.bytes);
    }
    {
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        seed_writer_t w;
        w.u8(1);
        std::vector<float3> odd = fan_positions(30);
        odd[3] = {nan, 0, 0};
        odd[7] = {inf, -inf, 1e38f};
        // Triangle 10 of the fan uses points 0, 11 and 12, so making the last two equal leaves it
        // without area.
        odd[11] = odd[12];
        w.piece(12, 0, uint32_t(odd.size()), odd, fan_indices(30));
        queries(w);
        sink.add("odd_positions.bin", w.bytes);
    }
}
