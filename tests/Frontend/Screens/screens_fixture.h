#pragma once
// The frontend over its test scene with a profile system of one user (its data made, signed in or
// not, its data loaded or not) and a leaderboard service whose start and posts answer as told.
#include <gtest/gtest.h>

#include "Frontend/frontend_fixture.h"
#include "Frontend/frontend_report.h"
#include "Frontend/leaderboard.h"
#include "Frontend/online_session.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"

class scripted_service_t : public cLeaderboard {
public:
    int32_t start_answer = leaderboard_ok;
    int32_t StartService() override { return Answer(start_answer); }
    // The service's start finished: every listener hears operation 0.
    void started(int32_t result) {
        const cLeaderboardResult record =
            result == leaderboard_ok ? cLeaderboardResult{1, 1, 0} : cLeaderboardResult{3, 0, result};
        const std::vector<cLeaderboardCallback*> listeners = callbacks;
        for (cLeaderboardCallback* c : listeners)
            if (c)
                c->OnResult(0, record);
    }

protected:
    int32_t SubmitPost() override { return leaderboard_pending; }
    void PollPost() override {}
    int32_t ClosePost() override { return 0; }
    int32_t ReadEntry(int32_t) override { return 1; }
    int32_t RequestEntries() override { return 1; }
    void PollQuery() override {}
    int32_t CloseQuery() override { return 0; }
    int32_t SubmitCancel() override { return 0; }
};

class ScreensTest : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        app = std::make_unique<application_t>();
        application = app.get();
        ProfileSystem_Create();
        profile_system->AddUser()->SetData(new cPlayerProfileData());
        user().state = cPlayerProfile::state_data_loaded;
        service = new scripted_service_t();
        leaderboard_service = service;
        platform_signed_in = 1;
        frontend_report_start("unused.json");
    }
    void TearDown() override {
        frontend_report_stop();
        platform_signed_in = 0;
        Leaderboard_Destroy();
        ProfileSystem_Destroy();
        FrontendTest::TearDown();
    }
    static cPlayerProfile& user() { return *profile_system->GetUser(0); }
    static std::vector<std::string> stack_names() {
        std::vector<std::string> names;
        for (cUIScreen* s : frontend_manager.stack)
            names.push_back(s->name);
        return names;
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

    scripted_service_t* service = nullptr;
};
