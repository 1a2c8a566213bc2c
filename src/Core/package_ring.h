#pragma once
// A single-producer, single-consumer ring of variable-size records over a fixed buffer. A record
// is an 8-byte header {payload size, payload offset} followed by the payload; the header of the
// next record always lies at the write offset minus 8, and a payload of size 0 ends the stream.
#include <atomic>
#include <cstdint>

struct package_ring_t {
    uint8_t* buffer = nullptr;
    int32_t capacity = 0;
    std::atomic<int32_t> read_offset{0};
    std::atomic<int32_t> write_offset{8};
    std::atomic<int32_t> count{0};
    // End of the bytes reserved since the buffer was last all zero (writer side): a reset of the
    // same buffer zeroes only these.
    int32_t written_end = 0;

    // Empties the ring over a buffer that is all zero afterwards: read offset 0, write offset 8, no
    // records. Of the buffer the ring already uses only the bytes written since the last reset are
    // zeroed; a new buffer is zeroed whole unless the caller knows it is zero (fresh system pages).
    void reset(uint8_t* buffer, int32_t capacity, bool known_zero = false);

    // Whether a payload of n bytes fits an empty ring: header, payload and the next header.
    bool can_place(uint64_t n) const { return n + 16 <= uint64_t(capacity); }

    // Writer side. reserve waits for room and returns the payload, or null for a payload that no
    // state of the ring can hold; try_reserve returns null instead of waiting. commit publishes.
    uint8_t* reserve(uint32_t n);
    uint8_t* try_reserve(uint32_t n);
    void commit(uint32_t n);

    // Reader side. pop waits for a record; try_pop returns null when there is none. release frees
    // the record that the last pop returned.
    uint8_t* pop(uint32_t& size);
    uint8_t* try_pop(uint32_t& size);
    void release(uint32_t size);
};

// How a ring waits: 100 ms sleeps while the application is inactive, else a yield.
void package_ring_backoff();
