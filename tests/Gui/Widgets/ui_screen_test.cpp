#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Gui/Widgets/ui_screen.h"
#include "Gui/gui_scene.h"
#include "widgets_fixture.h"

namespace {

// A screen whose transition can be applied without a step, counting its hooks.
class probe_screen_t : public cUIScreen {
public:
    using cUIScreen::ApplyTransition;
    using cUIScreen::cUIScreen;
    void Build() override { ++builds; }
    void OnTransitionDone() override { ++done; }
    void OnReleaseGui() override { ++releases; }
    int builds = 0, done = 0, releases = 0;
};

class Screen : public WidgetsTest {
protected:
    // Id 0 names nothing: the first entity of the run must not take it.
    void SetUp() override {
        WidgetsTest::SetUp();
        entity_id_map_reserve_zero();
    }

    // The frontend scene: the screen's root and what else the test needs under it, attached as the
    // frontend manager would.
    gui_scene_t* scene(const std::string& children) {
        gui_scene_t* s = tree<gui_scene_t>(R"({"gui_scene_t": {"child": {)" + children + "}}}");
        frontend.attached_scene = entity_ref_t<gui_scene_t>(s);
        // A right cover as wide as the margin reaches under it: covered screens keep all 1280.
        frontend.right_cover_width = 12.0f;
        return s;
    }
    static std::string root(const std::string& name, const std::string& children = "") {
        return R"("gui_elem_t": {"name": ")" + name + R"(", "pos": [0, 300, 2], "child": {)" + children + "}}";
    }
    static float x_of(entity_t* e) { return as_gui_elem(e)->position.x; }
    static float alpha_of(entity_t* e) { return as_gui_elem(e)->get_color().w; }
    static void steps(cUIScreen& s, int n) {
        for (int i = 0; i < n; ++i)
            s.UpdateTransition();
    }
};

TEST_F(Screen, FlagsComeFromTheDefaultsWithTheSetAndClearBits) {
    EXPECT_EQ(cUIScreen("a", 0, 0).flags, 0x224u);
    EXPECT_EQ(cUIScreen("a", 0x183, 0x204).flags, 0x1A3u);
    EXPECT_EQ(cUIScreen("a", 0x100, 0).name_hash, stringhash("a"));
    cUIScreen s("a", 0, 0);
    EXPECT_EQ(s.open_x, 1280);
    EXPECT_EQ(s.progress, 0.0f);
    EXPECT_EQ(s.available_width, 1280.0f);
}

// A slide opens in 30 updates along x = p^3 (1280 - open) + open, truncated, and the screen below
// slides out the same way; the root's y and z stay.
TEST_F(Screen, ASlideOpensAlongTheCubeCurveInThirtyUpdates) {
    scene(root("menu"));
    probe_screen_t s("menu", 0, 0);
    s.Open(300);
    entity_t* r = s.gui_root.get();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->is_active());
    EXPECT_EQ(s.open_x, 300);
    EXPECT_EQ(x_of(r), 1280.0f);
    for (int i = 1; i <= 30; ++i) {
        s.UpdateTransition();
        const float p = std::max(0.0f, 1.0f - float(i) / 30.0f);
        EXPECT_NEAR(x_of(r), std::trunc(p * p * p * 980.0f + 300.0f), 1.0f) << i;
        EXPECT_EQ(x_of(r), std::trunc(x_of(r)));
        EXPECT_EQ(s.transition_running, i < 30) << i;
    }
    EXPECT_EQ(x_of(r), 300.0f);
    EXPECT_EQ(as_gui_elem(r)->position.y, 300.0f);
    EXPECT_EQ(as_gui_elem(r)->position.z, 2.0f);
    EXPECT_EQ(s.done, 1);

    s.Close();
    steps(s, 29);
    EXPECT_TRUE(s.IsBound());
    s.UpdateTransition();
    EXPECT_EQ(x_of(r), 1280.0f);
    EXPECT_FALSE(s.IsBound());
    EXPECT_FALSE(r->is_active());
    EXPECT_EQ(s.releases, 1);
}

