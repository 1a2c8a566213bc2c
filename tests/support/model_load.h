#pragma once
// Loads a model file made in memory as the named model of a level, as a package's model entry would.
#include <cstdint>
#include <vector>

#include "Core/binary_stream.h"
#include "Json/stringhash.h"
#include "Render/model_file.h"
#include "Render/resources.h"

inline void load_model_file(stringhash name, const model_file_t& file, uint32_t level = 1) {
    const std::vector<uint8_t> bytes = model_file_write(file);
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    qor3d::load_model(name, stream, level);
}
