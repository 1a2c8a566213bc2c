#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/text_database.h"
#include "Frontend/Screens/achievement_details_screen.h"
#include "Frontend/Screens/achievement_unlocked_screen.h"
#include "Frontend/Screens/achievements_screen.h"
#include "Frontend/Screens/gui_pulse.h"
#include "Game/Scene/achievement_rules.h"
#include "Game/Scene/progress_data.h"
#include "Gui/gui_texture.h"
#include "Gui/ui_input.h"
#include "choice_fixture.h"

namespace {

// Full after 20 updates, then a swing of about 126 updates; stop fades out over 30, start comes back
// from where the fade is.
TEST(GuiPulse, FadesInSwingsAndFadesOut) {
    gui_pulse_t pulse;
    pulse.stop();
    EXPECT_EQ(pulse.state, gui_pulse_t::off);
    pulse.start();
    for (int i = 0; i < 19; ++i)
        pulse.update();
    EXPECT_EQ(pulse.state, gui_pulse_t::fading_in);
    pulse.update();
    EXPECT_EQ(pulse.state, gui_pulse_t::pulsing);
    EXPECT_FLOAT_EQ(pulse.level, 1.0f);
    for (int i = 0; i < 63; ++i)
        pulse.update();
    EXPECT_LT(pulse.level, 0.01f); // half a swing
    for (int i = 0; i < 63; ++i)
        pulse.update();
    EXPECT_GT(pulse.level, 0.99f); // a whole one
    pulse.start();
    EXPECT_EQ(pulse.state, gui_pulse_t::pulsing);
    pulse.stop();
    for (int i = 0; i < 15; ++i)
        pulse.update();
    EXPECT_EQ(pulse.state, gui_pulse_t::fading_out);
    pulse.start();
    EXPECT_EQ(pulse.state, gui_pulse_t::fading_in);
    const float from = pulse.level;
    pulse.update();
    EXPECT_NEAR(pulse.level, from + 0.05f, 1e-6f);
    pulse.stop();
    for (int i = 0; i < 40; ++i)
        pulse.update();
    EXPECT_EQ(pulse.state, gui_pulse_t::off);
    EXPECT_EQ(pulse.level, 0.0f);
}

// The progress texts of rules not done, by kind, current and target.
TEST(AchievementDetails, ValueTexts) {
    struct row_t {
        int32_t kind;
        uint32_t current, target;
        const char* text;
    };
    const row_t rows[] = {
        {rule_kind_counting, 150, 200, "75%"},         {rule_kind_counting, 199, 200, "99%"},
        {rule_kind_counting, 200, 200, "99%"},         {rule_kind_counting, 0xFFFFFFFFu, 0xFFFFFFFFu, "99%"},
        {rule_kind_counting, 0x7FFFFFFFu, 0xFFFFFFFFu, "49%"}, {rule_kind_counting, 3, 0, "!notimpl!"},
        {rule_kind_counting, 0, 0, "?doubt?"},         {rule_kind_one_shot, 0, 1, "-"},
        {rule_kind_one_shot, 5, 0, "!notimpl!"},       {rule_kind_one_shot, 0, 0, "?doubt?"},
        {rule_kind_end, 1, 2, ""},
    };
    for (const row_t& r : rows)
        EXPECT_EQ(cUIAchievementDetailsScreen::ValueText(r.kind, r.current, r.target), r.text)
            << r.kind << " " << r.current << "/" << r.target;
}

class AchievementScreens : public ChoiceTest {
protected:
    // Two looks per achievement, the unlocked one first, with the group's action.
    static std::string achievements_root() {
        std::string items;
        for (int n = 0; n < 12; ++n)
            for (int look = 0; look < 2; ++look)
                items += std::string(items.empty() ? "" : ", ") +
                         entry("a" + std::to_string(2 * n + look), n < 10 ? "level_" + std::to_string(n + 1) : "",
                               R"(, "target_dead": 1)");
        return menu("achievements_screen", items, R"("gui_elem_t": {"name": "view_details_button"})");
    }
    static std::string list(const char* name, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(s.empty() ? "" : ", ") + R"("gui_text_t": {})";
        return R"("gui_elem_t": {"name": ")" + std::string(name) + R"(", "child": {)" + s + "}}";
    }
    static std::string details_root() {
        return R"("gui_elem_t": {"name": "achievement_details_screen", "child": {"gui_text_t": {"name": "title_text"}, "gui_text_t": {"name": "title_second_text"}, )" +
               list("criteria", 12) + ", " + list("game_modes", 12) + ", " + list("values", 12) + "}}";
    }
    static std::vector<int32_t> ordinals(cUIMenuScreen* s) {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < s->ItemCount(); ++i)
            v.push_back(s->ItemAt(i)->index);
        return v;
    }
};

