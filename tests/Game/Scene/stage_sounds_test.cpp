// The stage's sounds by name, its audio groups by number, and whether two-player play has its pads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/World/GlobalData/global_data.h"
#include "Gui/input.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"
#include "Sound/sound_entity.h"
#include "support/stage_fixture.h"

namespace {

// Tests that need a stage build their own fixture. The group volume test builds none, so the
// teardown also has to work with an empty fixture and null global data.
class StageSounds : public ::testing::Test {
protected:
    void TearDown() override {
        // The stage goes first, while the global data it was built with still exists.
        fixture.reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
        active_user_pad = -1;
        // Rebuilt after the active pad is reset, so views made for pad 0 do not carry over into
        // the next test.
        build_pad_views(pads);
    }
    std::unique_ptr<stage_fixture_t> fixture;
    pad_state_t pads[4] = {};
};

TEST_F(StageSounds, TheFirstSoundOfTheNameServesAndAnUnknownNameNothing) {
    ensure_global_data().game_mode = 0;
    fixture = std::make_unique<stage_fixture_t>(
        R"("sound_entity_t": {"name": "boom"}, "sound_entity_t": {"name": "boom"}, "folder_t": {"name": "hiss"})");
    fixture->activate();
    kelodrav_scene_t* stage = fixture->stage;
    ASSERT_EQ(stage->sound_entities.size(), 2u) << "sound entities only";
    auto* first = static_cast<sound_entity_t*>(stage->sound_entities[0].entity.get());
    EXPECT_EQ(stage->find_sound_entity(stringhash("boom")), first);
    EXPECT_EQ(stage->find_sound_entity(stringhash("hiss")), nullptr);
    EXPECT_EQ(stage->find_sound_entity(stringhash("")), nullptr);
    // Nothing to play: no sound entity answers.
    stage->play_sound_at(stringhash("nobody"), {1, 2, 3});
    stage->stop_sound_entity(stringhash("nobody"));
    stage->release_sound_loop(stringhash("nobody"));
    // A sound entity deleted since the list was made is passed over.
    entity_t* gone = first;
    // Detached before it is destroyed, so the parent keeps no child that is gone. The stage's list
    // is not told: it keeps both entries, and the second "boom" is still at index 1.
    gone->parent->remove_child(gone);
    destroy_tree(gone);
    EXPECT_EQ(stage->find_sound_entity(stringhash("boom")), stage->sound_entities[1].entity.get());
}

TEST_F(StageSounds, GroupVolumesByNumber) {
    ASSERT_TRUE(sound_system_init(nullptr));
    // The index is the group number, and number 4 has no group. The pointers are read after the
    // init and not used again after the shutdown.
    platform::audio_channel_group_t* const groups[] = {sound_groups.effect, sound_groups.local_music, sound_groups.voice,
                                                       sound_groups.menusound, nullptr, sound_groups.master};
    for (int n = 0; n < 6; ++n) {
        if (!groups[n])
            continue;
        // Without this reset, the 0.25 set for group 0 would still be there when group 1 is
        // checked, and the effect group would fail its expected 1.0.
        for (platform::audio_channel_group_t* g : groups)
            if (g)
                g->set_volume(1.0f);
        set_sound_group_volume(n, 0.25f);
        for (int k = 0; k < 6; ++k)
            if (groups[k]) {
                EXPECT_EQ(groups[k]->volume(), k == n ? 0.25f : 1.0f) << n << " " << k;
            }
    }
    for (platform::audio_channel_group_t* g : groups)
        if (g)
            g->set_volume(1.0f);
    // Below the range, the gap at 4, the first number past the end, and one far past it: each must
    // leave every group at 1.0.
    for (int n : {-1, 4, 6, 99}) {
        set_sound_group_volume(n, 0.5f);
        for (platform::audio_channel_group_t* g : groups)
            if (g) {
                EXPECT_EQ(g->volume(), 1.0f) << n;
            }
    }
    sound_system_shutdown();
    set_sound_group_volume(0, 0.5f); // no audio system: nothing
}

TEST_F(StageSounds, ControllersAreReadyAloneAlwaysAndInPairsWithBothPadsConnected) {
    ensure_global_data().game_mode = 0;
    fixture = std::make_unique<stage_fixture_t>();
    // With multi at 0 no pad is needed. With 1 or 2, both pad 0 (own) and pad 2 (other) must be
    // connected.
    struct row_t {
        int32_t multi;
        bool own, other, ready;
    } rows[] = {{0, false, false, true}, {1, true, true, true}, {1, true, false, false},
                {1, false, true, false}, {2, true, true, true}, {2, false, false, false}};
    for (const row_t& r : rows) {
        kdr_global_data->multi_mode = r.multi;
        active_user_pad = 0;
        pads[0].connected = r.own;
        pads[2].connected = r.other;
        // Built once this row's active pad and connected flags are set, so the check does not see
        // the previous row's pads.
        build_pad_views(pads);
        EXPECT_EQ(fixture->stage->controllers_ready(), r.ready) << r.multi << r.own << r.other;
    }
}

} // namespace
