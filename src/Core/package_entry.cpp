/*
 * Writes, checks and decodes package entries. Writing compresses the data first and only then
 * appends the header words and the block, so a false return leaves the output as it was. For
 * reading, a caller can test a header with package_entry_damage before making room for raw_size
 * bytes and passing the block to package_decode_block. The functions share no state.
 */
#include "Core/package_entry.h"

#include <lz4.h>

#include <climits>
#include <cstdio>

#include "Core/string_utils.h"

// Leaves both sizes at 0; package_entry_write fills them in. For "Textures\Foo.DDS" the hashed
// texts are "textures/foo", "foo.dds" and "dds".
package_entry_header_t package_entry_hashes(std::string_view path) {
    std::string normal = path_normalise(path);
    package_entry_header_t h;
    h.name_hash = hash_string(path_strip_extension(normal)).value;
    h.second_hash = hash_string(path_file_name(normal)).value;
    h.extension_hash = hash_string(path_extension(normal)).value;
    return h;
}

bool package_entry_plausible(const package_entry_header_t& header) {
    // The product is taken in 64 bits because stored_size * 255 can pass 32 bits. One stored byte
    // admits a raw size of up to 319.
    return uint64_t(header.raw_size) <= uint64_t(header.stored_size) * 255 + 64 && header.stored_size <= INT_MAX &&
           header.raw_size <= INT_MAX;
}

std::string package_entry_damage(uint64_t offset, uint64_t left, const package_entry_header_t& header) {
    char text[160];
    const unsigned long long at = offset;
    // This test must come first: it guards the reads of the header and keeps the subtractions
    // below from wrapping around.
    if (left < package_entry_header_size) {
        std::snprintf(text, sizeof text, "entry at byte offset %llu: header cut short (%llu of 20 bytes)", at,
                      (unsigned long long)left);
    } else if (header.stored_size > left - package_entry_header_size) {
        std::snprintf(text, sizeof text, "entry at byte offset %llu: stored size %u runs past the end (%llu bytes left)",
                      at, header.stored_size, (unsigned long long)(left - package_entry_header_size));
    } else if (!package_entry_plausible(header)) {
        std::snprintf(text, sizeof text, "entry at byte offset %llu: raw size %u cannot come from %u stored bytes", at,
                      header.raw_size, header.stored_size);
    } else {
        return {};
    }
    return text;
}

std::string package_entry_decode_damage(uint64_t offset, const package_entry_header_t& header) {
    char text[120];
    std::snprintf(text, sizeof text, "entry at byte offset %llu: block does not decode to its raw size %u",
                  (unsigned long long)offset, header.raw_size);
    return text;
}

bool package_decode_block(const uint8_t* stored, uint32_t stored_size, uint8_t* out, uint32_t raw_size) {
    if (stored_size > INT_MAX || raw_size > INT_MAX)
        return false;
    int n = LZ4_decompress_safe(reinterpret_cast<const char*>(stored), reinterpret_cast<char*>(out), int(stored_size),
                                int(raw_size));
    // LZ4 returns a negative number for a malformed block and a smaller count for one that ends
    // early; both are failures here.
    return n >= 0 && uint32_t(n) == raw_size;
}

bool package_entry_write(std::vector<uint8_t>& out, package_entry_header_t hashes, const void* data, size_t size) {
    if (size > size_t(LZ4_MAX_INPUT_SIZE))
        return false;
    int bound = LZ4_compressBound(int(size));
    std::vector<char> block(size_t(bound) + 1);
    static const char nothing = 0;
    // Gives LZ4 a real address even when empty data comes with a null pointer.
    const char* source = size ? static_cast<const char*>(data) : &nothing;
    int stored = LZ4_compress_default(source, block.data(), int(size), bound);
    if (stored <= 0)
        return false;
    hashes.raw_size = uint32_t(size);
    hashes.stored_size = uint32_t(stored);
    const uint32_t words[5] = {hashes.name_hash, hashes.second_hash, hashes.extension_hash, hashes.raw_size,
                               hashes.stored_size};
    // Shifting puts the low byte first on any host: 0x00000102 becomes 02 01 00 00.
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    out.insert(out.end(), block.begin(), block.begin() + stored);
    return true;
}

bool package_entry_write(std::vector<uint8_t>& out, std::string_view path, const void* data, size_t size) {
    return package_entry_write(out, package_entry_hashes(path), data, size);
}
