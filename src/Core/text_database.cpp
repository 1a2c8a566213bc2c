/*
 * Fills one table of texts per language and looks texts up by key hash. load goes through the
 * languages in order, English first, because each later table is completed from the English one.
 * The lookups differ only in how they hash the key; they all end in find, which picks the table
 * from the current locale at each call. load adds to what the tables hold; clear empties them.
 */
#include "Core/text_database.h"

#include <string>

#include "Core/document_file.h"
#include "Core/locale.h"

// The position is the language number that find receives from the locale, and position 0 must stay
// English, the fallback.
const char* const text_language_stems[text_language_count] = {
    "localization/english",    "localization/german",    "localization/spanish", "localization/italian",
    "localization/french",     "localization/portuguese", "localization/brazilian", "localization/hungarian",
    "localization/japanese",   "localization/chinese",
};

text_database_t text_database;

namespace {

// Copies the string members of one record; members of any other kind are outside the format and skipped.
void take_record(std::map<uint32_t, std::string>& table, const json_value_t& record) {
    const json_object_t* o = record.object();
    if (!o)
        return;
    for (const json_member_t& m : o->members)
        if (const std::string* text = m.value.string())
            table[m.key.value] = *text;
}

} // namespace

void text_database_t::load(const char*) {
    constexpr stringhash x360 = name_hash("X360");
    constexpr stringhash win32 = name_hash("WIN32");
    for (int n = 0; n < text_language_count; ++n) {
        std::string name = std::string(text_language_stems[n]) + ".loc";
        std::unique_ptr<json_object_t> doc = json_load_text_file(name.c_str());
        // Stops the whole loop, not just this language. If the English file fails, nothing is
        // loaded at all.
        if (!doc)
            return;
        std::map<uint32_t, std::string>& table = tables[n];
        // A document that does not start with the "X360" record is not a language file: it gives no texts
        // of its own, and the language still takes the English ones.
        if (!doc->members.empty() && doc->members[0].key == x360) {
            // Records apply in document order, so a "WIN32" text overrides the leading "X360" text
            // of the same key; records under other keys are passed over.
            for (size_t i = 0; i < doc->members.size(); ++i)
                if (i == 0 || doc->members[i].key == win32)
                    take_record(table, doc->members[i].value);
        }
        if (n != 0)
            for (const auto& [key, text] : tables[0])
                table.emplace(key, text);
    }
}

const char* text_database_t::lookup(const char* key) const { return find(stringhash(key)); }

const char* text_database_t::lookup_string(const std::string& key) const { return find(hash_string(key)); }

const char* text_database_t::lookup_bytes(const char* key, size_t length) const {
    stringhash h;
    // Must hash exactly as the stored keys were hashed, signed bytes included, or lookups would
    // miss. A null key hashes no bytes.
    for (size_t i = 0; key && i < length && key[i]; ++i)
        h.value = (h.value + uint32_t(int32_t(static_cast<signed char>(key[i])))) * 65599u;
    return find(h);
}

const char* text_database_t::find(stringhash key) const {
    // Without a locale, or with an index outside 0 to 9, English is used, so the array access
    // below stays in range.
    int32_t language = current_locale ? current_locale->language_index : 0;
    if (language < 0 || language >= text_language_count)
        language = 0;
    const std::map<uint32_t, std::string>& table = tables[language];
    auto it = table.find(key.value);
    return it == table.end() ? "" : it->second.c_str();
}

void text_database_t::clear() {
    for (auto& table : tables)
        table.clear();
}
