#pragma once
// The plane choice ("plane_menu"): nine planes in three groups, each group one plane type in its
// variants. Right and left cycle through the unlocked planes of a group, up and down move between the
// groups that have one; the table of moves is rebuilt from the unlocks at every opening. Each plane
// has a skin picture ("skin_selectors"), its "normal" or "locked" look shown by the unlock, lit for
// the cursor's plane, half lit for the rest of its group and dark for the other groups; a click on a
// lit unlocked skin moves the cursor there. A choice stores the plane and goes on to the pilots.
#include <array>
#include <vector>

#include "Frontend/ui_menu_screen.h"

class cUIPlaneScreen : public cUIMenuScreen {
public:
    static constexpr int32_t plane_count = 9;
    static constexpr int32_t nav_slots = 13;

    struct skin_t {
        entity_ref_t<gui_elem_t> selector;
        entity_ref_t<gui_elem_t> normal;
        entity_ref_t<gui_elem_t> locked;
    };

    cUIPlaneScreen();

    void Build() override;
    void OnOpen() override;
    void Update() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;
    void OnEvent(stringhash id, const char* param, int32_t value) override;
    bool UsesHorizontal() override { return true; }
    bool HasMultiplePages() override { return true; }
    int32_t NavigateCursor(int32_t index, int32_t direction) override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;

    // Moves each skin's looks by rate towards their targets.
    void HighlightSkins(float rate);
    // The move table from the unlocks (see OnOpen).
    void BuildNavigation();

    // The group of plane 0-8: 0, 1 or 2; -1 for another plane.
    static int32_t GroupOf(int32_t plane);

    std::vector<skin_t> skins;
    // Per plane, by direction code: [0] the plane when unlocked (else -1), [1] up, [2] right, [3] down,
    // [4] left; the rest -1.
    std::array<std::array<int32_t, nav_slots>, plane_count> nav{};
};
