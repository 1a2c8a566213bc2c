// The stage's audio groups by number, as the HUD's volume settings name them, and whether the pads the
// play needs are there.
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Gui/input.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"

void set_sound_group_volume(int32_t group, float volume) {
    platform::audio_channel_group_t* g = nullptr;
    switch (group) {
    case 0: g = sound_groups.effect; break;
    case 1: g = sound_groups.local_music; break;
    case 2: g = sound_groups.voice; break;
    case 3: g = sound_groups.menusound; break;
    case 5: g = sound_groups.master; break;
    default: break;
    }
    if (g)
        g->set_volume(volume);
}

bool kelodrav_scene_t::controllers_ready() const {
    if (!is_coop_mode() && !is_versus_mode())
        return true;
    const pad_state_t* own = get_pad(-2);
    const pad_state_t* others = get_pad(-3);
    return own && own->connected && others && others->connected;
}
