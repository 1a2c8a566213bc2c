#include <string>

#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "seeds/seed_registry.h"

// Documents written by the project's own writer from the text form.
static void add_document(seed_sink_t& sink, const char* name, const char* text) {
    auto root = json_parse_text(text);
    std::vector<uint8_t> bytes;
    if (root && json_write_bson(*root, bytes))
        sink.add(name, std::move(bytes));
}

KD_FUZZ_SEEDS(bson) {
    add_document(sink, "empty.bson", "{}");
    add_document(sink, "scene.bson", R"({ "class": 'scene_t', "name": "root", "child": [
        { "class": 'entity_t', "name": "a", "position": [1, 2, 3], "active": true },
        { "class": 'folder_t', "name": "b", "child": [ { "class": 'entity_t', "id": 7 } ] } ] })");
    add_document(sink, "kinds.bson", R"({ "f": 1.5, "s": "text", "h": 'hash', "b": false, "n": null, "i": -7,
        "o": { "x": 0 }, "a": [ 0.0, 0, "", [], {} ] })");
    // The zero tags have no payload: object of one member, key 1, tag 100; then key 2, tag 101.
    sink.add("zero_tags.bson", std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 100, 2, 0, 0, 0, 101});
}
