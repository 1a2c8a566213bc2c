// The stage scene's side of its triggers: the checkpoint list, the keyframe listing and driving, and the
// sound entities found by name.
#include <algorithm>

#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/checkpoint.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/trigger.h"
#include "Sound/sound_entity.h"

// Registrations made before this call are forgotten, since the count returns to 0 and the slots
// are emptied. The value -1 in last_checkpoint stands for none reached: a restart from a
// checkpoint looks one up only from index 0 upwards.
void kelodrav_scene_t::begin_stage_triggers() {
    segment_tally_running = false;
    segment_tally_pending = false;
    stage_swap_pending = false;
    last_checkpoint = -1;
    checkpoint_count = 0;
    for (entity_ref_t<kdr_checkpoint_t>& c : checkpoints)
        c = {};
    // update_swap_fade compares the camera's path time with this, so a camera at -2000 or later
    // gets no fade from that test.
    swap_path_time = -2000.0f;
    bullet_controller = {};
    rank_system = {};
    list_keyframe_triggers();
    list_sound_entities();
}

// The index returned is the one checkpoint() takes. A full list gives -1 and stores nothing;
// registering the same checkpoint twice takes two slots.
int32_t kelodrav_scene_t::register_checkpoint(kdr_checkpoint_t* checkpoint) {
    if (checkpoint_count < 0 || checkpoint_count >= max_checkpoints)
        return -1;
    checkpoints[checkpoint_count] = entity_ref_t<kdr_checkpoint_t>(checkpoint);
    return checkpoint_count++;
}

kdr_checkpoint_t* kelodrav_scene_t::checkpoint(int32_t index) const {
    return index >= 0 && index < checkpoint_count && index < max_checkpoints ? checkpoints[index].get() : nullptr;
}

kdr_bullet_controller_t* kelodrav_scene_t::get_bullet_controller() const { return bullet_controller.get(); }

// ---- keyframes

void kelodrav_scene_t::list_keyframe_triggers() {
    keyframe_triggers.clear();
    const uint32_t keyframe_class = kdr_keyframe_trigger_t::static_class_index();
    for (entity_t* e = next_in_tree(this); e; e = e->next_in_tree(this)) {
        if (!e->is_kind_of(keyframe_class))
            continue;
        auto* k = static_cast<kdr_keyframe_trigger_t*>(e);
        // Grouped by exact class, though the test above admits derived ones, so a keyframe is
        // paired only with others of its own class.
        keyframe_list_t& list = keyframe_triggers[k->class_index()];
        // Before the first of equal or later time, so a later keyframe goes before earlier equal ones.
        const auto at = std::lower_bound(list.times.begin(), list.times.end(), k->path_time);
        // Taken before the insertion, which invalidates the iterator. The same index serves both
        // lists, keeping each time beside its trigger: with times 1 and 4, a keyframe at 3 goes to
        // index 1 in both.
        const auto index = at - list.times.begin();
        list.times.insert(at, k->path_time);
        list.triggers.insert(list.triggers.begin() + index, entity_ref_t<kdr_keyframe_trigger_t>(k));
    }
}

void kelodrav_scene_t::drive_keyframe_triggers() {
    if (current_camera)
        drive_keyframe_triggers_at(current_camera->state.path_time);
}

void kelodrav_scene_t::drive_keyframe_triggers_at(float path_time) {
    for (auto& entry : keyframe_triggers) {
        keyframe_list_t& list = entry.second;
        // The picked indices are used on the lists unchecked, so an empty list must not get that
        // far.
        if (list.times.empty())
            continue;
        const keyframe_pick_t pick = pick_keyframes(list.times.data(), int32_t(list.times.size()), path_time);
        kdr_keyframe_trigger_t* prev = list.triggers[size_t(pick.prev)].get();
        kdr_keyframe_trigger_t* next = pick.next == pick.prev ? prev : list.triggers[size_t(pick.next)].get();
        // When either reference no longer yields a trigger, the class is skipped for this frame.
        if (prev && next)
            prev->apply(prev, next, pick.weight);
    }
}

// ---- sounds

void kelodrav_scene_t::list_sound_entities() {
    sound_entities.clear();
    const uint32_t sound_class = sound_entity_t::static_class_index();
    // Unlike the keyframe walk, this one starts at the scene itself and takes the exact class
    // only, so derived sound entities are not listed.
    for (entity_t* e = this; e; e = e->next_in_tree(this))
        if (e->class_index() == sound_class)
            sound_entities.push_back({e->name, entity_ref_t<sound_entity_t>(static_cast<sound_entity_t*>(e))});
}

// With duplicate names the first in tree order wins, but an entry whose entity is gone is passed
// over for the next of that name.
sound_entity_t* kelodrav_scene_t::find_sound_entity(const stringhash& name) const {
    for (const stage_sound_t& s : sound_entities)
        if (s.name.value == name.value)
            if (sound_entity_t* e = s.entity.get())
                return e;
    return nullptr;
}

void kelodrav_scene_t::play_sound_at(const stringhash& name, const float3& position) {
    // The observer hears of the request before the lookup, so it is told even of names the stage
    // lacks.
    if (sound_observer)
        sound_observer(sound_request_t::play, name, position);
    if (sound_entity_t* e = find_sound_entity(name))
        e->play(position);
}

void kelodrav_scene_t::stop_sound_entity(const stringhash& name) {
    if (sound_observer)
        sound_observer(sound_request_t::stop, name, {});
    if (sound_entity_t* e = find_sound_entity(name))
        e->stop();
}

void kelodrav_scene_t::release_sound_loop(const stringhash& name) {
    if (sound_observer)
        sound_observer(sound_request_t::release_loop, name, {});
    if (sound_entity_t* e = find_sound_entity(name))
        e->end_loop();
}
