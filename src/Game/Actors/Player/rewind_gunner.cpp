// The rewind ability: the stage plays its snapshots backwards while it is held.
#include "App/run_summary.h"
#include "Core/property_types.h"
#include "Game/Actors/Player/gunners.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"

KD_ENTITY_FACTORY(kdr_rewind_gunner_t, kdr_gunner_t, nullptr) {}

namespace {

// Spoken lines would play on over the rewound stage.
void quiet_voices() {
    if (sound_groups.voice)
        sound_groups.voice->stop();
}

} // namespace

void kdr_rewind_gunner_t::update() {
    kdr_gunner_t::update();
    if (gunner_state == 1)
        if (entity_t* effect = rewind_post.get())
            effect->update();
}

void kdr_rewind_gunner_t::on_start() {
    kelodrav_scene_t* stage = current_stage;
    stage->set_rewinding(true);
    ++game_figures.rewinds_used;
    rewind_post = entity_ref_t<entity_t>(stage->find_by_name("rewind_post"));
    quiet_voices();
}

void kdr_rewind_gunner_t::on_hold() { quiet_voices(); }

void kdr_rewind_gunner_t::on_end() { current_stage->set_rewinding(false); }
