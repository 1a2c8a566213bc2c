#include "Sound/sound.h"

#include <map>
#include <memory>

#include "Sound/sound_master_group.h"

namespace {

constexpr uint32_t level_count = 4;
std::map<uint32_t, sound_record_t> sounds[level_count];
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

void sound_release_levels(uint32_t level) {
    for (uint32_t l = level; l < level_count; ++l)
        sounds[l].clear();
}

const sound_record_t* sound_find(stringhash name) {
    for (const auto& level : sounds) {
        auto it = level.find(name.value);
        if (it != level.end())
            return &it->second;
    }
    return nullptr;
}

// Temporary: the name is registered (the first load wins); the entry's bytes are not kept yet.
void sound_load_from_package(stringhash name, binary_stream_t&, uint32_t level) {
    if (level >= level_count || sound_find(name))
        return;
    sounds[level][name.value].level = level;
}
