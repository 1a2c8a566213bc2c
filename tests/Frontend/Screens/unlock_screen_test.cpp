#include <gtest/gtest.h>

#include <string>

#include "Frontend/Screens/unlock_screen.h"
#include "Frontend/profile_data.h"
#include "Gui/gui_textformatter.h"
#include "screens_fixture.h"

namespace {

// The title and description of each kind; a gunner shares the plane's description; a kind or index
// without a name adds nothing.
TEST(UnlockNotice, TitleAndDescriptionKeys) {
    struct row_t {
        int32_t kind, index;
        const char* title;
        const char* description;
    };
    const row_t rows[] = {
        {1, 2, "<k/unlock:plane:merenstein_b:title>", "<k/unlock:plane:desc>"},
        {2, 6, "<k/unlock:character:garai:title>", "<k/unlock:character:desc>"},
        {3, 1, "<k/unlock:gunner:roll_back:title>", "<k/unlock:plane:desc>"},
        {4, 7, "<k/unlock:stage:siriad:title>", "<k/unlock:stage:desc>"},
        {5, 12, "<k/unlock:boss:ophan:title>", "<k/unlock:boss:desc>"},
        {6, 2, "<k/unlock:artfilter:6510:title>", "<k/unlock:artfilter:desc>"},
        {7, 0, "<k/unlock:alternative_narration:title>", "<k/unlock:alternative_narration:desc>"},
        {8, 0, "<k/unlock:encyclopedia:title>", "<k/unlock:encyclopedia:desc>"},
        {9, 4, "<k/unlock:challenge:title>", "<k/unlock:challenge:desc>"},
        {1, 3, "<k/unlock::title>", "<k/unlock:plane:desc>"},
        {5, 13, "<k/unlock::title>", "<k/unlock:boss:desc>"},
        {1, -1, "<k/unlock::title>", "<k/unlock:plane:desc>"},
        {42, 0, "<k/unlock::title>", "<k/unlock::desc>"},
    };
    for (const row_t& row : rows) {
        std::string title, description;
        unlock_notice_texts({row.kind, row.index}, title, description);
        EXPECT_EQ(title, row.title) << row.kind << " " << row.index;
        EXPECT_EQ(description, row.description) << row.kind << " " << row.index;
    }
}

class UnlockScreen : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        extra_children = R"("gui_elem_t": {"name": "unlock_screen", "child": {"gui_elem_t": {"name": "background"},
            "gui_textformatter_t": {"name": "title"}, "gui_textformatter_t": {"name": "text"}}})";
        start();
        profile_system->SetActiveUser(0, 0);
        unlock = static_cast<cUIUnlockScreen*>(screen("unlock_screen"));
        global->game_mode = 1;
        global->story_stage = 2;
        global->continues = 2;
    }
    static void notice(int32_t kind, int32_t index) { GetActiveProfileData()->unlock_notices.Add({kind, index}); }
    void open() {
        frontend_manager.PushScreen("unlock_screen", false);
        frontend_manager.Update();
    }
    float background() const { return unlock->background.get()->get_color().w; }
    std::string title() const { return unlock->title.get()->get_markup(); }
    int during(int32_t state) {
        int n = 0;
        while (unlock->state == state && unlock->IsOpen() && n++ < 1000)
            frontend_manager.Update();
        return n;
    }
    cUIUnlockScreen* unlock = nullptr;
};

// Three notices in order; the background stays up between them and fades out after the last only.
TEST_F(UnlockScreen, ThreeNoticesInOrder) {
    notice(4, 2);
    notice(5, 0);
    notice(9, 1);
    open();
    EXPECT_TRUE(GetActiveProfileData()->unlock_notices.Empty());
    std::vector<std::string> titles;
    for (int i = 0; i < 3; ++i) {
        titles.push_back(title());
        EXPECT_NEAR(during(cUIUnlockScreen::FadingIn), 18, 1);
        EXPECT_FLOAT_EQ(background(), 1.0f);
        EXPECT_NEAR(during(cUIUnlockScreen::Showing), 180, 1);
        updates(9);
        if (i < 2)
            EXPECT_FLOAT_EQ(background(), 1.0f);
        else
            EXPECT_LT(background(), 0.9f);
        during(cUIUnlockScreen::FadingOut);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"<k/unlock:stage:bokumono:title>", "<k/unlock:boss:kolobok:title>",
                                                "<k/unlock:challenge:title>"}));
    EXPECT_FALSE(unlock->IsOpen());
}

