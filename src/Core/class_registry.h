#pragma once
// The global metaobject list and class index counter, shared by the metaobject constructor and the
// core classes.
#include <cstdint>

class entity_metaobject_t;

struct class_registry_t {
    entity_metaobject_t* head = nullptr;
    uint32_t count = 0;
    bool core_started = false;
};

class_registry_t& class_registry();
// Builds the factories of entity_t, scene_t and folder_t, in that order, once.
void build_core_classes();
