#pragma once
// The process-wide table from entity id to entity, read inline by every entity reference.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class entity_t;

// Open addressing with linear probing over a power-of-two table, at most half full. Ids are given
// out in sequence, so the id itself spreads them: a lookup is usually one slot, with no node to chase
// (entity references are resolved many times a frame). Entries of a run keep the order of their home
// slots (an entry further from home goes first), so removal shifts back only the entries that are
// away from home: no tombstones build up over a long run of clones made and deleted, and deleting a
// block of consecutive ids, each in its own home slot, touches one slot each.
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
        // Entries after the hole that are away from home move back one; the first one at home ends it.
        for (size_t i = (hole + 1) & mask(); slots_[i].used && distance(i) != 0; i = (i + 1) & mask()) {
            slots_[hole] = slots_[i];
            hole = i;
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

    // How far the entry in slot i sits past its home slot.
    size_t distance(size_t i) const { return (i - (slots_[i].id & mask())) & mask(); }

    // An entry takes the place of the first one nearer its home than it is to its own, which then
    // moves on in its place.
    void place(uint32_t id, entity_t* e) {
        slot_t moving{id, true, e};
        size_t d = 0;
        for (size_t i = id & mask();; i = (i + 1) & mask(), ++d) {
            if (!slots_[i].used) {
                slots_[i] = moving;
                return;
            }
            if (const size_t resident = distance(i); resident < d) {
                std::swap(slots_[i], moving);
                d = resident;
            }
        }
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
