#pragma once
// A stage for the trigger tests: the global game data in the mode a test chooses, a parked camera (it
// never updates; the test sets the path times of its last step) and the children a test gives; the
// stage's scaled frame time is 1/60 s unless a test changes it. Everything process-wide that triggers
// touch is put back at the end.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/World/GlobalData/global_data.h"
#include "Sound/sound_entity.h"
#include "support/stage_fixture.h"
#include "trigger_probes.h"

class TriggerStage : public ::testing::Test {
protected:
    void SetUp() override {
        reset_globals();
        ensure_global_data();
        set_mode(false, 0, false);
    }
    void TearDown() override {
        fixture.reset();
        reset_globals();
    }

    // Builds the stage (a parked camera first, then the children) and activates it unless asked not to.
    void make(const std::string& children = "", bool activate = true) {
        std::string c = R"("kelodrav_camera_t": {"name": "camera", "activate_at_startup": false})";
        if (!children.empty())
            c += ", " + children;
        fixture = std::make_unique<stage_fixture_t>(c);
        camera = fixture->find<kelodrav_camera_t>("camera");
        ASSERT_NE(camera, nullptr);
        stage = fixture->stage;
        if (activate)
            fixture->activate();
    }

    static kdr_global_data_t& data() { return *kdr_global_data; }
    static void set_mode(bool story, int32_t route, bool boss_training) {
        data().game_mode = story ? 1 : 0;
        data().story_route = route;
        data().boss_index = boss_training ? 2 : -1;
    }
    // The camera's last step went from p0 to p1.
    void camera_step(float p0, float p1) {
        camera->state.previous_path_time = p0;
        camera->state.path_time = p1;
    }
    template <class T>
    T* find(const char* name) const {
        return fixture->find<T>(name);
    }
    void update(int frames = 1) { fixture->update(frames); }
    // The ships stand where a test puts them: switched off, they no longer place themselves.
    void hold_ships() {
        for (int i = 0; i < 2; ++i)
            fixture->player(i)->deactivate();
    }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
    kelodrav_camera_t* camera = nullptr;

private:
    static void reset_globals() {
        delete kdr_global_data;
        kdr_global_data = nullptr;
        recording_keyframe_t::log().clear();
        sound_loop_section_active = false;
    }
};
