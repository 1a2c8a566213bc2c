#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Core/entity_id_table.h"

namespace {

entity_t* fake(uint32_t id) { return reinterpret_cast<entity_t*>(uintptr_t(id) * 16 + 16); }

// Every id the model holds is found with its entity, and a few it does not hold are not.
void expect_same(entity_id_table_t& table, const std::unordered_map<uint32_t, entity_t*>& model,
                 const std::vector<uint32_t>& gone) {
    for (const auto& [id, e] : model) {
        entity_t** at = table.find(id);
        ASSERT_NE(at, nullptr) << id;
        EXPECT_EQ(*at, e) << id;
    }
    for (uint32_t id : gone) {
        if (!model.count(id)) {
            EXPECT_EQ(table.find(id), nullptr) << id;
        }
    }
}

TEST(EntityIdTable, DeletingConsecutiveIdsOldestFirstKeepsTheRest) {
    entity_id_table_t table;
    std::unordered_map<uint32_t, entity_t*> model;
    std::vector<uint32_t> gone;
    for (uint32_t id = 1; id <= 3000; ++id) {
        table.assign(id, fake(id));
        model[id] = fake(id);
    }
    for (uint32_t id = 1; id <= 2990; ++id) {
        table.erase(id);
        model.erase(id);
        gone.push_back(id);
    }
    expect_same(table, model, gone);
}

// Ids a table size apart share a home slot, and the runs they make wrap past the table's end; mixed
// with assignments, overwrites and erasures of absent ids, the table agrees with a map throughout.
TEST(EntityIdTable, CollidingAndWrappingRunsAgreeWithAMap) {
    entity_id_table_t table;
    std::unordered_map<uint32_t, entity_t*> model;
    std::vector<uint32_t> gone;
    std::mt19937 random(7);
    const uint32_t homes[] = {0, 1, 2, 1020, 1021, 1022, 1023};
    for (int step = 0; step < 20000; ++step) {
        const uint32_t id = homes[random() % 7] + 1024 * (random() % 40) + (random() % 4 == 0 ? random() % 600 : 0);
        const auto op = random() % 3;
        if (op == 0) {
            table.erase(id);
            model.erase(id);
            gone.push_back(id);
        } else {
            entity_t* e = fake(id + uint32_t(step));
            table.assign(id, e);
            model[id] = e;
        }
        if (step % 1000 == 999)
            expect_same(table, model, gone);
    }
    for (const auto& [id, e] : std::unordered_map<uint32_t, entity_t*>(model)) {
        table.erase(id);
        model.erase(id);
        gone.push_back(id);
    }
    expect_same(table, model, gone);
}

// A block of new ids that passes a multiple of the table size beside the older ids still alive: the
// block's entries stay near their homes (placed by their own numbers, the block would pile onto the
// older ids' slots in one probe run as long as the older block), and deleting it oldest first or newest
// first leaves the rest as a map has it.
TEST(EntityIdTable, ABlockPastATableSizeBesideOlderIdsStaysNearItsHomes) {
    for (const bool oldest_first : {true, false}) {
        entity_id_table_t table;
        std::unordered_map<uint32_t, entity_t*> model;
        std::vector<uint32_t> gone;
        for (uint32_t id = 1; id <= 3000; ++id) {
            table.assign(id, fake(id));
            model[id] = fake(id);
        }
        // 7,096 entries take a table of 16,384 slots; the block runs from 1,000 below three table sizes.
        const uint32_t first = 3 * 16384 - 1000, count = 4096;
        for (uint32_t id = first; id < first + count; ++id) {
            table.assign(id, fake(id));
            model[id] = fake(id);
        }
        EXPECT_LE(table.longest_probe(), 64u) << oldest_first;
        expect_same(table, model, gone);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t id = oldest_first ? first + k : first + count - 1 - k;
            table.erase(id);
            model.erase(id);
            gone.push_back(id);
        }
        EXPECT_LE(table.longest_probe(), 64u) << oldest_first;
        expect_same(table, model, gone);
    }
}

// Ids assigned in sequence with some deleted along the way, then every one erased in a random order,
// checked against a map as it goes.
TEST(EntityIdTable, ErasingInRandomOrderAgreesWithAMap) {
    entity_id_table_t table;
    std::unordered_map<uint32_t, entity_t*> model;
    std::vector<uint32_t> gone, ids;
    std::mt19937 random(11);
    for (uint32_t id = 0; id < 30000; ++id) {
        table.assign(id, fake(id));
        model[id] = fake(id);
        ids.push_back(id);
        if (random() % 3 == 0) { // a clone that went early
            const size_t k = random() % ids.size();
            table.erase(ids[k]);
            model.erase(ids[k]);
            gone.push_back(ids[k]);
            ids[k] = ids.back();
            ids.pop_back();
        }
    }
    std::shuffle(ids.begin(), ids.end(), random);
    for (size_t k = 0; k < ids.size(); ++k) {
        table.erase(ids[k]);
        model.erase(ids[k]);
        gone.push_back(ids[k]);
        if (k % 2000 == 0)
            expect_same(table, model, gone);
    }
    expect_same(table, model, gone);
    EXPECT_EQ(table.longest_probe(), 0u);
}

} // namespace
