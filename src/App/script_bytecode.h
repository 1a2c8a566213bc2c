#pragma once
// The saved form of the script module: a 16-byte header of four little-endian words {magic "KDSB",
// engine version, bytecode length, FNV-1a checksum of the bytecode}, then the engine's bytecode.
// The engine has no validator of its own: crafted bytecode can crash it or run anything. The saved module
// is therefore program content, trusted like the executable; the header only keeps accidental damage
// (a truncated or corrupted file, another engine's format) from reaching the engine.
#include <angelscript.h>

#include <cstdint>
#include <span>
#include <vector>

constexpr uint32_t script_bytecode_magic = 0x4253444bu; // "KDSB"
constexpr size_t script_bytecode_header_size = 16;
// Larger files are taken as damaged rather than read into memory.
constexpr uint64_t script_bytecode_max_size = 64u << 20;

uint32_t script_bytecode_checksum(std::span<const uint8_t> bytes);
// The file for the given bytecode.
std::vector<uint8_t> script_bytecode_file(std::span<const uint8_t> bytecode);
// The bytecode inside a saved file; empty when the file is too short, foreign, of another engine
// version, truncated, longer than its header says or corrupt.
std::span<const uint8_t> script_bytecode_payload(std::span<const uint8_t> file);

// Reads the engine's bytecode from memory; a read past the end fails instead of returning less.
class script_bytecode_reader_t : public AngelScript::asIBinaryStream {
public:
    explicit script_bytecode_reader_t(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    int Read(void* destination, AngelScript::asUINT size) override;
    int Write(const void*, AngelScript::asUINT) override { return -1; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Collects the engine's bytecode in memory.
class script_bytecode_writer_t : public AngelScript::asIBinaryStream {
public:
    int Read(void*, AngelScript::asUINT) override { return -1; }
    int Write(const void* source, AngelScript::asUINT size) override;

    std::vector<uint8_t> bytes;
};
