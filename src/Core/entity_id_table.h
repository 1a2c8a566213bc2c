#pragma once
// The process-wide table from entity id to entity, read inline by every entity reference.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class entity_t;

// Open addressing with linear probing over a power-of-two table, at most half full. Ids are given
// out in sequence; a run of sixteen consecutive ids keeps sixteen consecutive slots (a few cache lines
// for the ids that are made, looked up and deleted together), and the runs are spread over the table
// by a multiplicative hash of the id's run number. Placing every id at its own number instead would
// pile a block of new ids onto the slots of older ones whenever the id counter passes a multiple of
// the table size, into one probe run as long as the block. Entries of a run keep the order of their
// home slots (an entry further from home goes first), so removal shifts back only the entries that are
// away from home: no tombstones build up over a long run of clones made and deleted, and the short
// runs the spreading leaves make every lookup, insertion and removal a few slots, whatever the order.
class entity_id_table_t {
public:
    entity_t** find(uint32_t id) {
        if (slots_.empty())
            return nullptr;
        for (size_t i = home(id);; i = (i + 1) & mask()) {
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
        size_t hole = home(id);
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

    // The furthest any entry sits past its home slot (a probe of that many more slots finds it).
    size_t longest_probe() const {
        size_t most = 0;
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].used)
                most = std::max(most, distance(i));
        return most;
    }

private:
    struct slot_t {
        uint32_t id = 0;
        bool used = false;
        entity_t* entity = nullptr;
    };

    // Ids of one run share their run's place; a table holds at least two runs' worth of slots.
    static constexpr uint32_t run_bits = 4;

    size_t mask() const { return slots_.size() - 1; }

    // The run's number times 2^32 / golden ratio, its top bits the run's place; then the id within it.
    size_t home(uint32_t id) const {
        const uint32_t place = uint32_t((id >> run_bits) * 0x9E3779B9u) >> run_shift_;
        return ((size_t(place) << run_bits) | (id & ((1u << run_bits) - 1))) & mask();
    }

    // How far the entry in slot i sits past its home slot.
    size_t distance(size_t i) const { return (i - home(slots_[i].id)) & mask(); }

    // An entry takes the place of the first one nearer its home than it is to its own, which then
    // moves on in its place.
    void place(uint32_t id, entity_t* e) {
        slot_t moving{id, true, e};
        size_t d = 0;
        for (size_t i = home(id);; i = (i + 1) & mask(), ++d) {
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
        run_shift_ = 32u - (uint32_t(std::countr_zero(slots_.size())) - run_bits);
        for (const slot_t& s : old)
            if (s.used)
                place(s.id, s.entity);
    }

    std::vector<slot_t> slots_;
    size_t count_ = 0;
    uint32_t run_shift_ = 0;
};

namespace detail {
// Constant-initialised (an empty vector), so it is usable before any dynamic initialiser runs.
inline entity_id_table_t entity_ids;
} // namespace detail
