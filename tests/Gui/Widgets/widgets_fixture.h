#pragma once
// The GUI test fixture with what menu widgets read besides: the input object over the stand-in
// devices (its state written straight by the tests, one update at a time), the global game data,
// and the frontend manager's inactive flag and recorded menu sounds, all fresh for each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "Core/entity_metaobject.h"
#include "Core/locale.h"
#include "Core/scene_loader.h"
#include "Gui/frontend_state.h"
#include "Gui/gui_fixture.h"
#include "Gui/gui_hooks.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Platform/Input/input_devices.h"

// The class is registered under its name with that base, and a document and the factory's copy
// both build it.
inline void expect_widget_class(const char* name, entity_metaobject_t* factory, entity_metaobject_t* base) {
    EXPECT_EQ(find_metaobject(stringhash(name)), factory) << name;
    EXPECT_EQ(factory->base, base) << name;
    entity_t* e = create_from_text(std::string(R"({")") + name + R"(": {}})");
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->get_metaobject(), factory) << name;
    EXPECT_TRUE(gui_elem_t::is_gui(e)) << name;
    entity_t* copy = factory->clone(*e);
    EXPECT_NE(copy, nullptr) << name;
    EXPECT_EQ(copy ? copy->get_metaobject() : nullptr, factory) << name;
    destroy_tree(copy);
    destroy_tree(e);
}

class WidgetsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (HasFatalFailure())
            return;
        platform::reset_input_devices();
        create_input(window, false);
        *get_pad(-1) = pad_state_t{};
        current_locale = &data;
        frontend_state = &frontend;
        menu_sound_calls = 0;
        last_menu_sound = 0;
        gui_hooks.play_menu_sound = [](int32_t sound) {
            ++menu_sound_calls;
            last_menu_sound = sound;
        };
    }

    void TearDown() override {
        current_locale = nullptr;
        frontend_state = nullptr;
        gui_hooks = {};
        *get_pad(-1) = pad_state_t{};
        destroy_input();
        platform::reset_input_devices();
        GuiTest::TearDown();
    }

    // Builds, activates and keeps a tree from a text document; its root as T.
    template <class T>
    T* tree(const std::string& text) {
        entity_t* root = create_from_text(text);
        EXPECT_NE(root, nullptr) << text;
        if (!root)
            return nullptr;
        own(root)->activate(false);
        return static_cast<T*>(root);
    }

    static gui_elem_t* child(entity_t* root, const char* name) { return as_gui_elem(root->find_by_name(name)); }

    // The input of this update; the state below is written straight into the input object.
    static ui_input_t ui() { return get_ui_input(); }
    static pad_state_t& pad() { return *get_pad(-1); }
    static keyboard_state_t& keyboard() { return input->keyboard; }
    static mouse_state_t& mouse() { return input->mouse; }

    static void hold_pad(int button, bool down) {
        pad().buttons = uint16_t(down ? pad().buttons | (1u << button) : pad().buttons & ~(1u << button));
    }
    static void hold_key(int key, bool down) { keyboard().keys[key] = down ? 0x80 : 0; }
    static void hold_mouse(bool down) { mouse().current.buttons[0] = down ? 1 : 0; }
    static void put_cursor(int32_t x, int32_t y) {
        mouse().cursor_x = x;
        mouse().cursor_y = y;
    }

    // The next update: this update's state becomes the previous one, held inputs stay held.
    static void next_update() {
        pad().previous_buttons = pad().buttons;
        std::copy(std::begin(pad().axes), std::end(pad().axes), std::begin(pad().previous_axes));
        std::copy(std::begin(keyboard().keys), std::end(keyboard().keys), std::begin(keyboard().previous_keys));
        mouse().previous = mouse().current;
        for (touch_record_t& t : input->front_touch.touches)
            t.previous_active = t.active;
    }

    // The game's locale and the frontend manager as the GUI sees them: their records, and the menu
    // sounds asked of the frontend.
    locale_record_t data;
    frontend_state_t frontend;
    static inline int menu_sound_calls = 0;
    static inline int32_t last_menu_sound = 0;
};
