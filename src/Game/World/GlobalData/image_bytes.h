/*
 * Reads and writes 16, 32 and 64-bit integers at a byte pointer, the signed and 64-bit forms built
 * on the unsigned 32-bit ones. No length is checked, so the caller must provide the full width.
 */
#pragma once
// Little-endian fields of the saved profile image, byte by byte, whatever the host's order.
#include <cstdint>

inline uint16_t image_load_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t image_load_u32(const uint8_t* p) {
    // Widening comes before the shift, because p[3] from 0x80 up, shifted as an int, would reach
    // the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t image_load_i32(const uint8_t* p) { return int32_t(image_load_u32(p)); }
inline uint64_t image_load_u64(const uint8_t* p) { return uint64_t(image_load_u32(p)) | uint64_t(image_load_u32(p + 4)) << 32; }

inline void image_store_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void image_store_u32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void image_store_i32(uint8_t* p, int32_t v) { image_store_u32(p, uint32_t(v)); }
inline void image_store_u64(uint8_t* p, uint64_t v) {
    image_store_u32(p, uint32_t(v));
    image_store_u32(p + 4, uint32_t(v >> 32));
}
