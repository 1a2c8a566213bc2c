#include "Core/package_ring.h"

#include <algorithm>
#include <cstring>

#include "Core/process_flags.h"
#include "Platform/System/clock.h"

namespace {

void write_header(uint8_t* at, uint32_t size, uint32_t offset) {
    const uint32_t words[2] = {size, offset};
    std::memcpy(at, words, sizeof words);
}

} // namespace

void package_ring_t::reset(uint8_t* new_buffer, int32_t new_capacity, bool known_zero) {
    if (new_buffer == buffer) {
        if (written_end > 0)
            std::memset(buffer, 0, size_t(written_end));
    } else if (!known_zero) {
        std::memset(new_buffer, 0, size_t(new_capacity));
    }
    buffer = new_buffer;
    capacity = new_capacity;
    written_end = 0;
    read_offset.store(0);
    write_offset.store(8);
    count.store(0);
}

uint8_t* package_ring_t::try_reserve(uint32_t n) {
    if (!can_place(n))
        return nullptr;
    int32_t r = read_offset.load();
    int32_t w = write_offset.load();
    const int64_t end = int64_t(w) + n + 8; // payload plus the next record's header
    bool place = false;
    if (r >= w) {
        place = r >= end; // wrapped: the writer is behind the reader
    } else if (end <= capacity) {
        place = true;
    } else if (r >= int64_t(n) + 8) {
        write_header(buffer + w - 8, n, 0);
        written_end = std::max(written_end, std::max(w, int32_t(n)));
        write_offset.store(0);
        return buffer;
    } else if (count.load() == 0) {
        // Empty, and the record fits neither after the writer nor before the reader, which waits
        // at w - 8 for a count that only this writer can raise: restart at the front instead of
        // waiting forever. The reader reads the offsets again only after the next commit.
        read_offset.store(0);
        write_offset.store(8);
        w = 8;
        place = true;
    }
    if (!place)
        return nullptr;
    write_header(buffer + w - 8, n, uint32_t(w));
    written_end = std::max(written_end, w + int32_t(n));
    return buffer + w;
}

uint8_t* package_ring_t::reserve(uint32_t n) {
    if (!can_place(n))
        return nullptr;
    for (;;) {
        if (uint8_t* payload = try_reserve(n))
            return payload;
        package_ring_backoff();
    }
}

void package_ring_t::commit(uint32_t n) {
    write_offset.fetch_add(int32_t(n) + 8);
    count.fetch_add(1);
}

uint8_t* package_ring_t::try_pop(uint32_t& size) {
    if (count.load() == 0)
        return nullptr;
    uint32_t header[2];
    std::memcpy(header, buffer + read_offset.load(), sizeof header);
    size = header[0];
    read_offset.store(int32_t(header[1]));
    return buffer + header[1];
}

uint8_t* package_ring_t::pop(uint32_t& size) {
    for (;;) {
        if (uint8_t* payload = try_pop(size))
            return payload;
        package_ring_backoff();
    }
}

void package_ring_t::release(uint32_t size) {
    read_offset.fetch_add(int32_t(size));
    count.fetch_sub(1);
}

void package_ring_backoff() {
    if (app_inactive.load())
        platform::sleep_ms(100);
    else
        platform::yield_thread();
}
