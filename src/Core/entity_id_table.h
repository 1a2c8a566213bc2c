#pragma once
// The process-wide table from entity id to entity, read inline by every entity reference.
#include <cstddef>
#include <cstdint>
#include <vector>

class entity_t;

// Open addressing with linear probing over a power-of-two table, at most half full. Ids are given
// out in sequence, so the id itself spreads them: a lookup is usually one slot, with no node to chase
// (entity references are resolved many times a frame). Removal shifts the following run back, so no
// tombstones build up over a long run of clones made and deleted.
class entity_id_table_t {
public:
    entity_t** find(uint32_t id) {
        if (slots_.empty())
            return nullptr;
        for (size_t i = id & mask();; i = (i + 1) & mask()) {
            slot_t& s = slots_[i];
            if (!s.used)
                return nullptr;
            if (s.id == id)
                return &s.entity;
        }
    }

    void assign(uint32_t id, entity_t* e) {
        if (entity_t** at = find(id)) {
            *at = e;
            return;
        }
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        place(id, e);
        ++count_;
    }

    void erase(uint32_t id) {
        if (slots_.empty())
            return;
        size_t hole = id & mask();
        for (;; hole = (hole + 1) & mask()) {
            if (!slots_[hole].used)
                return;
            if (slots_[hole].id == id)
                break;
        }
        // Move back every entry of the run after the hole that may sit there (its home slot is not
        // cyclically between the hole and its own place).
        for (size_t i = (hole + 1) & mask(); slots_[i].used; i = (i + 1) & mask()) {
            const size_t home = slots_[i].id & mask();
            const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (!stays) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = slot_t{};
        --count_;
    }

    uint32_t counter = 0;

private:
    struct slot_t {
        uint32_t id = 0;
        bool used = false;
        entity_t* entity = nullptr;
    };

    size_t mask() const { return slots_.size() - 1; }

    void place(uint32_t id, entity_t* e) {
        size_t i = id & mask();
        while (slots_[i].used)
            i = (i + 1) & mask();
        slots_[i] = slot_t{id, true, e};
    }

    void grow() {
        std::vector<slot_t> old(slots_.empty() ? 1024 : slots_.size() * 2);
        old.swap(slots_);
        for (const slot_t& s : old)
            if (s.used)
                place(s.id, s.entity);
    }

    std::vector<slot_t> slots_;
    size_t count_ = 0;
};

namespace detail {
// Constant-initialised (an empty vector), so it is usable before any dynamic initialiser runs.
inline entity_id_table_t entity_ids;
} // namespace detail
