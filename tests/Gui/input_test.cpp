#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "Gui/gui_state.h"
#include "Gui/input.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Platform/Window/window.h"
#include "Render/render_state.h"

namespace {

// What the input reads of the application: the GUI size and the picture's shape.
struct input_application_t : render_state_t, gui_state_t {};

// An input object over the stand-in devices, with the GUI of a 16:9 application.
class Input : public testing::Test {
protected:
    void SetUp() override {
        reset();
        app_ = std::make_unique<input_application_t>();
        // Both globals point into the same object, so a test that changes app_ changes what the
        // input object reads.
        render_state = app_.get();
        gui_state = app_.get();
        app_->gui_width = 1280;
        app_->gui_height = 720;
        app_->cinematic = false;
    }
    void TearDown() override {
        // The input object goes before the application it reads through the globals.
        destroy_input();
        app_.reset();
        reset();
    }
    static void reset() {
        // This also runs when no input object exists, for instance before the first test.
        destroy_input();
        active_user_pad = -1;
        platform::reset_input_devices();
        platform::reset_window_system();
    }
    // Device states and faults that creation should see have to be set before this call. The
    // returned reference is to the global object and ends with destroy_input.
    input_t& create(bool swap = false) {
        platform::register_window_class({"kd_input_test", platform::default_window_procedure});
        window_ = platform::create_window({"kd_input_test", "test", 0, 0, 0, 1280, 720});
        create_input(window_, swap);
        return *input;
    }
    static platform::pad_source_t& connect(uint32_t user) {
        platform::pad_source_t& p = platform::pad_source(user);
        p.connected = true;
        return p;
    }