// Enter while showing starts the fade-out at once; input during the fades is ignored.
TEST_F(UnlockScreen, EnterEndsTheShowingOnly) {
    notice(1, 1);
    notice(1, 2);
    open();
    updates(5);
    tap_key(28);
    EXPECT_EQ(unlock->state, cUIUnlockScreen::FadingIn);
    during(cUIUnlockScreen::FadingIn);
    updates(5);
    tap_key(28);
    EXPECT_EQ(unlock->state, cUIUnlockScreen::FadingOut);
    updates(3);
    tap_key(28);
    EXPECT_EQ(unlock->state, cUIUnlockScreen::FadingOut);
}

// Afterwards: a story run with continues goes on; after a game over, and in score attack, the menu;
// a challenge back to the challenge menu.
TEST_F(UnlockScreen, WhereItLeadsAfterwards) {
    struct row_t {
        const char* what;
        int32_t game_mode;
        int16_t continues;
        bool score_attack, challenge;
        int32_t requested;
        int32_t redirect;
    };
    const row_t rows[] = {
        {"story", 1, 2, false, false, cUI::InGame, cUI::no_redirect},
        {"after a game over", 1, -1, false, false, cUI::MainMenu, cUI::no_redirect},
        {"score attack", 0, 2, true, false, cUI::MainMenu, cUI::no_redirect},
        {"challenge", 0, 2, true, true, cUI::MainMenu, 0},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        global->game_mode = row.game_mode;
        global->continues = row.continues;
        global->score_attack_flag = row.score_attack;
        global->challenge_flag = row.challenge;
        frontend_manager.main_menu_redirect = cUI::no_redirect;
        frontend_manager.requested_state = frontend_manager.current_state = cUI::Unlock;
        frontend_manager.follow_up_state = cUI::None;
        notice(8, 0);
        open();
        tap_key(28);
        for (int i = 0; i < 400 && unlock->IsBound(); ++i) {
            frontend_manager.requested_state = frontend_manager.current_state; // hold the machine
            frontend_manager.Update();
        }
        EXPECT_FALSE(unlock->IsBound());
        EXPECT_EQ(frontend_manager.requested_state, row.requested);
        EXPECT_EQ(frontend_manager.main_menu_redirect, row.redirect);
        frontend_manager.CloseAllScreens(true);
    }
}

// Closed before its notices were all shown (everything closes when the user signs out), the screen
// gives the rest back to the profile they came from: the next user sees only their own, and the first
// user's wait for them, in order, ahead of any that came since.
TEST_F(UnlockScreen, UnshownNoticesGoBackToTheirProfile) {
    cPlayerProfile* second = profile_system->AddUser();
    second->SetData(new cPlayerProfileData());
    second->state = cPlayerProfile::state_data_loaded;
    notice(4, 2);
    notice(5, 0);
    notice(9, 1);
    open();
    EXPECT_EQ(title(), "<k/unlock:stage:bokumono:title>");
    during(cUIUnlockScreen::FadingIn);
    frontend_manager.CloseAllScreens(true);
    EXPECT_FALSE(unlock->IsOpen());
    EXPECT_TRUE(unlock->notices.empty());
    notice(6, 3); // unlocked since, while still active

    profile_system->SetActiveUser(1, 1);
    notice(2, 6);
    open();
    EXPECT_EQ(title(), "<k/unlock:character:garai:title>");
    EXPECT_TRUE(unlock->notices.empty()) << "nothing of the first user's is left to show";
    frontend_manager.CloseAllScreens(true);

    const cUnlockNoticeList& back = static_cast<cPlayerProfileData*>(user().data.get())->unlock_notices;
    ASSERT_EQ(back.Count(), 3u);
    EXPECT_EQ(back[0].kind, 5);
    EXPECT_EQ(back[1].kind, 9);
    EXPECT_EQ(back[1].index, 1);
    EXPECT_EQ(back[2].kind, 6);
    EXPECT_TRUE(GetActiveProfileData()->unlock_notices.Empty());
}

} // namespace
