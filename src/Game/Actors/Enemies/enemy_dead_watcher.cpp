/*
 * Holds back a message until a group of enemies is dead. Activation turns the enemy names into
 * references once; update then moves from watching to delaying to done, and may go through all
 * three in one frame when the delay is zero. Recipients are looked up only when the message is
 * sent.
 */
#include "Game/Actors/Enemies/enemy_dead_watcher.h"

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"

namespace {

const char* const type_labels[] = {"story", "arcade", "both", "boss attack only", nullptr};

bool works_in_this_mode(int32_t type) {
    switch (type) {
    case kdr_on_enemy_dead_t::watch_story: return is_story_mode();
    case kdr_on_enemy_dead_t::watch_arcade: return !is_story_mode();
    case kdr_on_enemy_dead_t::watch_boss_attack: return is_boss_training();
    default: return true;
    }
}

// Deactivated enemies never count, even killed ones: the watcher waits for them for ever.
bool is_active_and_dead(const entity_ref_t<kelodrav_enemy_t>& ref) {
    const kelodrav_enemy_t* e = ref.get();
    return e && e->is_active() && e->has_flag(kelodrav_enemy_t::dead);
}

// The first entity of the stage with that name; none for an empty name (unnamed entities hash alike).
entity_t* stage_entity(const std::string& name) {
    return current_stage && !name.empty() ? current_stage->find_by_name_hash(hash_string(name)) : nullptr;
}

} // namespace

KD_ENTITY_FACTORY(kdr_on_enemy_dead_t, entity_t, "Icons\\enemy_dead.png") {
    add_enum_property(this, "type", &kdr_on_enemy_dead_t::type, type_labels);
    add_stringlist_property(this, "enemies_eager_to_die", &kdr_on_enemy_dead_t::enemies_eager_to_die);
    add_stringhash_property(this, "message", &kdr_on_enemy_dead_t::message);
    add_json_property(this, "message_param", &kdr_on_enemy_dead_t::message_param);
    add_stringlist_property(this, "message_recipients", &kdr_on_enemy_dead_t::message_recipients);
    add_float_property(this, "delay", &kdr_on_enemy_dead_t::delay);
}

void kdr_on_enemy_dead_t::on_activated() {
    // Starting over here lets a reactivated watcher send again.
    watch_state = watching;
    watched.clear();
    if (!works_in_this_mode(type)) {
        deactivate();
        return;
    }
    watched.reserve(enemies_eager_to_die.size());
    for (const std::string& name : enemies_eager_to_die) {
        entity_t* e = stage_entity(name);
        // A name that finds no enemy is dropped, not waited for: of three names with one missing,
        // two are watched. With none left, the delay starts at the first update.
        if (e && e->is_kind_of(kelodrav_enemy_t::static_class_index()))
            watched.emplace_back(static_cast<kelodrav_enemy_t*>(e));
    }
}

void kdr_on_enemy_dead_t::update() {
    if (watch_state == watching) {
        // Nothing is remembered between frames; all must qualify in the same update.
        for (const entity_ref_t<kelodrav_enemy_t>& e : watched)
            if (!is_active_and_dead(e))
                return;
        watch_state = delaying;
        delay_left = delay;
    }
    if (watch_state != delaying)
        return;
    delay_left -= stage_frame_time();
    // A delay that is not a number fails this comparison and keeps the watcher waiting.
    if (!(delay_left <= 0.0f))
        return;
    // Set before sending, so that a recipient which reactivates this watcher does not have its
    // fresh state overwritten.
    watch_state = done;
    for (const std::string& name : message_recipients)
        if (entity_t* e = stage_entity(name))
            e->handle_message(message, &message_param);
}