// Reversing at any point of the way keeps the root where it is: the closing curve mirrors the opening one.
TEST_F(Screen, ReversingATransitionKeepsXAndAlphaContinuous) {
    scene(root("slide") + "," + root("fade"));
    for (int fade = 0; fade < 2; ++fade)
        for (int at : {1, 7, 15, 22, 29}) {
            SCOPED_TRACE(testing::Message() << (fade ? "fade " : "slide ") << at);
            probe_screen_t s(fade ? "fade" : "slide", fade ? ui_screen_flag::fade : 0, 0);
            s.Open(100);
            steps(s, fade ? at * 4 : at);
            gui_elem_t* r = s.gui_root.get();
            const float x = r->position.x, alpha = r->get_color().w;
            s.Close();
            s.ApplyTransition();
            EXPECT_NEAR(r->position.x, x, 1.0f);
            EXPECT_NEAR(r->get_color().w, alpha, 1e-4f);
            steps(s, 2);
            s.Open(100);
            s.ApplyTransition();
            const float back_x = r->position.x, back_alpha = r->get_color().w;
            s.UpdateTransition();
            EXPECT_NEAR(r->position.x, back_x, 140.0f); // one step of the curve at most
            EXPECT_LE(r->get_color().w, 1.0f);
            EXPECT_GE(r->get_color().w, back_alpha - 1e-6f);
            s.ReleaseGui();
        }
}

TEST_F(Screen, AFadeTakesOneHundredTwentyUpdatesAndAnInstantOneUpdate) {
    scene(root("fade") + "," + root("instant"));
    probe_screen_t f("fade", ui_screen_flag::fade, 0);
    f.Open(500);
    EXPECT_EQ(f.open_x, 0);
    gui_elem_t* r = f.gui_root.get();
    EXPECT_EQ(r->get_color().w, 0.0f);
    steps(f, 60);
    EXPECT_NEAR(r->get_color().w, 0.5f, 1e-3f); // (3 - 2t) t^2 at t = 0.5
    steps(f, 59);
    EXPECT_TRUE(f.transition_running);
    steps(f, 1);
    EXPECT_FALSE(f.transition_running);
    EXPECT_EQ(r->get_color().w, 1.0f);
    EXPECT_EQ(r->position.x, 0.0f); // only the alpha moves

    probe_screen_t i("instant", ui_screen_flag::fade | ui_screen_flag::instant, 0);
    i.Open(0);
    steps(i, 1);
    EXPECT_EQ(i.gui_root.get()->get_color().w, 1.0f);
    EXPECT_FALSE(i.transition_running);
    i.Close();
    steps(i, 1);
    EXPECT_FALSE(i.IsBound());
}

TEST_F(Screen, ParkingHidesTheRootWithoutHoldingIt) {
    gui_scene_t* s = scene(root("slide") + "," + root("fade"));
    as_gui_elem(s->find_by_name("slide"))->position.x = 40.0f;
    cUIScreen slide("slide", 0, 0), fade("fade", ui_screen_flag::fade, 0), none("none", 0, 0);
    slide.ParkGui();
    fade.ParkGui();
    none.ParkGui();
    EXPECT_EQ(x_of(s->find_by_name("slide")), 1280.0f);
    EXPECT_EQ(alpha_of(s->find_by_name("fade")), 0.0f);
    EXPECT_EQ(x_of(s->find_by_name("fade")), 0.0f);
    EXPECT_FALSE(slide.IsBound());
    EXPECT_FALSE(fade.IsBound());
}

// A screen that opens or closes without its root has nothing to slide or fade: its transition ends at
// the next step, with OnTransitionDone, and a closing one lets its GUI go. A scene that has the root
// later binds the screen where its transition stands.
TEST_F(Screen, AScreenWithoutItsRootEndsItsTransitionsAtOnce) {
    probe_screen_t s("late", 0, 0);
    s.Open(0);
    EXPECT_FALSE(s.IsBound());
    EXPECT_EQ(s.builds, 0);
    EXPECT_TRUE(s.transition_running);
    steps(s, 1);
    EXPECT_FALSE(s.transition_running);
    EXPECT_EQ(s.progress, 0.0f);
    EXPECT_EQ(s.done, 1);
    EXPECT_TRUE(s.IsOpen());
    scene(root("late"));
    s.BindGui();
    ASSERT_TRUE(s.IsBound());
    EXPECT_EQ(x_of(s.gui_root.get()), 0.0f); // fully open
    steps(s, 30);
    EXPECT_EQ(s.done, 1);

    // Closing with a scene that lacks the root (and opening and closing in one go) ends the same way.
    probe_screen_t gone("gone", ui_screen_flag::fade, 0);
    gone.Open(0);
    gone.Close();
    EXPECT_TRUE(gone.transition_running);
    steps(gone, 1);
    EXPECT_FALSE(gone.transition_running);
    EXPECT_EQ(gone.done, 1);
    EXPECT_EQ(gone.releases, 1);
    steps(gone, 5);
    EXPECT_EQ(gone.done, 1);
}

