// The rewind's value trees read from any bytes: each read stays within the bytes, sizes nothing by a
// count the bytes cannot hold, and a tree read whole is written back to the same bytes it came from
// (zeros as their tags alone), which read again give the same tree.
#include <cstring>
#include <vector>

#include "Game/Scene/snapshot_store.h"
#include "Json/json_value.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    snapshot_stream_t in{bytes.data(), 0, int32_t(bytes.size()), false};
    while (in.left() > 0) {
        json_value_t v;
        const int32_t at = in.cursor;
        const bool whole = read_value_tree(in, v);
        if (in.cursor > in.end || in.cursor < at)
            __builtin_trap();
        if (!whole)
            break;
        std::vector<uint8_t> out(size_t(in.cursor - at) + 16);
        snapshot_stream_t w{out.data(), 0, int32_t(out.size()), false};
        if (!write_value_tree(w, v))
            __builtin_trap();
        snapshot_stream_t again{out.data(), 0, w.cursor, false};
        json_value_t copy;
        if (!read_value_tree(again, copy) || !(copy == v) || again.cursor != w.cursor)
            __builtin_trap();
    }
    return 0;
}
