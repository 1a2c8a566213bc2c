// The binary stream's hashed-string and word reads over a memory source, in every byte-swap unit.
#include "Core/binary_stream.h"
#include "Core/string_utils.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    binary_stream_t stream;
    stream.open_memory(data, uint32_t(size));
    while (stream.remaining() > 0) {
        const uint32_t before = stream.position();
        stringhash h;
        read_hashed_string(h, stream);
        if (stream.position() <= before || stream.position() > stream.size())
            __builtin_trap(); // every read moves on and stays inside the source
    }
    for (int unit = 0; unit < 4; ++unit) {
        binary_stream_t swapped;
        swapped.open_memory(data, uint32_t(size), true);
        uint8_t chunk[24];
        while (swapped.read(chunk, sizeof chunk, unit) > 0) {
        }
    }
    return 0;
}
