#pragma once
// A .bson seed written by the project's own writer from the text form.
#include <vector>

#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "seeds/seed_registry.h"

inline void add_bson_seed(seed_sink_t& sink, const char* name, const char* text) {
    auto root = json_parse_text(text);
    std::vector<uint8_t> bytes;
    if (root && json_write_bson(*root, bytes))
        sink.add(name, std::move(bytes));
}
