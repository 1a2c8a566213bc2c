/*
 * Builds the entities of a BSON scene through the engine's own loader and prints what became of
 * each node the loader reports, then the totals. Unreadable, empty or malformed input is refused
 * before the class tree is linked and building starts. The loader calls back with each node, and
 * print_node compares the node's keys with the properties of the class that was built. The
 * finished tree is destroyed before a successful return.
 */
#include <cstdio>
#include <string>

#include "Core/entity_metaobject.h"
#include "Core/property_descriptor.h"
#include "Core/scene_loader.h"
#include "Json/json_bson.h"
#include "commands.h"
#include "file_io.h"

namespace {

std::string hex(uint32_t v) {
    // "0x", eight digits and the terminator take 11 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

// Climbs from the class through its bases, so an inherited property counts as read.
bool has_property(const entity_metaobject_t* meta, stringhash key) {
    for (const entity_metaobject_t* m = meta; m; m = m->base)
        for (const auto& d : m->properties)
            if (d->name_hash == key)
                return true;
    return false;
}

// One line for a built node: class, name, id and what the engine made of it; then the members that no
// property of its class reads.
void print_node(entity_t* e, const json_member_t& node, int depth) {
    const std::string indent(size_t(depth) * 2, ' ');
    // Must come before the class lookup below, which needs an entity.
    if (!e) {
        std::printf("%s%s skipped: no class has this hash; its subtree is skipped too\n", indent.c_str(),
                    hex(node.key.value).c_str());
        return;
    }
    const entity_metaobject_t* meta = e->get_metaobject();
    const json_object_t* properties = node.value.object();
    std::string line = indent + (meta->class_name ? meta->class_name : hex(meta->class_hash.value));
    // The document's text is preferred; without a string there, the entity's name hash is shown,
    // or nothing when that is zero.
    const json_value_t* name = properties ? properties->find(name_hash("name")) : nullptr;
    // Appended piece by piece: g++ 12 warns (-Wrestrict) on the temporaries of " " + s.
    if (name && name->string()) {
        line += " \"";
        line += *name->string();
        line += '"';
    } else if (e->name.value) {
        line += ' ';
        line += hex(e->name.value);
    }
    line += " id ";
    line += std::to_string(e->id);
    if (e->excluded)
        line += ", excluded";
    if (!e->activate_at_startup)
        line += ", not at start-up";
    if (!properties)
        line += ", no properties (the node is not an object)";
    std::printf("%s\n", line.c_str());

    if (!properties)
        return;
    std::string unread;
    // Keys are listed by hash: unread keys 0x1 and 0x2 give "0x00000001, 0x00000002". The child
    // key is never reported.
    for (const json_member_t& m : properties->members)
        if (m.key != name_hash("child") && !has_property(meta, m.key))
            unread += (unread.empty() ? "" : ", ") + hex(m.key.value);
    if (!unread.empty())
        std::printf("%s  not read: %s\n", indent.c_str(), unread.c_str());
}

} // namespace

int cmd_scene(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("scene: give IN.bson");
    const std::string& in = args[0];
    std::string bytes, why;
    if (!kdtool_read_file(in, bytes, &why))
        return kdtool_fail("scene: " + in + ": " + why);
    if (bytes.empty())
        return kdtool_fail("scene: " + in + ": the file is empty");
    std::string error;
    auto doc = json_read_bson(bytes.data(), bytes.size(), &error);
    if (!doc)
        return kdtool_fail("scene: " + in + ": " + error);
    // The unknown-class message further down takes the first member, so there has to be one.
    if (doc->members.empty())
        return kdtool_fail("scene: " + in + ": the document is empty");

    // As the engine starts: ids from 1, the class tree linked.
    entity_id_map_reserve_zero();
    link_class_tree();
    int built = 0, skipped = 0;
    entity_t* root = create_from_document(*doc, [&](entity_t* e, const json_member_t& node, int depth) {
        // The conditional picks the counter itself, so the increment lands on built or skipped.
        ++(e ? built : skipped);
        print_node(e, node, depth);
    });
    if (!root)
        return kdtool_fail("scene: " + in + ": the root's class " + hex(doc->members.front().key.value) +
                           " is not known");
    std::printf("%d %s built, %d %s skipped\n", built, built == 1 ? "entity" : "entities", skipped,
                skipped == 1 ? "node" : "nodes");
    destroy_tree(root);
    return 0;
}
