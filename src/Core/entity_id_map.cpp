/*
 * Hands out entity ids from a running counter and keeps the process-wide table that turns an id
 * back into its entity.
 */
#include "Core/entity.h"
#include "Core/entity_id_table.h"

namespace {

entity_id_table_t& id_map() { return detail::entity_ids; }

} // namespace

uint32_t entity_id_map_register(entity_t* e) {
    entity_id_table_t& m = id_map();
    const uint32_t id = m.counter++;
    m.assign(id, e);
    return id;
}

void entity_id_map_release(entity_t* e) {
    if (e->id == 0)
        return;
    entity_id_table_t& m = id_map();
    entity_t** at = m.find(e->id);
    // Another entity may have been given this id since (ids restored by the rewind); its entry stays.
    if (at && *at == e)
        m.erase(e->id);
}

void entity_id_map_reserve_zero() {
    entity_id_table_t& m = id_map();
    if (!m.find(0))
        m.assign(0, nullptr);
    // Moves on even when 0 is already entered, so each call uses up an id. On a fresh table the
    // counter goes from 0 to 1, which the first registered entity takes.
    ++m.counter;
}

void entity_id_map_reset() { id_map() = entity_id_table_t{}; }

entity_t* entity_id_map_find(const uint32_t& id) { return entity_id_map_lookup(id); }

void entity_id_map_insert(entity_t* e) { id_map().assign(e->id, e); }

void entity_id_map_erase(entity_t* e) { id_map().erase(e->id); }

uint32_t entity_id_map_next_id() { return id_map().counter; }
