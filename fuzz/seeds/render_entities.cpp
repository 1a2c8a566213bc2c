/*
 * Describes lights, models and model animations as JSON scene trees and passes them to
 * add_bson_seed. Most trees are fixed literals, while the one with many lights is joined together
 * in a loop. Messages listed under fuzz_messages refer to entities by the names set in the same
 * tree, and those without a "to" name no receiver. The last seed replaces expected values with
 * other kinds and with out-of-range numbers.
 */
#include <string>

#include "seeds/document_seeds.h"

KD_FUZZ_SEEDS(render_entities) {
    // The layers given here run from -1 to 4 and the types are 0, 1, 2 and 7, so both fields also
    // get values outside the 0 to 3 and 0 to 2 used in the other lights. "black" pairs a zero
    // colour with a nonzero intensity amplitude.
    add_bson_seed(sink, "lights.bson", R"({"scene_t": {"fuzz_frames": 40, "child": {
        "light_t": {"name": "sun", "light_type": 0, "fov": 60,
                    "initial_local_matrix": {"p": [0, 10, 0], "r": [45, 30, 0], "s": [1, 1, 1]}},
        "light_t": {"name": "spot", "light_type": 1, "fov": 120, "color": [1, 0.5, 0.25, 1]},
        "light_t": {"name": "lamp", "light_type": 2, "light_layer": 1, "color": [1, 0.5, 0, 0.5],
                    "initial_local_matrix": {"p": [1, 2, 3], "r": [0, 0, 0], "s": [10, 10, 10]}},
        "light_t": {"name": "flicker", "light_type": 2, "light_layer": 3, "color": [0.5, 0.5, 0.5, 0],
                    "intensity_amplitude": 1, "intensity_frequency": 2, "intensity_offset": 0.25},
        "light_t": {"name": "black", "light_type": 2, "color": [0, 0, 0, 0], "intensity_amplitude": 3,
                    "intensity_frequency": 7},
        "light_t": {"name": "high", "light_type": 2, "light_layer": 4, "ambient": [1, 1, 1, 1], "radius": 5},
        "light_t": {"name": "low", "light_type": 2, "light_layer": -1},
        "light_t": {"name": "odd", "light_type": 7},
        "folder_t": {"child": {"light_t": {"light_type": 2, "activate_at_startup": false}}}},
        "fuzz_messages": [{}, {"message": "deactivate", "to": "lamp"}, {"message": "activate", "to": "lamp"},
                          {"message": "pause", "to": "flicker"}, {"message": "resume", "to": "flicker"}]}})");

    // Three objects are left open here: the root, scene_t and child. The lines after the loop
    // close them.
    std::string many = R"({"scene_t": {"fuzz_frames": 2, "child": {)";
    // Layers cycle through 0 to 3, which puts 65 lights in each, and x equals the index so that no
    // two lights share a position.
    for (int i = 0; i < 260; ++i)
        many += R"("light_t": {"light_type": 2, "light_layer": )" + std::to_string(i % 4) +
                R"(, "initial_local_matrix": {"p": [)" + std::to_string(i) + R"(, 0, 0], "r": [0, 0, 0], "s": [1, 1, 1]}},)";
    // Each light ends in a comma. Overwriting the last one with a brace closes child, and the two
    // braces added next close scene_t and the root. The loop must add at least one light, or this
    // would overwrite the opening brace of child instead.
    many.back() = '}';
    many += "}}";
    add_bson_seed(sink, "many_lights.bson", many.c_str());

    // Messages spell their keys with spaces, "anim name", while the entities use underscores,
    // "anim_name"; the two are different keys. The "animate" messages to "ship" vary the blend
    // time and the loop flag, and one names an animation called "missing". The final pair,
    // deactivate and activate, has no receiver name.
    add_bson_seed(sink, "models.bson", R"({"kelodrav_scene_t": {"fuzz_frames": 60, "fuzz_stage": 0.333,
        "child": {
        "model_t": {"name": "ship", "object": "models/fuzz.sph", "grayscaleness_in_foreground": 0.25,
                    "is_static": false, "initial_local_matrix": {"p": [5, 0, 0], "r": [0, 90, 0], "s": [2, 2, 2]},
                    "child": {"modelanim_t": {"name": "anim", "anim_name": "run", "anim_rate": 2, "anim_loop": true},
                              "modelanim_t": {"anim_name": "walk"}}},
        "model_t": {"name": "loop", "object": "models/fuzz_loop"},
        "model_t": {"name": "still", "object": "models/fuzz_still"},
        "model_t": {"name": "unbound", "object": "models/nothing", "child": {"modelanim_t": {"anim_name": "walk"}}},
        "model_t": {"name": "empty", "object": ""},
        "folder_t": {"child": {"modelanim_t": {"anim_name": "walk"}}}},
        "fuzz_messages": [
          {"message": "animate", "to": "ship", "anim name": "walk", "anim loop": true},
          {},
          {"message": "animate", "to": "ship", "anim name": "run", "anim loop": false, "anim blend time": 0.2},
          {"message": "animate", "to": "ship", "anim name": "walk", "anim blend time": 1},
          {"message": "animate", "to": "anim", "anim name": "walk", "anim blend time": 0.1},
          {"message": "animate", "anim name": "blink", "anim loop": true},
          {"message": "set anim frame", "to": "ship", "anim name": "walk", "anim time": 1.5},
          {"message": "animate", "to": "loop", "anim name": "stop_animation"},
          {"message": "animate", "anim name": 7, "anim loop": "yes"},
          {"message": "set anim frame", "anim time": 3},
          {"message": "animate", "to": "ship", "anim name": "missing", "anim loop": true, "anim blend time": 2},
          {"message": "deactivate", "to": "ship"},
          {"message": "activate", "to": "ship"},
          {"message": "deactivate"},
          {"message": "activate"}]}})");

    // Here the model itself is the root, so the fuzz_ settings and the messages sit on it rather
    // than on a scene.
    add_bson_seed(sink, "model_root.bson", R"({"model_t": {"object": "models/fuzz", "fuzz_frames": 10, "fuzz_force": true,
        "activate_at_startup": false, "child": {"light_t": {"light_type": 2}, "modelanim_t": {"anim_name": "run"}},
        "fuzz_messages": [{"message": "animate", "anim name": "run", "anim loop": true, "anim blend time": 0.5},
                          {"message": "animate", "anim name": "walk", "anim blend time": 0.5}]}})");

    // Values of the wrong kinds and out of range.
    add_bson_seed(sink, "wrong_kinds.bson", R"({"scene_t": {"fuzz_frames": 1000, "fuzz_stage": -3, "child": {
        "light_t": {"color": "red", "ambient": [1], "fov": [], "light_type": 2.9, "light_layer": 1e30,
                    "intensity_amplitude": 1e38, "intensity_frequency": -1e38, "intensity_offset": {}},
        "model_t": {"object": [1], "is_static": "no", "grayscaleness_in_foreground": "x"},
        "model_t": {"object": 12345, "excluded": true},
        "modelanim_t": {"anim_name": 4, "anim_rate": [], "anim_loop": 2}},
        "fuzz_messages": 5}})");
}
