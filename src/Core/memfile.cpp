#include "Core/memfile.h"

#include <cstring>
#include <new>

#include "Core/binary_stream.h"
#include "Core/content_damage.h"
#include "Core/string_utils.h"
#include "Platform/System/files.h"

std::vector<memfile_entry_t> memfile_table;
std::vector<std::string> loaded_package_names;

void memfile_init() {}

bool memfile_load(const char* path) {
    binary_stream_t stream;
    if (!stream.open(path, "rb", false)) {
        // A missing table is no fault; one that is there but does not open is.
        if (path && *path && platform::file_exists(path))
            report_content_damage(path, content_unreadable_reason(path) + content_loaded_words(0));
        return false;
    }
    if (stream.size() == 0) {
        report_content_damage(path, "the file is empty" + content_loaded_words(0));
        return true;
    }
    // Damage is told once for the file: the first finding, how many more, and what was loaded. A row
    // whose block does not decode stays in the table (it reads as missing), as the table always held
    // every row up to the first header or block that does not fit.
    std::string first;
    size_t more = 0, loaded = 0;
    const auto found = [&](std::string damage) {
        if (first.empty())
            first = std::move(damage);
        else
            ++more;
    };
    std::unique_ptr<uint8_t[]> scratch;
    size_t scratch_size = 0;
    while (stream.position() != stream.size()) {
        const uint64_t at = stream.position();
        uint32_t words[5] = {};
        const uint32_t got = stream.read(words, sizeof words, 2);
        memfile_entry_t row;
        row.header = {words[0], words[1], words[2], words[3], words[4]};
        if (got != sizeof words || row.header.stored_size > stream.remaining()) {
            found(package_entry_damage(at, got != sizeof words ? got : stream.size() - at, row.header));
            break;
        }
        row.block = std::make_unique<uint8_t[]>(size_t(row.header.stored_size) + 3);
        if (stream.read(row.block.get(), row.header.stored_size, 0) != row.header.stored_size) {
            found(package_entry_damage(at, stream.position() - at, row.header));
            break;
        }
        // Checked once here so that a damaged entry is told at start-up, not found missing later.
        bool whole = package_entry_plausible(row.header);
        if (!whole) {
            found(package_entry_damage(at, stream.size() - at, row.header));
        } else {
            if (scratch_size < row.header.raw_size) {
                scratch.reset(new (std::nothrow) uint8_t[row.header.raw_size]);
                scratch_size = scratch ? row.header.raw_size : 0;
            }
            // Memory too short to check with leaves the check to the open, which decodes again.
            whole = !scratch || package_decode_block(row.block.get(), row.header.stored_size, scratch.get(),
                                                     row.header.raw_size);
            if (!whole)
                found(package_entry_decode_damage(at, row.header));
        }
        loaded += whole ? 1 : 0;
        memfile_table.push_back(std::move(row));
    }
    if (!first.empty()) {
        if (more)
            first += "; " + std::to_string(more) + (more == 1 ? " more damaged entry" : " more damaged entries");
        report_content_damage(path, first + content_loaded_words(loaded));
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
