/*
 * Creates and frees a counted block of bytes: create_buffer hands it out with one reference held,
 * and the release that drops the last one deletes it.
 */
#include "Platform/Gpu/data_buffer.h"

#include <new>

namespace platform {

// Size 0 still allocates one byte, so the pointer is not null; the trailing () zeroes the block.
data_buffer_t::data_buffer_t(uint32_t size) : bytes_(new uint8_t[size ? size : 1]()), size_(size) {}

uint32_t data_buffer_t::release() {
    if (references_ == 0)
        return 0;
    const uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

gpu_result create_buffer(uint32_t size, data_buffer_t** out) {
    if (!out)
        return gpu_err_invalid_call;
    *out = nullptr;
    try {
        *out = new data_buffer_t(size);
    } catch (const std::bad_alloc&) {
        return gpu_err_out_of_memory;
    }
    return gpu_ok;
}

} // namespace platform
