#include "Sound/sound.h"

#include <memory>

#include "Core/level_registry.h"
#include "Sound/sound_master_group.h"

namespace {

level_registry_t<sound_record_t> sounds;
std::unique_ptr<platform::audio_channel_group_t> master_group;

} // namespace

// Temporary: only the master group exists until the mixer is built.
void sound_system_init(platform::window_t*) {
    master_group = std::make_unique<platform::audio_channel_group_t>();
    sound_master_group = master_group.get();
}

void sound_system_shutdown() {
    sound_release_levels(0);
    sound_master_group = nullptr;
    master_group.reset();
}

void sound_release_levels(uint32_t level) { sounds.release(level); }

const sound_record_t* sound_find(stringhash name) { return sounds.find(name); }

// Temporary: the name is registered (the first load wins); the entry's bytes are not kept yet.
void sound_load_from_package(stringhash name, binary_stream_t&, uint32_t level) {
    if (sound_find(name))
        return;
    if (sound_record_t* s = sounds.at(level, name))
        s->level = level;
}
