/*
 * Installs a hook that reads the master group pointer at each call, so linking may precede sound
 * start-up.
 */
#include "Sound/sound_links.h"

#include "Core/scene.h"
#include "Sound/sound_master_group.h"

namespace {

void scene_activated() {
    if (sound_master_group)
        sound_master_group->set_volume(1.0f);
}

} // namespace

void link_sound() { scene_activation_hooks.activated = scene_activated; }
