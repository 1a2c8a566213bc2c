/*
 * Wraps fifteen bytes with script_bytecode_file and keeps three forms: the whole file, one with
 * the lowest bit of its last byte flipped, and the header alone.
 */
#include <vector>

#include "App/script_bytecode.h"
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(script_bytecode) {
    const std::vector<uint8_t> bytecode = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 'b', 'y', 't', 'e', 's'};
    sink.add("valid.scb", script_bytecode_file(bytecode));
    std::vector<uint8_t> corrupt = script_bytecode_file(bytecode);
    corrupt.back() ^= 1;
    sink.add("bad_checksum.scb", corrupt);
    std::vector<uint8_t> header = script_bytecode_file(bytecode);
    header.resize(script_bytecode_header_size);
    sink.add("header_only.scb", header);
}
