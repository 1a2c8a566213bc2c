#include "seeds/dds_seeds.h"

using namespace platform;

// Texture entries as a package holds them: each kind with its chain, block formats, an odd size,
// a format the device lacks, a file with bytes after its data, and a header alone.
KD_FUZZ_SEEDS(texture_entry) {
    add_dds_seeds(sink, {
        {"chain_argb.dds", gpu_rtype::texture, gpu_fmt::a8r8g8b8, 16, 8, 1, 5},
        {"dxt1_odd.dds", gpu_rtype::texture, gpu_fmt::dxt1, 13, 7, 1, 4},
        {"dxt5.dds", gpu_rtype::texture, gpu_fmt::dxt5, 8, 8, 1, 1},
        {"cube.dds", gpu_rtype::cube_texture, gpu_fmt::x8r8g8b8, 4, 4, 1, 3},
        {"volume.dds", gpu_rtype::volume_texture, gpu_fmt::a8l8, 4, 4, 4, 3},
        // A format the adapter does not offer: readable, but the device refuses the texture.
        {"r8g8b8.dds", gpu_rtype::texture, gpu_fmt::r8g8b8, 4, 4, 1, 3},
    });
    dds_image_t small;
    small.width = small.height = 2;
    std::vector<uint8_t> trailing = dds_write(small);
    trailing.insert(trailing.end(), {1, 2, 3});
    sink.add("trailing_bytes.dds", trailing);
    std::vector<uint8_t> header_only = dds_write(small);
    header_only.resize(dds_header_size);
    sink.add("header_only.dds", header_only);
}
