#pragma once
// The growable byte buffer that profile images are written into and read from. It owns its bytes.
#include <cstddef>
#include <climits>
#include <cstdint>
#include <memory>

class cDataBuffer {
public:
    cDataBuffer() = default;
    cDataBuffer(const cDataBuffer&) = delete;
    cDataBuffer& operator=(const cDataBuffer&) = delete;
    cDataBuffer(cDataBuffer&&) noexcept = default;
    cDataBuffer& operator=(cDataBuffer&&) noexcept = default;

    // The longest a buffer can be: its capacity stays an int32.
    static constexpr int32_t max_length = INT32_MAX - 4;

    // Length := n (held to 0 .. max_length); the capacity grows to n + 4 when it is smaller than n, and
    // the bytes past the old length are zero.
    void resize(int32_t n);
    // The buffer holds a copy of these bytes; false (and nothing changes) past max_length.
    bool assign(const uint8_t* data, size_t n);

    int32_t length() const { return length_; }
    int32_t capacity() const { return capacity_; }
    uint8_t* bytes() { return bytes_.get(); }
    const uint8_t* bytes() const { return bytes_.get(); }

private:
    int32_t length_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<uint8_t[]> bytes_;
};
