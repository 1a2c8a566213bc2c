#pragma once
// One entry of a package file ("memfile.bin" and the streamed packages): five little-endian words
// {name hash, second hash, extension hash, raw size, stored size} and one LZ4 block of stored size bytes.
// Files are entries back to back: no header, count or index.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Json/stringhash.h"

struct package_entry_header_t {
    uint32_t name_hash = 0;      // path, lower case, slashes, without the extension
    uint32_t second_hash = 0;    // file name with its extension, without its folder
    uint32_t extension_hash = 0; // text after the last point
    uint32_t raw_size = 0;       // decoded bytes
    uint32_t stored_size = 0;    // bytes of the block that follows
};
constexpr size_t package_entry_header_size = 20;

// The three hashes of a content path (normalised first: "Textures\\Foo.DDS" and "textures/foo.dds" agree).
package_entry_header_t package_entry_hashes(std::string_view path);

// Whether the raw size is one the stored block could decode to (LZ4 expands at most about 255 times),
// so that a damaged size is refused before anything is allocated for it.
bool package_entry_plausible(const package_entry_header_t& header);

// What is wrong with the entry whose header starts at byte `offset`, `left` bytes before the end of
// the file (its header included): its header cut short, its stored size past the end, or a raw size
// its block cannot give. Empty when none of these holds; `header` is read only when left allows it.
// The game and the content tool say it in these words.
std::string package_entry_damage(uint64_t offset, uint64_t left, const package_entry_header_t& header);
// The words for an entry whose block does not decode to its raw size.
std::string package_entry_decode_damage(uint64_t offset, const package_entry_header_t& header);

// Decodes a stored block into exactly raw_size bytes at `out`; false when the block does not decode to
// exactly that many bytes. Never reads or writes outside the two buffers.
bool package_decode_block(const uint8_t* stored, uint32_t stored_size, uint8_t* out, uint32_t raw_size);

// Appends one entry: the given hashes, the data compressed with LZ4. False (nothing appended) when the
// data does not fit the format's 32-bit sizes.
bool package_entry_write(std::vector<uint8_t>& out, package_entry_header_t hashes, const void* data, size_t size);
// The same, with the hashes of a content path.
bool package_entry_write(std::vector<uint8_t>& out, std::string_view path, const void* data, size_t size);
