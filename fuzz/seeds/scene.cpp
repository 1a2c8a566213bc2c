#include "seeds/document_seeds.h"

KD_FUZZ_SEEDS(scene) {
    add_bson_seed(sink, "tree.bson", R"({"scene_t": {"name": "root", "fog": 3, "child": {
        "folder_t": {"name": "a", "excluded": true},
        "nobody_t": {"name": "lost", "child": {"folder_t": {}}},
        "folder_t": {"name": "b", "child": {"entity_t": {"name": 'c', "activate_at_startup": false}}},
        "entity_t": 5}}})");
    add_bson_seed(sink, "matrix.bson", R"({"entity_t": {"name": "m", "keep_me_alive": 1, "excluded_on_vita": 0,
        "initial_local_matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1]}})");
    add_bson_seed(sink, "logo_changer.bson", R"({"scene_t": {"child": {"gui_logo_changer_t": {"name": "logos"}}}})");
}
