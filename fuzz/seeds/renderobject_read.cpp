/*
 * Builds binary inputs made of a flag byte, five 32-bit header words and 32-byte box records. An
 * input_t holds the values and bytes() turns them into a stream, in either byte order and
 * optionally cut short. The maker starts from one plain scene and copies it, changing a few fields
 * for each variant, so an edit to plain also reaches the seeds made from its copies.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "seeds/seed_registry.h"

namespace {

// Written as eight words in this order, 32 bytes in all.
struct record_t {
    float min[3], max[3];
    uint32_t layers;
    float sort;
};

struct input_t {
    uint8_t flags = 0;
    uint32_t wanted = 0xFFFF, back_to_front = 0, lit = 0, light_count = 0;
    float min_size = 0;
    std::vector<record_t> records;
    // Applied last, to the finished stream, so it can end in the middle of a word. SIZE_MAX keeps
    // everything.
    size_t cut = SIZE_MAX; // bytes kept

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out{flags};
        // Bit 0 of the flags picks big-endian words. The flag byte itself is the same in both
        // orders, so it can be read first. The default wanted mask, 0xFFFF, gives FF FF 00 00 in
        // little-endian and 00 00 FF FF in big-endian.
        const bool big = flags & 1;
        auto word = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (big ? 24 - 8 * i : 8 * i)));
        };
        auto real = [&](float f) { word(std::bit_cast<uint32_t>(f)); };
        word(wanted);
        word(back_to_front);
        word(lit);
        word(light_count);
        real(min_size);
        for (const record_t& r : records) {
            for (float f : r.min)
                real(f);
            for (float f : r.max)
                real(f);
            word(r.layers);
            real(r.sort);
        }
        if (cut < out.size())
            out.resize(cut);
        return out;
    }
};

// Boxes of half size 2 to 6 down the view, in layers 2 to 9; each record's light sits at its box's
// minimum corner with the box's maximum x as radius squared.
std::vector<record_t> scene(uint32_t count) {
    std::vector<record_t> out;
    for (uint32_t i = 0; i < count; ++i) {
        // The remainders become int before the subtraction, since unsigned values would wrap below
        // zero. For i = 9 the centre is -15, 20, 208.
        const float x = float(int(i % 7) - 3) * 15, y = float(int(i % 5) - 2) * 10, z = 100 + 12.0f * float(i);
        const float h = 2 + float(i % 5);
        // Every fourth box gets a second layer: i = 8 sets bits 2 and 5, i = 9 only bit 3.
        const uint32_t layers = (1u << (2 + i % 8)) | (i % 4 == 0 ? 1u << (2 + (i + 3) % 8) : 0);
        out.push_back({{x - h, y - h, z - h}, {x + h, y + h, z + h}, layers, float(i % 3) - 1});
    }
    return out;
}

} // namespace

KD_FUZZ_SEEDS(renderobject_read) {
    input_t plain;
    plain.back_to_front = 1u << 4 | 1u << 8;
    plain.lit = 1u << 2 | 1u << 3 | 1u << 5;
    plain.light_count = 20;
    plain.records = scene(40);
    sink.add("scene.bin", plain.bytes());

    input_t swapped = plain;
    swapped.flags = 1;
    sink.add("scene_swapped.bin", swapped.bytes());

    input_t first_box = plain;
    first_box.flags = 2;
    first_box.min_size = 40;
    sink.add("instances_of_their_first_box.bin", first_box.bytes());

    input_t cut = plain;
    cut.records = scene(3);
    // Flag byte, header, two whole records and 13 bytes of the third: 98 bytes.
    cut.cut = 1 + 20 + 32 + 32 + 13;
    sink.add("cut_record.bin", cut.bytes());
    cut.records.clear();
    // Ends two bytes into the lit word: 1 + 4 + 4 + 2.
    cut.cut = 11;
    sink.add("cut_header.bin", cut.bytes());
    cut.cut = SIZE_MAX;
    sink.add("header_only.bin", cut.bytes());

    input_t odd = plain;
    odd.wanted = 0xFFFFFFFF;
    odd.lit = 0xFFFFFFFF;
    odd.light_count = 8;
    const float inf = INFINITY, nan = std::nanf("");
    odd.records = {
        {{1, 1, 1}, {-1, -1, -1}, 0xFFFFFFFF, 0},                    // empty box
        {{-inf, -inf, 100}, {inf, inf, 200}, 1u << 2 | 1u << 20, nan}, // endless
        {{nan, 0, 100}, {1, 1, 101}, 1u << 2, -0.0f},
        {{0, 0, 1e38f}, {3e38f, 3e38f, 3.4e38f}, 1u << 3, inf},
        {{-0.0f, -0.0f, 50}, {0.0f, 0.0f, 50}, 1u << 2 | 1u << 31, -inf}, // a point; hidden as a node
        {{0, 0, -50}, {1, 1, -40}, 1u << 2, 1e-45f},                  // behind the eye
        {{0, 0, 60}, {0, 0, 60}, 0x80000000u | 1u << 2, 0},
    };
    sink.add("odd_values.bin", odd.bytes());

    // 260 boxes around one point: every light reaches all of them, a count of 300 is taken as 254.
    input_t crowded = plain;
    crowded.light_count = 300;
    crowded.min_size = 20;
    crowded.records.clear();
    for (uint32_t i = 0; i < 260; ++i) {
        const float h = 1 + float(i % 4);
        // The extra 400 on the maximum x makes the light's radius a little over 20.
        crowded.records.push_back({{-h, -h, 300 - h}, {h + 400, h, 300 + h}, 1u << (2 + i % 3), float(i % 2)});
    }
    sink.add("crowded_lights.bin", crowded.bytes());
}
