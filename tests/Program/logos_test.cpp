#include <gtest/gtest.h>

#include "App/application_fixture.h"
#include "Game/World/GlobalData/global_data.h"
#include "Program/logos.h"

namespace {

// A logo sequence that notes the speed of every update and ends three updates after the speed
// has gone back to 1.
class app_logo_probe_t : public gui_logo_changer_t {
    KD_ENTITY_CLASS(app_logo_probe_t)
public:
    void update() override {
        speeds.push_back(speed);
        if (speed == 1.0f && ++updates_at_normal_speed == 3)
            logos_running = 0;
    }
    std::vector<float> speeds;
    int updates_at_normal_speed = 0;
};
KD_ENTITY_FACTORY(app_logo_probe_t, gui_logo_changer_t, "Icons\\gui.png") {}

// The real logo sequence, noting the speed it was given and the state it reached at every update.
class app_logo_recorder_t : public gui_logo_changer_t {
    KD_ENTITY_CLASS(app_logo_recorder_t)
public:
    void update() override {
        speeds.push_back(speed);
        gui_logo_changer_t::update();
        states.push_back(state);
        for (const logo_t& l : logos)
            if (gui_elem_t* e = l.element.get(); e && e->is_visible())
                brightest = std::max(brightest, e->get_color().w);
    }
    std::vector<float> speeds;
    std::vector<int32_t> states;
    float brightest = 0.0f;
};
KD_ENTITY_FACTORY(app_logo_recorder_t, gui_logo_changer_t, "Icons\\gui.png") {}


TEST_F(Application, LoadingTickRetriesAFailedRenderEveryHundredMilliseconds) {
    platform::manual_clock clock;
    platform::scoped_clock use_clock(clock);
    platform::window_t* window = make_window(1280, 720);
    qorrender::device_init(window);
    entity_t* overlay = create_from_text(R"({"scene_t": {"child": {"app_switch_probe_t": {"name": "p"}}}})");
    overlay->activate(false);
    app->loading_overlay = overlay;
    app->post_color = {0, 0, 0, 0};
    skip_next_render = 1;

    loading_tick(app.get());
    EXPECT_EQ(clock.sleeps(), std::vector<uint32_t>{100});
    EXPECT_EQ(window->frames_presented, 1u);
    EXPECT_EQ(loading_tick_active, 0);
    EXPECT_EQ(probe_of(overlay)->updates, 1);
    EXPECT_EQ(app->post_color, float4(1, 1, 1, 1));

    // Told to quit: no waiting for a render that does not come.
    clock.clear_sleeps();
    skip_next_render = 1;
    quit_requested.store(true);
    loading_tick(app.get());
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(window->frames_presented, 1u);

    app->loading_overlay = nullptr;
    overlay->deactivate();
    destroy_tree(overlay);
}

// run_logos loads "kelodrav_data.bin" from the working folder: here a folder of the test's own
// holding a package with one texture.
class ApplicationLogos : public Application {
protected:
    void SetUp() override {
        Application::SetUp();
        job_system_start();
        inside_.emplace(logo_folder_.path());
        // The loading tick presents frames.
        platform::window_t* window = make_window(1280, 720);
        ASSERT_TRUE(qorrender::device_init(window));
        std::vector<uint8_t> package = make_package({{"textures/logo_data.dds", "not a real texture"}});
        std::ofstream("kelodrav_data.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    }
    void TearDown() override {
        inside_.reset();
        job_system_shutdown();
        Application::TearDown();
    }
    scratch_folder_t logo_folder_{"app_logos"};
    std::optional<working_folder_t> inside_;
    // Every clock read is a second later, so the loading tick is due at every turn of the load.
    platform::manual_clock clock_{0, platform::ticks_per_second};
    platform::scoped_clock use_clock_{clock_};
};

TEST_F(ApplicationLogos, LogosHurryWhileTheDataLoadsThenPlayToTheirEnd) {
    app->logo_scene = create_from_text(R"({"scene_t": {"child": {"app_logo_probe_t": {"name": "logo_screen"}}}})");
    run_logos(*app);

    EXPECT_NE(qor3d::find_texture(stringhash("textures/logo_data")), nullptr);
    auto* logo = static_cast<app_logo_probe_t*>(app->logo_scene->find_by_name("logo_screen"));
    const std::vector<float>& s = logo->speeds;
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s.front(), 2.0f); // ticks during the load
    EXPECT_TRUE(std::is_sorted(s.rbegin(), s.rend()));
    EXPECT_EQ(std::count(s.begin(), s.end(), 1.0f), 3); // then until the sequence ended
    EXPECT_EQ(logo->speed, 1.0f);
    EXPECT_EQ(logos_running, 0);
    EXPECT_FALSE(app->logo_scene->is_active());
    EXPECT_EQ(app->loading_overlay, nullptr);
}

// A logo scene as a document holds it: the logos play at double speed during the load and at
// normal speed after, and the wait ends in the update after the last logo has faded out.
TEST_F(ApplicationLogos, TheLogoSequenceEndsTheWait) {
    kdr_global_data_t data;
    data.logo_screen.fade_time = 0.1f;
    data.logo_screen.display_time = 0.2f;
    kdr_global_data = &data;
    logo_screen_timing = &data.logo_screen; // as the global data publishes its timing
    app->logo_scene = create_from_text(R"({"scene_t": {"child": {"app_logo_recorder_t": {"name": "logo_screen",
        "child": {"gui_elem_t": {"name": "logos", "child": {"gui_elem_t": {}, "gui_elem_t": {}}},
                  "gui_elem_t": {"name": "afterlogo", "activate_at_startup": false}}}}}})");
    run_logos(*app);
    kdr_global_data = nullptr;
    logo_screen_timing = nullptr;

    auto* logo = static_cast<app_logo_recorder_t*>(app->logo_scene->find_by_name("logo_screen"));
    const std::vector<float>& s = logo->speeds;
    const std::vector<int32_t>& st = logo->states;
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s.front(), 2.0f);
    EXPECT_TRUE(std::is_sorted(s.rbegin(), s.rend()));
    EXPECT_EQ(logos_running, 0);
    // Two logos of 0.1 + 0.2 + 0.1 s, then the flag cleared by the next update. A slow load may see
    // the whole sequence at double speed; otherwise the wait ends with that update.
    const size_t cleared =
        size_t(std::find(st.begin(), st.end(), gui_logo_changer_t::LOADING_DISPLAY) - st.begin());
    ASSERT_LT(cleared, st.size());
    ASSERT_GE(cleared, 1u);
    EXPECT_EQ(st[cleared - 1], gui_logo_changer_t::FINISHED);
    if (s.back() == 1.0f) {
        EXPECT_EQ(cleared, st.size() - 1);
    }
    float played = 0.0f;
    for (size_t i = 0; i < cleared; ++i)
        played += s[i] / 60.0f;
    EXPECT_GE(played, 0.8f - 1e-4f);
    EXPECT_LE(played, 1.0f); // each of the six phases may overrun by less than one step
    EXPECT_EQ(logo->brightest, 1.0f);
    EXPECT_FALSE(app->logo_scene->is_active());
}

