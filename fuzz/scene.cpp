// The scene loader: a .bson document built into an entity tree through the factories and the reflected
// properties, walked, cloned and deleted.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/scene_loader.h"
#include "Json/json_bson.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        entity_id_map_reserve_zero();
        link_class_tree();
        return true;
    }();
    (void)started;
    auto doc = json_read_bson(data, size);
    if (!doc)
        return 0;
    int visited = 0;
    entity_t* root = create_from_document(*doc, [&](entity_t*, const json_member_t&, int) { ++visited; });
    if (!root)
        return 0;
    int walked = 0;
    for (entity_t* e = root; e; e = e->next_in_tree(root))
        ++walked;
    entity_t* copy = root->clone_tree();
    root->find_by_name_hash(stringhash("a"));
    destroy_tree(copy);
    destroy_tree(root);
    return 0;
}
