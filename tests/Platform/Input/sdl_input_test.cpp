// The real input backend read through the stand-in's faces: key and mouse events as SDL gives them,
// and SDL game controllers (virtual ones, which SDL makes without any device or display).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Input/input_devices.h"
#include "Platform/Input/pad_script.h"
#include "Platform/Input/pads.h"
#include "Platform/Input/sdl_input.h"
#include "Platform/System/clock.h"

namespace {

constexpr int64_t ms = platform::ticks_per_second / 1000;

SDL_Event key_event(bool down, SDL_Scancode code, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event button_event(bool down, uint8_t button) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    return e;
}

SDL_Event focus_lost_event() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

class SdlInput : public testing::Test {
protected:
    void SetUp() override {
        previous_clock_ = platform::set_clock(&clock_);
        platform::reset_input_devices();
        platform::sdl_input_start();
    }
    void TearDown() override {
        platform::sdl_input_stop();
        platform::reset_input_devices();
        platform::set_clock(previous_clock_);
    }

    static platform::input_device_t* open(platform::input_device_kind kind, platform::input_data_format format) {
        platform::direct_input_t* di = nullptr;
        EXPECT_EQ(platform::direct_input_create(platform::input_interface_version, &di), platform::input_ok);
        platform::input_device_t* d = nullptr;
        EXPECT_EQ(di->create_device(kind, &d), platform::input_ok);
        static int window_stand_in;
        d->set_data_format(format);
        d->set_cooperative_level(reinterpret_cast<platform::window_t*>(&window_stand_in),
                                 platform::input_cooperation::foreground | platform::input_cooperation::nonexclusive);
        EXPECT_EQ(d->acquire(), platform::input_ok);
        return d;
    }
    static void send(const SDL_Event& e) { platform::sdl_input_handle_event(e); }
    // Whether a key reads as down in the next state read.
    bool key_read(platform::input_device_t* keyboard, int code) {
        uint8_t keys[platform::keyboard_state_size];
        EXPECT_EQ(keyboard->get_device_state(sizeof keys, keys), platform::input_ok);
        return keys[code] == platform::input_down;
    }
    struct mouse_read_t {
        int32_t dx = 0, dy = 0, dz = 0;
        uint8_t buttons[8] = {};
    };
    static mouse_read_t mouse_read(platform::input_device_t* mouse) {
        uint8_t state[platform::mouse_extended_state_size];
        EXPECT_EQ(mouse->get_device_state(sizeof state, state), platform::input_ok);
        mouse_read_t r;
        std::memcpy(&r.dx, state, 4);
        std::memcpy(&r.dy, state + 4, 4);
        std::memcpy(&r.dz, state + 8, 4);
        std::memcpy(r.buttons, state + 12, 8);
        return r;
    }

    // The events' and the reads' time: the platform's clock.
    platform::manual_clock clock_;
    platform::clock_source* previous_clock_ = nullptr;
};

// A player at a slow game: taps the Down key and the left button at the times the test gives, and the
// game reads the keyboard and the mouse at its own. What the game sees is a press: a read that shows
// the key (or the button) down after one that showed it up.
class SlowGame : public SdlInput {
protected:
    void SetUp() override {
        SdlInput::SetUp();
        keyboard_ = open(platform::input_device_kind::keyboard, platform::input_data_format::keyboard);
        mouse_ = open(platform::input_device_kind::mouse, platform::input_data_format::mouse_extended);
    }
    void tap(int64_t at) {
        clock_.set(at);
        send(key_event(true, SDL_SCANCODE_DOWN));
        send(key_event(false, SDL_SCANCODE_DOWN));
        send(button_event(true, SDL_BUTTON_LEFT));
        send(button_event(false, SDL_BUTTON_LEFT));
        ++taps_;
        last_tap_ = at;
    }
    void read(int64_t at) {
        clock_.set(at);
        const bool key = key_read(keyboard_, 208);
        if (key && !key_was_down_)
            shown_.push_back(at);
        key_was_down_ = key;
        const bool button = mouse_read(mouse_).buttons[0] == platform::input_down;
        clicks_ += button && !button_was_down_;
        button_was_down_ = button;
    }

