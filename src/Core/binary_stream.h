#pragma once
// The reader every loader takes its bytes through: a block of memory, an entry of the in-memory file
// table, or a file on disk. An open looks in the table before the disk, so packed content shadows loose
// files of the same path. Values can be byte-swapped per unit; every caller reads little-endian.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "Json/stringhash.h"

class binary_stream_t {
public:
    binary_stream_t() = default;
    binary_stream_t(const binary_stream_t&) = delete;
    binary_stream_t& operator=(const binary_stream_t&) = delete;
    ~binary_stream_t() { close(); }

    // Opens a path: the in-memory file table first, then the disk ("rb", or "rt"). On disk the name is
    // tried with backslashes turned into slashes, then lower-cased as well. A mode that writes ('w', 'a'
    // or '+') goes straight to the disk. False for a null or empty path or when nothing opens.
    bool open(const char* path, const char* mode = "rb", bool swap = false);
    // Opens the in-memory file table entry with exactly these hashes.
    bool open_package(stringhash name, stringhash extension, bool swap = false);
    // Reads a block the caller keeps alive; the stream does not own it.
    void open_memory(const void* data, uint32_t size, bool swap = false);
    void close();

    // Unit for byte swapping: 0 none, 1 two-byte groups, 2 four-byte groups, 3 eight-byte groups.
    // Returns the bytes read: fewer (zero at the end) past the end of the source.
    uint32_t read(void* destination, uint32_t length, int unit = 0);
    // Four bytes as one value; past the end the value is 0, the result false and the position the size.
    bool read_u32(uint32_t& destination);
    // Writes to a disk file; returns the bytes written (0 for a memory source).
    uint32_t write(const void* source, uint32_t length, int unit = 0);

    bool is_open() const { return memory_ || file_; }
    bool is_memory() const { return memory_; }
    uint32_t size() const { return size_; }
    uint32_t position() const { return position_; }
    uint32_t remaining() const { return size_ - position_; }
    bool swap() const { return swap_ != 0; }
    // The bytes of a memory source (null for a disk file).
    const uint8_t* data() const { return data_; }

private:
    bool open_disk(const char* path, const char* mode);
    // Takes over a decoded buffer from the in-memory file table as the stream's source.
    void adopt(std::unique_ptr<uint8_t[]> buffer, uint32_t size, bool swap);

    const uint8_t* data_ = nullptr;
    std::unique_ptr<uint8_t[]> owned_;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    int32_t swap_ = 0;
    FILE* file_ = nullptr;
    bool memory_ = false;
};

// Reverses the byte order of every complete group of the unit (1: 2 bytes, 2: 4 bytes, 3: 8 bytes).
void swap_bytes(uint8_t* bytes, uint32_t length, int unit);
