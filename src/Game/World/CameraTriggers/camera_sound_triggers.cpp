/*
 * Exposes the properties of two stage triggers and carries out what they do when fired. The shake
 * goes straight to the current camera, while sound requests go through the current stage, which
 * finds the entity by name. Loading must settle the sound action before the first firing, because
 * an unset action does nothing.
 */
#include "Game/World/CameraTriggers/camera_sound_triggers.h"

#include "Core/property_types.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

namespace {

// The order follows action_t from 0 to 2, as the property stores the index; the unset value -1 has
// no label.
const char* const action_labels[] = {"start sound", "stop sound", "release looped sound", nullptr};

} // namespace

KD_ENTITY_FACTORY(kdr_camera_shake_trigger_t, kdr_trigger_t, "Icons\\trigger.png") {
    add_float_property(this, "shake_amp", &kdr_camera_shake_trigger_t::shake_amp);
    add_float_property(this, "shake_freq", &kdr_camera_shake_trigger_t::shake_freq);
    add_float_property(this, "shake_time", &kdr_camera_shake_trigger_t::shake_time);
}

KD_ENTITY_FACTORY(kdr_sound_trigger_t, kdr_trigger_t, "Icons\\sound_trigger.png") {
    add_stringhash_property(this, "sound_name", &kdr_sound_trigger_t::sound_name);
    add_bool_property(this, "start", &kdr_sound_trigger_t::start);
    add_enum_property(this, "action", &kdr_sound_trigger_t::action, action_labels);
    add_bool_property(this, "play_sound_on_activate", &kdr_sound_trigger_t::play_sound_on_activate);
}

void kdr_camera_shake_trigger_t::fire() {
    // The duration goes first here, unlike the order of the properties.
    if (current_camera)
        current_camera->start_shake(shake_time, shake_amp, shake_freq);
}

void kdr_sound_trigger_t::post_load() {
    kdr_trigger_t::post_load();
    // A loaded action wins over the start flag.
    if (action == no_action)
        action = start ? start_sound : stop_sound;
}

void kdr_sound_trigger_t::update() {
    if (!play_sound_on_activate) {
        kdr_trigger_t::update();
        return;
    }
    fire();
    // Switches off even when firing found no stage or had no name, so there is no second try.
    deactivate_now();
}

void kdr_sound_trigger_t::fire() {
    kelodrav_scene_t* stage = current_stage;
    if (sound_name.value == 0 || !stage)
        return;
    switch (action) {
    case start_sound:
        stage->play_sound_at(sound_name, get_world_matrix().translation());
        break;
    case stop_sound:
        stage->stop_sound_entity(sound_name);
        break;
    case release_looped_sound:
        stage->release_sound_loop(sound_name);
        break;
    default:
        break;
    }
}