    std::unique_ptr<input_application_t> app_;
    platform::window_t* window_ = nullptr;
};

pad_state_t pad_with_axis(int8_t value) {
    pad_state_t p;
    // Now and before get the same byte, so one table row checks both readings.
    p.axes[0] = p.previous_axes[0] = value;
    return p;
}

// ---- pads

struct axis_case {
    int8_t raw;
    float value;
};

class PadAxis : public testing::TestWithParam<axis_case> {};

// A byte b first becomes (b + 0.5) / 127.5, which makes 127 and -128 exactly 1 and -1. The dead
// zone of 0.2 is then taken off and the rest stretched by 1 / 0.8: 64 gives 0.5059, less 0.2 is
// 0.3059, and divided by 0.8 it is 0.3824.
TEST_P(PadAxis, DeadZoneThenFullRange) {
    const pad_state_t p = pad_with_axis(GetParam().raw);
    EXPECT_NEAR(p.axis(0), GetParam().value, 1e-6f);
    EXPECT_NEAR(p.previous_axis(0), GetParam().value, 1e-6f);
}

// Worked by hand: the bytes 25 and -26 are the edges of the dead zone (25.5 / 127.5 = 0.2), and each
// byte past them adds 1/102 of the full range (39/102 for 64, 38/102 for -64).
INSTANTIATE_TEST_SUITE_P(Table, PadAxis,
                         testing::Values(axis_case{0, 0}, axis_case{24, 0}, axis_case{25, 0}, axis_case{-26, 0},
                                         axis_case{26, 0.0098039f}, axis_case{-27, -0.0098039f},
                                         axis_case{64, 0.3823529f}, axis_case{-64, -0.3725490f},
                                         axis_case{100, 0.7352941f}, axis_case{127, 1.0f}, axis_case{-128, -1.0f}));

TEST(Pad, AxisPushesAreEdges) {
    struct push {
        int8_t previous, current;
        bool positive, negative;
    };
    // 76 reads as 0.5 and is not yet a push, while 90 reads as about 0.64 and is one. A stick held
    // at its end gives no second push, and a jump from one end to the other counts only for the
    // side it arrives at.
    for (const push& c : {push{0, 127, true, false}, push{127, 127, false, false}, push{0, 76, false, false},
                          push{0, 90, true, false}, push{0, -128, false, true}, push{-128, -128, false, false},
                          push{127, -128, false, true}}) {
        pad_state_t p;
        p.previous_axes[1] = c.previous;
        p.axes[1] = c.current;
        EXPECT_EQ(p.axis_pushed_positive(1), c.positive) << int(c.previous) << " -> " << int(c.current);
        EXPECT_EQ(p.axis_pushed_negative(1), c.negative) << int(c.previous) << " -> " << int(c.current);
    }
}

TEST(Pad, OutOfRangeReadsAsNothing) {
    pad_state_t p;
    // Everything is held down, so a read that wrapped round to a valid index would show as
    // pressed.
    p.buttons = 0xFFFF;
    for (int8_t& a : p.axes)
        a = 127;
    // The buttons are 16 bits, so 15 is the last valid number; a shift by 1000 or by -1 would be
    // undefined without a range check.
    for (int n : {-1, 16, 31, 1000}) {
        EXPECT_EQ(p.button_value(n), 0.0f) << n;
        EXPECT_FALSE(p.button_pressed(n)) << n;
        EXPECT_FALSE(p.button_released(n)) << n;
    }
    // Entries 4 and 5 exist and were set to 127, yet axis() answers only for 0 to 3.
    for (int n : {-1, 4, 5, 6})
        EXPECT_EQ(p.axis(n), 0.0f) << n;
    // The last valid axis still reads full, so the zeros above come from the index and not from
    // the data.
    EXPECT_EQ(p.axis(3), 1.0f);

    keyboard_state_t k;
    std::fill(std::begin(k.keys), std::end(k.keys), uint8_t(0x80));
    mouse_state_t m;
    std::fill(std::begin(m.current.buttons), std::end(m.current.buttons), uint8_t(1));
    for (int n : {-1, 256, 1000}) {
        EXPECT_FALSE(k.key_down(n)) << n;
        EXPECT_FALSE(k.key_pressed(n)) << n;
    }
    for (int n : {-1, 8, 1000}) {
        EXPECT_FALSE(m.button_down(n)) << n;
        EXPECT_FALSE(m.button_pressed(n)) << n;
    }
}

TEST(Pad, IdleUnlessAButtonOrADeflectionPastThirty) {
    struct idle_case {
        bool connected;
        uint16_t buttons;
        int axis, index;
        bool idle;
    };
    // The limit is on the raw byte: 30 either way is still idle and 31 is not, on any of the
    // entries tried, 5 included. A disconnected pad is idle whatever its fields hold.
    for (const idle_case& c : {idle_case{false, 0xFFFF, 127, 0, true}, idle_case{true, 0, 30, 0, true},
                               idle_case{true, 0, -30, 2, true}, idle_case{true, 0, 31, 3, false},
                               idle_case{true, 0, -31, 5, false}, idle_case{true, 1u << 12, 0, 0, false}}) {
        pad_state_t p;
        p.connected = c.connected;
        p.buttons = c.buttons;
        p.axes[c.index] = int8_t(c.axis);
        EXPECT_EQ(p.is_idle(), c.idle) << c.connected << " " << c.buttons << " " << c.axis;
    }
}

struct merge_case {
    const char* name;
    // Per pad: connected, left stick x now, buttons now and before.
    bool connected[4];
    int8_t stick[4];
    uint16_t buttons[4], previous_buttons[4];
    // Number of the pad to leave out, or -1 to take them all.
    int excluded;
    bool view_connected;
    int8_t view_stick;
    uint16_t view_buttons, view_previous_buttons;
    // The pad the view speaks for, which is the last one that added something. A lone connected
    // pad is named even when its stick at 30 reads as zero, but next to a pad that is deflected
    // further it is not.
    uint32_t view_user;
};

class PadMerge : public testing::TestWithParam<merge_case> {};

TEST_P(PadMerge, LargestDeflectionUnionOfButtonsLastContributor) {
    const merge_case& c = GetParam();
    pad_state_t pads[4];
    for (uint32_t i = 0; i < 4; ++i) {
        pads[i].user = i;
        pads[i].connected = c.connected[i];
        pads[i].axes[0] = c.stick[i];
        // The previous value is the mirror image of the current one, so the check below fails if
        // the view takes the two from different pads.
        pads[i].previous_axes[0] = int8_t(-c.stick[i]);
        pads[i].buttons = c.buttons[i];
        pads[i].previous_buttons = c.previous_buttons[i];
    }
    pad_state_t view;
    view.buttons = 0xFFFF; // whatever the view held before is forgotten
    merge_pads(view, pads, c.excluded);
    EXPECT_EQ(view.connected, c.view_connected);
    EXPECT_EQ(view.axes[0], c.view_stick);
    EXPECT_EQ(view.previous_axes[0], int8_t(-c.view_stick));
    EXPECT_EQ(view.buttons, c.view_buttons);
    // A button held only in the previous state counts as a contribution too; without it the
    // release would be lost from the merged view.
    EXPECT_EQ(view.previous_buttons, c.view_previous_buttons);
    EXPECT_EQ(view.user, c.view_user);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PadMerge,
    testing::Values(
        merge_case{"largest_deflection", {1, 1, 0, 0}, {40, -100, 0, 0}, {}, {}, -1, true, -100, 0, 0, 1},
        merge_case{"thirty_changes_nothing", {1, 1, 0, 0}, {40, 30, 0, 0}, {}, {}, -1, true, 40, 0, 0, 0},
        merge_case{"thirty_alone_reads_zero", {0, 0, 1, 0}, {0, 0, 30, 0}, {}, {}, -1, true, 0, 0, 0, 2},
        merge_case{"union_of_buttons", {1, 0, 1, 0}, {}, {1u << 12, 0, 1u << 13, 0}, {0, 0, 0, 1u << 4}, -1, true, 0,
                   (1u << 12) | (1u << 13), 0, 2},
        merge_case{"previous_buttons_count", {1, 1, 0, 0}, {}, {0, 0, 0, 0}, {0, 1u << 5, 0, 0}, -1, true, 0, 0, 1u << 5,
                   1},
        merge_case{"disconnected_ignored", {1, 0, 0, 0}, {50, -100, 0, 0}, {0, 1, 0, 0}, {}, -1, true, 50, 0, 0, 0},
        merge_case{"excluded_ignored", {1, 1, 0, 0}, {50, -100, 0, 0}, {0, 1, 0, 0}, {}, 1, true, 50, 0, 0, 0},
        merge_case{"none_connected", {0, 0, 0, 0}, {50, 50, 50, 50}, {}, {}, -1, false, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<merge_case>& info) { return std::string(info.param.name); });

// ---- the input object

TEST_F(Input, SwapFlagSwapsConfirmAndCancel) {
    // The second round creates an input object while the first still exists, and the new flag has
    // to take effect.
    for (bool swap : {false, true}) {
        input_t& in = create(swap);
        EXPECT_EQ(in.confirm_button, swap ? 13 : 12);
        EXPECT_EQ(in.cancel_button, swap ? 12 : 13);
    }
}

struct edge_case {
    const char* name;
    // Writes the device side; the three functions after it read the input side. This lets one test
    // body serve a key, a mouse button, a pad button and the merged view.
    std::function<void(bool)> hold;
    std::function<bool(const input_t&)> down, pressed, released;
};

// Input already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class InputEdges : public Input, public testing::WithParamInterface<edge_case> {};

TEST_P(InputEdges, HeldForThreeUpdatesIsPressedOnceAndReleasedOnce) {
    const edge_case& c = GetParam();
    // Only the pad rows need this; a pad that is not connected would report no buttons.
    connect(0);
    input_t& in = create();
    std::string log;
    for (bool held : {false, true, true, true, false, false}) {
        c.hold(held);
        in.poll();
        // The edges are asked before the held state, because a button is also down in the update
        // that presses it. The six updates then read: up, pressed, down, down, released, up.
        log += c.pressed(in) ? 'P' : c.released(in) ? 'R' : c.down(in) ? 'D' : '.';
    }
    EXPECT_EQ(log, ".PDDR.");
}

INSTANTIATE_TEST_SUITE_P(
    Devices, InputEdges,
    testing::Values(
        edge_case{"key", [](bool h) { platform::set_key(200, h); }, [](const input_t& i) { return i.keyboard.key_down(200); },
                  [](const input_t& i) { return i.keyboard.key_pressed(200); },
                  [](const input_t& i) { return i.keyboard.key_released(200); }},
        edge_case{"mouse_button", [](bool h) { platform::set_mouse_button(7, h); },
                  [](const input_t& i) { return i.mouse.button_down(7); },
                  [](const input_t& i) { return i.mouse.button_pressed(7); },
                  [](const input_t& i) { return i.mouse.button_released(7); }},
        edge_case{"pad_button", [](bool h) { platform::pad_source(0).gamepad.buttons = h ? 1u << 15 : 0; },
                  [](const input_t& i) { return i.pads[0].button_value(15) > 0; },
                  [](const input_t& i) { return i.pads[0].button_pressed(15); },
                  [](const input_t& i) { return i.pads[0].button_released(15); }},
        edge_case{"merged_pad_button", [](bool h) { platform::pad_source(0).gamepad.buttons = h ? 1u << 4 : 0; },
                  [](const input_t&) { return get_pad(-1)->button_value(4) > 0; },
                  [](const input_t&) { return get_pad(-1)->button_pressed(4); },
                  [](const input_t&) { return get_pad(-1)->button_released(4); }}),
    [](const testing::TestParamInfo<edge_case>& info) { return std::string(info.param.name); });

TEST_F(Input, KeysAndButtonsReadAsZeroOrOne) {
    input_t& in = create();
    // Before the first poll the key state is already blank.
    EXPECT_TRUE(in.keyboard.no_key_down());
    platform::set_key(1, true);
    platform::set_mouse_button(0, true);
    in.poll();
    EXPECT_FALSE(in.keyboard.no_key_down());
    EXPECT_EQ(in.mouse.current.buttons[0], 1); // 0x80 shifted down
}

struct cursor_case {
    const char* name;
    // Screen cursor at creation and the movement before the poll; the next row of fields is the
    // expected position and the expected change.
    int32_t start_x, start_y, move_x, move_y;
    int32_t x, y, dx, dy;
};

class InputCursor : public Input, public testing::WithParamInterface<cursor_case> {};

// The change is what remains after clamping to 0..1279 and 0..719: from 1270 a move of 50 ends at
// 1279, a change of 9. In the last row start plus movement exceeds an int32_t, and the cursor must
// still end on the proper edge.
TEST_P(InputCursor, StaysInsideTheGui) {
    const cursor_case& c = GetParam();
    platform::set_cursor_pos(c.start_x, c.start_y);
    input_t& in = create();
    EXPECT_EQ(in.mouse.cursor_x, c.start_x); // taken from the screen cursor, clamped at the first poll
    platform::move_mouse(c.move_x, c.move_y);
    in.poll();
    EXPECT_EQ(in.mouse.cursor_x, c.x);
    EXPECT_EQ(in.mouse.cursor_y, c.y);
    EXPECT_EQ(in.mouse.cursor_dx, c.dx);
    EXPECT_EQ(in.mouse.cursor_dy, c.dy);
    // Stillness goes by the raw movement: a cursor that starts outside is pulled in by 1721 pixels
    // at the first poll and the mouse still counts as still.
    EXPECT_EQ(in.is_mouse_still(), c.move_x == 0 && c.move_y == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputCursor,
    testing::Values(cursor_case{"left_edge", 100, 100, -500, 0, 0, 100, -100, 0},
                    cursor_case{"bottom_right", 1270, 710, 50, 50, 1279, 719, 9, 9},
                    cursor_case{"inside", 600, 300, 10, -20, 610, 280, 10, -20},
                    cursor_case{"screen_cursor_outside", 3000, -5, 0, 0, 1279, 0, -1721, 5},
                    cursor_case{"huge_movement", 10, 10, INT32_MAX, INT32_MIN, 1279, 0, 1269, -10}),
    [](const testing::TestParamInfo<cursor_case>& info) { return std::string(info.param.name); });

TEST_F(Input, WheelCountsWholeNotchesTowardZero) {
    input_t& in = create();
    // A notch is 120 units and the division cuts toward zero. Remainders are dropped at each poll:
    // had the 10 left over from 250 been carried on, -361 would have come out as -2.
    for (auto [raw, notches] : {std::pair{120, 1}, {-240, -2}, {119, 0}, {-119, 0}, {250, 2}, {-361, -3}}) {
        platform::move_mouse(0, 0, raw);
        in.poll();
        EXPECT_EQ(in.mouse.wheel, notches) << raw;
        // Even 119, which is no whole notch, counts as movement.
        EXPECT_FALSE(in.is_mouse_still());
    }
}

TEST_F(Input, MouseGuiYIsInTheCinematicGui) {
    platform::set_cursor_pos(10, 300);
    input_t& in = create();
    // The cinematic picture is 544 high and centred in the 720 of the GUI, so (720 - 544) / 2 = 88
    // is taken off: 300 - 88 = 212. Once the application itself is cinematic the cursor is already
    // in those units.
    EXPECT_EQ(in.get_mouse_gui_y(), 212);
    app_->cinematic = true;
    EXPECT_EQ(in.get_mouse_gui_y(), 300);
}

TEST_F(Input, TriggersPastHalfAreButtonsTenAndEleven) {
    struct trigger_case {
        uint8_t left, right;
        uint16_t buttons;
        int8_t axis4, axis5;
    };
    platform::pad_source_t& source = connect(2);
    input_t& in = create();
    // 128 is the first value that presses and 127 does not. Left is bit 10 (0x400) and right is
    // bit 11 (0x800). The axes keep the trigger's byte read as signed, so 200 becomes 200 - 256 =
    // -56.
    for (const trigger_case& c : {trigger_case{0, 0, 0, 0, 0}, trigger_case{128, 0, 0x400, -128, 0},
                                  trigger_case{127, 255, 0x800, 127, -1}, trigger_case{200, 200, 0xC00, -56, -56}}) {
        source.gamepad.left_trigger = c.left;
        source.gamepad.right_trigger = c.right;
        in.poll();
        EXPECT_EQ(in.pads[2].buttons, c.buttons) << int(c.left) << " " << int(c.right);
        EXPECT_EQ(in.pads[2].axes[4], c.axis4);
        EXPECT_EQ(in.pads[2].axes[5], c.axis5);
    }
}

TEST_F(Input, ThumbsAreTheHighBytes) {
    platform::pad_source_t& source = connect(3);
    // Buttons, the two triggers, then left x, left y, right x and right y.
    source.gamepad = {0x1234, 0, 0, 32767, -32768, 255, -1};
    input_t& in = create();
    in.poll();
    // A reference, so the checks after the second poll see the new state of the same pad.
    const pad_state_t& p = in.pads[3];
    EXPECT_TRUE(p.connected);
    EXPECT_EQ(p.buttons, 0x1234);
    // 255 has a high byte of 0, and -1 has 0xFF, which is -1 as a signed byte; a division by 256
    // would give 0 for it.
    EXPECT_EQ((std::vector<int>{p.axes[0], p.axes[1], p.axes[2], p.axes[3]}), (std::vector<int>{127, -128, 0, -1}));

    source.connected = false; // pulled out: zeros until it comes back
    in.poll();
    EXPECT_FALSE(p.connected);
    EXPECT_EQ(p.buttons, 0);
    EXPECT_EQ(p.axes[0], 0);
    // The previous buttons outlive the disconnection by one poll, so what was held shows up as
    // released.
    EXPECT_EQ(p.previous_buttons, 0x1234);
}

TEST_F(Input, LostForegroundReadsNothingPressedUntilReacquired) {
    connect(0);
    input_t& in = create();
    platform::set_key(57, true);
    platform::set_mouse_button(1, true);
    in.poll();
    // The key has to be down before the loss; otherwise the missing release edge further on would
    // prove nothing.
    ASSERT_TRUE(in.keyboard.key_pressed(57));
    ASSERT_TRUE(in.mouse.button_down(1));

    // The loss is noticed inside poll(), which then blanks the state. Coming back takes two polls:
    // the first acquires the device again but still reads nothing, the second delivers the state.
    platform::input_faults().foreground_lost = true;
    platform::move_mouse(30, 0);
    in.poll();
    EXPECT_FALSE(in.keyboard.key_down(57));
    EXPECT_FALSE(in.keyboard.key_released(57)); // both copies cleared: no edge
    EXPECT_FALSE(in.mouse.button_down(1));
    EXPECT_EQ(in.mouse.cursor_dx, 0);
    in.poll(); // still lost: acquisition refused
    EXPECT_FALSE(in.keyboard.key_down(57));

    platform::input_faults().foreground_lost = false;
    in.poll(); // this poll fails and acquires again
    EXPECT_FALSE(in.keyboard.key_down(57));
    in.poll();
    EXPECT_TRUE(in.keyboard.key_pressed(57)); // still held: a new press
    EXPECT_TRUE(in.mouse.button_pressed(1));
    EXPECT_EQ(in.mouse.cursor_dx, 0); // movement while lost is not delivered later
}

TEST_F(Input, DevicesThatCannotBeCreatedReadAsNothingPressed) {
    platform::input_faults().fail_create_keyboard = true;
    platform::input_faults().fail_create_mouse = true;
    // Key, button and movement are set although neither device can be opened, so any of them
    // reaching the input object would show.
    platform::set_key(28, true);
    platform::set_mouse_button(0, true);
    platform::move_mouse(5, 5, 120);
    input_t& in = create();
    in.poll();
    EXPECT_EQ(in.keyboard.device, nullptr);
    EXPECT_EQ(in.mouse.device, nullptr);
    EXPECT_TRUE(in.keyboard.no_key_down());
    EXPECT_FALSE(in.mouse.button_down(0));
    // The pending movement of 5, 5 and one wheel notch has no device to arrive through.
    EXPECT_TRUE(in.is_mouse_still());
    EXPECT_EQ(in.mouse.wheel, 0);

    destroy_input();
    // Clears the two earlier faults, so that the next creation fails for the object itself.
    platform::input_faults() = {};
    platform::input_faults().fail_create_object = true;
    input_t& again = create();
    again.poll();
    // Without the object there is nothing to make devices from, and poll() must cope with that
    // too.
    EXPECT_EQ(again.direct_input, nullptr);
    EXPECT_TRUE(again.keyboard.no_key_down());
}

TEST_F(Input, OpensBothDevicesForTheWindowAndReleasesThemAtTheEnd) {
    create();
    // The list belongs to the platform and not to the input object, so the devices can still be
    // inspected after destroy_input.
    const auto& devices = platform::input_devices();
    ASSERT_EQ(devices.size(), 2u);
    // The mouse is opened before the keyboard; the indices depend on that order.
    const platform::input_device_t& mouse = *devices[0];
    const platform::input_device_t& keyboard = *devices[1];
    namespace coop = platform::input_cooperation;
    EXPECT_EQ(mouse.format, platform::input_data_format::mouse_extended);
    // The mouse is claimed exclusively while the keyboard is shared, and both are read only while
    // the window is in front.
    EXPECT_EQ(mouse.cooperation, coop::exclusive | coop::foreground);
    EXPECT_EQ(keyboard.format, platform::input_data_format::keyboard);
    EXPECT_EQ(keyboard.cooperation, coop::nonexclusive | coop::foreground);
    EXPECT_EQ(mouse.window, window_);
    EXPECT_TRUE(mouse.acquired && keyboard.acquired);

    destroy_input();
    EXPECT_EQ(input, nullptr);
    for (const auto& d : devices) {
        // Exactly one unacquire for each device, before the reference is given back.
        EXPECT_EQ(d->unacquire_calls, 1);
        EXPECT_TRUE(d->released);
    }
    EXPECT_TRUE(platform::input_objects()[0]->released);
}

TEST_F(Input, PadViewsFollowTheActiveUser) {
    // Each pad holds the button that has its own number, so the bits of a view tell which pads
    // went into it.
    for (uint32_t user : {0u, 1u, 3u})
        connect(user).gamepad.buttons = uint16_t(1u << user);
    input_t& in = create();

    in.poll(); // no active user
    // -2 is the active user's pad, -1 merges the connected pads, and -3 merges them without the
    // active user. With no active user -2 is blank and -3 equals -1.
    EXPECT_FALSE(get_pad(-2)->connected);
    EXPECT_EQ(get_pad(-2)->buttons, 0);
    EXPECT_EQ(get_pad(-1)->buttons, 0b1011);
    EXPECT_EQ(get_pad(-3)->buttons, get_pad(-1)->buttons);
    EXPECT_EQ(get_pad(-3)->user, get_pad(-1)->user);

    active_user_pad = 1; // as the profile system writes it for its active user
    in.poll();
    EXPECT_TRUE(get_pad(-2)->connected);
    EXPECT_EQ(get_pad(-2)->user, 1u);
    EXPECT_EQ(get_pad(-2)->buttons, 0b0010);
    // Pad 1 is left out, so bits 0 and 3 remain, and pad 3 is the last contributor.
    EXPECT_EQ(get_pad(-3)->buttons, 0b1001);
    EXPECT_EQ(get_pad(-3)->user, 3u);
    // From 0 to 3 the selector gives the pad itself and not a copy.
    EXPECT_EQ(get_pad(2), &in.pads[2]);

    // Anything else reads as a blank pad, and writing to it does not last.
    for (int selector : {4, -4, 100}) {
        pad_state_t* p = get_pad(selector);
        EXPECT_FALSE(p->connected);
        p->buttons = 0xFFFF;
        EXPECT_EQ(get_pad(selector)->buttons, 0);
    }
}

TEST_F(Input, RumbleSetsBothMotorsOfTheConnectedPad) {
    platform::pad_source_t& source = connect(1);
    input_t& in = create();
    EXPECT_EQ(source.vibration_calls, 1); // creation stops the motors
    in.poll();
    in.pads[1].rumble(0.5f);
    // The strength is scaled by 65535 and cut: 32767.5 becomes 32767, and 0.25 gives 16383.75,
    // hence 16383.
    EXPECT_EQ(source.vibration.left_motor, 32767);
    EXPECT_EQ(source.vibration.right_motor, 32767);
    in.pads[1].rumble_motors(1.0f, 0.25f);
    EXPECT_EQ(source.vibration.left_motor, 65535);
    EXPECT_EQ(source.vibration.right_motor, 16383);

    // The active user's view without an active user addresses no pad.
    const int calls = source.vibration_calls;
    get_pad(-2)->rumble(1.0f);
    get_pad(-2)->reset();
    // The call count is compared because the motor values alone would not reveal a call that
    // repeated them.
    EXPECT_EQ(source.vibration_calls, calls);
    // The merged view rumbles the pad that contributed to it.
    get_pad(-1)->rumble(0.25f);
    // Pad 1 is the only one connected, so the merged view carries its number.
    EXPECT_EQ(source.vibration.left_motor, 16383);

    // Strengths outside 0..1 saturate instead of wrapping around.
    struct strength_case {
        float strength;
        uint16_t speed;
    };
    // NaN counts as no strength. The last row shows that a value just below 1 is cut and not
    // rounded: 0.999999 * 65535 is about 65534.93.
    for (const strength_case& c : {strength_case{1.5f, 65535}, strength_case{1e9f, 65535}, strength_case{-0.5f, 0},
                                   strength_case{-1e9f, 0}, strength_case{std::nanf(""), 0},
                                   strength_case{0.999999f, 65534}}) {
        // The right motor gets a fixed 0.5, so a bad left strength that spilled over into it would
        // be seen.
        in.pads[1].rumble_motors(c.strength, 0.5f);
        EXPECT_EQ(source.vibration.left_motor, c.speed) << c.strength;
        EXPECT_EQ(source.vibration.right_motor, 32767) << c.strength;
    }

    // Stopping also blanks the pad's state, which these buttons make visible.
    in.pads[1].buttons = 0xFF;
    in.stop_all_rumble();
    EXPECT_EQ(source.vibration.left_motor, 0);
    EXPECT_EQ(source.vibration.right_motor, 0);
    EXPECT_EQ(in.pads[1].buttons, 0);
}

} // namespace

namespace {

// A tap anywhere: a contact that is down now and was not before, unless a gesture is under way.
TEST(Touch, AnyNewContactAsOneTable) {
    struct row_t {
        const char* what;
        std::vector<std::pair<bool, bool>> contacts; // {down now, down before}
        uint8_t gesture;
        bool tap;
    };
    const row_t rows[] = {
        {"no contacts", {}, 0, false},
        {"a held contact", {{true, true}}, 0, false},
        {"a lifted contact", {{false, true}}, 0, false},
        {"a new second contact", {{true, true}, {true, false}}, 0, true},
        {"a new contact in a gesture", {{true, false}}, 1, false},
    };
    // The second contact of the fourth row is enough for a tap although the first one is merely
    // held. The last row has a contact that would count, but one gesture entry that is not zero
    // suppresses it.
    for (const row_t& row : rows) {
        // Adds the row's description to a failure, since the rows share one check.
        SCOPED_TRACE(row.what);
        touch_panel_t panel;
        for (auto [now, before] : row.contacts) {
            touch_record_t t;
            t.active = now;
            t.previous_active = before;
            panel.touches.push_back(t);
        }
        panel.gestures[2] = row.gesture;
        EXPECT_EQ(panel.any_new_contact(), row.tap);
    }
}

} // namespace