// Without a user every achievement shows its locked look; with one, the looks follow its bits.
// Achievements 10 and 11 stop the pulse and open nothing.
TEST_F(AchievementScreens, TheListShowsOneLookEach) {
    start_with(achievements_root() + ", " + details_root(), false);
    auto* s = static_cast<cUIAchievementsScreen*>(open("achievements_screen"));
    ASSERT_NE(s, nullptr);
    std::vector<int32_t> locked;
    for (int n = 0; n < 12; ++n)
        locked.push_back(2 * n + 1);
    EXPECT_EQ(ordinals(s), locked);
    EXPECT_NE(s->pulse.state, gui_pulse_t::off);
    frontend_manager.PopScreen();
    updates(40);
    s->ForceRelease();

    profile_system->SetActiveUser(0, 0);
    user().achievements = {0x9u}; // 0 and 3
    open("achievements_screen");
    std::vector<int32_t> mixed = locked;
    mixed[0] = 0;
    mixed[3] = 6;
    EXPECT_EQ(ordinals(s), mixed);
    updates(30);
    EXPECT_EQ(s->pulse.state, gui_pulse_t::pulsing);

    s->SetCursor(10);
    frontend_manager.Update();
    EXPECT_EQ(s->pulse.state, gui_pulse_t::fading_out);
    EXPECT_TRUE(s->OnItemChosen(0, 10, stringhash(), get_ui_input()));
    frontend_manager.Update();
    EXPECT_EQ(top(), "achievements_screen");

    // An achievement with rules opens its details.
    s->SetCursor(2);
    EXPECT_TRUE(s->OnItemChosen(0, 2, stringhash("level_3"), get_ui_input()));
    updates(30);
    EXPECT_EQ(top(), "achievement_details_screen");
    EXPECT_EQ(achievement_details_screen->achievement, stringhash("level_3"));
}

// The details of a group: titles, one row per rule, the rest hidden; a rule whose flag is set shows
// the text of "completed" (the value's element shows numbers as they are); an unknown group leaves the texts.
TEST_F(AchievementScreens, TheDetailsShowEachRule) {
    const uint32_t completed_key = stringhash("achievement_details:completed").value;
    text_database.tables[0][completed_key] = "Done";
    start_with(achievements_root() + ", " + details_root());
    const kdr_achievement_group_t& group = achievement_group(0);
    int32_t rules = 0;
    while (group.rules[rules].kind != rule_kind_end)
        ++rules;
    ASSERT_LT(rules, 12);
    const uint32_t done_flag = kdr_progress_data_t::first_rule_flag + uint32_t(group.rules[0].id);
    progress_data().words[done_flag / 32] |= 1u << (done_flag % 32);

    achievement_details_screen->SetAchievement(stringhash("level_1"));
    auto* d = static_cast<cUIAchievementDetailsScreen*>(open("achievement_details_screen"));
    EXPECT_EQ(text_of(d->title_text.get()), group.title_key);
    EXPECT_EQ(text_of(static_cast<gui_elem_t*>(d->criteria.get()->first_child)), group.rules[0].key);
    EXPECT_EQ(text_of(static_cast<gui_elem_t*>(d->values.get()->first_child)), "Done");
    text_database.tables[0].erase(completed_key);
    int32_t k = 0;
    for (entity_t* c = d->values.get()->first_child; c; c = c->next_sibling, ++k)
        EXPECT_EQ(static_cast<gui_elem_t*>(c)->is_visible(), k < rules) << k;

    // Back pops it; an unknown group shows the same texts again.
    tap_key(1);
    updates(30);
    EXPECT_EQ(top(), "start_screen");
    achievement_details_screen->SetAchievement(stringhash("level_99"));
    open("achievement_details_screen");
    EXPECT_EQ(top(), "achievement_details_screen");
    EXPECT_NE(text_of(d->title_text.get()), group.title_key);
}

// 3 and 7 unlocked in one frame: icon 3 for two seconds, then 7, then the overlay fades out.
TEST_F(AchievementScreens, TheOverlayShowsEachIconInTurn) {
    root_children["achievement_unlocked_screen"] = R"("gui_texture_t": {"name": "image"})";
    start();
    cUIAchievementUnlockedScreen::Enqueue(3);
    cUIAchievementUnlockedScreen::Enqueue(7);
    cUIAchievementUnlockedScreen* s = achievement_unlocked_screen;
    ASSERT_TRUE(s->IsOpen());
    const auto icon = [s] { return s->image.get()->current_texture; };
    EXPECT_EQ(icon(), stringhash("textures/gui/frontend/achievement_3"));
    EXPECT_EQ(s->queue, std::vector<int32_t>{7});
    int n = 0;
    while (s->shown == 3 && n < 1000) {
        frontend_manager.Update();
        ++n;
    }
    EXPECT_EQ(n, 40 + 120); // the fade in, then two seconds
    EXPECT_EQ(icon(), stringhash("textures/gui/frontend/achievement_7"));
    n = 0;
    while (s->IsOpen() && n < 1000) {
        frontend_manager.Update();
        ++n;
    }
    EXPECT_NEAR(n, 120, 1); // two seconds counted in sixtieths
    updates(40);
    EXPECT_TRUE(frontend_manager.overlays.empty());
}

} // namespace
