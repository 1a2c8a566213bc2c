/*
 * Exercises the settings screen and the controller, mouse and keyboard screens: how an edit goes
 * from a widget into the screen's working copy, is previewed, and then is stored on confirm or
 * dropped through a dialog on back. Most steps put the cursor on a named item, tap a key, and
 * compare the widget, the working copy and the stored record. The display-mode tests also start a
 * graphics device, which must happen before the screen opens because the modes come from it.
 * Camera, device and startup values are globals, so TearDown puts them back before the base
 * fixture closes down.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Core/file_fixture.h"
#include "Core/startup_values.h"
#include "Frontend/Screens/control_screens.h"
#include "Frontend/Screens/settings_screen.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/Widgets/gui_menuitem_slider.h"
#include "Gui/ui_input.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Render/device.h"
#include "Render/gamma_values.h"
#include "Sound/sound.h"
#include "choice_fixture.h"

namespace {

// Indexes into the keyboard state that tap_key writes. On these screens Escape is back, Backspace
// resets to the defaults, Enter confirms, and left and right change the item under the cursor.
constexpr int key_escape = 1, key_backspace = 14, key_enter = 28, key_left = 203, key_right = 205;

class SettingsScreens : public ChoiceTest {
protected:
    // The order matters: current_camera is cleared before its tree is destroyed so that it never
    // points at a dead object, the device counters are read while the device still exists, and the
    // base fixture goes last.
    void TearDown() override {
        if (camera) {
            current_camera = nullptr;
            destroy_tree(camera);
        }
        // Tests that did not call start_device have no device and skip this part. For the others,
        // a single misuse counted by the device during the test fails it, with the summary as the
        // message.
        if (qorrender::device()) {
            EXPECT_EQ(qorrender::device()->counters().misuses, 0u) << qorrender::device()->counters().misuse_summary();
            if (application)
                application->set_resolution(0, false);
            qorrender::device_shutdown();
            platform::reset_gpu_system();
        }
        startup_values = {};
        ChoiceTest::TearDown();
    }

    // The element type is a parameter because the display-mode choice needs gui_text_t children,
    // whose text the screen fills in. The other selectors make do with plain elements that can
    // merely be counted and chosen.
    static std::string selector(const std::string& name, int n, const char* element = "gui_elem_t") {
        std::string list;
        for (int i = 0; i < n; ++i)
            list += std::string(list.empty() ? "" : ", ") + R"(")" + element + R"(": {"name": "list_element"})";
        return R"("gui_menuitem_selector_t": {"name": ")" + name + R"(", "child": {)" + list + "}}";
    }
    static std::string slider(const std::string& name, int top) {
        return R"("gui_menuitem_slider_t": {"name": ")" + name + R"(", "value_max": )" + std::to_string(top) + "}";
    }
    // Every item of the settings screen; the display-mode choice has `modes` text elements.
    static std::string settings_root(int modes = 5, int volume_top = 100) {
        std::string items;
        for (const char* name : {"subtitle_selector", "screenshake_selector", "enemyhp_selector", "powerup_selector"})
            items += selector(name, 2) + ", ";
        // The resolution choice has its own element count so that tests can give it more or fewer
        // elements than the device has modes: 5 elements against 3 modes leave element 4 unused,
        // while 3 elements leave no room for mode 3.
        items += selector("gfx_resolution_selector", modes, "gui_text_t") + ", " + selector("gfx_quality_selector", 3) +
                 ", " + selector("twentyonenine_selector", 2) + ", " + selector("original_voiceover_selector", 2);
        for (const char* name : {"bgm_volume_slider", "se_volume_slider", "voice_volume_slider", "brightness_slider"})
            items += ", " + slider(name, volume_top);
        items += ", " + selector("stereoscopic_selector", 2) + ", " + slider("3dbrightness_slider", 100) + ", " +
                 selector("art_filter_selector", 4);
        return menu("settings_menu", items);
    }
    static std::string illustrations(int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(s.empty() ? "" : ", ") + R"("gui_texture_t": {"width": 10, "height": 10})";
        return R"("gui_elem_t": {"name": "control_types", "child": {)" + s + "}}";
    }
    // The count given here applies to the controller presets alone; the mouse screen has 3 and the
    // keyboard screen 2. The illustrations match the full preset counts 4, 3 and 2, so an
    // element's index is also its illustration's index.
    static std::string control_roots(int types) {
        return menu("controller_screen", selector("control_type", types) + ", " + selector("vibration", 2),
                    illustrations(4)) +
               ", " + menu("mouse_screen", selector("control_type", 3) + ", " + slider("mouse_sensitivity", 1000), illustrations(3)) +
               ", " + menu("keyboard_screen", selector("control_type", 2), illustrations(2));
    }

    // A reference into the live record, not a snapshot: a test that wants to compare with an
    // earlier state must copy it first.
    static cProfileSettings& stored() { return data().settings; }
    static cUISettingsScreen* settings() { return static_cast<cUISettingsScreen*>(screen("settings_menu")); }
    template <class T = gui_menuitem_selector_t>
    static T* the(const char* screen_name, const char* name) {
        // Gives null when the item is missing or of another kind, so asking for a slider by a
        // selector's name does not yield a wrongly typed pointer.
        gui_menuitem_t* i = item(screen(screen_name), name);
        return i && i->is_kind_of(T::static_class_index()) ? static_cast<T*>(i) : nullptr;
    }
    // Searches the whole layout below the screen's root, so it also finds items the menu does not
    // offer at the moment. It gives null while the screen has no root.
    static gui_menuitem_t* item(cUIScreen* s, const char* name) {
        entity_t* e = s->gui_root.get() ? s->gui_root.get()->find_by_name(name) : nullptr;
        return e && e->is_kind_of(gui_menuitem_t::static_class_index()) ? static_cast<gui_menuitem_t*>(e) : nullptr;
    }
    // An item can be in the layout and still be left out of the menu. This walks the menu's own
    // list, so it tells whether the cursor can have the item, where item() merely tells that it
    // exists.
    static bool offered(const char* screen_name, const char* name) {
        auto* s = static_cast<cUIMenuScreen*>(screen(screen_name));
        for (int32_t i = 0; i < s->ItemCount(); ++i)
            if (s->ItemAt(i) == item(s, name))
                return true;
        return false;
    }
    // The cursor onto the item of that name.
    static void point_at(const char* screen_name, const char* name) {
        auto* s = static_cast<cUIMenuScreen*>(screen(screen_name));
        for (int32_t i = 0; i < s->ItemCount(); ++i)
            if (s->ItemAt(i) == item(s, name)) {
                // Key taps act on the item under the cursor, so this has to come before the tap.
                // If the item is not offered, the failure is recorded but the test runs on with
                // the cursor where it was.
                s->SetCursor(i);
                return;
            }
        ADD_FAILURE() << name << " is not on " << screen_name;
    }
    // The settings hold volumes as 0 to 100 and the sound group as 0 to 1, so a setting of 61 is
    // expected here as 0.61.
    static float music_volume() { return sound_groups.music->volume(); }
    // The open check comes first, so the dialog's id is read only while a dialog is showing.
    static bool dialog_open(const char* id) { return frontend_manager.IsDialogOpen() && frontend_manager.dialog->id == id; }
    // The dialog answers; the screen it closes slides out.
    static void answer(stringhash result) {
        frontend_manager.dialog->SendResult(result);
        updates(40);
    }

    // A graphics device over a new window in a folder of its own, started in full screen at 1600 x 900
    // of the stand-in's 1280 x 720, 1600 x 900 and 1920 x 1080.
    void start_device() {
        // The working folder must be entered and resolution.settings written before device_init,
        // which takes the size 1600 x 900 from there. startup_values is cleared in between so that
        // the last check sees what the start itself put in.
        inside.emplace(folder.path());
        folder.write("resolution.settings", "width=1600\nheight=900\n");
        startup_values = {};
        platform::reset_gpu_system();
        window = platform::create_window({"kd_frontend_test", "device", 0, 0, 0, 1600, 900});
        ASSERT_TRUE(qorrender::device_init(window));
        ASSERT_EQ(qorrender::display_modes().size(), 3u);
        ASSERT_EQ(startup_values.window_width, 1600);
    }
    // Counts since the device was started, so a test that confirms twice compares with the running
    // total.
    static uint64_t resets() { return qorrender::device()->counters().reset; }

    kelodrav_camera_t* camera = nullptr;
    platform::window_t* window = nullptr;
    // Members are destroyed in reverse order of declaration: inside has to stay below folder so
    // that the working folder is given up before the scratch folder goes.
    scratch_folder_t folder{"settings_screens"};
    std::optional<working_folder_t> inside;
};

// Opening and leaving at once: no dialog, nothing saved or changed.
TEST_F(SettingsScreens, LeavingUnchangedAsksNothing) {
    start_with(settings_root() + ", " + control_roots(4));
    for (const char* name : {"settings_menu", "controller_screen", "mouse_screen", "keyboard_screen"}) {
        // A copy on purpose: stored() refers to the live record, and comparing that with itself
        // after the visit would show nothing.
        const cProfileSettings before = stored();
        open(name);
        tap_key(key_escape);
        EXPECT_FALSE(frontend_manager.IsDialogOpen()) << name;
        updates(30);
        EXPECT_EQ(top(), "start_screen") << name;
        EXPECT_EQ(user().save_timer, -1.0f) << name;
        EXPECT_EQ(stored().options, before.options) << name;
        EXPECT_EQ(sounds(1), 1u) << name;
    }
}

// A volume slider moved: heard at once; back asks; No keeps the screen with the moved slider, Yes
// closes it and the stored volume is heard again.
TEST_F(SettingsScreens, AMovedVolumeIsPreviewedAndDiscarded) {
    start_with(settings_root());
    stored().music_volume = 60;
    // Assigning the field touches the record alone, so Apply passes the settings on before the
    // screen opens and the preview starts from a known volume.
    GetActiveSettings()->Apply(false);
    open("settings_menu");
    point_at("settings_menu", "bgm_volume_slider");
    tap_key(key_right);
    auto* bgm = the<gui_menuitem_slider_t>("settings_menu", "bgm_volume_slider");
    // One tap moves the slider by one, from 60 to 61. The widget, the working copy and the sound
    // group follow at once, while the stored record keeps 60 until a confirm.
    EXPECT_EQ(bgm->value, 61);
    EXPECT_EQ(settings()->working.music_volume, 61);
    EXPECT_EQ(stored().music_volume, 60);
    EXPECT_FLOAT_EQ(music_volume(), 0.61f);
    EXPECT_EQ(settings()->changed, 1);

    tap_key(key_escape);
    ASSERT_TRUE(dialog_open("SettingsScreen:CancelSettings"));
    EXPECT_EQ(frontend_manager.dialog->type, 2);
    EXPECT_EQ(frontend_manager.dialog->label_text, "dialog:settings_cancel:label");
    EXPECT_EQ(frontend_manager.dialog->text, "<k/dialog:settings_cancel:text>");
    answer(ui_dialog_result::no);
    EXPECT_EQ(top(), "settings_menu");
    EXPECT_EQ(bgm->value, 61);
    EXPECT_FLOAT_EQ(music_volume(), 0.61f);

    // Another screen's answer changes nothing.
    settings()->OnDialogResult(ui_dialog_result::yes, "MouseScreen:CancelSettings", 0);
    EXPECT_EQ(top(), "settings_menu");

    tap_key(key_escape);
    answer(ui_dialog_result::yes);
    EXPECT_EQ(top(), "start_screen");
    EXPECT_FLOAT_EQ(music_volume(), 0.6f);
    EXPECT_EQ(stored().music_volume, 60);
    EXPECT_EQ(user().save_timer, -1.0f);
}

// Confirm stores the copy and saves a second later; reset keeps the presets, vibration and
// sensitivity and marks the screen changed.
TEST_F(SettingsScreens, ResetAndConfirm) {
    start_with(settings_root());
    // The three numbers are the presets in their fields: 0x2 is gamepad preset 2, 0x8 mouse preset
    // 1 and 0x20 keyboard preset 1. Each is different from 0, so a reset that cleared the presets
    // would show below.
    stored().options = cProfileSettings::default_options | 0x2 | 0x8 | 0x20 | cProfileSettings::vibration_bit |
                       cProfileSettings::original_voice_bit;
    stored().options &= ~cProfileSettings::subtitles_bit;
    // These values lie away from the defaults 60 and 50, so the reset is visible in the copy and
    // on the sliders. The sensitivity 17 is there to survive it.
    stored().music_volume = 5;
    stored().brightness = 90;
    stored().mouse_sensitivity = 17;
    open("settings_menu");
    EXPECT_EQ(choice_of(the("settings_menu", "subtitle_selector")), 0);
    EXPECT_EQ(choice_of(the("settings_menu", "original_voiceover_selector")), 1);
    EXPECT_EQ(the<gui_menuitem_slider_t>("settings_menu", "brightness_slider")->value, 90);

    tap_key(key_backspace);
    EXPECT_EQ(settings()->changed, 1);
    const cProfileSettings& w = settings()->working;
    EXPECT_EQ(w.GetField(cProfileSettings::gamepad_preset_mask), 2u);
    EXPECT_EQ(w.GetField(cProfileSettings::mouse_preset_mask), 1u);
    EXPECT_EQ(w.GetField(cProfileSettings::keyboard_preset_mask), 1u);
    EXPECT_TRUE(w.IsOptionSet(cProfileSettings::vibration_bit));
    EXPECT_EQ(w.mouse_sensitivity, 17);
    EXPECT_FALSE(w.IsOptionSet(cProfileSettings::original_voice_bit));
    EXPECT_EQ(w.music_volume, 60);
    EXPECT_FLOAT_EQ(music_volume(), 0.6f); // previewed
    EXPECT_EQ(choice_of(the("settings_menu", "subtitle_selector")), 1);
    EXPECT_EQ(the<gui_menuitem_slider_t>("settings_menu", "brightness_slider")->value, 50);
    // The reset works on the copy and the widgets alone; until Enter the record still has its 5.
    EXPECT_EQ(stored().music_volume, 5);

    tap_key(key_enter);
    updates(30);
    EXPECT_EQ(top(), "start_screen");
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(stored().music_volume, 60);
    EXPECT_EQ(stored().mouse_sensitivity, 17);
    EXPECT_TRUE(stored().IsOptionSet(cProfileSettings::subtitles_bit));
    // The updates above do not run this timer down, so it can be compared with exactly the one
    // second that the confirm set.
    EXPECT_EQ(user().save_timer, 1.0f);
}

// Each item writes its own bit, field or byte of the copy, and sets changed.
TEST_F(SettingsScreens, ItemsWriteTheirSettings) {
    // The volume sliders go up to 255 here, beyond the 100 that a volume may have, so that the
    // limit further down can be tested.
    start_with(settings_root(5, 255));
    stored().options = 0;
    open("settings_menu");
    struct row_t {
        const char* item;
        int key;
        uint32_t mask;
        uint32_t options;
    };
    // Each row starts from cleared options and needs a single tap. The quality row goes from 0 to
    // 2 in one step left, and its field begins at bit 9, hence 2 << 9, which is 0x400.
    const row_t rows[] = {
        {"subtitle_selector", key_right, cProfileSettings::subtitles_bit, cProfileSettings::subtitles_bit},
        {"enemyhp_selector", key_left, cProfileSettings::enemy_bars_bit, cProfileSettings::enemy_bars_bit},
        {"powerup_selector", key_right, cProfileSettings::pickup_texts_bit, cProfileSettings::pickup_texts_bit},
        {"twentyonenine_selector", key_right, cProfileSettings::cinematic_bit, cProfileSettings::cinematic_bit},
        {"original_voiceover_selector", key_right, cProfileSettings::original_voice_bit, cProfileSettings::original_voice_bit},
        {"gfx_quality_selector", key_left, cProfileSettings::resolution_mask, 2u << 9},
    };
    for (const row_t& r : rows) {
        // Cleared for each row, otherwise the flag left by the first item would hide a later one
        // that fails to set it. The bits do pile up in the copy, which is why each row compares
        // under its own mask.
        settings()->changed = 0;
        point_at("settings_menu", r.item);
        tap_key(r.key);
        EXPECT_EQ(settings()->working.options & r.mask, r.options) << r.item;
        EXPECT_EQ(settings()->changed, 1) << r.item;
    }
    // Slider values are held to their byte's range: a volume slider of 0-255 stores 100 at most.
    auto* se = the<gui_menuitem_slider_t>("settings_menu", "se_volume_slider");
    // Set on the widget directly, so one tap takes it from 254 to 255. The widget keeps 255, while
    // the copy is cut to 100, which is full volume 1.0 for the sound group.
    se->value = 254;
    point_at("settings_menu", "se_volume_slider");
    tap_key(key_right);
    EXPECT_EQ(se->value, 255);
    EXPECT_EQ(settings()->working.sfx_volume, 100);
    EXPECT_FLOAT_EQ(sound_groups.effect->volume(), 1.0f);
    // Nothing in the stored record moved.
    EXPECT_EQ(stored().options, 0u);
    EXPECT_EQ(stored().sfx_volume, 60);
}

// Screen shake reaches the camera at once and stays there after a discard; the art filter reaches
// the picture only in game; the stereo picture is never offered here, the art filter once 2 or 3 is
// unlocked, with element 1 always disabled.
TEST_F(SettingsScreens, PreviewsAndOfferedItems) {
    camera = static_cast<kelodrav_camera_t*>(create_from_text(R"({"kelodrav_camera_t": {}})"));
    ASSERT_NE(camera, nullptr);
    // The screen finds the camera through this global, so it must be set before the shake item is
    // changed. TearDown clears it and destroys the camera.
    current_camera = camera;
    start_with(settings_root());
    stored().options |= cProfileSettings::screen_shake_bit;
    open("settings_menu");
    for (const char* name : {"stereoscopic_selector", "3dbrightness_slider", "art_filter_selector"})
        EXPECT_FALSE(offered("settings_menu", name)) << name;
    EXPECT_TRUE(offered("settings_menu", "brightness_slider"));
    point_at("settings_menu", "screenshake_selector");
    tap_key(key_right);
    EXPECT_FALSE(camera->shake_enabled);
    tap_key(key_escape);
    answer(ui_dialog_result::yes);
    EXPECT_TRUE(stored().IsOptionSet(cProfileSettings::screen_shake_bit));
    EXPECT_FALSE(camera->shake_enabled); // the stored record holds no camera

    // The screen is released between the two openings, so its widgets are looked up again after
    // the second instead of being kept from the first.
    settings()->ForceRelease();
    unlocks().UnlockArtFilter(3);
    open("settings_menu");
    auto* filter = the("settings_menu", "art_filter_selector");
    EXPECT_TRUE(offered("settings_menu", "art_filter_selector"));
    ASSERT_EQ(filter->elements.size(), 4u);
    EXPECT_TRUE(filter->elements[0].enabled);
    EXPECT_FALSE(filter->elements[1].enabled);
    EXPECT_FALSE(filter->elements[2].enabled);
    EXPECT_TRUE(filter->elements[3].enabled);
    point_at("settings_menu", "art_filter_selector");
    // 7 is a marker that no filter choice here produces, so an unwanted write would show. The tap
    // right starts at element 0, passes over the disabled 1 and 2 and lands on 3.
    app->final_filter_mode = 7;
    tap_key(key_right);
    EXPECT_EQ(settings()->working.GetArtFilter(), 3u);
    EXPECT_EQ(app->final_filter_mode, 7); // not in game
    // In game (where the manager's own input goes elsewhere) the picture follows: filter 3 is mode 3,
    // filter 0 mode 0.
    frontend_manager.current_state = cUI::InGame;
    settings()->OnItemChanged(filter, 0, get_ui_input());
    EXPECT_EQ(app->final_filter_mode, 3);
    filter->current_index = 0;
    settings()->OnItemChanged(filter, 0, get_ui_input());
    EXPECT_EQ(settings()->working.GetArtFilter(), 0u);
    EXPECT_EQ(app->final_filter_mode, 0);
    // The frontend manager outlives the test, so the state is put back for the teardown and
    // whatever runs next.
    frontend_manager.current_state = cUI::StartScreen;
}

// The display modes: element k is the k-th mode, labelled "%ix%i", the current one chosen; element 0
// and elements past the modes disabled. Another mode alone and back: nothing asked, nothing applied.
TEST_F(SettingsScreens, TheDisplayModeChoice) {
    start_device();
    start_with(settings_root(5));
    open("settings_menu");
    auto* modes = the("settings_menu", "gfx_resolution_selector");
    // Modes are counted from 1 in the selector: 1600 x 900 is the second of the three, so the
    // choice stands at 2.
    EXPECT_EQ(modes->current_index, 2);
    const char* labels[] = {nullptr, "1280x720", "1600x900", "1920x1080"};
    // k runs along the child widgets and the elements together. Entry 0 of labels is never read,
    // since the guard lets just 1 to 3 through; k = 4 is an element past the last mode.
    int k = 0;
    for (entity_t* c = modes->first_child; c; c = c->next_sibling, ++k) {
        EXPECT_EQ(modes->elements[size_t(k)].enabled, k >= 1 && k <= 3) << k;
        if (k >= 1 && k <= 3) {
            EXPECT_EQ(static_cast<gui_text_t*>(c)->get_text(), labels[k]);
        }
    }
    point_at("settings_menu", "gfx_resolution_selector");
    tap_key(key_right);
    EXPECT_EQ(modes->current_index, 3);
    // The mode is not part of the profile settings: the screen reads it from the selector at
    // confirm. Moving from 2 to 3 therefore leaves the changed flag at 0, and back has nothing to
    // ask about.
    EXPECT_EQ(settings()->changed, 0);
    tap_key(key_escape);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    updates(30);
    EXPECT_EQ(top(), "start_screen");
    EXPECT_EQ(startup_values.window_width, 1600);
    EXPECT_EQ(resets(), 0u);
}

// A choice with fewer elements than modes stops at its last; a current size not among them chooses
// element 1; windowed, the choice is not offered.
TEST_F(SettingsScreens, TheDisplayModeChoiceWithFewElements) {
    start_device();
    // The screen compares the modes with startup_values and not with the real back buffer, so
    // writing 1920 x 1080 here is enough. That is mode 3, but three elements cover just modes 1
    // and 2, and the choice falls back to 1.
    startup_values.window_width = 1920;
    startup_values.window_height = 1080;
    start_with(settings_root(3));
    open("settings_menu");
    auto* modes = the("settings_menu", "gfx_resolution_selector");
    EXPECT_EQ(modes->current_index, 1);
    EXPECT_EQ(static_cast<gui_text_t*>(modes->first_child->next_sibling->next_sibling)->get_text(), "1600x900");
    EXPECT_TRUE(offered("settings_menu", "gfx_resolution_selector"));
    tap_key(key_escape);
    updates(30);
    settings()->ForceRelease();
    // With videomode 1 the program counts as windowed. This is looked at when the screen opens,
    // hence the release and the second opening.
    startup_values.videomode = 1;
    open("settings_menu");
    EXPECT_FALSE(offered("settings_menu", "gfx_resolution_selector"));
}

// Confirm with the current mode resets nothing; with another it stores the size, resets the device
// and waits for its first frame, also through a loss that lasts a few tests.
TEST_F(SettingsScreens, ConfirmingAnotherDisplayModeResetsTheDevice) {
    start_device();
    start_with(settings_root(5));
    open("settings_menu");
    tap_key(key_enter);
    updates(30);
    EXPECT_EQ(resets(), 0u);
    EXPECT_EQ(user().save_timer, 1.0f);

    // The scheduled loss takes effect when a frame is ended, so an empty frame is run to bring it
    // about. The device then stays lost for five tests, and the confirm has to wait through them.
    qorrender::device()->schedule_loss(0, 5);
    qorrender::begin_frame();
    qorrender::end_frame(true);
    ASSERT_TRUE(qorrender::device()->lost());
    open("settings_menu");
    point_at("settings_menu", "gfx_resolution_selector");
    tap_key(key_right);
    tap_key(key_enter);
    // One reset serves both the recovery and the new size; a second would mean the device was
    // first brought back in the old mode.
    EXPECT_EQ(resets(), 1u);
    EXPECT_EQ(startup_values.window_width, 1920);
    EXPECT_EQ(startup_values.window_height, 1080);
    EXPECT_EQ(qorrender::back_buffer_width(), 1920);
    // The first frame after the reset must also be finished by the wait, so that the next frame
    // does not begin inside an open scene.
    EXPECT_FALSE(qorrender::device()->in_scene());
}

// A choice that names no mode (none, element 0, past the modes) leaves the mode.
TEST_F(SettingsScreens, AChoiceThatNamesNoModeLeavesTheMode) {
    start_device();
    start_with(settings_root(5));
    // With five elements and three modes, 4 is a real element that names no mode, while -1 is no
    // element at all. Both are set directly, past the key handling.
    for (int32_t k : {-1, 0, 4}) {
        open("settings_menu");
        the("settings_menu", "gfx_resolution_selector")->current_index = k;
        tap_key(key_enter);
        updates(30);
        EXPECT_EQ(top(), "start_screen") << k;
        EXPECT_EQ(startup_values.window_width, 1600) << k;
        EXPECT_EQ(resets(), 0u) << k;
    }
}

// A device that does not come back within the wait: the old mode stays, due for the next frame.
TEST_F(SettingsScreens, ADeviceThatDoesNotComeBackKeepsTheOldMode) {
    start_device();
    start_with(settings_root(5));
    // So many failing tests outlast the wait, which must end by time and not by the device coming
    // back.
    qorrender::device()->schedule_loss(0, 1000000);
    qorrender::begin_frame();
    qorrender::end_frame(true);
    open("settings_menu");
    the("settings_menu", "gfx_resolution_selector")->current_index = 1;
    // The time is taken around the tap alone. The wait has to last the full
    // display_reset_wait_seconds, and the two seconds of slack above cover the tap's own updates
    // and the last step of the wait.
    const int64_t before = clock_.peek();
    tap_key(key_enter);
    const int64_t waited = clock_.peek() - before;
    EXPECT_GE(waited, cUISettingsScreen::display_reset_wait_seconds * platform::ticks_per_second);
    EXPECT_LT(waited, (cUISettingsScreen::display_reset_wait_seconds + 2) * platform::ticks_per_second);
    EXPECT_EQ(startup_values.window_width, 1600);
    EXPECT_EQ(startup_values.window_height, 900);
    // A width of 0 shows that there is still no back buffer, although startup_values already names
    // the old size again for the next attempt.
    EXPECT_EQ(qorrender::back_buffer_width(), 0);
    EXPECT_EQ(resets(), 0u);
    updates(30);
    EXPECT_EQ(top(), "start_screen");
}

// The controller screen: preset and vibration from the record, the preset's illustration at once;
// preset 3 disables vibration and its illustration fades in; back asks, Yes changes nothing; confirm
// writes both.
TEST_F(SettingsScreens, TheControllerScreen) {
    start_with(control_roots(4));
    stored().SetGamepadPreset(1);
    stored().SetOption(cProfileSettings::vibration_bit, true);
    auto* s = static_cast<cUIControllerScreen*>(open("controller_screen"));
    EXPECT_FALSE(s->platform_flag);
    auto* type = the("controller_screen", "control_type");
    auto* vibration = the("controller_screen", "vibration");
    EXPECT_EQ(type->current_index, 1);
    EXPECT_EQ(vibration->current_index, 1);
    EXPECT_TRUE(vibration->is_enabled());
    // Reads the illustrations through the screen each time, so it still holds after the screen is
    // closed and opened again later in the test.
    const auto alpha = [s](size_t i) { return s->illustrations[i].get()->get_color().w; };
    ASSERT_EQ(s->illustrations.size(), 4u);
    EXPECT_FLOAT_EQ(alpha(1), 1.0f);
    EXPECT_FLOAT_EQ(alpha(0), 0.0f);

    point_at("controller_screen", "control_type");
    tap_key(key_right);
    // The first tap goes from preset 1 to 2, which leaves vibration enabled; the second reaches 3,
    // the one that disables it.
    EXPECT_TRUE(vibration->is_enabled());
    tap_key(key_right);
    EXPECT_EQ(type->current_index, 3);
    EXPECT_FALSE(vibration->is_enabled());
    // Each update covers a tenth of what is left: 0 becomes 0.1, then 0.1 + 0.9 * 0.1 = 0.19. A
    // tap is two updates, one with the key down and one with it up.
    EXPECT_NEAR(alpha(3), 0.19f, 1e-5f); // two updates of a tenth each
    updates(100);
    EXPECT_NEAR(alpha(3), 1.0f, 1e-3f);
    EXPECT_NEAR(alpha(1), 0.0f, 1e-3f);

    tap_key(key_escape);
    ASSERT_TRUE(dialog_open("ControllerScreen:CancelSettings"));
    answer(ui_dialog_result::yes);
    EXPECT_EQ(top(), "start_screen");
    EXPECT_EQ(stored().GetField(cProfileSettings::gamepad_preset_mask), 1u);
    EXPECT_EQ(user().save_timer, -1.0f);

    open("controller_screen");
    // Opening sets the illustrations from the stored preset without a fade, even though the
    // discarded visit ended with number 3 showing.
    EXPECT_FLOAT_EQ(alpha(1), 1.0f);
    EXPECT_FLOAT_EQ(alpha(3), 0.0f);
    point_at("controller_screen", "vibration");
    // The vibration choice stands at 1, the last of two elements, so a tap right wraps to 0, which
    // the confirm below stores as off.
    tap_key(key_right);
    EXPECT_EQ(s->changed, 1);
    point_at("controller_screen", "control_type");
    tap_key(key_left);
    tap_key(key_enter);
    updates(30);
    EXPECT_EQ(top(), "start_screen");
    EXPECT_EQ(stored().GetField(cProfileSettings::gamepad_preset_mask), 0u);
    EXPECT_FALSE(stored().IsOptionSet(cProfileSettings::vibration_bit));
    EXPECT_EQ(user().save_timer, 1.0f);
}

// A stored preset above the selector's elements shows element 0, which confirm then stores.
TEST_F(SettingsScreens, APresetPastTheChoicesShowsTheFirst) {
    start_with(control_roots(3));
    struct row_t {
        const char* screen;
        uint32_t mask;
        uint32_t stored;
        int32_t shown;
    };
    // The limit is the selector's element count on each screen: 3 for the controller here, 3 for
    // the mouse and 2 for the keyboard. So 2 is kept on the controller screen but becomes 0 on the
    // keyboard screen.
    const row_t rows[] = {
        {"controller_screen", cProfileSettings::gamepad_preset_mask, 5, 0},
        {"controller_screen", cProfileSettings::gamepad_preset_mask, 2, 2},
        {"mouse_screen", cProfileSettings::mouse_preset_mask, 3, 0},
        {"keyboard_screen", cProfileSettings::keyboard_preset_mask, 2, 0},
        {"keyboard_screen", cProfileSettings::keyboard_preset_mask, 1, 1},
    };
    for (const row_t& r : rows) {
        stored().SetField(r.mask, r.stored);
        auto* s = static_cast<cUIControlScreen*>(open(r.screen));
        EXPECT_EQ(choice_of(the(r.screen, "control_type")), r.shown) << r.screen << " " << r.stored;
        EXPECT_FLOAT_EQ(s->illustrations[size_t(r.shown)].get()->get_color().w, 1.0f) << r.screen;
        tap_key(key_enter);
        updates(30);
        EXPECT_EQ(stored().GetField(r.mask), uint32_t(r.shown)) << r.screen << " " << r.stored;
        s->ForceRelease();
    }
}

// The mouse screen: preset and sensitivity, the sensitivity held to its byte; the keyboard screen's
// preset alone.
TEST_F(SettingsScreens, TheMouseAndKeyboardScreens) {
    start_with(control_roots(3));
    stored().mouse_sensitivity = 200;
    open("mouse_screen");
    auto* sensitivity = the<gui_menuitem_slider_t>("mouse_screen", "mouse_sensitivity");
    EXPECT_EQ(sensitivity->value, 200);
    // The slider goes up to 1000, so 700 is fine for the widget but too large for the stored byte.
    // The tap makes the screen take the value over, and it ends up as 255 instead of losing its
    // high bits.
    sensitivity->value = 700;
    point_at("mouse_screen", "mouse_sensitivity");
    tap_key(key_right);
    EXPECT_EQ(static_cast<cUIMouseScreen*>(screen("mouse_screen"))->changed, 1);
    point_at("mouse_screen", "control_type");
    tap_key(key_right);
    tap_key(key_enter);
    updates(30);
    EXPECT_EQ(stored().mouse_sensitivity, 255);
    EXPECT_EQ(stored().GetField(cProfileSettings::mouse_preset_mask), 1u);

    // Taken after the mouse screen's confirm, so the last check can show that the keyboard screen
    // changes nothing but its own preset, which is 1 at bit 5.
    const uint32_t options = stored().options;
    open("keyboard_screen");
    point_at("keyboard_screen", "control_type");
    tap_key(key_right);
    tap_key(key_escape);
    ASSERT_TRUE(dialog_open("KeyboardScreen:CancelSettings"));
    // No returns to the screen with the edited preset still chosen, so the Enter that follows
    // stores it without another change.
    answer(ui_dialog_result::no);
    tap_key(key_enter);
    updates(30);
    EXPECT_EQ(stored().options, options | (1u << 5));
}

} // namespace
