#pragma once
// DDS seeds written by the project's own writer, shared by the targets that read images.
#include <initializer_list>

#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_types.h"
#include "seeds/seed_registry.h"

struct dds_seed_t {
    const char* name;
    uint32_t type, format, width, height, depth, levels;
};

inline void add_dds_seeds(seed_sink_t& sink, std::initializer_list<dds_seed_t> seeds) {
    for (const dds_seed_t& s : seeds) {
        platform::dds_image_t image;
        image.resource_type = s.type;
        image.format = s.format;
        image.width = s.width;
        image.height = s.height;
        image.depth = s.depth;
        image.levels = s.levels;
        sink.add(s.name, platform::dds_write(image));
    }
}
