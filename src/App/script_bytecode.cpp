/*
 * Wraps engine bytecode in a checked header, unwraps it again, and gives the engine in-memory
 * streams to save to and load from. The payload and the reader only point into the caller's bytes,
 * which must outlive them.
 */
#include "App/script_bytecode.h"

#include <cstring>

namespace {

// Lowest byte first whatever the host's order: 0x4253444b is stored as 4b 44 53 42.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t get_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

uint32_t script_bytecode_checksum(std::span<const uint8_t> bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes)
        h = (h ^ b) * 16777619u;
    return h;
}

std::vector<uint8_t> script_bytecode_file(std::span<const uint8_t> bytecode) {
    std::vector<uint8_t> file;
    file.reserve(script_bytecode_header_size + bytecode.size());
    put_u32(file, script_bytecode_magic);
    put_u32(file, ANGELSCRIPT_VERSION);
    put_u32(file, uint32_t(bytecode.size()));
    put_u32(file, script_bytecode_checksum(bytecode));
    file.insert(file.end(), bytecode.begin(), bytecode.end());
    return file;
}

std::span<const uint8_t> script_bytecode_payload(std::span<const uint8_t> file) {
    // Has to come first: subspan and the header reads below need these 16 bytes.
    if (file.size() < script_bytecode_header_size)
        return {};
    const uint8_t* h = file.data();
    const std::span<const uint8_t> payload = file.subspan(script_bytecode_header_size);
    if (get_u32(h) != script_bytecode_magic || get_u32(h + 4) != ANGELSCRIPT_VERSION ||
        get_u32(h + 8) != payload.size() || payload.empty() || get_u32(h + 12) != script_bytecode_checksum(payload))
        return {};
    return payload;
}

int script_bytecode_reader_t::Read(void* destination, AngelScript::asUINT size) {
    // Comparing with what is left avoids a sum that could wrap. With 10 bytes and position 8, a
    // read of 4 fails and the position stays 8.
    if (size > bytes_.size() - position_)
        return -1;
    // An empty span may hold a null pointer, which memcpy must not get.
    if (size)
        std::memcpy(destination, bytes_.data() + position_, size);
    position_ += size;
    return 0;
}

int script_bytecode_writer_t::Write(const void* source, AngelScript::asUINT size) {
    const auto* p = static_cast<const uint8_t*>(source);
    bytes.insert(bytes.end(), p, p + size);
    return 0;
}