// A root that goes mid-way (the scene switched under the screen) is another matter: the transition
// waits, unmoved, for the next scene to bind the screen again.
TEST_F(Screen, ATransitionWhoseRootWentWaitsForTheNextBinding) {
    scene(root("menu"));
    probe_screen_t s("menu", 0, 0);
    s.Open(0);
    steps(s, 10);
    const float progress = s.progress;
    s.ReleaseGui();
    steps(s, 40);
    EXPECT_TRUE(s.transition_running);
    EXPECT_EQ(s.progress, progress);
    EXPECT_EQ(s.done, 0);
    s.BindGui();
    steps(s, 20);
    EXPECT_FALSE(s.transition_running);
    EXPECT_EQ(s.done, 1);
}

// Forced away (the manager closing everything before a scene switch), a screen that closes without
// its root lets its GUI go without the end of its transition, as a bound one does.
TEST_F(Screen, AForcedReleaseOfAnUnboundClosingScreenSkipsTheTransitionsEnd) {
    probe_screen_t s("none", ui_screen_flag::fade, 0);
    s.Open(0);
    steps(s, 1);
    s.Close();
    s.ForceRelease();
    EXPECT_FALSE(s.transition_running);
    EXPECT_EQ(s.releases, 1);
    steps(s, 5);
    EXPECT_EQ(s.done, 1); // the opening's only

    probe_screen_t idle("idle", 0, 0);
    idle.ForceRelease(); // never opened: nothing to let go
    EXPECT_EQ(idle.releases, 0);
}

TEST_F(Screen, BindingTwiceKeepsTheFirstBinding) {
    scene(root("menu", R"("gui_texture_t": {"name": "label", "width": 100, "height": 10})"));
    probe_screen_t s("menu", 0, 0);
    s.Open(0);
    gui_elem_t* label = s.label.get();
    ASSERT_NE(label, nullptr);
    label->position.y = 5.0f;
    const uint32_t id = s.gui_root.id();
    s.BindGui();
    EXPECT_EQ(s.gui_root.id(), id);
    EXPECT_EQ(label->position.y, 5.0f);
    EXPECT_EQ(s.builds, 1);
}

// An element deleted while bound reads as absent: the screen's steps skip it.
TEST_F(Screen, AnElementDeletedWhileBoundIsSkipped) {
    gui_scene_t* sc = scene(root("menu", R"("gui_texture_t": {"name": "helpline", "width": 10, "height": 10})"));
    probe_screen_t s("menu", 0, 0);
    s.Open(0);
    entity_t* line = sc->find_by_name("helpline");
    ASSERT_EQ(s.helpline.get(), line);
    line->parent->remove_child(line);
    destroy_tree(line);
    EXPECT_EQ(s.helpline.get(), nullptr);
    s.Update();
    s.UpdateFocused();
    entity_t* r = s.gui_root.get();
    r->parent->remove_child(r);
    destroy_tree(r);
    steps(s, 30);
    s.SetAlpha(0.5f);
    s.ReleaseGui();
    EXPECT_FALSE(s.IsBound());
}

