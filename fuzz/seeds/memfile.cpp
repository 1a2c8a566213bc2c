#include <string>
#include <vector>

#include "Core/package_entry.h"
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(memfile) {
    std::vector<uint8_t> table;
    const std::string repeated(3000, 'k');
    package_entry_write(table, "scenes/global_data.bson", "{}", 2);
    package_entry_write(table, "textures/Sky.DDS", repeated.data(), repeated.size());
    package_entry_write(table, "empty.txt", "", 0);
    sink.add("three_entries.bin", table);
    std::vector<uint8_t> cut(table.begin(), table.end() - 7); // the last block ends early
    sink.add("truncated.bin", cut);
    std::vector<uint8_t> lying = table;
    lying[12] ^= 0x40; // the first entry's raw size no longer matches its block
    sink.add("wrong_raw_size.bin", lying);
}
