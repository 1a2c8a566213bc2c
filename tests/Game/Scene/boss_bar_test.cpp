// The HUD's boss bar over a HUD scene and a stage holding enemies, and the stage's handler that opens it.
#include <string>

#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/boss_hp_bar_handler.h"
#include "hud_fixture.h"

namespace {

using E = kelodrav_enemy_t;
using B = hud_boss_bar_t;

// A bar 400 wide with `parts` parts (bases 20 high on parts 20 high at y 10) and separators.
std::string bar_scene(int parts, int bases, int separators) {
    // Writes an element with n numbered children, name0 upwards, the names the tests look up. The
    // text in more follows each child's name, so it is either empty or starts with a comma.
    auto list = [](const char* name, int n, const char* kind, const char* more) {
        std::string s = std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {)";
        for (int i = 0; i < n; ++i)
            s += std::string(i ? ", " : "") + "\"" + kind + "\": {\"name\": \"" + name + std::to_string(i) + "\"" + more + "}";
        return s + "}}";
    };
    return R"("gui_elem_t": {"name": "boss", "child": {"gui_elem_t": {"name": "boss_hp_bar", "child": {
        "gui_texture_t": {"name": "base", "width": 400, "height": 30},
        "gui_texture_t": {"name": "keretfent", "width": 410}, "gui_texture_t": {"name": "keretlent", "width": 420},
        "gui_texture_t": {"name": "keretbal", "pos": [-200, 0, 0]}, "gui_texture_t": {"name": "keretjobb", "pos": [200, 0, 0]}, )" +
           list("parts", parts, "gui_texture_t", R"(, "width": 5, "height": 20, "pos": [0, 10, 0])") + ", " +
           list("part_bases", bases, "gui_texture_t", R"(, "width": 5, "height": 20, "pos": [0, 10, 0])") + ", " +
           list("separators", separators, "gui_texture_t", "") + "}}}}";
}

// Joins a HUD screen whose boss bar has a chosen number of parts with a stage whose enemies have
// known hit points. Tests open the bar with a list of names, set the enemies' state by hand and
// advance the bar frame by frame.
class BossBar : public HudTest {
protected:
    // Enemies a, b (100 hit points), c (200), and z at 0; a parameter list; the HUD with the bar.
    void make(const std::string& boss = bar_scene(3, 3, 3)) {
        // Lets go of the former stage first; the assignment below alone would build the new one
        // while the old one still exists.
        stage_fixture.reset();
        stage_fixture = std::make_unique<stage_fixture_t>(
            R"("kelodrav_enemy_t": {"name": "a", "hp_easy": 100}, "kelodrav_enemy_t": {"name": "b", "hp_easy": 100},
               "kelodrav_enemy_t": {"name": "c", "hp_easy": 200}, "kelodrav_enemy_t": {"name": "z", "hp_easy": 0},
               "gui_elem_t": {"name": "not_an_enemy"},
               "kdr_boss_hp_bar_handler_t": {"name": "handler"})");
        stage = stage_fixture->stage;
        // Difficulty 0 goes with hp_easy, the one hit point value the enemies above are given.
        globals->difficulty = 0;
        std::string hud = full_hud();
        const std::string old = R"("gui_elem_t": {"name": "boss", "child": {"gui_elem_t": {"name": "boss_hp_bar"}}})";
        // Needs the empty bar element to stand in the HUD's text exactly as written in old; if it
        // is not found, replace throws.
        hud.replace(hud.find(old), old.size(), boss);
        open(hud);
    }
    E* enemy(const char* name) { return stage_fixture->find<E>(name); }
    // In play with that many hit points (or destroyed).
    void play(const char* name, float hp, bool dead = false) {
        E* e = enemy(name);
        // An enemy not put through here stays out of play, which the bar treats differently from
        // one that has lost its hit points.
        e->flags |= entity_flag_active;
        e->current_hp = hp;
        // Clears the mark as well as setting it, so a destroyed enemy can be brought back by a
        // second call.
        e->set_flag(E::dead, dead);
    }
    // Builds the list the bar opens with: an enemy's name on each entry, an empty string as a
    // break between segments, and null for an entry whose value is not a string.
    static message_params_t names(std::initializer_list<const char*> list) {
        message_params_t p;
        for (const char* n : list) {
            json_member_t m;
            m.key = stringhash("name");
            if (n)
                m.value.set_string(n);
            else
                m.value.set_int(7); // not a string
            p.members.push_back(m);
        }
        return p;
    }
    gui_texture_t* tex(const char* name) {
        gui_elem_t* e = node(name);
        // Checks the kind before the cast; a missing name and an element of another kind both give
        // null.
        return e && e->is_kind_of(gui_texture_t::static_class_index()) ? static_cast<gui_texture_t*>(e) : nullptr;
    }
    B& bar() { return screen->boss_bar; }
    // Each Update is one frame, and 60 of them make a second.
    void step(int n) {
        for (int i = 0; i < n; ++i)
            bar().Update();
    }
};

