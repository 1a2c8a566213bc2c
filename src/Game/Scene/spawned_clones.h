#pragma once
// The clones a stage makes of its prototypes at run time, waiting for the spawned-entity upkeep, each
// with the id of the prototype it came from. The list owns its clones: they are deleted with it, and a
// copy of the list (a copied stage scene) starts empty. Temporary: the upkeep that activates and
// retires them comes with the stage scene.
#include <cstdint>
#include <vector>

class entity_t;

class spawned_clones_t {
public:
    struct spawn_t {
        entity_t* entity;   // owned
        uint32_t prototype; // entity id
    };

    spawned_clones_t() = default;
    spawned_clones_t(const spawned_clones_t&) {}
    spawned_clones_t& operator=(const spawned_clones_t&) = delete;
    ~spawned_clones_t() { clear(); }

    void add(entity_t* clone, uint32_t prototype) { pending.push_back({clone, prototype}); }
    // Deletes every clone with its subtree; the list keeps its room.
    void clear();

    std::vector<spawn_t> pending;
};
