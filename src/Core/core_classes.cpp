// The factories of the engine's three own classes. They are built together, first, so that
// entity_t, scene_t and folder_t are class indices 0, 1 and 2 whatever order the units start in.
#include "Core/class_registry.h"
#include "Core/entity.h"
#include "Core/folder.h"
#include "Core/property_types.h"
#include "Core/scene.h"

namespace {

struct entity_t_factory_t final : entity_factory_t<entity_t> {
    entity_t_factory_t() : entity_factory_t("entity_t", nullptr, "Icons\\object.png") {
        add_stringhash_property(this, "name", &entity_t::name);
        add_bool_property(this, "excluded", &entity_t::excluded);
        add_bool_property(this, "excluded_on_vita", &entity_t::excluded_on_vita);
        add_bool_property(this, "activate_at_startup", &entity_t::activate_at_startup);
        add_float4x4_property(this, "initial_local_matrix", &entity_t::initial_local_matrix);
        add_bool_property(this, "keep_me_alive", &entity_t::keep_me_alive);
    }
};

struct scene_t_factory_t final : entity_factory_t<scene_t> {
    explicit scene_t_factory_t(entity_metaobject_t* base) : entity_factory_t("scene_t", base, "Icons\\world.png") {}
};

struct folder_t_factory_t final : entity_factory_t<folder_t> {
    explicit folder_t_factory_t(entity_metaobject_t* base)
        : entity_factory_t("folder_t", base, "Icons\\folder.png") {}
};

struct core_started_mark_t {
    core_started_mark_t() { class_registry().core_started = true; }
};

struct core_classes_t {
    core_started_mark_t mark; // first, so the factories below do not start the core classes again
    entity_t_factory_t entity;
    scene_t_factory_t scene{&entity};
    folder_t_factory_t folder{&entity};
};

core_classes_t& core_classes() {
    static core_classes_t classes;
    return classes;
}

// Every factory is static: make sure the core ones exist even in a program that has no others.
[[maybe_unused]] const bool core_built_at_start = (build_core_classes(), true);

} // namespace

class_registry_t& class_registry() {
    static class_registry_t registry;
    return registry;
}

void build_core_classes() { core_classes(); }

entity_metaobject_t* entity_t::get_factory() { return &core_classes().entity; }
entity_metaobject_t* scene_t::get_factory() { return &core_classes().scene; }
entity_metaobject_t* folder_t::get_factory() { return &core_classes().folder; }

int force_link_factories() {
    return int(entity_t::static_class_index() + scene_t::static_class_index() + folder_t::static_class_index());
}
