#pragma once
// Records registered by name hash under a lifetime level 0 to 3; releasing level n frees levels n to 3.
// Textures, models, sounds and fonts keep their records this way.
#include <cstdint>
#include <map>

#include "Core/stringhash.h"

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
        return level < lifetime_level_count ? &levels_[level][name.value] : nullptr;
    }

    // Calls f(record) for every record of levels n to 3, level by level in name order.
    template <class F>
    void for_each_from(uint32_t level, F&& f) {
        for (uint32_t l = level; l < lifetime_level_count; ++l)
            for (auto& [name, record] : levels_[l])
                f(record);
    }

    // Frees levels n to 3; n of 4 or more frees nothing.
    void release(uint32_t level) {
        for (uint32_t l = level; l < lifetime_level_count; ++l)
            levels_[l].clear();
    }

private:
    std::map<uint32_t, Record> levels_[lifetime_level_count];
};
