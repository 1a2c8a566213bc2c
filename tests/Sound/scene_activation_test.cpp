/*
 * Activating a scene puts the channel group behind `sound_master_group` back to volume 1, here
 * from 0.25, and does without it when that pointer is null.
 */
#include <gtest/gtest.h>

#include "Core/scene.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound_master_group.h"

namespace {

TEST(SceneActivation, MasterGroupBackToFullVolume) {
    platform::audio_channel_group_t master;
    master.set_volume(0.25f);
    sound_master_group = &master;
    scene_t s;
    s.flags |= entity_flag_pending;
    s.activate(false);
    EXPECT_EQ(master.volume(), 1.0f);
    sound_master_group = nullptr;
    s.deactivate();
    s.activate(false); // no sound system: nothing to set
    EXPECT_TRUE(s.is_active());
}

} // namespace
