/*
 * Checks the keyboard, mouse and pad interfaces from the caller's side. Tests put input in with
 * set_key, move_mouse, set_mouse_button and pad_source, switch on failures through input_faults,
 * and compare the result codes and state that come back. A device is created, given its data
 * format and cooperative level, then acquired before it can be polled or read; pads need none of
 * this and are addressed by number. Input and faults are shared by the process, so the fixture
 * resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"

namespace {

class InputDevices : public testing::Test {
protected:
    void SetUp() override { platform::reset_input_devices(); }
    void TearDown() override { platform::reset_input_devices(); }

    // A set-up mouse or keyboard of a new device object.
    static platform::input_device_t* open(platform::input_device_kind kind, platform::input_data_format format) {
        platform::direct_input_t* di = nullptr;
        EXPECT_EQ(platform::direct_input_create(platform::input_interface_version, &di), platform::input_ok);
        platform::input_device_t* d = nullptr;
        EXPECT_EQ(di->create_device(kind, &d), platform::input_ok);
        // Only the address is used: a non-null window handle that stays valid after this function
        // returns.
        static int window_stand_in;
        d->set_data_format(format);
        d->set_cooperative_level(reinterpret_cast<platform::window_t*>(&window_stand_in),
                                 platform::input_cooperation::foreground | platform::input_cooperation::nonexclusive);
        return d;
    }
};

TEST_F(InputDevices, ForegroundLossFailsOnePollAsLostThenRefusesAcquisition) {
    platform::input_device_t* keyboard = open(platform::input_device_kind::keyboard, platform::input_data_format::keyboard);
    EXPECT_EQ(keyboard->poll(), platform::input_not_acquired);
    EXPECT_EQ(keyboard->acquire(), platform::input_ok);
    EXPECT_EQ(keyboard->poll(), platform::input_ok);

    // The loss is told once: the first poll returns input_lost and the device is no longer
    // acquired, so the next returns input_not_acquired.
    platform::input_faults().foreground_lost = true;
    EXPECT_EQ(keyboard->poll(), platform::input_lost);
    EXPECT_EQ(keyboard->poll(), platform::input_not_acquired);
    EXPECT_LT(keyboard->acquire(), 0);
    uint8_t keys[256];
    EXPECT_EQ(keyboard->get_device_state(sizeof keys, keys), platform::input_not_acquired);

    platform::input_faults().foreground_lost = false;
    EXPECT_EQ(keyboard->acquire(), platform::input_ok);
    platform::set_key(30, true);
    EXPECT_EQ(keyboard->get_device_state(sizeof keys, keys), platform::input_ok);
    EXPECT_EQ(keys[30], platform::input_down);
    // One byte short of the 256 key states, so refused even though the device is acquired.
    EXPECT_EQ(keyboard->get_device_state(255, keys), platform::input_invalid_argument);
}

TEST_F(InputDevices, MouseReportsMovementSinceItsLastReadAndDropsWhatItMissed) {
    platform::input_device_t* mouse = open(platform::input_device_kind::mouse, platform::input_data_format::mouse_extended);
    platform::move_mouse(5, 5, 5); // before the acquisition: not ours
    ASSERT_EQ(mouse->acquire(), platform::input_ok);
    platform::move_mouse(3, -4, 120);
    platform::move_mouse(1, 0, 0);
    platform::set_mouse_button(2, true);
    uint8_t state[platform::mouse_extended_state_size];
    ASSERT_EQ(mouse->get_device_state(sizeof state, state), platform::input_ok);
    // The state starts with three 32-bit values at bytes 0, 4 and 8 for x, y and wheel; the
    // buttons follow from byte 12. The two moves add up: 3 + 1 = 4 for x, -4 + 0 = -4 for y, 120 +
    // 0 = 120 for the wheel.
    int32_t moved[3];
    std::memcpy(moved, state, sizeof moved);
    EXPECT_EQ(moved[0], 4);
    EXPECT_EQ(moved[1], -4);
    EXPECT_EQ(moved[2], 120);
    EXPECT_EQ(state[12 + 2], platform::input_down);
    ASSERT_EQ(mouse->get_device_state(sizeof state, state), platform::input_ok);
    std::memcpy(moved, state, sizeof moved);
    EXPECT_EQ(moved[0], 0);
}

TEST_F(InputDevices, InjectedCreationFailuresLeaveNothing) {
    platform::input_faults().fail_create_object = true;
    // Starts as a non-null junk value, so the null check below proves that the failing call
    // cleared it.
    platform::direct_input_t* di = reinterpret_cast<platform::direct_input_t*>(1);
    EXPECT_LT(platform::direct_input_create(platform::input_interface_version, &di), 0);
    EXPECT_EQ(di, nullptr);
    // Cleared first, so that the next refusal comes from the version number and not from the
    // fault.
    platform::input_faults() = {};
    EXPECT_LT(platform::direct_input_create(0x0700, &di), 0);

    platform::input_faults().fail_create_mouse = true;
    ASSERT_EQ(platform::direct_input_create(platform::input_interface_version, &di), platform::input_ok);
    platform::input_device_t* d = nullptr;
    EXPECT_LT(di->create_device(platform::input_device_kind::mouse, &d), 0);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(di->create_device(platform::input_device_kind::keyboard, &d), platform::input_ok);
    // The keyboard alone is listed; the failed mouse left no entry.
    EXPECT_EQ(platform::input_devices().size(), 1u);
}

TEST_F(InputDevices, PadsAnswerOnlyWhileConnectedAndRecordTheirMotors) {
    platform::pad_state_report_t report;
    platform::pad_vibration_t vibration{1000, 2000};
    EXPECT_EQ(platform::pad_get_state(0, &report), platform::pad_not_connected);
    EXPECT_EQ(platform::pad_set_state(0, &vibration), platform::pad_not_connected);
    // Pads are numbered 0 to 3, so 4 is a bad argument and not merely a pad that is unplugged.
    EXPECT_EQ(platform::pad_get_state(4, &report), platform::pad_bad_arguments);
    EXPECT_EQ(platform::pad_set_state(4, &vibration), platform::pad_bad_arguments);

    platform::pad_source_t& pad = platform::pad_source(0);
    pad.connected = true;
    pad.gamepad.thumb_lx = -300;
    pad.packet = 7;
    ASSERT_EQ(platform::pad_get_state(0, &report), platform::pad_success);
    EXPECT_EQ(report.gamepad.thumb_lx, -300);
    EXPECT_EQ(report.packet, 7u);
    ASSERT_EQ(platform::pad_set_state(0, &vibration), platform::pad_success);
    EXPECT_EQ(pad.vibration.left_motor, 1000);
    EXPECT_EQ(pad.vibration.right_motor, 2000);
    // The call refused while the pad was unplugged was not counted.
    EXPECT_EQ(pad.vibration_calls, 1);
}

} // namespace
