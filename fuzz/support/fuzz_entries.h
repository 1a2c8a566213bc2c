#pragma once
// Entries fuzz targets set up around their input: files served from the in-memory file table, and
// render documents loaded from text.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/memfile.h"
#include "Core/package_entry.h"

// One row of the in-memory file table holding the bytes under the path.
inline void serve(const std::string& path, const uint8_t* data, size_t size) {
    std::vector<uint8_t> entry_bytes;
    if (!package_entry_write(entry_bytes, path, data, size))
        __builtin_trap();
    memfile_entry_t row;
    row.header = package_entry_hashes(path);
    row.header.raw_size = uint32_t(size);
    row.header.stored_size = uint32_t(entry_bytes.size() - package_entry_header_size);
    row.block = std::make_unique<uint8_t[]>(row.header.stored_size + 3);
    std::memcpy(row.block.get(), entry_bytes.data() + package_entry_header_size, row.header.stored_size);
    memfile_table.push_back(std::move(row));
}

inline void serve(const std::string& path, const std::vector<uint8_t>& bytes) {
    serve(path, bytes.data(), bytes.size());
}

inline void load_text_entry(const char* name, const char* text, void (*loader)(stringhash&, binary_stream_t&)) {
    binary_stream_t stream;
    stream.open_memory(text, uint32_t(std::strlen(text)));
    stringhash h(name);
    loader(h, stream);
}