    platform::input_device_t* keyboard_ = nullptr;
    platform::input_device_t* mouse_ = nullptr;
    int taps_ = 0, clicks_ = 0;
    int64_t last_tap_ = 0;
    std::vector<int64_t> shown_; // when a read showed a press of the key
    bool key_was_down_ = false, button_was_down_ = false;
};

TEST(SdlInputKeys, ScanCodesBecomeThePlatformsKeyCodes) {
    // The menus' and the default presets' keys, both members of each pair the bindings treat as one,
    // and a key the platform has no code for.
    const struct {
        SDL_Scancode scancode;
        int code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_RETURN, 28},   {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_TAB, 15},      {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_DOWN, 208},    {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},    {SDL_SCANCODE_KP_8, 72},     {SDL_SCANCODE_KP_2, 80},
        {SDL_SCANCODE_KP_4, 75},      {SDL_SCANCODE_KP_6, 77},     {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_RCTRL, 157},    {SDL_SCANCODE_LALT, 56},     {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_LSHIFT, 42},    {SDL_SCANCODE_RSHIFT, 54},   {SDL_SCANCODE_HOME, 199},
        {SDL_SCANCODE_PAGEUP, 201},   {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_Q, 16},         {SDL_SCANCODE_M, 50},        {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_0, 11},        {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F10, 68},       {SDL_SCANCODE_F11, 87},      {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_0, 82},      {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_DELETE, 211},   {SDL_SCANCODE_LGUI, 219},    {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_F20, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::key_code_of_scancode(c.scancode), c.code) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(platform::key_code_of_scancode(-1), 0);
    EXPECT_EQ(platform::key_code_of_scancode(SDL_NUM_SCANCODES), 0);
    // No two ordinary keys share a code, so a key pair of the bindings is always two keys.
    for (int a = 0; a < SDL_NUM_SCANCODES; ++a)
        for (int b = a + 1; b < SDL_NUM_SCANCODES; ++b) {
            const uint8_t ca = platform::key_code_of_scancode(a);
            if (ca == 0 || ca != platform::key_code_of_scancode(b))
                continue;
            // Only other names of one key share: print screen and system request, mute, the hash
            // key's ISO place, the browser's home key.
            const bool alias = (ca == 183) || (ca == 160) || (ca == 43) || (ca == 178);
            EXPECT_TRUE(alias) << SDL_GetScancodeName(SDL_Scancode(a)) << " and " << SDL_GetScancodeName(SDL_Scancode(b));
        }
}

TEST_F(SdlInput, AKeyTappedBetweenTwoReadsReadsDownOnceAndAHeldKeyUntilLetGo) {
    platform::input_device_t* keyboard = open(platform::input_device_kind::keyboard, platform::input_data_format::keyboard);
    send(key_event(true, SDL_SCANCODE_RETURN));
    send(key_event(false, SDL_SCANCODE_RETURN));
    EXPECT_TRUE(key_read(keyboard, 28));
    EXPECT_FALSE(key_read(keyboard, 28));

    send(key_event(true, SDL_SCANCODE_DOWN));
    send(key_event(true, SDL_SCANCODE_DOWN, true)); // the system's repeat changes nothing
    EXPECT_TRUE(key_read(keyboard, 208));
    EXPECT_TRUE(key_read(keyboard, 208));
    send(key_event(false, SDL_SCANCODE_DOWN));
    EXPECT_FALSE(key_read(keyboard, 208));

    // A second tap before the read after the first: the reads show it up, then down, so a menu sees
    // two presses (a window test's keys came this fast after the screen they were for had opened).
    send(key_event(true, SDL_SCANCODE_RETURN));
    send(key_event(false, SDL_SCANCODE_RETURN));
    EXPECT_TRUE(key_read(keyboard, 28));
    send(key_event(true, SDL_SCANCODE_RETURN));
    send(key_event(false, SDL_SCANCODE_RETURN));
    EXPECT_FALSE(key_read(keyboard, 28));
    EXPECT_TRUE(key_read(keyboard, 28));
    EXPECT_FALSE(key_read(keyboard, 28));
    // Held, let go and pressed again before a read: up, then down while held.
    send(key_event(true, SDL_SCANCODE_SPACE));
    EXPECT_TRUE(key_read(keyboard, 57));
    send(key_event(false, SDL_SCANCODE_SPACE));
    send(key_event(true, SDL_SCANCODE_SPACE));
    EXPECT_FALSE(key_read(keyboard, 57));
    EXPECT_TRUE(key_read(keyboard, 57));
    EXPECT_TRUE(key_read(keyboard, 57));
    send(key_event(false, SDL_SCANCODE_SPACE));
    EXPECT_FALSE(key_read(keyboard, 57));

    // Losing the focus lets go of what is held, and of a tap not yet read.
    send(key_event(true, SDL_SCANCODE_LCTRL));
    send(key_event(true, SDL_SCANCODE_ESCAPE));
    send(key_event(false, SDL_SCANCODE_ESCAPE));
    send(focus_lost_event());
    EXPECT_FALSE(key_read(keyboard, 29));
    EXPECT_FALSE(key_read(keyboard, 1));
}

// Short presses at a low update rate, 200 of them: the game reads five times a second (a loaded
// machine's menus), and taps come one to three between two reads, as fast as a hand taps, while the
// player watches each burst shown before tapping on. Each tap is a press the game sees, as many as
// there were taps, none lost and none made up: a burst's last press is shown well within a second.
TEST_F(SlowGame, EveryTapIsAPressHoweverManyComeBetweenTwoReads) {
    const int64_t period = 200 * ms;
    const int bursts[] = {1, 2, 1, 3, 0, 2, 1, 1, 3, 2, 0, 3, 2, 1, 2, 3, 1, 0, 2, 1, 3, 1, 2, 2};
    int64_t at = 0;
    for (size_t b = 0; taps_ < 200; ++b) {
        const int n = std::min(bursts[b % std::size(bursts)], 200 - taps_);
        for (int i = 0; i < n; ++i)
            tap(at + period - 150 * ms + i * 50 * ms);
        at += period;
        read(at);
        // The rest of the burst is shown every other read; then a read or two to look.
        for (int i = 1; i < 2 * n + int(b % 2); ++i) {
            at += period;
            read(at);
        }
    }
    for (int i = 0; i < 10; ++i) {
        at += period;
        read(at);
    }
    EXPECT_EQ(taps_, 200);
    EXPECT_EQ(int(shown_.size()), taps_);
    EXPECT_EQ(clicks_, taps_);
    EXPECT_FALSE(key_was_down_);
    EXPECT_FALSE(button_was_down_);
}

// A player mashing Down faster than a slow machine can show: 200 taps, ten a second, while the game reads
// three times a second. Each press needs a read that shows the key up before the one that shows it
// down, so the game can show one every other read, and does while fresh ones wait; those that wait
// longer than a second are let go. Once the keys are let go the game stops within a second: the
// cursor does not run on by itself (it used to, for a minute, through up to 64 presses kept).
TEST_F(SlowGame, PressesTooOldToShowAreLetGoAndNothingIsShownASecondAfterTheLastTap) {
    const int64_t period = platform::ticks_per_second / 3;
    int64_t next_read = period;
    int reads_while_tapping = 0;
    for (int k = 0; k < 200; ++k) {
        const int64_t at = k * 100 * ms + 7 * ms;
        for (; next_read < at; next_read += period) {
            read(next_read);
            ++reads_while_tapping;
        }
        tap(at);
    }
    const size_t shown_while_tapping = shown_.size();
    const int clicks_while_tapping = clicks_;
    for (; next_read < last_tap_ + 70 * platform::ticks_per_second; next_read += period)
        read(next_read);

    EXPECT_GE(int(shown_while_tapping), reads_while_tapping / 2 - 1);
    EXPECT_GE(clicks_while_tapping, reads_while_tapping / 2 - 1);
    ASSERT_FALSE(shown_.empty());
    EXPECT_LE(shown_.back(), last_tap_ + platform::ticks_per_second)
        << "a press was shown " << double(shown_.back() - last_tap_) / platform::ticks_per_second
        << " s after the last tap";
    EXPECT_LE(shown_.size() - shown_while_tapping, 2u);
    EXPECT_LE(clicks_ - clicks_while_tapping, 2);
    EXPECT_LE(int(shown_.size()), taps_);
    EXPECT_FALSE(key_was_down_);
    EXPECT_FALSE(button_was_down_);
}

// What a read shows of presses that waited, by the clock of the events: a press exactly a second old
// is shown, one a tick older is let go, a key still held reads down, and when more than 64 wait the
// newest are kept.
TEST_F(SdlInput, AWaitingPressIsShownUpToASecondAfterItWasMadeAndLetGoAfter) {
    const int64_t second = platform::ticks_per_second;
    // A step: 'p' press, 'r' release, 'R' a read that shows the key down ('+') or up ('-').
    struct step_t {
        char what;
        int64_t at;
        char shows = ' ';
    };
    const struct {
        const char* what;
        std::vector<step_t> steps;
    } cases[] = {
        {"two taps before a read: the second exactly a second old is shown",
         {{'p', 0}, {'r', 0}, {'p', 0}, {'r', 0}, {'R', 0, '+'}, {'R', 500 * ms, '-'}, {'R', second, '+'},
          {'R', second + 200 * ms, '-'}}},
        {"two taps before a read: the second, a tick older than a second, is let go",
         {{'p', 0}, {'r', 0}, {'p', 0}, {'r', 0}, {'R', 0, '+'}, {'R', 500 * ms, '-'}, {'R', second + 1, '-'},
          {'R', 3 * second, '-'}}},
        {"a tap, then a press held: let go, the press is still down as held",
         {{'p', 0}, {'r', 0}, {'p', 0}, {'R', 0, '+'}, {'R', second + 1, '+'}, {'r', 2 * second},
          {'R', 2 * second, '-'}}},
        {"a burst whose reads came more than a second later (a long load) is let go whole",
         {{'p', 0}, {'r', 0}, {'p', 10 * ms}, {'r', 10 * ms}, {'p', 20 * ms}, {'r', 20 * ms},
          {'R', 1020 * ms + 1, '-'}, {'R', 1100 * ms, '-'}}},
        {"presses made after the last read show in order, each once",
         {{'p', 0}, {'R', 0, '+'}, {'r', 10 * ms}, {'p', 20 * ms}, {'r', 30 * ms}, {'p', 40 * ms},
          {'r', 50 * ms}, {'R', 100 * ms, '-'}, {'R', 200 * ms, '+'}, {'R', 300 * ms, '-'}, {'R', 400 * ms, '+'},
          {'R', 500 * ms, '-'}, {'R', 600 * ms, '-'}}},
    };
    platform::input_device_t* keyboard = open(platform::input_device_kind::keyboard, platform::input_data_format::keyboard);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        send(focus_lost_event()); // each case from nothing held and nothing waiting
        clock_.set(-second);
        key_read(keyboard, 208);
        for (const step_t& s : c.steps) {
            clock_.set(s.at);
            if (s.what == 'R')
                EXPECT_EQ(key_read(keyboard, 208), s.shows == '+') << "the read at " << s.at / ms << " ms";
            else
                send(key_event(s.what == 'p', SDL_SCANCODE_DOWN));
        }
    }
    // Seventy taps in 70 ms: the newest 64 wait (the first six go), so a read 1065 ms in still shows the
    // one made at 65 ms.
    send(focus_lost_event());
    for (int i = 0; i < 70; ++i) {
        clock_.set(i * ms);
        send(key_event(true, SDL_SCANCODE_DOWN));
        send(key_event(false, SDL_SCANCODE_DOWN));
    }
    std::string reads;
    for (int64_t at : {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1065, 1100, 1200, 1300}) {
        clock_.set(at * ms);
        reads += key_read(keyboard, 208) ? '+' : '-';
    }
    EXPECT_EQ(reads, "+-+-+-+-+-+---");
}

