// The window's shut-down ends only what its start began. A try of the audio device that still waits on a
// sound server at the end of a run holds SDL's audio and ends it itself; ending SDL as a whole under it
// would pull the audio driver out from under that try.
#include <SDL.h>
#include <gtest/gtest.h>

#include "Platform/Window/sdl_window.h"
#include "Platform/Window/window.h"
#include "support/scoped_env.h"

TEST(SdlWindowStop, LeavesTheAudioThatOthersHoldAndEndsSdlOnceNothingDoes) {
    scoped_env_t env;
    env.set("SDL_VIDEODRIVER", "offscreen");
    env.set("SDL_AUDIODRIVER", "dummy");
    platform::reset_window_system();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    std::string error;
    ASSERT_TRUE(platform::sdl_window_start(error)) << error;
    platform::sdl_window_stop();
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), 0u);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);

    // Alone, the window's start and stop leave nothing of SDL behind.
    ASSERT_TRUE(platform::sdl_window_start(error)) << error;
    platform::sdl_window_stop();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    platform::reset_window_system();
}
