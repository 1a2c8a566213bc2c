#pragma once
// Records registered by name hash under a lifetime level 0 to 3; releasing level n frees levels n to 3.
// Textures, models, sounds and fonts keep their records this way.
//
// A record can go at any release, so whatever holds one across updates holds a level_ref_t (below),
// a counted reference to what the record owns, or the record's generational handle; a bare record
// pointer lives within one call. See "Conventions" in docs/layout.md.
#include <cstdint>
#include <map>

#include "Core/named_lookup.h"
#include "Json/stringhash.h"

constexpr uint32_t lifetime_level_count = 4;

template <class Record>
class level_registry_t {
public:
    // The record of that name at any level, or null.
    Record* find(stringhash name) {
        for (auto& level : levels_) {
            auto it = level.find(name.value);
            if (it != level.end())
                return &it->second;
        }
        return nullptr;
    }
    const Record* find(stringhash name) const { return const_cast<level_registry_t*>(this)->find(name); }

    // The record of that name in the level, created when missing; null for a level out of range.
    Record* at(uint32_t level, stringhash name) {
        if (level >= lifetime_level_count)
            return nullptr;
        auto [it, added] = levels_[level].try_emplace(name.value);
        revision_ += added ? 1 : 0;
        return &it->second;
    }

    // Calls f(record) for every record of levels n to 3, level by level in name order.
    template <class F>
    void for_each_from(uint32_t level, F&& f) {
        for (uint32_t l = level; l < lifetime_level_count; ++l)
            for (auto& [name, record] : levels_[l])
                f(record);
    }

    // Frees levels n to 3; n of 4 or more frees nothing. Every call counts as a release.
    void release(uint32_t level) {
        for (uint32_t l = level; l < lifetime_level_count; ++l)
            levels_[l].clear();
        ++releases_;
        ++revision_;
    }

    // Moves at every release: a record pointer taken before it moved may be gone.
    uint32_t release_count() const { return releases_; }
    // Moves at every release and every record added: what a name finds may have changed.
    uint32_t revision() const { return revision_; }

private:
    std::map<uint32_t, Record> levels_[lifetime_level_count];
    uint32_t releases_ = 0;
    uint32_t revision_ = 0;
};

// A record held across updates, checked rather than owned (named_lookup_t): once `changes` has moved
// (the registry's release count, or its revision) it looks the name up again, so it never reads a freed
// record; a name no longer registered reads as null.
template <class Record, Record* (*find)(stringhash), uint32_t (*changes)()>
using level_ref_t = named_lookup_t<Record*, find, changes>;
