#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Core/package_entry.h"
#include "seeds/seed_registry.h"

// Packages written by the project's package-entry writer, sized for the fuzz target's small rings
// (512 bytes of stored blocks, 2048 of decoded entries).
static std::vector<uint8_t> text_bytes(size_t size, int seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t("package entry "[(i + size_t(seed)) % 14] + (i / 32) % 5);
    return bytes;
}

static void add_entry(std::vector<uint8_t>& out, const std::string& path, const std::vector<uint8_t>& data) {
    package_entry_write(out, path, data.data(), data.size());
}

KD_FUZZ_SEEDS(package) {
    sink.add("empty.bin", std::vector<uint8_t>{});

    // One entry of every loader's extension, one skipped and one empty.
    std::vector<uint8_t> kinds;
    const char* paths[] = {"textures/wall.dds", "models/ship.sph",      "shaders/basic.hlsl",
                           "states/opaque.rsb", "states/clamp_point.ssb", "materials/gui.mtl",
                           "sounds/shot.mp3",   "fonts/menu.dat",        "fonts/menu.ttf",
                           "scenes/stage.bson"};
    for (int i = 0; i < int(std::size(paths)); ++i)
        add_entry(kinds, paths[i], text_bytes(size_t(20 + 17 * i), i));
    add_entry(kinds, "textures/none.dds", {});
    sink.add("every_extension.bin", kinds);

    // Enough entries of up to half a ring to wrap both rings several times.
    std::vector<uint8_t> wraps;
    for (int i = 0; i < 24; ++i)
        add_entry(wraps, "fonts/w" + std::to_string(i) + ".dat", text_bytes(size_t(200 + (i * 131) % 700), i));
    sink.add("wraps.bin", wraps);

    // Zeros that compress to a few bytes but decode past the second ring, between two small entries.
    std::vector<uint8_t> too_big;
    add_entry(too_big, "textures/a.dds", text_bytes(40, 1));
    add_entry(too_big, "textures/big.dds", std::vector<uint8_t>(4000, 0));
    add_entry(too_big, "textures/c.dds", text_bytes(40, 3));
    sink.add("too_big.bin", too_big);

    // A package cut inside its second block.
    std::vector<uint8_t> cut;
    add_entry(cut, "sounds/a.mp3", text_bytes(60, 4));
    const size_t first = cut.size();
    add_entry(cut, "sounds/b.mp3", text_bytes(90, 5));
    cut.resize(first + 30);
    sink.add("cut.bin", cut);

    // An entry claiming one byte more than its block decodes to, then a sound one.
    std::vector<uint8_t> wrong_size;
    add_entry(wrong_size, "fonts/bad.dat", text_bytes(50, 6));
    uint32_t raw;
    std::memcpy(&raw, &wrong_size[12], 4);
    ++raw;
    std::memcpy(&wrong_size[12], &raw, 4);
    add_entry(wrong_size, "fonts/good.dat", text_bytes(50, 7));
    sink.add("wrong_size.bin", wrong_size);
}
