#pragma once
// An entity tree that its holder owns apart from its own children (a scene's HUD, loaded as a tree of
// its own): deleted with the holder. A copy of the holder starts without one, so the tree is never
// deleted twice.
#include "Core/entity.h"

class owned_tree_t {
public:
    owned_tree_t() = default;
    owned_tree_t(const owned_tree_t&) {}
    owned_tree_t& operator=(const owned_tree_t&) = delete;
    ~owned_tree_t() { destroy_tree(root_); }

    entity_t* get() const { return root_; }
    // Deletes the tree held so far and takes this one.
    void reset(entity_t* root = nullptr) {
        if (root == root_)
            return;
        destroy_tree(root_);
        root_ = root;
    }

private:
    entity_t* root_ = nullptr;
};
