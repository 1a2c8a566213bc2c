#pragma once
// Localised texts by key: one table per language, all ten loaded at start-up from "localization/<name>.loc";
// a lookup reads the table of the language that the global game data names.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Json/stringhash.h"

constexpr int text_language_count = 10;
// File stems by language number; the file name adds ".loc".
extern const char* const text_language_stems[text_language_count];

class text_database_t {
public:
    // Loads every language in order. A language whose file is missing or does not parse ends the loading:
    // it and every later language keep what they held. Missing keys of a loaded language take the English
    // text. The argument is not used.
    void load(const char* current_stem = nullptr);

    // Each hashes its key and returns find of the hash.
    const char* lookup(const char* key) const;
    const char* lookup_string(const std::string& key) const;
    // At most `length` bytes of the key are hashed, up to a NUL.
    const char* lookup_bytes(const char* key, size_t length) const;
    const char* lookup_hash(stringhash key) const { return find(key); }
    // The text in the current language, or "" for a missing key. Valid until the tables change.
    const char* find(stringhash key) const;

    void clear();

    std::map<uint32_t, std::string> tables[text_language_count];
};

extern text_database_t text_database;
