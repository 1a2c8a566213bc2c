#pragma once
// What the game asks of the frontend manager and the profile system above it. The frontend fills these
// when the program links it at start-up; unset, each does nothing or answers false (no screen opens, no
// audio pause bit is handed out, there is no active profile). What the
// game reads of the frontend manager (the lost focus, the audio pause mask, the last input device) is
// the manager's record, frontend_state (Gui/frontend_state.h).
#include <cstdint>

#include "Gui/frontend_state.h"
#include "Json/stringhash.h"

struct frontend_hooks_t {
    // Opens the screen of that name hash on the screen stack, over the top one or in its place; a name
    // no registered screen bears does nothing.
    void (*push_screen)(stringhash name, bool replace_top) = nullptr;
    // The lowest audio pause bit not yet handed out, marked as handed out (and as pausing the music too
    // when also_music is set); 0 when all 32 are taken. A 0 bit pauses nothing.
    uint32_t (*alloc_audio_pause_bit)(bool also_music) = nullptr;
    // Sets (on) or clears the bits in the audio pause mask and pauses the game's channel groups by it.
    void (*set_audio_pause)(uint32_t bits, bool on) = nullptr;
    // OnEvent (id, param, value) on every registered screen, in registry order.
    void (*broadcast_event)(stringhash id, const char* param, int32_t value) = nullptr;

    // The active profile: there is a profile system with an active user and its profile object.
    bool (*has_active_profile)() = nullptr;
    // The active profile holds platform achievement n (a bit beyond its set is not held); false without one.
    bool (*profile_has_achievement)(int32_t n) = nullptr;
    // Platform achievement n unlocked for the active profile: its bit, the platform's unlock, the event.
    void (*unlock_achievement)(int32_t n) = nullptr;
    // Asks the active user's profile to save, at once (now) or a second later.
    void (*request_profile_save)(bool now) = nullptr;
    // The frontend's current state (7 while the game screen runs).
    int32_t (*get_state)() = nullptr;
    // The profile system asks for the game to pause (the HUD then opens the in-game menu).
    bool (*profile_pause_requested)() = nullptr;

    // The frontend's state machine: a state to enter (with the one to follow it, 0 none), the run's
    // next stage (advance) or the current one again, the way back to the main menu (0 reopens the
    // challenge menu, 1 the versus menu, 2 none).
    void (*request_state)(int32_t state, int32_t follow_up) = nullptr;
    void (*start_game)(bool advance) = nullptr;
    void (*return_to_main_menu)(int32_t redirect) = nullptr;
    // The frontend's own audio pause bit set (on) or cleared.
    void (*pause_game_audio)(bool on) = nullptr;
    // The user signed out and the frontend has not dealt with it yet.
    bool (*signed_out_pending)() = nullptr;
    // The in-game menu is open (it holds the game through its own pause bit, 0 before it has one).
    bool (*ingame_menu_open)() = nullptr;
    uint32_t (*ingame_menu_pause_bit)() = nullptr;
    // The credits screen comes next from a finished campaign, not from the menus.
    void (*credits_from_game)() = nullptr;
};
extern frontend_hooks_t frontend_hooks;

// The game's calls through the hooks: each does nothing (and the bit is 0) while its hook is unset.
inline void frontend_push_screen(stringhash name, bool replace_top) {
    if (frontend_hooks.push_screen)
        frontend_hooks.push_screen(name, replace_top);
}
inline uint32_t frontend_alloc_audio_pause_bit(bool also_music) {
    return frontend_hooks.alloc_audio_pause_bit ? frontend_hooks.alloc_audio_pause_bit(also_music) : 0;
}
inline void frontend_set_audio_pause(uint32_t bits, bool on) {
    if (frontend_hooks.set_audio_pause)
        frontend_hooks.set_audio_pause(bits, on);
}
inline void frontend_broadcast_event(stringhash id, const char* param, int32_t value) {
    if (frontend_hooks.broadcast_event)
        frontend_hooks.broadcast_event(id, param, value);
}
inline bool frontend_has_active_profile() { return frontend_hooks.has_active_profile && frontend_hooks.has_active_profile(); }
inline bool frontend_profile_has_achievement(int32_t n) {
    return frontend_hooks.profile_has_achievement && frontend_hooks.profile_has_achievement(n);
}
inline void frontend_unlock_achievement(int32_t n) {
    if (frontend_hooks.unlock_achievement)
        frontend_hooks.unlock_achievement(n);
}
inline bool frontend_profile_pause_requested() {
    return frontend_hooks.profile_pause_requested && frontend_hooks.profile_pause_requested();
}
inline void frontend_request_state(int32_t state, int32_t follow_up) {
    if (frontend_hooks.request_state)
        frontend_hooks.request_state(state, follow_up);
}
inline void frontend_start_game(bool advance) {
    if (frontend_hooks.start_game)
        frontend_hooks.start_game(advance);
}
inline void frontend_return_to_main_menu(int32_t redirect) {
    if (frontend_hooks.return_to_main_menu)
        frontend_hooks.return_to_main_menu(redirect);
}
inline void frontend_pause_game_audio(bool on) {
    if (frontend_hooks.pause_game_audio)
        frontend_hooks.pause_game_audio(on);
}
inline bool frontend_signed_out_pending() { return frontend_hooks.signed_out_pending && frontend_hooks.signed_out_pending(); }
inline bool frontend_ingame_menu_open() { return frontend_hooks.ingame_menu_open && frontend_hooks.ingame_menu_open(); }
inline uint32_t frontend_ingame_menu_pause_bit() {
    return frontend_hooks.ingame_menu_pause_bit ? frontend_hooks.ingame_menu_pause_bit() : 0;
}
inline void frontend_credits_from_game() {
    if (frontend_hooks.credits_from_game)
        frontend_hooks.credits_from_game();
}
// 0 (no state) while the hook is unset.
inline int32_t frontend_get_state() { return frontend_hooks.get_state ? frontend_hooks.get_state() : 0; }
