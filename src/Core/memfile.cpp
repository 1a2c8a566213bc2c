#include "Core/memfile.h"

#include <cstring>
#include <new>

#include "Core/binary_stream.h"
#include "Core/string_utils.h"

std::vector<memfile_entry_t> memfile_table;
std::vector<std::string> loaded_package_names;

void memfile_init() {}

bool memfile_load(const char* path) {
    binary_stream_t stream;
    if (!stream.open(path, "rb", false))
        return false;
    while (stream.position() != stream.size()) {
        uint32_t words[5];
        if (stream.read(words, sizeof words, 2) != sizeof words)
            break;
        memfile_entry_t row;
        row.header = {words[0], words[1], words[2], words[3], words[4]};
        if (row.header.stored_size > stream.remaining())
            break;
        row.block = std::make_unique<uint8_t[]>(size_t(row.header.stored_size) + 3);
        if (stream.read(row.block.get(), row.header.stored_size, 0) != row.header.stored_size)
            break;
        memfile_table.push_back(std::move(row));
    }
    return true;
}

bool memfile_find(stringhash name, stringhash extension, std::unique_ptr<uint8_t[]>* buffer, uint32_t* size) {
    if (buffer)
        buffer->reset();
    if (size)
        *size = 0;
    for (const memfile_entry_t& row : memfile_table) {
        if (row.header.name_hash != name.value || row.header.extension_hash != extension.value)
            continue;
        // A damaged entry is missing rather than garbage handed to a loader.
        if (!package_entry_plausible(row.header))
            return false;
        std::unique_ptr<uint8_t[]> decoded(new (std::nothrow) uint8_t[size_t(row.header.raw_size) + 3]);
        if (!decoded || !package_decode_block(row.block.get(), row.header.stored_size, decoded.get(), row.header.raw_size))
            return false;
        std::memset(decoded.get() + row.header.raw_size, 0, 3);
        if (buffer)
            *buffer = std::move(decoded);
        if (size)
            *size = row.header.raw_size;
        return true;
    }
    return false;
}

bool memfile_find_path(const char* path, std::unique_ptr<uint8_t[]>* buffer, uint32_t* size) {
    std::string normal = path_normalise(path ? path : "");
    return memfile_find(hash_string(path_strip_extension(normal)), hash_string(path_extension(normal)), buffer, size);
}

void memfile_collect_by_extension(std::vector<uint32_t>& out, stringhash extension) {
    out.clear();
    for (const memfile_entry_t& row : memfile_table)
        if (row.header.extension_hash == extension.value)
            out.push_back(row.header.name_hash);
}

void memfile_clear() {
    loaded_package_names.clear();
    memfile_table.clear();
}
