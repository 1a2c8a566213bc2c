// A surface's pixel work put off until its pixels are read. A real device fills and copies on its
// own time; the stand-in would spend most of a headless frame copying pixels nobody looks at. So the
// device records clears, colour fills and copies from a surface of one value as fills, and a surface
// does them, in order, when something reads its memory.
#include <cstring>

#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_formats.h"

namespace platform {
namespace {

// A rectangle of the stored word (32-bit pixels) or of zero bytes (other formats).
void fill_rows(uint8_t* bits, uint32_t pitch, uint32_t byte_pixels, const rect_t& r, uint32_t word) {
    uint8_t* first = bits + size_t(r.top) * pitch + size_t(r.left) * byte_pixels;
    const size_t row_bytes = size_t(r.right - r.left) * byte_pixels;
    if (byte_pixels == 4 && word != 0) {
        // The first row word by word, the others copied from it.
        for (size_t x = 0; x < row_bytes; x += 4)
            std::memcpy(first + x, &word, 4);
        for (int32_t y = r.top + 1; y < r.bottom; ++y)
            std::memcpy(bits + size_t(y) * pitch + size_t(r.left) * 4, first, row_bytes);
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memset(bits + size_t(y) * pitch + size_t(r.left) * byte_pixels, 0, row_bytes);
}

size_t area_bytes(const rect_t& r, uint32_t byte_pixels) {
    return size_t(r.right - r.left) * size_t(r.bottom - r.top) * byte_pixels;
}

} // namespace

gpu_counters_t* gpu_object_t::owner_counters() const {
    const gpu_object_t* owner = container_ ? container_ : this;
    return owner->counters_.get();
}

void gpu_surface_t::fill_later(const rect_t& r, uint32_t word) {
    if (!byte_pixels_ || (byte_pixels_ != 4 && word != 0) || r.left >= r.right || r.top >= r.bottom)
        return;
    if (r.left == 0 && r.top == 0 && uint32_t(r.right) == desc_.width && uint32_t(r.bottom) == desc_.height) {
        // Whatever was put off before is covered.
        pending_count_ = 0;
        uniform_ = true;
        uniform_word_ = word;
        stale_ = true;
        return;
    }
    if (uniform_ && pending_count_ == 0 && word == uniform_word_)
        return; // the pixels hold it already
    if (pending_count_ == pending_capacity)
        settle();
    pending_[pending_count_++] = {r, word};
}

void gpu_surface_t::settle() const {
    if (!stale_ && pending_count_ == 0)
        return;
    uint8_t* memory = memory_.get();
    gpu_counters_t* counters = owner_counters();
    if (stale_) {
        const rect_t whole{0, 0, int32_t(desc_.width), int32_t(desc_.height)};
        fill_rows(memory, pitch_, byte_pixels_, whole, uniform_word_);
        if (counters)
            counters->pixel_bytes += area_bytes(whole, byte_pixels_);
        stale_ = false;
    }
    for (uint32_t i = 0; i < pending_count_; ++i) {
        fill_rows(memory, pitch_, byte_pixels_, pending_[i].rect, pending_[i].word);
        if (counters)
            counters->pixel_bytes += area_bytes(pending_[i].rect, byte_pixels_);
    }
    pending_count_ = 0;
}

uint8_t* gpu_surface_t::bits() {
    settle();
    uniform_ = false;
    if (gpu_base_texture_t* texture = container_texture())
        ++texture->write_generation_;
    return memory_.get();
}

const uint8_t* gpu_surface_t::bits() const {
    settle();
    return memory_.get();
}

uint32_t gpu_surface_t::pixel(uint32_t x, uint32_t y) const {
    if (!memory_ || !gpu_format_is_color32(desc_.format) || x >= desc_.width || y >= desc_.height)
        return 0;
    settle();
    uint32_t word;
    std::memcpy(&word, memory_.get() + size_t(y) * pitch_ + size_t(x) * 4, 4);
    return word;
}

} // namespace platform