// The title centred at y 50 (+ 29 for a text) or at the y of "label_alatet"; the rose centred; the
// help line right-aligned with the margin, unless a help-line menu keeps its own place; the
// available width leaves the covers' margin out.
TEST_F(Screen, TheStandardElementsAreLaidOutWhenBound) {
    struct {
        const char* children;
        float label_x, label_y, helpline_x;
    } rows[] = {
        {R"("gui_text_t": {"name": "label"})", -1, 79, -1},
        {R"("gui_texture_t": {"name": "label", "width": 200, "height": 20})", 540, 50, -1},
        {R"("gui_texture_t": {"name": "label", "width": 200, "height": 20}, "gui_elem_t": {"name": "label_alatet", "pos": [0, 120, 0]})",
         540, 120, -1},
        {R"("gui_text_t": {"name": "label"}, "gui_elem_t": {"name": "x", "child": {"gui_elem_t": {"name": "label_alatet", "pos": [0, 90, 0]}}})",
         -1, 119, -1},
        {R"("gui_texture_t": {"name": "helpline", "width": 300, "height": 20})", -1, -1, 916},
        {R"("gui_helpline_t": {"name": "helpline", "child": {"gui_elem_t": {"name": "win32", "child": {
              "gui_texture_t": {"pos": [20, 0, 0], "width": 300, "height": 20}}}}})",
         -1, -1, 896},
        {R"("gui_helpline_t": {"name": "helpline", "auto_align_right": false, "pos": [7, 0, 0]})",
         -1, -1, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.children);
        gui_scene_t* sc = scene(root("menu", row.children));
        cUIScreen s("menu", 0, 0);
        s.Open(0);
        if (row.label_y >= 0) {
            gui_elem_t* label = s.label.get();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->position.y, row.label_y);
            if (row.label_x >= 0) {
                EXPECT_EQ(label->position.x, row.label_x);
            }
        }
        if (row.helpline_x >= 0) {
            gui_elem_t* line = s.helpline.get();
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->position.x, row.helpline_x);
            EXPECT_EQ(line->get_color().w, 0.0f);
        }
        s.ReleaseGui();
        frontend.attached_scene = {};
        (void)sc;
    }
}

TEST_F(Screen, TheAvailableWidthLeavesOutTheOpenXAndTheCoverMargin) {
    scene(root("menu") + "," + root("bare"));
    frontend.right_cover_width = 100.0f;
    cUIScreen covered("menu", 0, 0), bare("bare", 0, ui_screen_flag::covers);
    covered.Open(40);
    bare.Open(40);
    EXPECT_EQ(covered.available_width, 1280.0f - 40.0f - (100.0f - 12.0f));
    EXPECT_EQ(bare.available_width, 1240.0f);
}

// Mode 0 puts the value, 1 centres, 2 right-aligns with the value as margin; the element's own
// offset, hcenter_fix and the x of its GUI ancestors below the root are taken into account.
TEST_F(Screen, AlignElementModes) {
    gui_scene_t* sc = scene(root("menu", R"(
        "gui_texture_t": {"name": "plain", "pos": [100, 0, 0], "width": 200, "height": 10},
        "gui_texture_t": {"name": "fixed", "pos": [100, 0, 0], "width": 200, "height": 10, "hcenter_fix": true},
        "gui_elem_t": {"name": "group", "pos": [10, 0, 0], "child": {"gui_texture_t": {"pos": [30, 0, 0], "width": 100, "height": 10}}},
        "gui_elem_t": {"pos": [200, 0, 0], "child": {"gui_elem_t": {"pos": [50, 0, 0], "child": {
            "gui_texture_t": {"name": "nested", "width": 100, "height": 10}}}}})"));
    cUIScreen s("menu", 0, 0);
    s.Open(0);
    struct {
        const char* element;
        int32_t mode;
        float value, x;
    } rows[] = {
        {"plain", 0, 33, 33},   {"plain", 1, 0, 540},  {"plain", 2, 64, 1016}, {"fixed", 1, 0, 440},
        {"group", 2, 64, 1086}, {"group", 1, 0, 590},  {"nested", 0, 10, -240}, {"nested", 1, 0, 340},
        {"nested", 2, 64, 866}, {"plain", 3, 64, -7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.element << " mode " << row.mode);
        float x = -7.0f;
        s.AlignElement(x, as_gui_elem(sc->find_by_name(row.element)), row.mode, row.value);
        EXPECT_EQ(x, row.x);
    }
    gui_elem_t* plain = as_gui_elem(sc->find_by_name("plain"));
    s.AlignElementX(plain, 2, 0.0f);
    EXPECT_EQ(plain->position.x, 1080.0f);
}

TEST_F(Screen, ARightClickAnywhereIsTheHelpLineBackButton) {
    scene(root("menu"));
    cUIScreen s("menu", 0, 0);
    s.Open(0);
    s.HandleInput(ui());
    EXPECT_EQ(s.helpline_button, -1);
    EXPECT_FALSE(s.helpline_clicked);
    mouse().current.buttons[1] = 1;
    s.HandleInput(ui());
    EXPECT_EQ(s.helpline_button, 13);
    EXPECT_TRUE(s.helpline_clicked);
    EXPECT_TRUE(s.IsHelplineButton(13, true));
    EXPECT_TRUE(s.IsHelplineButton(13, false));
    EXPECT_FALSE(s.IsHelplineButton(12, false));
    // Held, it is no new click.
    next_update();
    s.HandleInput(ui());
    EXPECT_EQ(s.helpline_button, -1);
    s.helpline_button = 12;
    s.helpline_clicked = false;
    EXPECT_FALSE(s.IsHelplineButton(12, true));
    EXPECT_TRUE(s.IsHelplineButton(12, false));
}

TEST_F(Screen, TheHelpLineMenuReportsTheButtonClickedUnderTheCursor) {
    scene(root("menu", R"("gui_helpline_t": {"name": "helpline", "auto_align_right": false, "child": {
        "gui_elem_t": {"name": "win32", "child": {
            "gui_helpline_language_selector_t": {"language": 0, "child": {
                "gui_helpline_element_t": {"button": 12, "width": 50, "height": 20}}}}}}})"));
    cUIScreen s("menu", 0, 0);
    s.Open(0);
    steps(s, 30);
    ASSERT_NE(s.helpline_menu.get(), nullptr);
    put_cursor(10, 300 + 10 + 88);
    hold_mouse(true);
    s.HandleInput(ui());
    EXPECT_TRUE(s.IsHelplineButton(12, true));
}

