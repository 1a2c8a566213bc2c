#include "package_reader.h"

#include <cstdio>
#include <cstring>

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
        entry.header = {};
        if (left >= package_entry_header_size)
            std::memcpy(&entry.header, base + at, package_entry_header_size);
        const package_entry_header_t& h = entry.header;
        // In the game's words: a raw size no block of this size could give is refused before
        // anything is allocated.
        *why = package_entry_damage(at, left, h);
        if (!why->empty())
            return false;
        at += package_entry_header_size;
        entry.data.resize(h.raw_size);
        if (!package_decode_block(base + at, h.stored_size, entry.data.data(), h.raw_size)) {
            *why = package_entry_decode_damage(entry.offset, h);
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