TEST_F(BossBar, AListSplitsTheBarByHitPointsFromTheRight) {
    make();
    const message_params_t p = names({"a", "b", "", "c", "missing", "not_an_enemy"});
    bar().Open(&p);
    ASSERT_EQ(bar().state, B::tracking);
    // 100 + 100 + 200: the unknown name and the element that is no enemy add nothing.
    EXPECT_FLOAT_EQ(bar().total_hp, 400.0f);
    ASSERT_EQ(bar().segment_count(), 2u);
    // 400 wide × 200 of 400 hit points. The first segment sits at x 200 and the next at 200 - 200
    // = 0.
    EXPECT_EQ(bar().segments[0].share, 200);
    EXPECT_EQ(bar().segments[1].share, 200);
    EXPECT_FLOAT_EQ(tex("parts0")->get_position().x, 200.0f);
    EXPECT_FLOAT_EQ(tex("parts0")->get_width(), 200.0f);
    EXPECT_FLOAT_EQ(tex("part_bases0")->get_position().x, 200.0f);
    EXPECT_FLOAT_EQ(tex("parts1")->get_position().x, 0.0f);
    EXPECT_TRUE(tex("separators0")->is_visible());
    EXPECT_FLOAT_EQ(tex("separators0")->get_position().x, 200.0f);
    // Two segments need one separator.
    EXPECT_FALSE(tex("separators1")->is_visible());
    for (const char* unused : {"parts2", "part_bases2", "separators2"})
        EXPECT_FALSE(tex(unused)->is_visible()) << unused;
    EXPECT_TRUE(node("boss_hp_bar")->is_visible());
    // The fader rises over two seconds.
    step(60);
    EXPECT_NEAR(bar().fader.current, 0.5f, 1e-3f);
    // One frame beyond the 120, so rounding in the sum cannot leave the fader short of 1.
    step(61);
    EXPECT_FLOAT_EQ(bar().fader.current, 1.0f);
}

TEST_F(BossBar, SegmentsShrinkWithHitPointsAndWaitForEnemiesNotInPlay) {
    make();
    const message_params_t p = names({"a", "b", "", "c"});
    bar().Open(&p);
    play("a", 50.0f);
    step(1);
    // (50 + 100 of b, not in play yet) of 200: the target is 150.
    EXPECT_FLOAT_EQ(tex("parts0")->get_width(), 195.0f);
    // c is not in play and counts with its full 200, so its part does not move. The width of 195
    // above is a tenth of the way from 200 to 150.
    EXPECT_FLOAT_EQ(tex("parts1")->get_width(), 200.0f);
    step(200);
    EXPECT_NEAR(tex("parts0")->get_width(), 150.0f, 0.01f);
    // Destroyed: the part goes at once, its base collapses towards the part's bottom (y 30).
    play("a", 0.0f, true);
    // b counted in full until now, so both enemies have to be destroyed before the segment dies.
    play("b", 0.0f, true);
    step(1);
    EXPECT_FALSE(tex("parts0")->is_visible());
    EXPECT_FALSE(bar().segments[0].alive);
    step(1);
    // 20 × 0.9 = 18, and y moves from 10 to 12 so that the bottom stays at 30. The shrinking shows
    // in the frame after the one that hid the part.
    EXPECT_FLOAT_EQ(tex("part_bases0")->get_height(), 18.0f);
    EXPECT_FLOAT_EQ(tex("part_bases0")->get_position().y, 12.0f);
    // The segment of c still lives and keeps the bar open.
    EXPECT_EQ(bar().state, B::tracking);
}

TEST_F(BossBar, TheLastDeathCollapsesFadesTheSeparatorsAndFoldsTheBar) {
    make();
    const message_params_t p = names({"a", "", "c"});
    bar().Open(&p);
    play("a", 0.0f, true);
    play("c", 0.0f, true);
    step(2); // the segments die, then none was alive
    ASSERT_EQ(bar().state, B::collapsing);
    int n = 0;
    // The limit keeps a bar that never leaves this state from hanging the test.
    while (bar().state == B::collapsing && n < 1000) {
        step(1);
        ++n;
    }
    // The base had shrunk once before the loop. After 28 shrinks it would be 1.05 high, after 29
    // it is 0.94, so 28 more frames are needed.
    EXPECT_EQ(n, 28); // 20 × 0.9^n falls below 1 (counting the two frames before)
    EXPECT_LT(tex("part_bases0")->get_height(), 1.0f);
    ASSERT_EQ(bar().state, B::separators_fading);
    step(15); // a quarter second: s(0.5)
    EXPECT_NEAR(alpha(tex("separators0")), 0.5f, 0.02f);
    step(15);
    EXPECT_EQ(bar().state, B::closing);
    EXPECT_FALSE(tex("separators0")->is_visible());
    // Half of the closing second: widths and the side frames' offsets have all gone to about half,
    // 410 to 205 and -200 to -100.
    step(30);
    EXPECT_NEAR(tex("base")->get_width(), 200.0f, 4.0f);
    EXPECT_NEAR(tex("keretfent")->get_width(), 205.0f, 4.0f);
    EXPECT_NEAR(tex("keretbal")->get_position().x, -100.0f, 2.0f);
    EXPECT_NEAR(tex("keretjobb")->get_position().x, 100.0f, 2.0f);
    // One frame more than the second half needs, against rounding.
    step(31);
    EXPECT_EQ(bar().state, B::idle);
    EXPECT_FALSE(node("boss_hp_bar")->is_visible());
    EXPECT_TRUE(bar().enemies.empty());
    // Opened again, the bar is whole again.
    const message_params_t again = names({"c"});
    // Clears the destroyed mark from above; otherwise the new bar would begin with a dead segment.
    play("c", 200.0f);
    bar().Open(&again);
    // Closing had shrunk the base and pulled in the sides, so opening has to restore the sizes
    // from the scene.
    EXPECT_FLOAT_EQ(tex("base")->get_width(), 400.0f);
    EXPECT_FLOAT_EQ(tex("keretbal")->get_position().x, -200.0f);
    EXPECT_FLOAT_EQ(tex("parts0")->get_width(), 400.0f);
}

