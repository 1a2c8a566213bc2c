/*
 * Runs the two bullet pools and hands out ribbon slots from a fixed array. Activation starts the
 * pools, gives them the descriptor children and registers the controller with the stage;
 * deactivation undoes the pools and slots. Each update steps the pools first and the ribbons after
 * them. Slot bookkeeping is shared by a bit set, a count and a cursor that must agree:
 * allocate_tracer claims a slot, and every path that frees one goes through release_slot.
 */
#include "Game/Actors/Bullets/bullet_controller.h"

#include <bit>
#include <functional>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Json/json_value.h"

namespace {

// Ribbons age by this fixed step per update, not by measured time.
constexpr float tracer_step_seconds = 1.0f / 60.0f;

} // namespace

KD_ENTITY_FACTORY(kdr_bullet_controller_t, entity_t, "Icons\\bullet_controller.png") {
    add_string_property(this, "bullet_texture", &kdr_bullet_controller_t::bullet_texture);
    add_float2_property(this, "texture_size", &kdr_bullet_controller_t::texture_size);
}

// Paused from the start: the tree update never walks into the descriptors below it.
kdr_bullet_controller_t::kdr_bullet_controller_t() {
    flags |= entity_flag_paused;
    bind_pools();
}

// The copy's slots start free: its ribbons are listed nowhere, and the original keeps its own.
kdr_bullet_controller_t::kdr_bullet_controller_t(const kdr_bullet_controller_t& other)
    : entity_t(other), pools{other.pools[0], other.pools[1]}, bullets_3d(other.bullets_3d),
      bullet_texture(other.bullet_texture), texture_size(other.texture_size) {
    bind_pools();
}

// Each pool points back at the controller that holds it. Both constructors and activation call
// this, so a copied controller's pools refer to the copy and not to the source.
void kdr_bullet_controller_t::bind_pools() {
    for (kdr_bullet_system_t& pool : pools)
        pool.controller = this;
}

void kdr_bullet_controller_t::on_activated() {
    bind_pools();
    pools[enemy_pool].init(false);
    pools[player_pool].init(true);
    bullets_3d = false;
    const uint32_t descriptor_class = kdr_bullet_descriptor_t::static_class_index();
    for (entity_t* c = first_child; c; c = c->next_sibling) {
        // An exact class match: a class derived from the descriptor would be passed over too.
        if (c->class_index() != descriptor_class)
            continue;
        // Both pools get the same children in the same order. They hold plain pointers, so a
        // descriptor must outlive its entries.
        for (kdr_bullet_system_t& pool : pools)
            pool.descriptors.push_back(static_cast<kdr_bullet_descriptor_t*>(c));
    }
    if (current_stage)
        current_stage->bullet_controller = entity_ref_t<kdr_bullet_controller_t>(this);
}

void kdr_bullet_controller_t::on_deactivated() {
    for (kdr_bullet_system_t& pool : pools)
        pool.shut_down();
    for (uint32_t slot = 0; slot < tracer_slot_count; ++slot)
        if (slot_used(slot))
            release_slot(slot);
}

int kdr_bullet_controller_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message == name_hash("change_bullet_type")) {
        const json_value_t* v = params ? params->find(name_hash("3d")) : nullptr;
        // With no parameters, no "3d" entry or one that is not a bool, the mode and materials stay
        // unchanged.
        if (v && v->kind() == json_kind_bool) {
            bullets_3d = v->as_bool();
            for (kdr_bullet_system_t& pool : pools)
                pool.set_material(bullets_3d ? "kdrbullet_3d.mtl" : "kdrbullet.mtl");
        }
    }
    return entity_t::handle_message(message, params);
}

void kdr_bullet_controller_t::update() {
    pools[enemy_pool].update(false);
    pools[player_pool].update(true);
    for (uint32_t w = 0; w < tracer_slot_count / 32; ++w) {
        // Walks the set bits of a copy of the word, so release_slot may clear bits in the array
        // during the loop. Each pass drops the lowest bit: in word 1, bits 2 and 4 give slots 34
        // and 36.
        for (uint32_t bits = tracer_used_bits[w]; bits; bits &= bits - 1) {
            const uint32_t slot = w * 32 + uint32_t(std::countr_zero(bits));
            kdr_tracer_t& t = tracers[slot];
            t.update(tracer_step_seconds);
            // An attached tracer keeps its slot even with no nodes, because its bullet still holds
            // a pointer to it.
            if (!t.attached && t.node_count() < 2)
                release_slot(slot);
        }
    }
}

void kdr_bullet_controller_t::cancel_all_bullets() {
    for (kdr_bullet_system_t& pool : pools) {
        for (kdr_bullet_t& b : pool.bullets) {
            // A bullet already vanishing keeps its countdown, so a cancel never prolongs a fade.
            if (b.vanish == 0)
                b.vanish = 30;
            if (b.tracer)
                b.tracer->start_fade();
        }
    }
}

// Claims the slot under the cursor, then moves the cursor on to the next free one, wrapping from
// 1023 to 0. Callers must cope with null. The pointer leads into the controller's own array, and
// the slot can be handed out again once it is released.
kdr_tracer_t* kdr_bullet_controller_t::allocate_tracer(const kdr_tracer_params_t& block) {
    // With 1022 slots in use two are free: the cursor's and one other, which the search below
    // finds. Allowing a 1024th claim would leave that loop without an end.
    if (tracers_in_use >= max_tracers_in_use)
        return nullptr;
    const uint32_t slot = tracer_cursor;
    ++tracers_in_use;
    tracer_used_bits[slot / 32] |= 1u << (slot % 32);
    // One slot is always free, so the search ends.
    do
        tracer_cursor = (tracer_cursor + 1) % tracer_slot_count;
    while (slot_used(tracer_cursor));
    kdr_tracer_t& t = tracers[slot];
    t.init(block);
    t.add_to_render_world();
    return &t;
}

void kdr_bullet_controller_t::free_tracer(kdr_tracer_t* tracer) {
    // std::less orders pointers even when they belong to different arrays, which the built-in
    // comparison does not promise. The range must be checked before the subtraction below, which
    // is defined only within the array.
    const std::less<const kdr_tracer_t*> before;
    if (!tracer || before(tracer, tracers) || !before(tracer, tracers + tracer_slot_count))
        return;
    const uint32_t slot = uint32_t(tracer - tracers);
    if (slot_used(slot))
        release_slot(slot);
}

// The slot must be in use, as each caller checks first. The cursor stays where it is; the freed
// slot is found again when the cursor comes round.
void kdr_bullet_controller_t::release_slot(uint32_t slot) {
    tracers[slot].remove_from_render_world();
    tracer_used_bits[slot / 32] &= ~(1u << (slot % 32));
    --tracers_in_use;
}
