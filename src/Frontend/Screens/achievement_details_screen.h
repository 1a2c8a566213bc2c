#pragma once
// The details of one achievement group ("achievement_details_screen"): its titles and, per rule, the
// rule's text, the game mode it counts in and how far the active profile has come.
#include <string>

#include "Gui/Widgets/ui_screen.h"

class cUIAchievementDetailsScreen : public cUIScreen {
public:
    cUIAchievementDetailsScreen();
    ~cUIAchievementDetailsScreen() override;

    void Build() override;
    void OnOpen() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;

    // The group (by its name hash) the next opening shows.
    void SetAchievement(stringhash id) { achievement = id; }

    // The progress text of a rule that is not done: a percentage for a counter (never 100 before it is
    // done), else "-" while there is a target, "!notimpl!" or "?doubt?" without one. Empty for a
    // kind with no value text.
    static std::string ValueText(int32_t kind, uint32_t current, uint32_t target);

    entity_ref_t<gui_elem_t> title_text, title_second_text, criteria, game_modes, values;
    stringhash achievement;
};

// The screen while it exists.
extern cUIAchievementDetailsScreen* achievement_details_screen;
