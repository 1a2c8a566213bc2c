#include "seeds/document_seeds.h"

KD_FUZZ_SEEDS(bson) {
    add_bson_seed(sink, "empty.bson", "{}");
    add_bson_seed(sink, "scene.bson", R"({ "class": 'scene_t', "name": "root", "child": [
        { "class": 'entity_t', "name": "a", "position": [1, 2, 3], "active": true },
        { "class": 'folder_t', "name": "b", "child": [ { "class": 'entity_t', "id": 7 } ] } ] })");
    add_bson_seed(sink, "kinds.bson", R"({ "f": 1.5, "s": "text", "h": 'hash', "b": false, "n": null, "i": -7,
        "o": { "x": 0 }, "a": [ 0.0, 0, "", [], {} ] })");
    // The zero tags have no payload: object of one member, key 1, tag 100; then key 2, tag 101.
    sink.add("zero_tags.bson", std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 100, 2, 0, 0, 0, 101});
}