TEST_F(SdlInput, NothingIsTakenOnceStopped) {
    platform::sdl_input_stop();
    EXPECT_FALSE(platform::sdl_input_handle_event(key_event(true, SDL_SCANCODE_RETURN)));
    platform::input_device_t* keyboard = open(platform::input_device_kind::keyboard, platform::input_data_format::keyboard);
    platform::set_key(28, true); // what a test or a script sets stays
    EXPECT_TRUE(key_read(keyboard, 28));
}

TEST_F(SdlInput, MouseButtonsLatchLikeKeysAndTheWheelCountsNotchesOf120) {
    platform::input_device_t* mouse = open(platform::input_device_kind::mouse, platform::input_data_format::mouse_extended);
    send(button_event(true, SDL_BUTTON_LEFT));
    send(button_event(false, SDL_BUTTON_LEFT));
    send(button_event(true, SDL_BUTTON_RIGHT));
    send(button_event(true, SDL_BUTTON_MIDDLE));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    send(wheel);
    wheel.wheel.y = 1;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED; // natural scrolling: the notch was taken backward
    send(wheel);
    mouse_read_t r = mouse_read(mouse);
    EXPECT_EQ(r.buttons[0], platform::input_down);
    EXPECT_EQ(r.buttons[1], platform::input_down);
    EXPECT_EQ(r.buttons[2], platform::input_down);
    EXPECT_EQ(r.dz, 120);
    send(button_event(false, SDL_BUTTON_MIDDLE));
    r = mouse_read(mouse);
    EXPECT_EQ(r.buttons[0], 0);
    EXPECT_EQ(r.buttons[1], platform::input_down);
    EXPECT_EQ(r.buttons[2], 0);
    EXPECT_EQ(r.dz, 0);
}

