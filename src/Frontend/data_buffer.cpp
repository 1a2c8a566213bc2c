/*
 * Resizes and fills a byte buffer, reallocating when its capacity is too small.
 */
#include "Frontend/data_buffer.h"

#include <cstring>

void cDataBuffer::resize(int32_t n) {
    if (n < 0)
        n = 0;
    if (n > max_length)
        n = max_length;
    if (n > capacity_) {
        auto grown = std::make_unique<uint8_t[]>(size_t(n) + 4);
        if (length_ > 0)
            std::memcpy(grown.get(), bytes_.get(), size_t(length_));
        bytes_ = std::move(grown);
        capacity_ = n + 4;
    }
    // Shrinking leaves old bytes behind, so growing again clears them: from 8 to 3 to 8, bytes 3
    // to 7 become zero.
    if (n > length_)
        std::memset(bytes_.get() + length_, 0, size_t(n - length_));
    length_ = n;
}

bool cDataBuffer::assign(const uint8_t* data, size_t n) {
    if (n > size_t(max_length))
        return false;
    resize(int32_t(n));
    if (n)
        std::memcpy(bytes_.get(), data, n);
    return true;
}
