/*
 * Covers the game's calls into the frontend through a global table of function pointers, first
 * with the table empty and then with lambdas installed that log what reaches them. The first test
 * relies on finding the table empty, so the second clears it before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "Game/frontend_link.h"

namespace {

// The frontend fills these when the program links it; the game's tests run without the frontend.
TEST(FrontendLink, UnsetTheCallsDoNothingAndNoBitIsHandedOut) {
    ASSERT_EQ(frontend_hooks.push_screen, nullptr);
    frontend_push_screen(stringhash("game_continue_screen"), false);
    EXPECT_EQ(frontend_alloc_audio_pause_bit(true), 0u);
    frontend_set_audio_pause(1, true);
    EXPECT_EQ(frontend_state, nullptr);
}

TEST(FrontendLink, SetTheCallsReachTheFrontend) {
    // Static, so that the lambdas reach it without a capture; cleared first because it outlives a
    // single run of the test.
    static std::string heard;
    heard.clear();
    frontend_hooks.push_screen = [](stringhash name, bool replace_top) {
        heard += std::to_string(name.value) + (replace_top ? " over;" : " on;");
    };
    frontend_hooks.alloc_audio_pause_bit = [](bool also_music) -> uint32_t { return also_music ? 4 : 2; };
    frontend_hooks.set_audio_pause = [](uint32_t bits, bool on) {
        heard += "pause " + std::to_string(bits) + (on ? " on;" : " off;");
    };
    frontend_push_screen(stringhash("ingame_menu"), false);
    EXPECT_EQ(frontend_alloc_audio_pause_bit(true), 4u);
    EXPECT_EQ(frontend_alloc_audio_pause_bit(false), 2u);
    frontend_set_audio_pause(4, true);
    EXPECT_EQ(heard, std::to_string(stringhash("ingame_menu").value) + " on;pause 4 on;");
    frontend_hooks = {};
}

} // namespace
