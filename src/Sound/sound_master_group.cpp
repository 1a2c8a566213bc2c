/*
 * Defines the shared pointer, null from program load until sound start-up fills it.
 */
#include "Sound/sound_master_group.h"

platform::audio_channel_group_t* sound_master_group = nullptr;
