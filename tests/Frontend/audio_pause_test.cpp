/*
 * Checks how a cUI hands out its 32 audio pause bits and how the mask of set bits pauses and
 * releases the effect, voice and music groups, which are shared globals that live between the
 * sound system's init and shutdown.
 */
#include <gtest/gtest.h>

#include "Frontend/frontend_manager.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"

namespace {

TEST(AudioPause, BitsAreHandedOutLowestFirstAndPauseTheGameGroupsByTheMask) {
    ASSERT_TRUE(sound_system_init(nullptr));
    cUI ui;
    EXPECT_EQ(ui.AllocAudioPauseBit(false), 1u);
    EXPECT_EQ(ui.AllocAudioPauseBit(true), 2u);
    // Bits 1 and 2 are taken, so this runs from 4 up to 1u << 31.
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(ui.AllocAudioPauseBit(false), 1u << i);
    EXPECT_EQ(ui.AllocAudioPauseBit(false), 0u) << "all 32 taken";

    // Non-default values, so the checks below can see that pausing resets pitch and mute.
    sound_groups.effect->set_pitch(0.5f);
    sound_groups.voice->set_mute(true);
    ui.SetAudioPause(1, true);
    EXPECT_EQ(ui.audio_pause_mask, 1u);
    EXPECT_TRUE(sound_groups.effect->paused());
    EXPECT_TRUE(sound_groups.voice->paused());
    EXPECT_FALSE(sound_groups.local_music->paused()) << "bit 1 does not pause the music";
    EXPECT_EQ(sound_groups.effect->pitch(), 1.0f);
    EXPECT_FALSE(sound_groups.voice->muted());

    // Bit 2 was allocated with true, which makes it pause the music too.
    ui.SetAudioPause(2, true);
    EXPECT_TRUE(sound_groups.local_music->paused());
    sound_groups.effect->set_pitch(0.5f);
    ui.SetAudioPause(2, true); // the mask agrees already: nothing changes
    EXPECT_EQ(sound_groups.effect->pitch(), 0.5f);
    // 3 is 1 | 2: one call clears both bits, and the empty mask releases the groups.
    ui.SetAudioPause(3, false);
    EXPECT_EQ(ui.audio_pause_mask, 0u);
    EXPECT_FALSE(sound_groups.effect->paused() || sound_groups.voice->paused() || sound_groups.local_music->paused());

    ui.PushScreen(stringhash("game_continue_screen"), false);
    EXPECT_EQ(ui.last_pushed_screen, stringhash("game_continue_screen").value);
    sound_system_shutdown();
}

} // namespace
