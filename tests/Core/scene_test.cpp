/*
 * Builds entity trees from JSON text or BSON files and checks their structure, then switches them
 * on and off. A document's first member names the root's class, and its "child" object holds the
 * children, keyed by class. Loading leaves the tree inactive, with a pending flag on the entities
 * due to start; activate sets those flags anew and wakes the tree. Helpers turn a tree into a
 * short string, so a test can compare structure or active entities in one step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Core/file_fixture.h"
#include "Core/folder.h"
#include "Core/scene.h"
#include "Core/scene_loader.h"
#include "Json/bson_writer.h"
#include "Json/json_text.h"

namespace {

// Notes what it saw at post-load.
class load_probe_t : public entity_t {
    KD_ENTITY_CLASS(load_probe_t)
public:
    void post_load() override {
        // The base runs first, so the probe records the links as they are once entity_t has
        // finished its own work.
        entity_t::post_load();
        had_children_at_post_load = first_child != nullptr;
        had_parent_at_post_load = parent != nullptr;
        ++post_loads;
    }
    // Both start as false, so they mean something only together with post_loads, which shows that
    // the hook really ran.
    bool had_children_at_post_load = false, had_parent_at_post_load = false;
    int post_loads = 0;
};

KD_ENTITY_FACTORY(load_probe_t, entity_t, "Icons\\object.png") {}

// Frees the root together with everything below it. unique_ptr does not call it for a null root,
// so a failed load needs no special care.
struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};
using tree_ptr = std::unique_ptr<entity_t, tree_deleter>;

tree_ptr from_text(const char* text) { return tree_ptr(create_from_text(text)); }

// The tree as "class:name" in pre-order, with brackets around children.
std::string shape(entity_t* e) {
    // Compares the exact metaobject, so whatever is none of the three known classes prints as
    // "probe".
    auto label = [](entity_t* x) {
        std::string cls = x->get_metaobject() == scene_t::get_factory()    ? "scene"
                          : x->get_metaobject() == folder_t::get_factory() ? "folder"
                          : x->get_metaobject() == entity_t::get_factory() ? "entity"
                                                                           : "probe";
        // An entity keeps only the hash of its name, so the text is found by trying candidates. A
        // name that is not in this list prints as the bare class; add it here before using it in a
        // test.
        for (const char* n : {"a", "b", "c", "d", "e", "root"})
            if (x->name == stringhash(n))
                return cls + ":" + n;
        return cls;
    };
    std::string s = label(e);
    if (e->first_child) {
        s += "{";
        for (entity_t* c = e->first_child; c; c = c->next_sibling) {
            if (c != e->first_child)
                s += ' ';
            s += shape(c);
        }
        s += "}";
    }
    return s;
}

// Walks the tree from root; passing root to next_in_tree keeps the walk inside this subtree, and
// null ends it.
bool any_active(entity_t* root) {
    for (entity_t* e = root; e; e = e->next_in_tree(root))
        if (e->is_active())
            return true;
    return false;
}

// Keys are class names, so two siblings of one class repeat a key. The parser has to keep both
// members, and in order.
const char* two_folders = R"({
    "scene_t": {"name": "root", "child": {
        "folder_t": {"name": "a"},
        "folder_t": {"name": "b", "child": {"entity_t": {"name": "c", "activate_at_startup": false}}}
    }}
})";

TEST(SceneLoad, FoldersAndEntitiesInDocumentOrderInactive) {
    tree_ptr root = from_text(two_folders);
    ASSERT_TRUE(root);
    EXPECT_EQ(shape(root.get()), "scene:root{folder:a folder:b{entity:c}}");
    EXPECT_FALSE(any_active(root.get()));
    EXPECT_EQ(root->parent, nullptr);
    entity_t* c = root->find_by_name("c");
    // c turns activate_at_startup off and so is not armed, while b leaves it at its default and
    // is. Neither is active yet.
    EXPECT_FALSE(c->flags & entity_flag_pending);
    EXPECT_TRUE(root->find_by_name("b")->flags & entity_flag_pending);
}

TEST(SceneLoad, FromBsonFile) {
    scratch_folder_t dir("scene_fixture");
    auto doc = json_parse_text(two_folders);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(json_write_bson(*doc, bytes));
    dir.write("scenes/level.bson", bytes);
    // load_scene takes the path without its extension; the file on disk is level.bson.
    tree_ptr root(load_scene(dir.path("scenes/level").c_str()));
    ASSERT_TRUE(root);
    EXPECT_EQ(shape(root.get()), "scene:root{folder:a folder:b{entity:c}}");

    EXPECT_EQ(load_scene(dir.path("scenes/missing").c_str()), nullptr);
    // Without its last three bytes the document is shorter than it claims, and the load must
    // return null instead of part of a tree.
    bytes.resize(bytes.size() - 3);
    dir.write("scenes/cut.bson", bytes);
    EXPECT_EQ(load_scene(dir.path("scenes/cut").c_str()), nullptr);
    EXPECT_EQ(load_scene(nullptr), nullptr);

    // What is there to read exists, damaged or not; a missing one, a folder or no name does not.
    EXPECT_TRUE(scene_document_exists(dir.path("scenes/level").c_str()));
    EXPECT_TRUE(scene_document_exists(dir.path("scenes/cut").c_str()));
    EXPECT_FALSE(scene_document_exists(dir.path("scenes/missing").c_str()));
    // A folder whose name fits the pattern must still not count as a document.
    std::filesystem::create_directories(dir.path("scenes/folder.bson"));
    EXPECT_FALSE(scene_document_exists(dir.path("scenes/folder").c_str()));
    EXPECT_FALSE(scene_document_exists(""));
    EXPECT_FALSE(scene_document_exists(nullptr));
}

TEST(SceneLoad, UnknownClassesAndIgnoredMembers) {
    struct row {
        const char* what;
        const char* text;
        const char* shape; // empty: no tree
    } rows[] = {
        {"unknown child vanishes with its subtree",
         R"({"scene_t": {"child": {"folder_t": {"name": "a"}, "nobody_t": {"name": "x", "child": {"folder_t": {"name": "b"}}},
                                   "folder_t": {"name": "c"}}}})",
         "scene{folder:a folder:c}"},
        {"unknown root gives nothing", R"({"nobody_t": {"child": {"folder_t": {}}}})", ""},
        {"empty document", "{}", ""},
        {"text that does not parse", R"({"scene_t": )", ""},
        {"only the first child member",
         R"({"scene_t": {"child": {"folder_t": {"name": "a"}}, "child": {"folder_t": {"name": "b"}}}})",
         "scene{folder:a}"},
        {"only the first document member", R"({"folder_t": {"name": "a"}, "scene_t": {"name": "b"}})", "folder:a"},
        {"a node that is no object gets its defaults", R"({"scene_t": {"child": {"folder_t": 5, "entity_t": "x"}}})",
         "scene{folder entity}"},
        {"a child member that is no object is ignored", R"({"scene_t": {"name": "root", "child": [1, 2]}})",
         "scene:root"},
        {"the root may be any class", R"({"entity_t": {"name": "e", "child": {"scene_t": {}}}})", "entity:e{scene}"},
    };
    for (const row& r : rows) {
        tree_ptr root = from_text(r.text);
        // A null root is compared as an empty string, which is what the rows without a tree
        // expect.
        EXPECT_EQ(root ? shape(root.get()) : "", r.shape) << r.what;
    }
}

TEST(SceneLoad, PostLoadRunsBeforeChildrenAreAttached) {
    // Three levels, so that "a" ends up with both a parent and a child and still must have seen
    // neither. An override of post_load therefore cannot rely on its relatives.
    tree_ptr root = from_text(R"({"load_probe_t": {"name": "root", "child": {
        "load_probe_t": {"name": "a", "child": {"load_probe_t": {"name": "b"}}}}}})");
    ASSERT_TRUE(root);
    for (entity_t* e = root.get(); e; e = e->next_in_tree(root.get())) {
        // The cast holds because each node in this document is a load_probe_t.
        auto* p = static_cast<load_probe_t*>(e);
        EXPECT_EQ(p->post_loads, 1);
        EXPECT_FALSE(p->had_children_at_post_load);
        EXPECT_FALSE(p->had_parent_at_post_load);
    }
    // Shows that the links were made afterwards; without this, the false flags could also come
    // from a tree that was never joined.
    EXPECT_EQ(shape(root.get()), "probe:root{probe:a{probe:b}}");
}

// Joins the first letters of the active entities' names in tree order: "scene:root{...}" gives
// "r". Each active entity needs a name that shape knows. For a leaf without one, find returns
// npos, npos + 1 is 0, and the letter would come from the class.
std::string active_names(entity_t* root) {
    std::string s;
    for (entity_t* e = root; e; e = e->next_in_tree(root))
        if (e->is_active())
            s += shape(e).substr(shape(e).find(':') + 1, 1);
    return s;
}

TEST(SceneActivation, ReArmsFromActivateAtStartupEveryTime) {
    tree_ptr root = from_text(R"({"scene_t": {"name": "root", "child": {
        "folder_t": {"name": "a", "child": {"entity_t": {"name": "b"}}},
        "folder_t": {"name": "c", "activate_at_startup": false, "child": {"entity_t": {"name": "d"}}},
        "entity_t": {"name": "e", "excluded": true}}}})");
    ASSERT_TRUE(root);
    // Whatever the flags were, activation starts from activate_at_startup again.
    root->find_by_name("c")->flags |= entity_flag_pending;
    // The flags of b and c are now the reverse of what their settings ask for, so an activation
    // that trusted them would start c and skip b.
    root->find_by_name("b")->flags &= ~entity_flag_pending;
    root->activate(false);
    const std::string first = active_names(root.get());
    // c is off by its own setting, d stays off beneath it, and e is excluded.
    EXPECT_EQ(first, "rab");
    root->deactivate();
    EXPECT_FALSE(any_active(root.get()));
    root->find_by_name("a")->handle_message(name_hash("activate"), nullptr); // parent inactive: nothing
    root->activate(false);
    // Neither the first run nor the message sent in between may change which entities start.
    EXPECT_EQ(active_names(root.get()), first);
    root->deactivate();
}

// Core leaves the render settings and the master volume to the layers above it: with the hooks unset
// an activation re-arms the tree and nothing else; set, they run around the tree's activation.
TEST(SceneActivation, AsksTheLayersAboveThroughItsHooks) {
    // The hooks are global, so they are saved here and put back at the end for the tests that
    // follow.
    const scene_activation_hooks_t saved = scene_activation_hooks;
    scene_activation_hooks = {};
    {
        scene_t s;
        s.activate(false);
        EXPECT_TRUE(s.is_active());
        s.deactivate();
    }

    // A lambda can use a static without capturing it, so both hooks stay convertible to plain
    // function pointers. The string outlives one run of the test, hence the clear when tests are
    // repeated in one process.
    static std::string calls;
    calls.clear();
    scene_activation_hooks.reset_render_settings = [] { calls += "reset "; };
    scene_activation_hooks.activated = [] { calls += "activated "; };
    {
        scene_t s;
        s.activate(false);
        EXPECT_EQ(calls, "reset activated ");
        s.deactivate();
        s.activate(false);
        // Each activation calls both hooks again, and deactivate adds no call of its own.
        EXPECT_EQ(calls, "reset activated reset activated ");
    }
    scene_activation_hooks = saved;
}

} // namespace
