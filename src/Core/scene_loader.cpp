/*
 * Turns a parsed JSON document into a tree of entities. Files and text both end in
 * create_from_document, which builds the root and passes its "child" object to build_children,
 * which recurses. Each node goes through the same order: create and apply properties, call the
 * visitor, post-load, attach to the parent (the root has none), then build its children. A
 * thread-local depth and serial mark which outermost build the thread is in.
 */
#include "Core/scene_loader.h"

#include <atomic>
#include <string>

#include "Core/binary_stream.h"
#include "Core/document_file.h"
#include "Core/entity_metaobject.h"
#include "Core/property_types.h"
#include "Json/json_bson.h"
#include "Json/json_text.h"

namespace {

// The first "child" member of a property object, when it is an object.
const json_object_t* children_of(const json_object_t* properties) {
    if (!properties)
        return nullptr;
    const json_value_t* child = properties->find(name_hash("child"));
    return child ? child->object() : nullptr;
}

// Shared by all threads, so two builds running at once get different numbers; the first is 1,
// leaving 0 free to mean no build.
std::atomic<uint64_t> builds_started{0};
thread_local int build_depth = 0;
thread_local uint64_t outermost_build = 0;

// Numbers the outermost build of this thread for as long as it runs.
struct build_scope_t {
    build_scope_t() {
        // Only the step from depth 0 takes a number. A document loaded during build 5 raises the
        // depth to 2 and still sees 5.
        if (build_depth++ == 0)
            outermost_build = ++builds_started;
    }
    ~build_scope_t() {
        if (--build_depth == 0)
            outermost_build = 0;
    }
    // A copy would run the destructor twice for one increment and unbalance the depth.
    build_scope_t(const build_scope_t&) = delete;
    build_scope_t& operator=(const build_scope_t&) = delete;
};

} // namespace

uint64_t scene_build_serial() { return outermost_build; }

entity_t* create_from_member(const json_object_t* properties, const json_member_t* member) {
    entity_metaobject_t* meta = find_metaobject(member->key);
    if (!meta)
        return nullptr;
    entity_t* e = meta->create();
    apply_properties(meta, e, properties);
    return e;
}

// Opens no build_scope_t of its own: called outside create_from_document, it leaves
// scene_build_serial at 0.
void build_children(entity_t* parent, const json_object_t* children, const scene_build_visitor_t& visit, int depth) {
    for (const json_member_t& member : children->members) {
        // A node that is not an object carries no properties; it is built with its defaults.
        const json_object_t* properties = member.value.object();
        entity_t* e = create_from_member(properties, &member);
        // The visitor runs before the null test so that it also hears of nodes whose class is
        // unknown, and before post_load, so it sees the entity with only its properties applied.
        if (visit)
            visit(e, member, depth);
        if (!e)
            continue;
        e->post_load();
        // Attached before its own children are built, so a grandchild is always added to an entity
        // that already hangs in the tree.
        parent->add_child(e);
        if (const json_object_t* grandchildren = children_of(properties))
            build_children(e, grandchildren, visit, depth + 1);
    }
}

entity_t* create_from_document(const json_object_t& document, const scene_build_visitor_t& visit) {
    if (document.members.empty())
        return nullptr;
    // Must live until the children are built, since nested loads read the depth it holds. An empty
    // document returned above and used up no number.
    build_scope_t scope;
    const json_member_t& first = document.members.front();
    const json_object_t* properties = first.value.object();
    entity_t* root = create_from_member(properties, &first);
    if (visit)
        visit(root, first, 0);
    if (!root)
        return nullptr;
    root->post_load();
    if (const json_object_t* children = children_of(properties))
        build_children(root, children, visit, 1);
    return root;
}

entity_t* load_scene(const char* name) {
    const std::string path = std::string(name ? name : "") + ".bson";
    // The document is freed when this function returns, so nothing in the built tree may keep a
    // pointer into it.
    std::unique_ptr<json_object_t> document = json_load_bson_file(path.c_str());
    return document ? create_from_document(*document) : nullptr;
}

bool scene_document_exists(const char* name) {
    if (!name || !*name)
        return false;
    const std::string path = std::string(name) + ".bson";
    binary_stream_t stream;
    return stream.open(path.c_str(), "rb", false);
}

entity_t* create_from_text(std::string_view text) {
    std::unique_ptr<json_object_t> document = json_parse_text(text);
    return document ? create_from_document(*document) : nullptr;
}
