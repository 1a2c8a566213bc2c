#include <map>

#include "Core/entity.h"

namespace {

struct id_map_t {
    std::map<uint32_t, entity_t*> entries;
    uint32_t counter = 0;
};

id_map_t& id_map() {
    static id_map_t m;
    return m;
}

} // namespace

uint32_t entity_id_map_register(entity_t* e) {
    id_map_t& m = id_map();
    const uint32_t id = m.counter++;
    m.entries.insert_or_assign(id, e);
    return id;
}

void entity_id_map_release(entity_t* e) {
    if (e->id == 0)
        return;
    id_map_t& m = id_map();
    auto it = m.entries.find(e->id);
    // Another entity may have been given this id since (ids restored by the rewind); its entry stays.
    if (it != m.entries.end() && it->second == e)
        m.entries.erase(it);
}

void entity_id_map_reserve_zero() {
    id_map_t& m = id_map();
    m.entries.try_emplace(0u, nullptr);
    ++m.counter;
}

void entity_id_map_reset() { id_map() = id_map_t{}; }

entity_t* entity_id_map_find(const uint32_t& id) { return entity_id_map_lookup(id); }

entity_t* entity_id_map_lookup(uint32_t id) {
    if (id == 0)
        return nullptr;
    const id_map_t& m = id_map();
    auto it = m.entries.find(id);
    return it == m.entries.end() ? nullptr : it->second;
}

void entity_id_map_insert(entity_t* e) { id_map().entries.insert_or_assign(e->id, e); }

void entity_id_map_erase(entity_t* e) { id_map().entries.erase(e->id); }

uint32_t entity_id_map_next_id() { return id_map().counter; }
