#pragma once
// The frontend over its test scene with the application, a profile system of one user (its data
// made and loaded, signed in, not yet active) and a leaderboard service whose start and posts answer
// as the test says, every board registered.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/application_hooks.h"
#include "Frontend/leaderboard.h"
#include "Frontend/online_session.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "frontend_fixture.h"

// A leaderboard service answering as told: the start, a post's submission, and later the post's and
// the start's results when the test gives them.
class scripted_leaderboard_t : public cLeaderboard {
public:
    int32_t start_answer = leaderboard_ok;
    int32_t submit = leaderboard_pending;
    int posts_sent = 0;

    int32_t StartService() override { return Answer(start_answer); }
    void answer(int32_t result) { NotifyPost(result); }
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
    int32_t SubmitPost() override {
        ++posts_sent;
        return submit;
    }
    void PollPost() override {}
    int32_t ClosePost() override { return 0; }
    int32_t ReadEntry(int32_t) override { return 1; }
    int32_t RequestEntries() override { return 1; }
    void PollQuery() override {}
    int32_t CloseQuery() override { return 0; }
    int32_t SubmitCancel() override { return 0; }
};

class ProfiledFrontendTest : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        app = std::make_unique<application_t>();
        application = app.get();
        ProfileSystem_Create();
        profile_system->AddUser(make_profile())->SetData(new cPlayerProfileData());
        user().state = cPlayerProfile::state_data_loaded;
        board = new scripted_leaderboard_t();
        leaderboard_service = board;
        for (int32_t id = 0; id < 20; ++id)
            board->AddBoard(id, "board", id, {{0, cLeaderboardRow::type_int64}, {1, cLeaderboardRow::type_int64}}, 0, 0);
        platform_signed_in = 1;
        skip_next_render = 0;
        frontend_stage_starting = 0;
    }
    void TearDown() override {
        platform_signed_in = 0;
        skip_next_render = 0;
        frontend_stage_starting = 0;
        Leaderboard_Destroy();
        ProfileSystem_Destroy();
        FrontendTest::TearDown();
    }
    // The user the profile system gets.
    virtual std::unique_ptr<cPlayerProfile> make_profile() { return std::make_unique<cPlayerProfile>(); }

    static cPlayerProfile& user() { return *profile_system->GetUser(0); }
    static std::vector<std::string> stack_names() {
        std::vector<std::string> names;
        for (cUIScreen* s : frontend_manager.stack)
            names.push_back(s->name);
        return names;
    }

    scripted_leaderboard_t* board = nullptr;
};