TEST_F(ApplicationLogos, SkipLogosReturnsOnceTheDataHasLoaded) {
    startup_values.skip_logos = 1;
    app->logo_scene = create_from_text(R"({"scene_t": {"child": {"app_logo_probe_t": {"name": "logo_screen"}}}})");
    run_logos(*app);
    EXPECT_NE(qor3d::find_texture(stringhash("textures/logo_data")), nullptr);
    EXPECT_EQ(logos_running, 1); // the sequence did not end; it was not waited for
    auto* logo = static_cast<app_logo_probe_t*>(app->logo_scene->find_by_name("logo_screen"));
    EXPECT_EQ(std::count(logo->speeds.begin(), logo->speeds.end(), 1.0f), 0);
}

TEST_F(ApplicationLogos, NoLogoSequenceMeansNoWait) {
    for (const char* logo : {"", R"({"scene_t": {"child": {"folder_t": {"name": "logo_screen"}}}})"}) {
        SCOPED_TRACE(logo);
        entity_t* remembered = create_from_text(R"({"scene_t": {}})");
        app->loading_overlay = remembered;
        app->logo_scene = *logo ? create_from_text(logo) : nullptr;
        run_logos(*app); // returns: nothing would ever clear logos_running
        EXPECT_EQ(logos_running, 1);
        EXPECT_EQ(app->loading_overlay, remembered);
        if (app->logo_scene) {
            EXPECT_FALSE(app->logo_scene->is_active());
        }
        app->loading_overlay = nullptr;
        destroy_tree(remembered);
        destroy_tree(app->logo_scene);
        app->logo_scene = nullptr;
        loaded_package_names.clear();
    }
}

} // namespace
