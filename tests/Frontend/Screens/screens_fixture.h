#pragma once
// The screens over the frontend's test scene, with the profile system, the leaderboard service and
// the frontend's report recording.
#include <gtest/gtest.h>

#include "Frontend/frontend_report.h"
#include "Frontend/profiled_fixture.h"

class ScreensTest : public ProfiledFrontendTest {
protected:
    void SetUp() override {
        ProfiledFrontendTest::SetUp();
        frontend_report_start("unused.json");
    }
    void TearDown() override {
        frontend_report_stop();
        ProfiledFrontendTest::TearDown();
    }
    // A key goes down for one update, then up.
    static void tap_key(int key) {
        next_input();
        input->keyboard.keys[key] = 0x80;
        frontend_manager.Update();
        next_input();
        input->keyboard.keys[key] = 0;
        frontend_manager.Update();
    }
};
