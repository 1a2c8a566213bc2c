// A steady frame touches no heap, anywhere in the process: the game and engine, the job workers and
// the platform stand-ins. The default content set (the build's own, as the program runs it) gives
// the main menu: a spinning model, a point light, particles, music and a GUI panel with a text box
// and a menu. A second GUI scene on top adds another model and light and a text box whose text
// changes every frame, so it is laid out anew every frame. The ocean steps every frame on a worker.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "App/application.h"
#include "Core/entity.h"
#include "Core/file_fixture.h"
#include "Core/scene_loader.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/font.h"
#include "Gui/gui_textformatter.h"
#include "Platform/Gpu/gpu_device.h"
#include "Program/main_loop.h"
#include "Render/device.h"
#include "Render/resources.h"
#include "Sound/sound.h"
#include "support/default_content_engine.h"
#include "support/allocation_counter.h"
#include "support/wav_capture.h"
#include "Platform/Audio/audio_system.h"
#include "Program/scripted_clocks.h"

namespace {

constexpr int warm_up_frames = 10;
constexpr int counted_frames = 100;

// Above the main menu (depth 0): a second model and light, and a ticker whose text is new every frame.
constexpr const char* ticker_scene = R"({"gui_scene_t": {
    "name": "ticker_scene",
    "depth": 1,
    "child": {
        "model_t": {"name": "second_cube", "object": "models/cube.sph",
                    "initial_local_matrix": {"p": [-40, 10, 240], "r": [0, 30, 0], "s": [1, 1, 1]}},
        "light_t": {"name": "second_lamp", "light_type": 2, "color": [0.4, 0.6, 1, 0],
                    "initial_local_matrix": {"p": [-60, 20, 220], "r": [0, 0, 0], "s": [100, 100, 100]}},
        "gui_textformatter_t": {"name": "ticker", "font": "fonts/menu", "text": [""], "size": 2, "width": 600,
                                "height": 60, "pos": [600, 620, 0], "color": [1, 1, 1, 1]}
    }
}})";

class SteadyFrame : public testing::Test {
protected:
    // The engine over the default content; with `mixing`, its sound mixed into a WAV file on the
    // game's update clock, as a run that writes its sound has it.
    void start(bool mixing) {
        if (mixing) {
            wav_ = std::make_unique<wav_capture_t>("steady_frame");
            ASSERT_TRUE(wav_->opened());
        }
        engine_ = std::make_unique<default_content_engine_t>(KELODRAV_CONTENT_DIR);
        app_ = engine_->app.get();
        app_->set_scene_list({"scenes/guiscene_mainmenu"}, false);
        if (mixing)
            use_update_clock_for_sound();
    }
    void TearDown() override {
        if (overlay_) {
            overlay_->deactivate();
            destroy_tree(overlay_);
        }
        engine_.reset();
        sound_set_clock(nullptr);
        wav_.reset();
    }
    void expect_steady();

    // One pass of the program's loop, with the ticker's scene updated and its text new.
    bool frame(int n) {
        overlay_->update_tree();
        char text[64];
        std::snprintf(text, sizeof text, "Frame %04d <b>%3d%%<b->", n, n % 101);
        ticker_->set_text(text);
        return main_loop_step(*app_, loop_);
    }

    scratch_folder_t folder_{"steady_frame"};
    working_folder_t inside_{folder_.path()};
    std::unique_ptr<wav_capture_t> wav_;
    std::unique_ptr<default_content_engine_t> engine_;
    application_t* app_ = nullptr;
    entity_t* overlay_ = nullptr;
    gui_textformatter_t* ticker_ = nullptr;
    main_loop_state_t loop_;
};

void SteadyFrame::expect_steady() {
    ASSERT_TRUE(app_->update()); // the switch to the main menu
    ASSERT_NE(app_->root_scene, nullptr);
    overlay_ = create_from_text(ticker_scene);
    ASSERT_NE(overlay_, nullptr);
    overlay_->activate(false);
    entity_t* ticker = overlay_->find_by_name("ticker");
    ASSERT_TRUE(ticker && ticker->is_kind_of(gui_textformatter_t::static_class_index()));
    ticker_ = static_cast<gui_textformatter_t*>(ticker);
    ASSERT_EQ(app_->gui_overlays.size(), 2u);

    for (int n = 0; n < warm_up_frames; ++n)
        ASSERT_TRUE(frame(n));
    const platform::gpu_counters_t& gpu = qorrender::device()->counters();
    const uint64_t draws_before = gpu.draw_calls(), presented_before = gpu.frames_presented;
    size_t allocations = 0, bytes = 0;
    {
        allocation_counter_t counter;
        for (int n = warm_up_frames; n < warm_up_frames + counted_frames; ++n)
            if (!frame(n))
                break;
        allocations = counter.allocations();
        bytes = counter.bytes();
    }
    EXPECT_EQ(allocations, 0u) << bytes << " bytes";

    // The frames were real: presented, drawn, the ticker laid out with its last text.
    EXPECT_EQ(gpu.frames_presented - presented_before, uint64_t(counted_frames));
    EXPECT_GT(gpu.draw_calls() - draws_before, uint64_t(counted_frames) * 15); // the menu draws 19 a frame
    EXPECT_NE(ticker_->get_markup().find("Frame 0109"), std::string::npos);
    EXPECT_FALSE(ticker_->get_layout().runs.empty());
    EXPECT_EQ(gpu.refused, 0u);
    EXPECT_EQ(gpu.misuses, 0u) << gpu.misuse_summary();
}

TEST_F(SteadyFrame, AllocatesNothingAfterWarmUp) {
    start(false);
    expect_steady();
}

// The same frames with the sound mixed: the menu music (a stream, decoded as it plays) and the mix's
// buffers are made by the warm-up, and the steady frames mix into the file without allocating.
TEST_F(SteadyFrame, AllocatesNothingAfterWarmUpWhileTheSoundIsMixed) {
    start(true);
    expect_steady();
    const platform::audio_system_t* audio = sound_audio_system();
    ASSERT_TRUE(audio && audio->mixing());
    EXPECT_GE(audio->channels_playing(), 1u); // the menu music
    EXPECT_EQ(audio->counters().frames_mixed, app_->updates_run * platform::audio_frames_per_update);
}

} // namespace
