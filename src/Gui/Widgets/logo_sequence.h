#pragma once
// What the start-up logo sequence shares with the layers above it: its timing and its running flag.
#include <cstdint>

// The timing of the sequence. The global game data holds it (its document sets "logo_screen.*") and
// points logo_screen_timing at it while it is the game's data; the sequence takes these defaults
// while that is null.
struct logo_screen_t {
    logo_screen_t() = default;
    logo_screen_t(const logo_screen_t&) = default;
    logo_screen_t& operator=(const logo_screen_t&) = default;
    // A record that goes while logo_screen_timing points at it takes the pointer with it.
    ~logo_screen_t();

    float fade_time = 1.0f;
    float display_time = 2.5f;
    float display_time_esrb = 4.5f;

    bool operator==(const logo_screen_t&) const = default;
};

// The global game data's timing while that data exists; null otherwise.
extern const logo_screen_t* logo_screen_timing;

// 1 while the logo sequence plays. A handshake: the program's start-up raises it and waits; the
// sequence (the logo changer, the text typer) lowers it when it ends, and so does a scene switch.
extern uint8_t logos_running;
