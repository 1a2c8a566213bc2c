/*
 * Checks how merge_entity_t fills itself with the children of another scene document. Tests write
 * documents as binary JSON into a scratch folder that is also the working folder, build a tree
 * from JSON text, which runs the merges during the load, and walk first_child and next_sibling to
 * see what arrived. A document has to be on disk before the tree that names it is built. The last
 * test calls post_load directly on an entity it made itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/file_fixture.h"
#include "Core/scene_loader.h"
#include "Gui/merge_entity.h"
#include "Json/bson_writer.h"
#include "Json/json_text.h"

namespace {

struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};
using tree_ptr = std::unique_ptr<entity_t, tree_deleter>;

// Scene documents written as .bson files into a working folder of the test's own.
class MergeEntity : public ::testing::Test {
protected:
    // The text may repeat a key, as sibling elements of one type do, so parsing and BSON writing
    // both have to keep duplicates and their order. The ASSERTs end only this helper, not the
    // calling test, which goes on without the file.
    void document(const std::string& name, const std::string& text) {
        std::unique_ptr<json_object_t> doc = json_parse_text(text);
        ASSERT_TRUE(doc) << text;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(json_write_bson(*doc, bytes));
        folder_.write(name + ".bson", bytes);
    }
    // A failed load is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value; the caller still gets the null pointer.
    static tree_ptr build(const std::string& text) {
        tree_ptr root(create_from_text(text));
        EXPECT_TRUE(root) << text;
        return root;
    }
    // Names of the children, in order.
    static std::vector<uint32_t> child_names(const entity_t* e) {
        std::vector<uint32_t> names;
        for (const entity_t* c = e->first_child; c; c = c->next_sibling)
            names.push_back(c->name.value);
        return names;
    }

    // Declared before inside_, which takes its path while being constructed; members are destroyed
    // in reverse order, so inside_ goes first.
    scratch_folder_t folder_{"merge_entity"};
    working_folder_t inside_{folder_.path()};
};

TEST_F(MergeEntity, TakesTheChildrenOfTheDocumentsRootInOrder) {
    document("gui/panel", R"({"gui_elem_t": {"name": "dropped_root", "pos": [9, 9, 9], "child": {
        "gui_elem_t": {"name": "first", "child": {"gui_elem_t": {"name": "grandchild"}}},
        "gui_elem_t": {"name": "second"}}}})");
    tree_ptr root = build(R"({"gui_elem_t": {"child": {"merge_entity_t": {"name": "merge", "scene_file": "gui/panel",
                                                                            "pos": [1, 2, 3]}}}})");
    entity_t* merge = root->find_by_name("merge");
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(child_names(merge), (std::vector<uint32_t>{stringhash("first").value, stringhash("second").value}));
    // The children must point at the merge entity, not at the loaded root they were taken from.
    EXPECT_EQ(merge->first_child->parent, merge);
    EXPECT_EQ(child_names(merge->first_child), (std::vector<uint32_t>{stringhash("grandchild").value}));
    EXPECT_EQ(static_cast<merge_entity_t*>(merge)->pos, (float3{1, 2, 3})) << "the loaded root's properties are dropped";
    EXPECT_EQ(root->find_by_name("dropped_root"), nullptr);

    root->activate(false);
    EXPECT_TRUE(root->find_by_name("grandchild")->is_active()) << "merged children activate with the tree";
}

TEST_F(MergeEntity, AMissingOrEmptyDocumentLeavesItChildless) {
    for (const char* file : {"gui/nowhere", ""}) {
        tree_ptr root = build(std::string(R"({"merge_entity_t": {"scene_file": ")") + file + R"("}})");
        EXPECT_EQ(root->first_child, nullptr) << file;
    }
    document("gui/empty", R"({"gui_elem_t": {}})");
    tree_ptr root = build(R"({"merge_entity_t": {"scene_file": "gui/empty"}})");
    EXPECT_EQ(root->first_child, nullptr);
}

TEST_F(MergeEntity, CyclesEndWithTheRepeatedMergeLeftEmpty) {
    // A merges itself.
    document("gui/self", R"({"gui_elem_t": {"child": {"gui_elem_t": {"name": "a"},
                                                      "merge_entity_t": {"name": "again", "scene_file": "gui/self"}}}})");
    // The outer merge takes "a" and "again"; "again" names the document still being merged, so it
    // stays in the tree with no children.
    tree_ptr self = build(R"({"merge_entity_t": {"scene_file": "gui/self"}})");
    EXPECT_EQ(child_names(self.get()), (std::vector<uint32_t>{stringhash("a").value, stringhash("again").value}));
    EXPECT_EQ(self->find_by_name("again")->first_child, nullptr);

    // B and C merge each other.
    document("gui/b", R"({"gui_elem_t": {"child": {"merge_entity_t": {"name": "to_c", "scene_file": "gui/c"}}}})");
    document("gui/c", R"({"gui_elem_t": {"child": {"merge_entity_t": {"name": "to_b", "scene_file": "GUI/B"}}}})");
    tree_ptr b = build(R"({"merge_entity_t": {"scene_file": "gui/b"}})");
    // The chain is gui/b, then gui/c in to_c, then GUI/B in to_b, which is refused because gui/b
    // is still open at the top.
    entity_t* to_c = b->find_by_name("to_c");
    ASSERT_NE(to_c, nullptr);
    entity_t* to_b = to_c->find_by_name("to_b");
    ASSERT_NE(to_b, nullptr);
    EXPECT_EQ(to_b->first_child, nullptr) << "the same document under another spelling is the same document";

    // The same document twice side by side is no cycle.
    document("gui/leaf", R"({"gui_elem_t": {"child": {"gui_elem_t": {"name": "leaf"}}}})");
    // The first merge is finished when the second starts, so only documents open on the current
    // chain may count as repeats; remembering each one seen would give one leaf instead of two.
    tree_ptr twice = build(R"({"gui_elem_t": {"child": {"merge_entity_t": {"scene_file": "gui/leaf"},
                                                        "merge_entity_t": {"scene_file": "gui/leaf"}}}})");
    EXPECT_EQ(twice->find_all_by_name("leaf").size(), 2u);
}

TEST_F(MergeEntity, EverySpellingOfADocumentIsTheSameDocument) {
    document("m", R"({"gui_elem_t": {"child": {"gui_elem_t": {"name": "a"},
        "merge_entity_t": {"name": "plain", "scene_file": "m"}, "merge_entity_t": {"name": "dot", "scene_file": "./m"},
        "merge_entity_t": {"name": "dots", "scene_file": "././m"},
        "merge_entity_t": {"name": "around", "scene_file": "gui/../m"},
        "merge_entity_t": {"name": "slashes", "scene_file": ".//m"}}}})");
    for (const char* outer : {"m", "./m", "././m"}) {
        SCOPED_TRACE(outer);
        tree_ptr root = build(std::string(R"({"merge_entity_t": {"scene_file": ")") + outer + R"("}})");
        // A spelling that was not recognised would merge m once more and bring a second "a". Three
        // outer and five inner spellings make 15 pairs.
        EXPECT_EQ(root->find_all_by_name("a").size(), 1u);
        for (const char* inner : {"plain", "dot", "dots", "around", "slashes"}) {
            entity_t* e = root->find_by_name(inner);
            ASSERT_NE(e, nullptr) << inner;
            EXPECT_EQ(e->first_child, nullptr) << inner;
        }
    }
}

// Counts the merge entities of a tree and those of them that took a document's children.
void count_merges(const entity_t* e, uint32_t& merges, uint32_t& filled) {
    if (e->is_kind_of(merge_entity_t::static_class_index())) {
        ++merges;
        filled += e->first_child != nullptr;
    }
    for (const entity_t* c = e->first_child; c; c = c->next_sibling)
        count_merges(c, merges, filled);
}

TEST_F(MergeEntity, OneLoadMergesABoundedNumberOfDocuments) {
    // Level k's two documents each merge both of level k + 1: no cycle, but 2,046 merges in all.
    for (int level = 1; level <= 10; ++level)
        for (char side : {'a', 'b'}) {
            // Level k is named by 2^k merge entities, so levels 1 to 10 give 2 + 4 + ... + 1024 =
            // 2046. Level 10 holds only a plain leaf and ends the chain.
            const std::string next = "gui/level" + std::to_string(level + 1);
            document("gui/level" + std::to_string(level) + side,
                     level == 10 ? R"({"gui_elem_t": {"child": {"gui_elem_t": {"name": "leaf"}}}})"
                                 : R"({"gui_elem_t": {"child": {"merge_entity_t": {"scene_file": ")" + next +
                                       R"(a"}, "merge_entity_t": {"scene_file": ")" + next + R"(b"}}}})");
        }
    const std::string top = R"({"gui_elem_t": {"child": {"merge_entity_t": {"scene_file": "gui/level1a"},
                                                       "merge_entity_t": {"scene_file": "gui/level1b"}}}})";
    testing::internal::CaptureStderr();
    tree_ptr root = build(top);
    const std::string log = testing::internal::GetCapturedStderr();
    uint32_t merges = 0, filled = 0;
    count_merges(root.get(), merges, filled);
    EXPECT_EQ(filled, merge_entity_max_merges);
    // A refused merge takes no children, so the merges below it never come into being and the
    // total stays under 2046.
    EXPECT_LT(merges, 2046u);
    EXPECT_NE(log.find("merge entity: more than 1024 documents merged in one load"), std::string::npos) << log;
    // The search starts at index 1 to step past the message at index 0, so a hit is a second one.
    EXPECT_EQ(log.find("merge entity", 1), std::string::npos) << "one line per load: " << log;

    // The budget is the load's: the next load has its own.
    testing::internal::CaptureStderr();
    tree_ptr again = build(top);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("merge entity"), 0u);
    merges = filled = 0;
    count_merges(again.get(), merges, filled);
    EXPECT_EQ(filled, merge_entity_max_merges);
}

TEST_F(MergeEntity, ChildrenItHoldsAtPostLoadAreReplaced) {
    document("gui/panel", R"({"gui_elem_t": {"child": {"gui_elem_t": {"name": "merged"}}}})");
    // m lives on the stack and is never handed to destroy_tree; the loop at the end frees its
    // children.
    merge_entity_t m;
    m.scene_file = "gui/panel";
    auto* old = new gui_elem_t();
    old->name = stringhash("old");
    m.add_child(old);
    // Called by hand, since no loader built m. The document's children replace old, which the test
    // does not touch afterwards.
    m.post_load();
    EXPECT_EQ(child_names(&m), (std::vector<uint32_t>{stringhash("merged").value}));
    // Each child is unlinked before it is destroyed, so first_child moves on and never points at a
    // freed entity.
    while (entity_t* c = m.first_child) {
        m.remove_child(c);
        destroy_tree(c);
    }
}

} // namespace
