// The in-memory file table: a file of the bytes loaded as the table (its damage told once), then every row
// opened by its hashes.
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/content_damage.h"
#include "Core/memfile.h"
#include "fuzz_target.h"
#include "support/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch_path("memfile.bin");
    if (!fuzz_write_file(path, data, size))
        return 0;
    memfile_clear();
    memfile_load(path.c_str());
    // Damage is told once a load, for this file, and only when it is there to tell.
    if (content_damages.size() > 1 || (content_damages.size() == 1 && content_damages[0].file != path) ||
        (size == 0 && content_damages.size() != 1))
        __builtin_trap();
    content_damage_clear();
    std::vector<package_entry_header_t> rows;
    for (const memfile_entry_t& row : memfile_table)
        rows.push_back(row.header);
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (const package_entry_header_t& h : rows) {
        std::unique_ptr<uint8_t[]> buffer;
        uint32_t bytes = 0;
        // A name given twice opens its first row.
        const bool first = seen.insert({h.name_hash, h.extension_hash}).second;
        if (memfile_find(stringhash(h.name_hash), stringhash(h.extension_hash), &buffer, &bytes) && first &&
            bytes != h.raw_size)
            __builtin_trap();
        binary_stream_t stream;
        if (stream.open_package(stringhash(h.name_hash), stringhash(h.extension_hash))) {
            uint32_t word = 0;
            while (stream.read_u32(word)) {
            }
        }
    }
    std::vector<uint32_t> names;
    if (!rows.empty())
        memfile_collect_by_extension(names, stringhash(rows.front().extension_hash));
    memfile_clear();
    return 0;
}