TEST_F(SdlInput, WithoutACursorSpaceThePointerMovesTheCursorByItsOwnMotion) {
    platform::input_device_t* mouse = open(platform::input_device_kind::mouse, platform::input_data_format::mouse_extended);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 40;
    motion.motion.y = 30;
    motion.motion.xrel = 4;
    motion.motion.yrel = -3;
    send(motion);
    motion.motion.xrel = 6;
    motion.motion.yrel = 1;
    send(motion);
    mouse_read_t r = mouse_read(mouse);
    EXPECT_EQ(r.dx, 10);
    EXPECT_EQ(r.dy, -2);
    r = mouse_read(mouse);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.dy, 0);
}

TEST(SdlInputCursor, ThePointerPointsIntoTheGuisBandOfTheWindow) {
    // A 1280 x 720 GUI over a 640 x 480 window: its image fills the width and a band of 360 rows
    // from row 60 (the letterbox), which is 0.125 to 0.875 of the height.
    platform::cursor_space_t space;
    space.width = 1280;
    space.height = 720;
    space.band_top = 0.125f;
    space.band_bottom = 0.875f;
    const struct {
        float x, y;
        int32_t cx, cy;
    } cases[] = {
        {0, 60, 0, 0},          {320, 240, 640, 360},  {639.5f, 419.9f, 1279, 719},
        {100, 10, 200, 0},      {100, 470, 200, 719},  {-5, 200.25f, 0, 280},
        {700, 200.25f, 1279, 280},
    };
    for (const auto& c : cases) {
        int32_t x = -1, y = -1;
        platform::cursor_target(space, c.x, c.y, 640, 480, x, y);
        EXPECT_EQ(x, c.cx) << c.x << ", " << c.y;
        EXPECT_EQ(y, c.cy) << c.x << ", " << c.y;
    }
    // No window size or no band: the corner, never outside the range.
    int32_t x = -1, y = -1;
    platform::cursor_target(space, 10, 10, 0, 0, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    space.band_bottom = space.band_top;
    platform::cursor_target(space, 10, 300, 640, 480, x, y);
    EXPECT_EQ(y, 0);
}

// SDL's game controllers, made virtual: the stand-in's pads read them.
class SdlPads : public SdlInput {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
        SdlInput::SetUp();
    }
    void TearDown() override {
        SdlInput::TearDown();
        for (int index : extra_)
            detach(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    }
    // What the window backend's pump does with SDL's queue.
    static void pump() {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            platform::sdl_input_handle_event(e);
    }
    static platform::pad_state_report_t read(uint32_t user, uint32_t expected = platform::pad_success) {
        platform::pad_state_report_t r;
        EXPECT_EQ(platform::pad_get_state(user, &r), expected) << "pad " << user;
        return r;
    }
    // Another controller, plugged in by its maker (the test aid's pad is one only).
    SDL_JoystickID plug_extra() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        extra_.push_back(id);
        return id;
    }
    static void detach(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
    void unplug_extra(SDL_JoystickID id) {
        detach(id);
        std::erase(extra_, id);
    }
    std::vector<SDL_JoystickID> extra_;
};

TEST_F(SdlPads, AVirtualControllerReadsAsThePlatformsPadWithEveryButtonStickAndTrigger) {
    read(0, platform::pad_not_connected);
    std::string error;
    ASSERT_TRUE(platform::sdl_attach_virtual_pad(error)) << error;
    pump();
    platform::pad_state_report_t r = read(0);
    EXPECT_EQ(r.gamepad.buttons, 0);
    read(1, platform::pad_not_connected);

    // Each button on its own: the platform's bits (guide has none, bits 10 and 11 are the triggers').
    for (int bit = 0; bit < 16; ++bit) {
        if (bit == 10 || bit == 11)
            continue;
        platform::pad_gamepad_t g;
        g.buttons = uint16_t(1u << bit);
        platform::sdl_set_virtual_pad(g);
        EXPECT_EQ(read(0).gamepad.buttons, g.buttons) << "bit " << bit;
    }
    // Sticks keep the platform's sign (up positive) and their values, to the byte the game reads.
    for (int16_t v : {int16_t(-32768), int16_t(-14000), int16_t(-1), int16_t(0), int16_t(6000), int16_t(32767)}) {
        platform::pad_gamepad_t g;
        g.thumb_lx = v;
        g.thumb_ly = v;
        g.thumb_rx = int16_t(-(v / 2));
        g.thumb_ry = int16_t(v / 3);
        platform::sdl_set_virtual_pad(g);
        r = read(0);
        EXPECT_EQ(r.gamepad.thumb_lx >> 8, g.thumb_lx >> 8) << v;
        EXPECT_EQ(r.gamepad.thumb_ly >> 8, g.thumb_ly >> 8) << v;
        EXPECT_EQ(r.gamepad.thumb_rx >> 8, g.thumb_rx >> 8) << v;
        EXPECT_EQ(r.gamepad.thumb_ry >> 8, g.thumb_ry >> 8) << v;
    }
    // Every trigger byte comes back as it went.
    for (int t = 0; t < 256; ++t) {
        platform::pad_gamepad_t g;
        g.left_trigger = uint8_t(t);
        g.right_trigger = uint8_t(255 - t);
        platform::sdl_set_virtual_pad(g);
        r = read(0);
        ASSERT_EQ(r.gamepad.left_trigger, t);
        ASSERT_EQ(r.gamepad.right_trigger, 255 - t);
    }

    // Rumble reaches the controller, left the low motor and right the high one.
    const platform::pad_vibration_t speeds{40000, 1000};
    EXPECT_EQ(platform::pad_set_state(0, &speeds), platform::pad_success);
    EXPECT_EQ(platform::sdl_virtual_pad_rumble().left_motor, 40000);
    EXPECT_EQ(platform::sdl_virtual_pad_rumble().right_motor, 1000);

    // Unplugged, it reads as gone; plugged again, it is pad 0 again.
    platform::sdl_detach_virtual_pad();
    pump();
    read(0, platform::pad_not_connected);
    ASSERT_TRUE(platform::sdl_attach_virtual_pad(error)) << error;
    pump();
    read(0);
}

TEST_F(SdlPads, ThePadScriptPlaysThroughTheVirtualPadFromTheUpdateItNames) {
    std::string error;
    ASSERT_TRUE(platform::sdl_attach_virtual_pad(error)) << error;
    pump();
    platform::pad_script_t script;
    platform::pad_script_error_t parse_error;
    ASSERT_TRUE(platform::parse_pad_script("2 a+lb 0 255 0 14000 0 0\n4 -\n", script, parse_error)) << parse_error.reason;
    platform::pad_script_play(std::move(script));
    EXPECT_FALSE(platform::pad_script_apply(1));
    EXPECT_EQ(read(0).gamepad.buttons, 0);
    EXPECT_FALSE(platform::pad_script_apply(2));
    platform::pad_state_report_t r = read(0);
    EXPECT_EQ(r.gamepad.buttons, 0x1100);
    EXPECT_EQ(r.gamepad.right_trigger, 255);
    EXPECT_EQ(r.gamepad.thumb_ly, 14000);
    platform::pad_script_apply(4);
    EXPECT_EQ(read(0).gamepad.buttons, 0);
    platform::pad_script_stop();
}

TEST_F(SdlPads, PadsTakeTheFirstFreePlaceAndAFifthWaitsForOne) {
    const SDL_JoystickID first = plug_extra();
    plug_extra();
    plug_extra();
    plug_extra();
    plug_extra();
    pump();
    for (uint32_t user = 0; user < 4; ++user)
        read(user);

    // The first goes mid-run: the one that waited takes its place.
    unplug_extra(first);
    pump();
    for (uint32_t user = 0; user < 4; ++user)
        read(user);
    // Another goes: its place stays empty until a pad comes.
    unplug_extra(extra_.back());
    pump();
    uint32_t connected = 0;
    for (uint32_t user = 0; user < 4; ++user) {
        platform::pad_state_report_t r;
        connected += platform::pad_get_state(user, &r) == platform::pad_success ? 1 : 0;
    }
    EXPECT_EQ(connected, 3u);
    plug_extra();
    pump();
    for (uint32_t user = 0; user < 4; ++user)
        read(user);
}

} // namespace
