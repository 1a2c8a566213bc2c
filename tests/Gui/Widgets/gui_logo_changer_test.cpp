#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/package.h"
#include "Core/scene_loader.h"
#include "Gui/Widgets/gui_logo_changer.h"
#include "Gui/Widgets/logo_sequence.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"

namespace {

struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};
using tree_ptr = std::unique_ptr<entity_t, tree_deleter>;

// The logo scene's changer with its logos, "afterlogo" (waiting to be activated) and "loading_number",
// timed by a record of the test's own, as the global game data publishes its timing.
class LogoChanger : public testing::Test {
protected:
    void SetUp() override {
        saved_data_ = logo_screen_timing;
        logo_screen_timing = &data_.logo_screen;
        data_.logo_screen.fade_time = 0.5f;
        data_.logo_screen.display_time = 2.0f;
        saved_running_ = logos_running;
        saved_progress_ = package_progress_percent.load();
        logos_running = 1;
    }
    void TearDown() override {
        tree_.reset();
        logo_screen_timing = saved_data_;
        logos_running = saved_running_;
        package_progress_percent.store(saved_progress_);
    }

    static std::string scene(int logo_count, const std::string& extra = R"(, "gui_elem_t": {"name": "afterlogo", "activate_at_startup": false}, "gui_textformatter_t": {"name": "loading_number"})") {
        std::string text = R"({"gui_elem_t": {"child": {"gui_logo_changer_t": {"name": "logo_screen", "child": {)"
                           R"("gui_elem_t": {"name": "logos", "child": {)";
        for (int i = 0; i < logo_count; ++i)
            text += std::string(i ? ", " : "") + R"("gui_elem_t": {"color": [1, 0.5, 0.25, 1]})";
        return text + "}}" + extra + "}}}}}";
    }
    // Builds and activates the scene; the changer.
    gui_logo_changer_t& start(const std::string& text) {
        tree_.reset(create_from_text(text));
        EXPECT_NE(tree_, nullptr) << text;
        tree_->activate(false);
        auto* c = static_cast<gui_logo_changer_t*>(tree_->find_by_name("logo_screen"));
        EXPECT_TRUE(c && c->is_kind_of(gui_logo_changer_t::static_class_index()));
        return *c;
    }
    gui_elem_t& logo(int i) {
        entity_t* e = tree_->find_by_name("logos")->first_child;
        while (i-- > 0)
            e = e->next_sibling;
        return *static_cast<gui_elem_t*>(e);
    }
    // The one visible logo, -1 for none, -2 for several.
    int shown(int count) {
        int found = -1;
        for (int i = 0; i < count; ++i)
            if (logo(i).is_visible())
                found = found == -1 ? i : -2;
        return found;
    }
    entity_t* named(const char* name) { return tree_->find_by_name(name); }

    struct {
        logo_screen_t logo_screen;
    } data_;
    const logo_screen_t* saved_data_ = nullptr;
    uint8_t saved_running_ = 0;
    int32_t saved_progress_ = 0;
    tree_ptr tree_;
};

TEST_F(LogoChanger, IsAGuiElement) {
    EXPECT_EQ(gui_logo_changer_t::get_factory()->base, gui_elem_t::get_factory());
    EXPECT_EQ(gui_logo_changer_t::get_factory()->property_count(), 0u);
    gui_logo_changer_t fresh;
    EXPECT_EQ(fresh.speed, 1.0f);
    EXPECT_EQ(fresh.state, gui_logo_changer_t::INACTIVE);
    EXPECT_GE(fresh.logos.capacity(), 8u);
}

// Three logos of 0.5 + 2.0 + 0.5 s: 9 s to the end of the third fade-out (543 updates with the float
// sums at speed 1, 273 at speed 2), each logo shown only in its turn; the flag clears one update later.
TEST_F(LogoChanger, ThreeLogosInTurnAtEachSpeed) {
    for (const auto& [speed, updates] : {std::pair{1.0f, 543}, std::pair{2.0f, 273}}) {
        SCOPED_TRACE(speed);
        logos_running = 1;
        gui_logo_changer_t& c = start(scene(3));
        c.speed = speed;
        EXPECT_EQ(c.state, gui_logo_changer_t::FADE_IN);
        EXPECT_EQ(shown(3), 0);
        EXPECT_EQ(logo(0).get_color().w, 0.0f);
        EXPECT_EQ(logo(0).get_color().x, 1.0f); // only the alpha changes

        std::vector<int> order{0};
        int n = 0;
        while (c.state != gui_logo_changer_t::FINISHED && n < 2000) {
            c.update();
            ++n;
            const int s = shown(3);
            EXPECT_NE(s, -2);
            if (s != order.back())
                order.push_back(s);
            EXPECT_EQ(logos_running, 1);
        }
        EXPECT_EQ(n, updates);
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, -1}));
        EXPECT_FALSE(named("afterlogo")->is_active());

        c.update();
        EXPECT_EQ(logos_running, 0);
        EXPECT_EQ(c.state, gui_logo_changer_t::LOADING_DISPLAY);
        EXPECT_TRUE(named("afterlogo")->is_active());
        for (int i = 0; i < 60; ++i)
            c.update();
        EXPECT_EQ(c.state, gui_logo_changer_t::LOADING_DISPLAY);
        EXPECT_EQ(shown(3), -1);
    }
}

