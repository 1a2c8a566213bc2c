#pragma once
// One owned entity tree, deleted with its holder. A copy of the holder starts without it, since a tree
// has one owner.
#include "Core/entity.h"

class owned_tree_t {
public:
    owned_tree_t() = default;
    owned_tree_t(const owned_tree_t&) {}
    owned_tree_t& operator=(const owned_tree_t&) = delete;
    ~owned_tree_t() { destroy_tree(root_); }

    entity_t* get() const { return root_; }
    // Takes the tree, deleting the one held before.
    void reset(entity_t* root = nullptr) {
        if (root == root_)
            return;
        destroy_tree(root_);
        root_ = root;
    }

private:
    entity_t* root_ = nullptr;
};
