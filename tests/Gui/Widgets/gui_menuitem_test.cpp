/*
 * Builds menu items from document text through the widgets fixture and checks their defaults,
 * click sound numbers, platform flag, enabling and child colours. The colour tests share one path:
 * item() makes the tree, visual() describes what to draw, update_visuals() applies it, and the
 * children's colours are read back. Each update starts from the colour the previous one left, so
 * the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Gui/Widgets/gui_menuitem.h"
#include "widgets_fixture.h"

namespace {

class MenuItem : public WidgetsTest {
protected:
    // An item with a title, a lock, an unnamed child and a decoration, each starting black and opaque.
    gui_menuitem_t* item() {
        // The four children share one key and are told apart by name and position. unnamed()
        // relies on the third place, so a child inserted earlier breaks it.
        return tree<gui_menuitem_t>(R"({"gui_menuitem_t": {"child": {
            "gui_elem_t": {"name": "title", "color": [0, 0, 0, 1]},
            "gui_elem_t": {"name": "lock", "color": [0, 0, 0, 1]},
            "gui_elem_t": {"color": [0, 0, 0, 1]},
            "gui_elem_t": {"name": "decoration", "color": [0, 0, 0, 1]}}}})");
    }
    // The two name hashes must match the names in item(), because they pick out the title and the
    // lock. The colour has a different value in each channel, so a swapped channel shows up as a
    // mismatch.
    static menuitem_visual_t visual(bool selected, bool selectable, float fade) {
        menuitem_visual_t v;
        v.title_name = name_hash("title");
        v.lock_name = name_hash("lock");
        v.selected = selected;
        v.selectable = selectable;
        v.color = {1, 0.5f, 0.25f, 0.75f};
        v.fade = fade;
        return v;
    }
    static entity_t* unnamed(entity_t* root) { return root->first_child->next_sibling->next_sibling; }
};

void expect_color(const float4& got, const float4& expected, const char* what) {
    EXPECT_NEAR(got.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(got.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(got.z, expected.z, 1e-6f) << what;
    EXPECT_NEAR(got.w, expected.w, 1e-6f) << what;
}

TEST_F(MenuItem, DefaultsAndTheClickSoundTable) {
    gui_menuitem_t* m = tree<gui_menuitem_t>(R"({"gui_menuitem_t": {}})");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->target_menu.value, 0u);
    EXPECT_EQ(m->target_action.value, 0u);
    EXPECT_FALSE(m->target_dead);
    EXPECT_EQ(m->click_sound_type, gui_menuitem_t::DEFAULT);
    EXPECT_EQ(m->ear_index, -1);
    EXPECT_EQ(m->index, -1);
    EXPECT_TRUE(m->enabled);

    // Each pair is the stored type and the expected sound number. Types 1 to 4 map to themselves;
    // 0 and values outside the range, such as 5 and -1, give 1.
    const int32_t sounds[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {-1, 1}};
    for (const auto& s : sounds) {
        m->click_sound_type = s[0];
        EXPECT_EQ(m->click_sound_number(), s[1]) << "type " << s[0];
    }
    // Every value here differs from the defaults checked above, so a property that was not read
    // fails. The -2 shows that a negative ear_index other than -1 is kept.
    gui_menuitem_t* named = tree<gui_menuitem_t>(
        R"({"gui_menuitem_t": {"target_menu": "options", "target_action": "start", "target_dead": true,
                               "click_sound_type": 4, "ear_index": -2}})");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->target_menu, stringhash("options"));
    EXPECT_EQ(named->target_action, stringhash("start"));
    EXPECT_TRUE(named->target_dead);
    EXPECT_EQ(named->click_sound_number(), 4);
    EXPECT_EQ(named->ear_index, -2);
}

TEST_F(MenuItem, OnlyTheWin32FlagDecidesWhetherTheItemTakesPart) {
    struct row_t {
        const char* flags;
        bool active;
    } rows[] = {{"", true},
                {R"("active_on_win32": false)", false},
                {R"("active_on_win32": false, "active_on_x360": true, "active_on_ps3": true)", false},
                {R"("active_on_x360": false, "active_on_ps3": false, "active_on_vita": false)", true}};
    for (const row_t& r : rows) {
        // The row's text is spliced between the braces, so the empty row yields an item with no
        // properties at all.
        gui_menuitem_t* m = tree<gui_menuitem_t>(std::string(R"({"gui_menuitem_t": {)") + r.flags + "}}");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->is_active_on_platform(), r.active) << r.flags;
        // The entity's activation flag answers alike through either type.
        const entity_t* e = m;
        // Activation is separate from the platform flag: an item switched off for the platform
        // still starts active, and deactivating it leaves the platform answer unchanged.
        EXPECT_TRUE(m->is_active()) << r.flags;
        EXPECT_TRUE(e->is_active()) << r.flags;
        m->deactivate();
        EXPECT_FALSE(m->is_active()) << r.flags;
        EXPECT_EQ(m->is_active_on_platform(), r.active) << r.flags;
    }
}

TEST_F(MenuItem, DisablingHoldsUntilTheNextResetAndTheBaseTakesNoInput) {
    gui_menuitem_t* m = item();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->is_selectable());
    m->set_enabled(false);
    EXPECT_FALSE(m->is_selectable());
    // None of these three calls may enable the item again; only the full reset() below does.
    m->update_focus(true);
    m->on_screen_closing();
    m->reset_state();
    EXPECT_FALSE(m->is_selectable());
    m->reset();
    EXPECT_TRUE(m->is_selectable());

    // A confirm is left to the menu screen (it chooses the item); changed is not touched.
    hold_pad(12, true);
    hold_key(28, true);
    // Both starting values are tried, since a handler that always wrote true or always wrote false
    // would pass with one of them.
    for (bool before : {false, true}) {
        bool changed = before;
        EXPECT_FALSE(m->handle_input(ui(), true, changed));
        EXPECT_EQ(changed, before);
    }
}

TEST_F(MenuItem, TitleAndLockApproachTheTargetGeometrically) {
    gui_menuitem_t* m = item();
    ASSERT_NE(m, nullptr);
    gui_elem_t* title = child(m, "title");

    m->update_visuals(visual(false, true, 1.0f));
    expect_color(title->get_color(), {1, 0.5f, 0.25f, 0.75f}, "fade 1 reaches the target in one update");

    // Each update covers the fade's share of the remaining distance: from 0 towards 1 at 0.1 gives
    // 0.1, then 0.1 + 0.9 * 0.1 = 0.19.
    title->set_color({0, 0, 0, 0});
    m->update_visuals(visual(false, true, 0.1f));
    EXPECT_NEAR(title->get_color().x, 0.1f, 1e-6f);
    m->update_visuals(visual(false, true, 0.1f));
    EXPECT_NEAR(title->get_color().x, 0.19f, 1e-6f);
}

TEST_F(MenuItem, TheLockOfASelectableItemFadesOutButStaysShownAndOfAnotherTakesTheColour) {
    gui_menuitem_t* m = item();
    ASSERT_NE(m, nullptr);
    gui_elem_t* lock = child(m, "lock");
    // The lock starts at alpha 1, so half a fade leaves 0.5, while its black stays although the
    // visual carries another colour.
    m->update_visuals(visual(true, true, 0.5f));
    expect_color(lock->get_color(), {0, 0, 0, 0.5f}, "selectable: only the alpha moves");
    m->update_visuals(visual(true, true, 1.0f));
    expect_color(lock->get_color(), {0, 0, 0, 0}, "selectable, fade 1");
    EXPECT_TRUE(lock->is_visible());

    m->update_visuals(visual(false, false, 1.0f));
    expect_color(lock->get_color(), {1, 0.5f, 0.25f, 0.75f}, "unselectable: as the title");
}

TEST_F(MenuItem, AnUnnamedChildTakesTheColourWithoutAlphaAtOnce) {
    gui_menuitem_t* m = item();
    ASSERT_NE(m, nullptr);
    auto* plain = as_gui_elem(unnamed(m));
    ASSERT_EQ(plain->name.value, 0u);
    // With easing, a fade of 0.1 would bring red only to 0.1. The full 1 shows that the fade is
    // ignored, and the alpha is 0 rather than the visual's 0.75.
    m->update_visuals(visual(true, true, 0.1f));
    expect_color(plain->get_color(), {1, 0.5f, 0.25f, 0}, "whatever the fade");
}

TEST_F(MenuItem, DecorationsShowOnTheSelectedItemAndFadeOutAndHideBelowOneHundredthOnOthers) {
    gui_menuitem_t* m = item();
    ASSERT_NE(m, nullptr);
    gui_elem_t* deco = child(m, "decoration");

    deco->set_visible(false);
    deco->set_color({0.3f, 0.3f, 0.3f, 0});
    // The alpha goes from 0 halfway to 1, giving 0.5; heading for the visual's 0.75 would give
    // 0.375. The decoration keeps its own grey.
    m->update_visuals(visual(true, true, 0.5f));
    EXPECT_TRUE(deco->is_visible());
    expect_color(deco->get_color(), {0.3f, 0.3f, 0.3f, 0.5f}, "selected: fades in");

    struct row_t {
        float alpha;
        bool visible;
    } rows[] = {
        {0.02f, true},                                // lands at exactly 0.01
        {std::nextafter(0.02f, 0.0f), false},         // just below
        {1.0f, true},
    };
    for (const row_t& r : rows) {
        // Visibility and colour are set again for each row because the row before may have hidden
        // the decoration, and a hidden one is not faded.
        deco->set_visible(true);
        deco->set_color({0.3f, 0.3f, 0.3f, r.alpha});
        m->update_visuals(visual(false, true, 0.5f));
        EXPECT_FLOAT_EQ(deco->get_color().w, r.alpha * 0.5f) << r.alpha;
        EXPECT_EQ(deco->is_visible(), r.visible) << r.alpha;
    }

    // A hidden decoration of an unselected item is left alone.
    deco->set_visible(false);
    deco->set_color({0.3f, 0.3f, 0.3f, 0.8f});
    m->update_visuals(visual(false, true, 0.5f));
    EXPECT_FALSE(deco->is_visible());
    // A fade step would have halved the alpha to 0.4, so the exact 0.8 proves that no step ran.
    EXPECT_EQ(deco->get_color().w, 0.8f);
}

} // namespace
