#include "package_reader.h"

#include <cstdio>
#include <cstring>

#include "Core/utility.h"
#include "Json/stringhash.h"

bool kdtool_read_package(const std::string& bytes, const std::function<bool(const kdtool_entry_t&, std::string*)>& visit,
                         std::string* why) {
    // Nothing makes an empty package: an empty file is a lost or broken copy, which the game reports.
    if (bytes.empty()) {
        *why = "the file is empty: a package holds at least one entry";
        return false;
    }
    const auto* base = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = 0;
    kdtool_entry_t entry;
    while (at < bytes.size()) {
        entry.offset = at;
        const size_t left = bytes.size() - at;
        if (left < package_entry_header_size) {
            *why = format_to_temp("entry at byte offset %zu: header cut short (%zu of 20 bytes)", at, left);
            return false;
        }
        std::memcpy(&entry.header, base + at, package_entry_header_size);
        const package_entry_header_t& h = entry.header;
        at += package_entry_header_size;
        if (h.stored_size > bytes.size() - at) {
            *why = format_to_temp("entry at byte offset %zu: stored size %u runs past the end (%zu bytes left)",
                                  entry.offset, h.stored_size, bytes.size() - at);
            return false;
        }
        // A raw size no block of this size could give is refused before anything is allocated.
        if (!package_entry_plausible(h)) {
            *why = format_to_temp("entry at byte offset %zu: raw size %u cannot come from %u stored bytes",
                                  entry.offset, h.raw_size, h.stored_size);
            return false;
        }
        entry.data.resize(h.raw_size);
        if (!package_decode_block(base + at, h.stored_size, entry.data.data(), h.raw_size)) {
            *why = format_to_temp("entry at byte offset %zu: block does not decode to its raw size %u", entry.offset,
                                  h.raw_size);
            return false;
        }
        at += h.stored_size;
        if (!visit(entry, why))
            return false;
    }
    return true;
}

std::string kdtool_extension_name(uint32_t extension_hash) {
    static const char* const known[] = {"dds", "sph", "hlsl", "rsb", "ssb", "mtl", "mp3", "dat",
                                        "ttf", "bson", "cpp", "loc", "sub", "psc", "scb"};
    for (const char* name : known)
        if (stringhash(name).value == extension_hash)
            return name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", extension_hash);
    return hex;
}
