/*
 * Serves reads from one source at a time, either a memory block or a disk file, and counts the
 * position itself for both. Each public open closes the previous source first and builds on the
 * fields that close has reset. A read fetches raw bytes, advances the position and only then swaps
 * groups in the destination, while a write swaps a copy. For a memory source the position must
 * never pass the size, because the remaining bytes come from an unsigned subtraction.
 */
#include "Core/binary_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/memfile.h"
#include "Core/string_utils.h"

void swap_bytes(uint8_t* bytes, uint32_t length, int unit) {
    uint32_t group = unit == 1 ? 2 : unit == 2 ? 4 : unit == 3 ? 8 : 0;
    if (group == 0)
        return;
    // A tail shorter than a group stays as it is: 10 bytes at unit 2 reverse bytes 0-3 and 4-7 and
    // leave the last 2.
    for (uint32_t i = 0; i + group <= length; i += group)
        std::reverse(bytes + i, bytes + i + group);
}

void binary_stream_t::close() {
    owned_.reset();
    data_ = nullptr;
    size_ = 0;
    position_ = 0;
    swap_ = 0;
    memory_ = false;
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool binary_stream_t::open(const char* path, const char* mode, bool swap) {
    close();
    if (!path || !*path)
        return false;
    if (!mode)
        mode = "rb";
    // A '+' counts as writing, so "rb+" skips the in-memory table, because write does nothing on a
    // memory source.
    bool writes = std::strpbrk(mode, "wa+") != nullptr;
    if (!writes) {
        std::unique_ptr<uint8_t[]> buffer;
        uint32_t size = 0;
        if (memfile_find_path(path, &buffer, &size)) {
            adopt(std::move(buffer), size, swap);
            return true;
        }
    }
    if (!open_disk(path, mode))
        return false;
    swap_ = swap;
    return true;
}

bool binary_stream_t::open_disk(const char* path, const char* mode) {
    // Content names are Windows-style; folders on disk may be lower-case on a case-sensitive system.
    std::string name = path;
    std::replace(name.begin(), name.end(), '\\', '/');
    bool writes = std::strpbrk(mode, "wa+") != nullptr;
    const std::string candidates[2] = {name, path_lower(name)};
    // A writing mode tries only the first name, so it cannot fall through to a lower-cased file.
    for (int i = 0; i < (writes ? 1 : 2); ++i) {
        if (i == 1 && candidates[1] == candidates[0])
            break;
        FILE* f = std::fopen(candidates[i].c_str(), mode);
        if (!f)
            continue;
        struct stat st;
        // Only regular files: a directory opens but never reads, and a size must fit 32 bits.
        if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > UINT32_MAX) {
            std::fclose(f);
            return false;
        }
        file_ = f;
        size_ = uint32_t(st.st_size);
        position_ = writes && std::strchr(mode, 'a') ? size_ : 0;
        return true;
    }
    return false;
}

bool binary_stream_t::open_package(stringhash name, stringhash extension, bool swap) {
    close();
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t size = 0;
    if (!memfile_find(name, extension, &buffer, &size))
        return false;
    adopt(std::move(buffer), size, swap);
    return true;
}

// Leaves position_ alone, so callers must have run close first.
void binary_stream_t::adopt(std::unique_ptr<uint8_t[]> buffer, uint32_t size, bool swap) {
    owned_ = std::move(buffer);
    data_ = owned_.get();
    size_ = size;
    memory_ = true;
    swap_ = swap;
}

void binary_stream_t::open_memory(const void* data, uint32_t size, bool swap) {
    close();
    data_ = static_cast<const uint8_t*>(data);
    // Null data still counts as open, with size 0, so each read returns 0.
    size_ = data ? size : 0;
    memory_ = true;
    swap_ = swap;
}

uint32_t binary_stream_t::read(void* destination, uint32_t length, int unit) {
    uint32_t n = 0;
    if (memory_) {
        n = std::min(length, size_ - position_);
        if (n)
            std::memcpy(destination, data_ + position_, n);
    } else if (file_) {
        n = uint32_t(std::fread(destination, 1, length, file_));
    }
    position_ += n;
    if (swap_ && n)
        swap_bytes(static_cast<uint8_t*>(destination), n, unit);
    return n;
}

bool binary_stream_t::read_u32(uint32_t& destination) {
    uint8_t b[4];
    if (memory_ && size_ - position_ < 4) {
        // Short and safe: the reader's loop sees the end instead of a position beyond it.
        destination = 0;
        position_ = size_;
        return false;
    }
    // Unit 0 keeps read from swapping, since the reversal below does it; swapping in both would
    // cancel out.
    uint32_t n = read(b, 4, 0);
    if (n < 4) {
        destination = 0;
        return false;
    }
    if (swap_)
        std::reverse(b, b + 4);
    // Assembled by shifts, so the result does not depend on the host's byte order: 02 01 00 00
    // gives 258, and with swap_ set 00 00 01 02 gives the same.
    destination = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

uint32_t binary_stream_t::write(const void* source, uint32_t length, int unit) {
    if (!file_)
        return 0;
    const void* bytes = source;
    std::vector<uint8_t> swapped;
    if (swap_ && unit != 0) {
        swapped.assign(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + length);
        swap_bytes(swapped.data(), length, unit);
        bytes = swapped.data();
    }
    uint32_t n = uint32_t(std::fwrite(bytes, 1, length, file_));
    position_ += n;
    // Overwriting inside the file leaves the size alone; only writing past the end grows it.
    size_ = std::max(size_, position_);
    return n;
}
