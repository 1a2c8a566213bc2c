#pragma once
// A counted block of bytes, as the image and shader helpers hand out (compiled code read from a file).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Platform/Gpu/gpu_types.h"

namespace platform {

class data_buffer_t {
public:
    uint32_t add_ref() { return ++references_; }
    uint32_t release();
    void* get_buffer_pointer() { return bytes_.get(); }
    const void* get_buffer_pointer() const { return bytes_.get(); }
    uint32_t get_buffer_size() const { return size_; }

private:
    friend gpu_result create_buffer(uint32_t size, data_buffer_t** out);
    explicit data_buffer_t(uint32_t size);
    std::unique_ptr<uint8_t[]> bytes_;
    uint32_t size_;
    uint32_t references_ = 1;
};

// A zeroed buffer of size bytes; out-of-memory when it cannot be had.
gpu_result create_buffer(uint32_t size, data_buffer_t** out);

} // namespace platform
