/*
 * Both readers consume the stream in chunks through a fixed stack buffer, so a length taken from
 * the file never sizes an allocation.
 */
#include "Render/model_read.h"

#include <algorithm>

namespace qor3d {

bool read_name(binary_stream_t& stream, stringhash& target) {
    target = stringhash();
    uint32_t length = 0;
    if (!stream.read_u32(length) || length > stream.remaining())
        return false;
    // Hashed as every name is, up to a NUL inside the bytes (the shared string reader's rule).
    stringhash h;
    bool ended = false;
    char chunk[256];
    while (length > 0) {
        const uint32_t n = stream.read(chunk, std::min<uint32_t>(length, sizeof chunk));
        if (n == 0)
            return false;
        length -= n;
        // Past a NUL only the hashing stops: the outer loop still consumes the rest, leaving the
        // stream just after the name.
        for (uint32_t i = 0; i < n && !ended; ++i) {
            if (chunk[i] == '\0')
                ended = true;
            else
                h.value = (h.value + uint32_t(int32_t(static_cast<signed char>(chunk[i])))) * 65599u;
        }
    }
    // Set only once every byte has arrived; a short read leaves the 0 from the top.
    target = h;
    return true;
}

bool skip_bytes(binary_stream_t& stream, uint32_t length) {
    uint8_t scratch[512];
    while (length > 0) {
        const uint32_t n = stream.read(scratch, std::min<uint32_t>(length, sizeof scratch));
        if (n == 0)
            return false;
        length -= n;
    }
    return true;
}

} // namespace qor3d