TEST_F(BossBar, EmptyAndDegenerateListsFoldAway) {
    make();
    // An empty list: one dead segment, collapsing at once.
    const message_params_t none = names({});
    bar().Open(&none);
    // Even without enemies there is one segment, and with nothing alive in it the first frame
    // starts the collapse.
    ASSERT_EQ(bar().segment_count(), 1u);
    EXPECT_FALSE(tex("parts0")->is_visible());
    step(1);
    EXPECT_EQ(bar().state, B::collapsing);
    // More breaks than parts: the extra enemies join the last segment; non-strings break.
    const message_params_t many = names({"a", nullptr, "b", "", "c", "", "a"});
    bar().Open(&many);
    ASSERT_EQ(bar().segment_count(), 3u);
    // a is counted twice, making the total 500. The first two segments get 400 × 100 / 500 = 80
    // each and the last takes the remaining 240, so the shares add up to the full width.
    EXPECT_EQ(bar().segments[2].share, 400 - 2 * 80);
    // A total of 0: every segment but the last gets nothing; the last shows full while alive.
    const message_params_t zero = names({"z", "", "z"});
    // In play with 0 hit points but not destroyed, so its segments count as alive.
    play("z", 0.0f);
    bar().Open(&zero);
    EXPECT_EQ(bar().segments[0].share, 0);
    // The last segment takes what the others leave, here all 400.
    EXPECT_EQ(bar().segments[1].share, 400);
    step(5);
    EXPECT_FLOAT_EQ(tex("parts1")->get_width(), 400.0f);
}

TEST_F(BossBar, WithoutPartsTheBarClosesAtOnce) {
    make(bar_scene(0, 2, 2));
    const message_params_t p = names({"a"});
    bar().Open(&p);
    EXPECT_EQ(bar().segment_count(), 0u);
    // With no segment to collapse, two frames bring the bar to closing, although bases and
    // separators exist.
    step(2);
    EXPECT_EQ(bar().state, B::closing);
}

TEST_F(BossBar, AnOpenBeforeTheBindingWaitsForIt) {
    make();
    // Releasing the GUI unbinds the bar and drops its segments.
    screen->OnReleaseGui();
    ASSERT_EQ(bar().state, B::unbound);
    EXPECT_TRUE(bar().segments.empty());
    const message_params_t p = names({"a"});
    // Without elements to work on, the request is kept; Build then binds the bar and carries it
    // out.
    bar().Open(&p);
    EXPECT_EQ(bar().state, B::open_pending);
    screen->Build();
    EXPECT_EQ(bar().state, B::tracking);
    EXPECT_TRUE(node("boss_hp_bar")->is_visible());
}

TEST_F(BossBar, TheHandlerOpensOnActivateAndHidesOnDeactivation) {
    make();
    entity_t* handler = stage->find_by_name("handler");
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->is_kind_of(kdr_boss_hp_bar_handler_t::static_class_index()));
    stage->flags |= entity_flag_active;
    // Deactivation while the bar does not show changes nothing.
    bar().state = B::unbound;
    handler->on_deactivated();
    EXPECT_EQ(bar().state, B::unbound);
    // Binds the bar again, so the message below starts tracking at once.
    screen->Build();
    message_params_t p = names({"a", "", "c"});
    handler->handle_message(stringhash("activate"), &p);
    EXPECT_EQ(bar().state, B::tracking);
    EXPECT_EQ(bar().segment_count(), 2u);
    EXPECT_TRUE(handler->is_active());
    // Another message with the same list must not disturb the open bar.
    handler->handle_message(stringhash("something_else"), &p);
    EXPECT_EQ(bar().state, B::tracking);
    // Goes from tracking straight to idle, with none of the collapse or closing that the last
    // death brings.
    handler->deactivate();
    EXPECT_EQ(bar().state, B::idle);
    EXPECT_FALSE(node("boss_hp_bar")->is_visible());
}

} // namespace
