#include <gtest/gtest.h>

#include <memory>

#include "App/application.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_state.h"
#include "Render/render_state.h"

namespace {

// The application holds what the renderer and the GUI read of it and publishes it while it lives.
TEST(ApplicationLinks, AnApplicationPublishesItsRecordsWhileItLives) {
    ASSERT_EQ(render_state, nullptr);
    ASSERT_EQ(gui_state, nullptr);
    {
        auto app = std::make_unique<application_t>();
        EXPECT_EQ(render_state, app.get());
        EXPECT_EQ(gui_state, app.get());
        app->gui_width = 960;
        app->game_time = 2.5f;
        EXPECT_EQ(gui_state->gui_width, 960.0f);
        EXPECT_EQ(render_state->game_time, 2.5f);
    }
    EXPECT_EQ(render_state, nullptr);
    EXPECT_EQ(gui_state, nullptr);
}

// The test run links the application as the program does: a GUI element's script runs on the host.
TEST(ApplicationLinks, TheGuisScriptsRunOnTheApplicationsHost) {
    ASSERT_NE(gui_hooks.call_script, nullptr);
    gui_hooks.call_script("nothing"); // no application: nothing runs

    auto app = std::make_unique<application_t>();
    application = app.get();
    ASSERT_TRUE(app->script_host.init()) << app->script_host.startup_error;
    ASSERT_TRUE(app->script_host.build_module_from({{"gui", "int calls = 0;\nvoid on_init() { calls++; }\n"}}));
    gui_hooks.call_script("on_init");
    gui_hooks.call_script("on_init");
    asIScriptModule* m = app->script_host.engine->GetModule(nullptr);
    EXPECT_EQ(*static_cast<int*>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName("calls"))), 2);
    app->script_host.shutdown();
    app.reset();
    EXPECT_EQ(application, nullptr);
}

} // namespace
