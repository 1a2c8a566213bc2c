#pragma once
// Walks the entries of a package file for list and unpack, checking each one as it goes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/package_entry.h"

struct kdtool_entry_t {
    size_t offset = 0; // of the entry's header in the file
    package_entry_header_t header;
    std::vector<uint8_t> data; // decoded
};

// Calls visit for every entry in file order, stopping at the first damaged one: then false, with
// the damage described (its offset included) in *why. An empty file is damaged too. visit returns false to stop with its own
// reason in *why.
bool kdtool_read_package(const std::string& bytes, const std::function<bool(const kdtool_entry_t&, std::string*)>& visit,
                         std::string* why);

// The extension's text when it is one of the engine's known ones, else its hash in hex.
std::string kdtool_extension_name(uint32_t extension_hash);