// The help line eases to 1 while the screen has focus and back to 0 without; the ear element stays
// hidden after building, SelectEar only choosing among its children.
TEST_F(Screen, FocusEasesTheHelpLineAndTheEarChoosesAChild) {
    gui_scene_t* sc = scene(root("menu", R"("gui_texture_t": {"name": "helpline", "width": 10, "height": 10},
        "gui_elem_t": {"name": "ful", "child": {"gui_elem_t": {}, "gui_elem_t": {}}})"));
    struct ear_screen_t : cUIScreen {
        using cUIScreen::cUIScreen;
        void Build() override { SelectEar(1); }
    } s("menu", 0, 0);
    s.Open(0);
    gui_elem_t* ear = as_gui_elem(sc->find_by_name("ful"));
    EXPECT_FALSE(ear->is_visible());
    EXPECT_FALSE(as_gui_elem(ear->first_child)->is_visible());
    EXPECT_TRUE(as_gui_elem(ear->first_child->next_sibling)->is_visible());
    EXPECT_EQ(s.ful.get(), nullptr);
    EXPECT_EQ(s.ful_target_alpha, 1.0f);

    s.GiveFocus();
    EXPECT_TRUE(s.HasFocus());
    EXPECT_EQ(s.ful_target_alpha, 0.0f);
    s.Update();
    s.UpdateFocused();
    gui_elem_t* line = s.helpline.get();
    EXPECT_NEAR(line->get_color().w, 0.1f, 1e-6f);
    s.UpdateFocused();
    EXPECT_NEAR(line->get_color().w, 0.19f, 1e-6f);
    s.LoseFocus();
    s.Update();
    EXPECT_NEAR(line->get_color().w, 0.171f, 1e-6f);
}

TEST_F(Screen, TheCreditsScreenTurnsTheCreditsTextModeOnWhenBound) {
    scene(root("credits_screen") + "," + root("menu"));
    cUIScreen menu("menu", 0, 0);
    menu.Open(0);
    EXPECT_EQ(data.credits_text_mode, 0);
    cUIScreen credits("credits_screen", 0, 0);
    credits.Open(0);
    EXPECT_EQ(data.credits_text_mode, 1);
}

// Without its root the credits screen shows no credits text: the fonts keep their language.
TEST_F(Screen, TheCreditsScreenWithoutItsRootLeavesTheCreditsTextModeOff) {
    scene(root("menu"));
    cUIScreen credits("credits_screen", 0, 0);
    credits.Open(0);
    EXPECT_FALSE(credits.IsBound());
    EXPECT_EQ(data.credits_text_mode, 0);
}

// A bound screen that is not open lets its GUI go at once; an open one keeps it.
TEST_F(Screen, ForceReleaseDropsOnlyAClosedScreensGui) {
    scene(root("menu"));
    cUIScreen s("menu", 0, 0);
    s.Open(0);
    s.ForceRelease();
    EXPECT_TRUE(s.IsBound());
    s.Close();
    s.ForceRelease();
    EXPECT_FALSE(s.IsBound());
    EXPECT_FALSE(s.transition_running);
    EXPECT_EQ(s.progress, 0.0f);
    s.Open(0);
    s.ClearGui();
    EXPECT_FALSE(s.IsBound());
}

} // namespace
