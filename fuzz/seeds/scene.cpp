/*
 * Makes scene documents in two ways. Small trees are JSON text given to add_bson_seed, while the
 * global-data document is built as a JSON object tree from the class's own property list and
 * written with json_write_bson. The literals cover nesting, an unusual type name, a non-object
 * entity, a matrix given as a flat array and collider shapes.
 */
#include "Core/entity_metaobject.h"
#include "Core/property_types.h"
#include "Game/World/GlobalData/global_data.h"
#include "seeds/document_seeds.h"

namespace {

// A full global-data document: every key the class reads with a value of its kind (lists of font and
// material pairs, int, float and pair arrays), a name and a child that the load deletes with the tree.
std::vector<uint8_t> full_global_data() {
    // The document has a single root key, the hash of the type name, and that key's object holds
    // the properties.
    json_object_t doc;
    json_object_t& root = doc.get_or_add(name_hash("kdr_global_data_t")).make_object();
    root.get_or_add(name_hash("name")).set_string("global_data");
    const entity_metaobject_t* meta = kdr_global_data_t::get_factory();
    // Walking the registered properties means that one added to the class gets a value here
    // without an edit to this function.
    for (uint32_t i = 0; i < meta->property_count(); ++i) {
        const property_descriptor_t* d = meta->property_at(i);
        json_value_t& v = root.get_or_add(d->name_hash);
        switch (d->type_id) {
        case property_float: v.set_float(2.5f); break;
        case property_bool: v.set_bool(false); break;
        case property_string: v.set_string("scenes/alternative_end"); break;
        case property_stringlist: {
            json_array_t& a = v.make_array();
            // One colon, none and two, so splitting into a pair meets each case.
            for (const char* text : {"fonts/a:materials/b", "plain", "x:y:z"}) {
                a.elements.emplace_back();
                a.elements.back().set_string(text);
            }
            break;
        }
        case property_array: {
            json_array_t& a = v.make_array();
            // The type id is the same for every array property, so the cast tells int2 elements
            // from the rest. Those get pairs such as [1, 1.5], whose second number is a float;
            // other arrays get the plain integers 0, 7 and 14.
            const bool pairs = dynamic_cast<const member_property_t<prop_array_t<int2>>*>(d) != nullptr;
            for (int k = 0; k < 3; ++k) {
                a.elements.emplace_back();
                if (!pairs) {
                    a.elements.back().set_int(k * 7);
                    continue;
                }
                json_array_t& pair = a.elements.back().make_array();
                // Both slots must exist before they are indexed below.
                pair.elements.resize(2);
                pair.elements[0].set_int(k);
                pair.elements[1].set_float(float(k) + 0.5f);
            }
            break;
        }
        // Any type id without a case above, integers included, gets the number 2.
        default: v.set_int(2); break;
        }
    }
    // Children live under the "child" key, keyed by type name in the same way as the root.
    json_object_t& children = root.get_or_add(name_hash("child")).make_object();
    children.get_or_add(name_hash("folder_t")).make_object().get_or_add(name_hash("name")).set_string("unused");
    std::vector<uint8_t> bytes;
    json_write_bson(doc, bytes);
    return bytes;
}

} // namespace

KD_FUZZ_SEEDS(scene) {
    add_bson_seed(sink, "tree.bson", R"({"scene_t": {"name": "root", "fog": 3, "child": {
        "folder_t": {"name": "a", "excluded": true},
        "nobody_t": {"name": "lost", "child": {"folder_t": {}}},
        "folder_t": {"name": "b", "child": {"entity_t": {"name": 'c', "activate_at_startup": false}}},
        "entity_t": 5}}})");
    // The matrix is sixteen numbers, an identity but for 5, 6, 7 in elements 12 to 14, rather than
    // an object with p, r and s. The two flags are given as the numbers 1 and 0 instead of
    // booleans.
    add_bson_seed(sink, "matrix.bson", R"({"entity_t": {"name": "m", "keep_me_alive": 1, "excluded_on_vita": 0,
        "initial_local_matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1]}})");
    add_bson_seed(sink, "logo_changer.bson", R"({"scene_t": {"child": {"gui_logo_changer_t": {"name": "logos"}}}})");
    // Collider shapes, some of whose sphere elements are malformed (short centre, no centre, a number).
    add_bson_seed(sink, "colliders.bson", R"({"scene_t": {"name": "stage", "child": {
        "kdr_sphere_collider_t": {"name": "s", "_3d": false, "message": "pause", "receivers": ["a", 5, "b"],
            "spheres": [{"center": [1, 2, 3], "radius": 4}, {"center": [1, 2], "radius": 1}, {"radius": 2}, 7,
                        {"center": [1e30, -0.0, 5], "radius": -1}]},
        "kdr_sphere_collider_t": {"name": "t", "spheres": [{"center": [0, 0, 0], "radius": 1.5},
                                                          {"center": [9, 9, 9], "radius": 2}]},
        "kdr_box_collider_t": {"name": "b", "extent": [0, 1, 2], "vulnerability_multiplier": 2},
        "kdr_trianglemesh_collider_t": {"name": "m", "collider_object": "models/level.dae"}}}})");
    // Already BSON bytes, so it goes straight to the sink without add_bson_seed.
    sink.add("global_data.bson", full_global_data());
}
