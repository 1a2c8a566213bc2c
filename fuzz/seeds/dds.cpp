/*
 * Lists small images of three resource types and passes them to add_dds_seeds, which writes one
 * .dds seed per row.
 */
#include "seeds/dds_seeds.h"

using namespace platform;

// Images written by the project's own writer: each kind, chains, block and mask formats.
KD_FUZZ_SEEDS(dds) {
    // The last numbers are width, height, depth and levels: 13 x 7 with 4 levels is the full chain
    // 13, 6, 3, 1.
    add_dds_seeds(sink, {
        {"chain_argb.dds", gpu_rtype::texture, gpu_fmt::a8r8g8b8, 16, 8, 1, 5},
        {"dxt1.dds", gpu_rtype::texture, gpu_fmt::dxt1, 13, 7, 1, 4},
        {"dxt5.dds", gpu_rtype::texture, gpu_fmt::dxt5, 8, 8, 1, 1},
        {"r5g6b5.dds", gpu_rtype::texture, gpu_fmt::r5g6b5, 4, 4, 1, 3},
        {"l8.dds", gpu_rtype::texture, gpu_fmt::l8, 8, 2, 1, 1},
        {"r32f.dds", gpu_rtype::texture, gpu_fmt::r32f, 4, 4, 1, 1},
        {"cube.dds", gpu_rtype::cube_texture, gpu_fmt::x8r8g8b8, 4, 4, 1, 3},
        {"cube_dxt3.dds", gpu_rtype::cube_texture, gpu_fmt::dxt3, 8, 8, 1, 2},
        {"volume.dds", gpu_rtype::volume_texture, gpu_fmt::a8l8, 4, 4, 4, 3},
    });
}