// alpha = (3 - 2f)f^2 of the fade, in and out: 5/32 at a quarter, 1/2 at half.
TEST_F(LogoChanger, AlphaEasesWithTheFade) {
    data_.logo_screen.fade_time = 4.0f / 60.0f;
    gui_logo_changer_t& c = start(scene(2));
    const float expected_in[] = {5.0f / 32.0f, 0.5f, 27.0f / 32.0f, 1.0f};
    for (float e : expected_in) {
        c.update();
        EXPECT_NEAR(logo(0).get_color().w, e, 1e-5f);
        EXPECT_NEAR(logo(0).get_color().w, (3 - 2 * c.fade) * c.fade * c.fade, 1e-6f);
        EXPECT_FALSE(logo(1).is_visible());
    }
    EXPECT_EQ(c.state, gui_logo_changer_t::DISPLAY);
    while (c.state == gui_logo_changer_t::DISPLAY)
        c.update();
    const float expected_out[] = {27.0f / 32.0f, 0.5f, 5.0f / 32.0f};
    for (float e : expected_out) {
        c.update();
        EXPECT_NEAR(logo(0).get_color().w, e, 1e-5f);
    }
    // The next logo starts hidden at alpha 0 once the first is gone.
    while (c.current == 0)
        c.update();
    EXPECT_FALSE(logo(0).is_visible());
    EXPECT_TRUE(logo(1).is_visible());
    EXPECT_EQ(logo(1).get_color().w, 0.0f);
}

TEST_F(LogoChanger, LoadingNumberShowsTheProgress) {
    gui_logo_changer_t& c = start(scene(1));
    while (c.state != gui_logo_changer_t::LOADING_DISPLAY)
        c.update();
    auto* number = static_cast<gui_textformatter_t*>(named("loading_number"));
    for (const auto& [progress, text] : {std::pair{42, "42%"}, std::pair{100, "100%"}, std::pair{0, "0%"}}) {
        package_progress_percent.store(progress);
        c.update();
        EXPECT_EQ(number->get_markup(), text);
    }

    // Missing, or of another class: skipped.
    for (const char* extra : {"", R"(, "gui_text_t": {"name": "loading_number", "text": "kept"})"}) {
        SCOPED_TRACE(extra);
        gui_logo_changer_t& other = start(scene(1, extra));
        while (other.state != gui_logo_changer_t::LOADING_DISPLAY)
            other.update();
        other.update();
        if (*extra) {
            EXPECT_EQ(static_cast<gui_text_t*>(named("loading_number"))->get_text(), "kept");
        }
    }
}

TEST_F(LogoChanger, DeactivationEmptiesTheListAndReactivationRebuildsIt) {
    gui_logo_changer_t& c = start(scene(3));
    for (int i = 0; i < 200; ++i)
        c.update();
    EXPECT_EQ(c.current, 1);
    tree_->deactivate();
    EXPECT_EQ(c.state, gui_logo_changer_t::INACTIVE);
    EXPECT_TRUE(c.logos.empty());
    tree_->activate(true);
    EXPECT_EQ(c.state, gui_logo_changer_t::FADE_IN);
    EXPECT_EQ(c.logos.size(), 3u);
    EXPECT_EQ(c.current, 0);
    EXPECT_EQ(shown(3), 0);
    EXPECT_EQ(logo(0).get_color().w, 0.0f);

    // Activating an active changer again starts nothing over.
    c.update();
    c.activate(true);
    EXPECT_EQ(c.logos.size(), 3u);
    EXPECT_GT(c.timer, 0.0f);

    // A copy of the tree builds its list from its own logos.
    tree_ptr copy(tree_->clone_tree());
    copy->activate(true);
    auto* cc = static_cast<gui_logo_changer_t*>(copy->find_by_name("logo_screen"));
    ASSERT_EQ(cc->logos.size(), 3u);
    EXPECT_EQ(cc->logos[0].element.get(), copy->find_by_name("logos")->first_child);
}

