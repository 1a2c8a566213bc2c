// The text database: the bytes as the English and German language files of the in-memory file table.
#include <string>
#include <vector>

#include "Core/memfile.h"
#include "Core/text_database.h"
#include "fuzz_target.h"
#include "support/fuzz_files.h"

// Packs the input twice into one scratch file, loads that into the global file table, and checks
// that looking up each key a fresh database holds gives no more bytes than its stored text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch_path("languages.bin");
    std::vector<uint8_t> package;
    package_entry_write(package, "localization/english.loc", data, size);
    package_entry_write(package, "localization/german.loc", data, size);
    // A failed write says nothing about the reader, so the input is skipped, not trapped.
    if (!fuzz_write_file(path, package.data(), package.size()))
        return 0;
    memfile_clear();
    memfile_load(path.c_str());
    text_database_t texts;
    texts.load();
    // The bound is one-sided: a shorter result passes.
    for (const auto& table : texts.tables)
        for (const auto& [key, text] : table)
            if (std::string(texts.lookup_hash(stringhash(key))).size() > text.size())
                __builtin_trap();
    (void)texts.lookup("menu:start");
    (void)texts.lookup_bytes("menu:start", 4);
    memfile_clear();
    return 0;
}
