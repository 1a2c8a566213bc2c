/*
 * Stores the values shaders read in two arrays, constant registers and sampler slots, each with a
 * registry that gives names their place in it. A name leads to an index and the index to the entry
 * that writers fill. Writes only change these arrays and raise flags in the shared dirty state;
 * the device is not called here. A mark notes how far both registries have come, and a rewind
 * clears and forgets what was added after it.
 */
#include "Render/shader_constants.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "Render/state_cache.h"

namespace qorrender {
namespace {

// A name registry over a running counter of `limit` registers or slots, with its names in the
// order they came, so that it can return to an earlier state.
struct name_registry_t {
    // Holds no_register for a name that did not fit. The entry stays, so the name is not tried
    // again with a smaller count.
    std::map<stringhash, uint32_t> first;
    std::vector<stringhash> order;
    uint32_t next = 0;
    uint32_t limit = 0;

    uint32_t add(stringhash name, uint32_t count) {
        auto [it, added] = first.try_emplace(name, no_register);
        if (added) {
            order.push_back(name);
            // Compared by subtraction, since next + count could wrap; next never passes limit.
            // With a limit of 4096 and next at 4094, a count of 4 is refused and next stays, so a
            // later name asking for 2 still fits.
            if (count <= limit - next) {
                it->second = next;
                next += count;
            }
        }
        return it->second;
    }

    void rewind(uint32_t names, uint32_t used) {
        // A mark ahead of the present state is ignored: names can be forgotten here, not brought
        // back.
        if (names > order.size() || used > next)
            return;
        // The map is sorted by name and cannot tell which names came last, so the order list picks
        // those to erase.
        for (size_t i = names; i < order.size(); ++i)
            first.erase(order[i]);
        order.resize(names);
        next = used;
    }
};

// Function-local, so that names registered by static initialisers find their registry.
name_registry_t& constant_names() {
    static name_registry_t registry{{}, {}, 0, constant_register_count};
    return registry;
}

name_registry_t& sampler_names() {
    static name_registry_t registry{{}, {}, 0, sampler_slot_count};
    return registry;
}

float4 constants[constant_register_count];
uint32_t rewinds = 0;

struct slot_t {
    platform::gpu_base_texture_t* texture = nullptr;
    const samplerstate_block_t* block = nullptr;
};
slot_t slots[sampler_slot_count];

} // namespace

uint32_t register_constant(stringhash name, uint32_t count) { return constant_names().add(name, count); }

uint32_t register_sampler(stringhash name, uint32_t count) { return sampler_names().add(name, count); }

shader_names_mark_t shader_names_mark() {
    return {uint32_t(constant_names().order.size()), constant_names().next, uint32_t(sampler_names().order.size()),
            sampler_names().next};
}

void shader_names_rewind(const shader_names_mark_t& mark) {
    // What lies past the mark goes back as it was when first handed out: zero registers, empty slots.
    if (mark.constant_registers < constant_names().next)
        std::fill(constants + mark.constant_registers, constants + constant_names().next, float4{});
    if (mark.sampler_slots < sampler_names().next)
        std::fill(slots + mark.sampler_slots, slots + sampler_names().next, slot_t{});
    // The fills above end at the present counters, so they must run before these calls lower them.
    constant_names().rewind(mark.constant_names, mark.constant_registers);
    sampler_names().rewind(mark.sampler_names, mark.sampler_slots);
    mark_constants_dirty();
    state_dirty_flags |= state_dirty::textures_samplers;
    ++rewinds;
}

uint32_t shader_names_revision() { return rewinds; }

uint32_t vector_register_of(stringhash name) { return register_constant(name, 1); }

uint32_t matrix_register_of(stringhash name) { return register_constant(name, 4); }

uint32_t sampler_slot_of(stringhash name) { return register_sampler(name, 1); }

uint32_t constant_registers_used() { return constant_names().next; }

uint32_t sampler_slots_used() { return sampler_names().next; }

void set_constant_float4(stringhash name, const float4& value) {
    // A name without a register has its value dropped, though the constants are marked all the
    // same.
    if (float4* r = constant_by_name(name))
        *r = value;
    mark_constants_dirty();
}

void set_constant_float4(const constant_ref_t& name, const float4& value) {
    if (float4* r = constant_register(name.get()))
        *r = value;
    mark_constants_dirty();
}

void set_constants(uint32_t first, const float* values, uint32_t count) {
    if (first < constant_register_count && values) {
        // first is below the register count here, so the subtraction cannot wrap. With first at
        // 4090, a count of 10 is cut to 6.
        count = std::min(count, constant_register_count - first);
        std::memcpy(static_cast<void*>(&constants[first]), values, size_t(count) * sizeof(float4));
    }
    mark_constants_dirty();
}

float4* constant_register(uint32_t first, uint32_t count) {
    // Tested without summing first and count, which could wrap. From 4094 a count of 2 passes and
    // 3 gives null. no_register fails the first test, which is how a name that did not fit comes
    // out as null.
    if (first >= constant_register_count || count > constant_register_count - first)
        return nullptr;
    return &constants[first];
}

// A name first seen here keeps a single register from then on, so names that need more must be
// registered with their full count beforehand.
float4* constant_by_name(stringhash name) { return constant_register(register_constant(name, 1)); }

void mark_constants_dirty() { state_dirty_flags |= state_dirty::shaders_constants; }

void set_texture(uint32_t slot, platform::gpu_base_texture_t* texture, const samplerstate_block_t* block) {
    if (slot < sampler_slot_count)
        slots[slot] = {texture, block};
    state_dirty_flags |= state_dirty::textures_samplers;
}

// Changes the block alone and keeps the slot's texture, where set_texture replaces both.
void set_sampler_block(uint32_t slot, const samplerstate_block_t* block) {
    if (slot < sampler_slot_count)
        slots[slot].block = block;
    state_dirty_flags |= state_dirty::textures_samplers;
}

platform::gpu_base_texture_t* slot_texture(uint32_t slot) {
    return slot < sampler_slot_count ? slots[slot].texture : nullptr;
}

const samplerstate_block_t* slot_sampler_block(uint32_t slot) {
    return slot < sampler_slot_count ? slots[slot].block : nullptr;
}

// Only the slots handed out can hold anything.
void clear_sampler_slots() { std::fill_n(slots, sampler_names().next, slot_t{}); }

// The textures stay in their slots, which then use the default block until a new one is set.
void clear_slot_blocks() {
    for (uint32_t i = 0; i < sampler_names().next; ++i)
        slots[i].block = nullptr;
}

} // namespace qorrender