// Logos deleted during the sequence: nothing freed is read; a deleted logo keeps its turn and shows
// nothing, so the sequence takes as long as before and still clears the flag.
TEST_F(LogoChanger, DeletedLogosKeepTheirTurnAndShowNothing) {
    gui_logo_changer_t& c = start(scene(3));
    const auto remove = [](entity_t* e) {
        e->parent->remove_child(e);
        destroy_tree(e);
    };
    remove(&logo(1)); // waiting its turn
    c.update();
    remove(&logo(0)); // fading in
    int n = 1, third_shown = 0;
    while (c.state != gui_logo_changer_t::FINISHED && n < 2000) {
        c.update();
        ++n;
        third_shown += logo(0).is_visible();
    }
    EXPECT_EQ(n, 543);
    EXPECT_GE(third_shown, 180) << "the third logo in its own turn alone (3 s with the float sums)";
    EXPECT_LE(third_shown, 181);
    EXPECT_FALSE(logo(0).is_visible());
    c.update();
    EXPECT_EQ(logos_running, 0);
    c.deactivate();
    EXPECT_TRUE(c.logos.empty());
}

// No "logos", no logo child, or no display time: finished at activation, so the next update activates
// "afterlogo" and clears the flag instead of showing a logo that does not exist.
TEST_F(LogoChanger, NothingToShowFinishesAtOnce) {
    const std::string after = R"(, "gui_elem_t": {"name": "afterlogo", "activate_at_startup": false})";
    const std::string without_logos =
        R"({"gui_elem_t": {"child": {"gui_logo_changer_t": {"name": "logo_screen", "child": {"gui_elem_t": {"name": "afterlogo", "activate_at_startup": false}}}}}})";
    struct fault_case {
        const char* what;
        std::string text;
        float display_time;
    };
    for (const fault_case& f : {fault_case{"no logos", without_logos, 2.0f}, fault_case{"no child", scene(0, after), 2.0f},
                                fault_case{"no display time", scene(2, after), 0.0f},
                                fault_case{"negative display time", scene(2, after), -1.0f},
                                fault_case{"NaN display time", scene(2, after), std::nanf("")},
                                fault_case{"infinite display time", scene(2, after), INFINITY}}) {
        SCOPED_TRACE(f.what);
        data_.logo_screen.display_time = f.display_time;
        logos_running = 1;
        gui_logo_changer_t& c = start(f.text);
        EXPECT_EQ(c.state, gui_logo_changer_t::FINISHED);
        EXPECT_EQ(shown(int(c.logos.size())), -1);
        c.update();
        EXPECT_EQ(c.state, gui_logo_changer_t::LOADING_DISPLAY);
        EXPECT_EQ(logos_running, 0);
        EXPECT_TRUE(named("afterlogo")->is_active());
    }
}

// A fade time that is not finite counts as 0: each logo still shows for its display time and the
// sequence ends.
TEST_F(LogoChanger, NonFiniteFadeTimeStillEnds) {
    for (float fade : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(fade);
        data_.logo_screen.fade_time = fade;
        data_.logo_screen.display_time = 0.5f;
        logos_running = 1;
        gui_logo_changer_t& c = start(scene(2));
        int n = 0;
        while (c.state != gui_logo_changer_t::LOADING_DISPLAY && n < 1000) {
            c.update();
            EXPECT_FALSE(std::isnan(c.fade));
            ++n;
        }
        EXPECT_EQ(c.state, gui_logo_changer_t::LOADING_DISPLAY);
        EXPECT_GE(n, 60); // two logos of 0.5 s
        EXPECT_LE(n, 70);
        EXPECT_EQ(logos_running, 0);
    }
}

// Before the global game data exists the changer runs on its defaults (1.0 s fades, 2.5 s per logo).
TEST_F(LogoChanger, DefaultTimingsWithoutGameData) {
    EXPECT_EQ(logo_screen_t().fade_time, 1.0f);
    EXPECT_EQ(logo_screen_t().display_time, 2.5f);
    logo_screen_timing = nullptr;
    gui_logo_changer_t& c = start(scene(1));
    int n = 0;
    while (c.state != gui_logo_changer_t::FINISHED && n < 1000) {
        c.update();
        ++n;
    }
    EXPECT_GE(n, 270); // 4.5 s
    EXPECT_LE(n, 273);
}

} // namespace
