#pragma once
// The in-memory file table: "memfile.bin" read once at start-up and kept compressed; an open of a path
// looks here before the disk and decodes the entry on each open.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/package_entry.h"
#include "Json/stringhash.h"

struct memfile_entry_t {
    package_entry_header_t header;
    std::unique_ptr<uint8_t[]> block; // the stored block, with three spare bytes
};

// Rows in file order; the first matching row wins.
extern std::vector<memfile_entry_t> memfile_table;
// Names of the packages loaded at lifetime level 0.
extern std::vector<std::string> loaded_package_names;

void memfile_init();
// Appends the entries of a package file to the table. False when the file cannot be opened. A short
// header or a stored size beyond the bytes left ends the load there; the entries before it stay.
// Damage (an empty file, a file that is there but does not open, an entry cut short or whose block
// does not decode) is told on standard error and counted (content_damage.h).
bool memfile_load(const char* path);
// The first row with both hashes. With a buffer asked for, the entry is decoded into a new buffer of
// raw size + 3 bytes. A row whose block does not decode to exactly its raw size counts as missing:
// false, null and 0.
bool memfile_find(stringhash name, stringhash extension, std::unique_ptr<uint8_t[]>* buffer, uint32_t* size);
// memfile_find of a path written in any case and with either slash.
bool memfile_find_path(const char* path, std::unique_ptr<uint8_t[]>* buffer, uint32_t* size);
// Clears `out`, then appends the name hash of every row with that extension, in table order.
void memfile_collect_by_extension(std::vector<uint32_t>& out, stringhash extension);
// Empties the table and the loaded-package list.
void memfile_clear();
