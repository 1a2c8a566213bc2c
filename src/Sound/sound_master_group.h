#pragma once
// The sound system's master channel group: every other group of the game lies below it.
// Null until the sound system starts.
#include "Platform/Audio/audio_channel_group.h"

extern platform::audio_channel_group_t* sound_master_group;
