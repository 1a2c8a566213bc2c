// Links the layers a test executable has, as the program does at start-up: a layer's tests see the
// hooks of that layer and those below it set, and the hooks the layers above would set unset.
#include <gtest/gtest.h>

#if KD_TEST_LINKS_RENDER
#include "Render/render_links.h"
#endif
#if KD_TEST_LINKS_SOUND
#include "Sound/sound_links.h"
#endif
#if KD_TEST_LINKS_APP
#include "App/application_links.h"
#endif
#if KD_TEST_LINKS_GAME
#include "Game/game_links.h"
#endif
#if KD_TEST_LINKS_FRONTEND
#include "Frontend/frontend_links.h"
#endif

namespace {

class layer_links_t : public testing::Environment {
public:
    void SetUp() override {
#if KD_TEST_LINKS_RENDER
        link_render();
#endif
#if KD_TEST_LINKS_SOUND
        link_sound();
#endif
#if KD_TEST_LINKS_APP
        link_application();
#endif
#if KD_TEST_LINKS_GAME
        link_game();
#endif
#if KD_TEST_LINKS_FRONTEND
        link_frontend();
#endif
    }
};

[[maybe_unused]] testing::Environment* const layer_links = testing::AddGlobalTestEnvironment(new layer_links_t);

} // namespace
