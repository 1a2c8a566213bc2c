/*
 * Builds JSON values in memory, serialises them with write_value_tree and adds the bytes as seeds,
 * followed by two byte strings written by hand as damaged input.
 */
#include <vector>

#include "Game/Scene/snapshot_store.h"
#include "Json/json_value.h"
#include "seeds/seed_registry.h"

// Trees as a script entity's state holds them, written by the store's own writer.
static std::vector<uint8_t> written(const json_value_t& v) {
    // The stream writes through a raw pointer into this buffer, so the vector must keep its size
    // until writing ends; the cursor then gives the length to keep.
    std::vector<uint8_t> out(4096);
    snapshot_stream_t s{out.data(), 0, int32_t(out.size()), false};
    write_value_tree(s, v);
    out.resize(size_t(s.cursor));
    return out;
}

KD_FUZZ_SEEDS(snapshot_value_tree) {
    json_value_t state;
    json_object_t& o = state.make_object();
    o.get_or_add("phase").set_int(3);
    o.get_or_add("zero").set_float(0.0f);
    o.get_or_add("speed").set_float(2.5f);
    o.get_or_add("name").set_string("boss");
    o.get_or_add("armed").set_bool(true);
    o.get_or_add("target").set_hash(0x1234u);
    json_array_t& a = o.get_or_add("path").make_array();
    a.elements.resize(3);
    a.elements[0].set_int(0);
    a.elements[1].set_float(1.0f);
    a.elements[2].make_object().get_or_add("inner").set_string("");
    sink.add("state.bin", written(state));
    json_value_t text;
    text.set_string("abc");
    sink.add("string.bin", written(text));
    // Four 0xFF bytes follow the leading 6, with only three bytes behind them.
    sink.add("huge_count.bin", std::vector<uint8_t>{6, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    // The letters end the buffer with no zero after them.
    sink.add("unterminated.bin", std::vector<uint8_t>{1, 'x', 'y'});
}
