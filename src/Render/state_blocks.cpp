#include "Render/state_blocks.h"

#include <map>

// Temporary: the keyword table stays empty until state blocks are read.
namespace qorrender {
namespace {

std::map<stringhash, int32_t>& keywords() {
    static std::map<stringhash, int32_t> table;
    return table;
}

} // namespace

void build_keyword_table() {}

void clear_keyword_table() { keywords().clear(); }

std::optional<int32_t> find_keyword(stringhash name) {
    auto it = keywords().find(name);
    return it == keywords().end() ? std::nullopt : std::optional<int32_t>(it->second);
}

size_t keyword_count() { return keywords().size(); }

} // namespace qorrender

// Temporary: state blocks are not built yet, so entries are taken and dropped.
namespace qor3d {

void load_renderstate_block(stringhash&, binary_stream_t&) {}
void load_samplerstate_block(stringhash&, binary_stream_t&) {}

} // namespace qor3d
