#pragma once
// The frontend fixture with scenes written for the menus and carousels: a scene of the start screen,
// the dialog and the roots the test gives, the menu sounds heard, and the input of one update set
// from a clean state.
#include <string>
#include <vector>

#include "Gui/Widgets/gui_menuitem.h"
#include "frontend_fixture.h"

class MenuTest : public FrontendTest {
protected:
    // The scene with these roots, active; the frontend started on it.
    gui_scene_t* start_with(const std::string& roots) {
        const std::string text = R"({"gui_scene_t": {"child": {"gui_elem_t": {"name": "start_screen"}, )" +
                                 std::string(dialog_part) + (roots.empty() ? "" : ", ") + roots + "}}}";
        entity_t* root = create_from_text(text);
        EXPECT_NE(root, nullptr) << text;
        if (!root)
            return nullptr;
        trees.push_back(root);
        root->activate(false);
        frontend_manager.Start();
        frontend_manager.Update();
        scene = static_cast<gui_scene_t*>(root);
        return scene;
    }

    // The menu sounds played since the last call (1 confirm, 2 move, 3 refused, 0 another sound);
    // the channels stop.
    static std::vector<int> played() {
        std::vector<int> kinds;
        platform::audio_system_t& audio = *sound_audio_system();
        for (platform::audio_channel_t ch : audio.live_channels()) {
            platform::audio_channel_info_t info;
            if (!audio.channel_info(ch, info))
                continue;
            kinds.push_back(info.sound == sound_find("sounds/menu_click_2")         ? 1
                            : info.sound == sound_find("sounds/menu_click")         ? 2
                            : info.sound == sound_find("sounds/menu_access_denied") ? 3
                                                                                    : 0);
        }
        sound_stop_all();
        return kinds;
    }

    // Nothing pressed, held or moved, the mouse at the GUI's (x, y); the previous update's input kept.
    static void clear_input(float x = 0, float y = 0) {
        next_input();
        pad_state_t& p = *get_pad(-1);
        p.connected = true;
        p.buttons = 0;
        std::fill(std::begin(p.axes), std::end(p.axes), int8_t(0));
        std::fill(std::begin(input->keyboard.keys), std::end(input->keyboard.keys), uint8_t(0));
        input->mouse.current = {};
        input->mouse.wheel = 0;
        input->mouse.cursor_x = int32_t(x);
        input->mouse.cursor_y = int32_t(y) + 88; // the GUI y of a 16:9 picture
    }
    static void key(int k) { input->keyboard.keys[k] = 0x80; }
    static void pad(int b) { get_pad(-1)->buttons |= uint16_t(1u << b); }
    static void mouse_button(int b) { input->mouse.current.buttons[b] = 1; }
    static void mouse_move() { input->mouse.current.x = 1; }

    // n entries with an action, each a 100 x 20 title picture.
    static std::string entries(int n, const std::string& more = "") {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(s.empty() ? "" : ", ") + R"("gui_menuitem_t": {"name": "e)" + std::to_string(i) +
                 R"(", "target_action": "go")" + more +
                 R"(, "child": {"gui_texture_t": {"name": "title", "width": 100, "height": 20}}})";
        return s;
    }
    // A menu root of that name with these properties, entries and further children.
    static std::string menu(const std::string& name, const std::string& properties, const std::string& items,
                            const std::string& more = "") {
        return R"("gui_menu_t": {"name": ")" + name + R"(", )" + properties + (properties.empty() ? "" : ", ") +
               R"("child": {"gui_elem_t": {"name": "menuitems", "child": {)" + items + "}}" +
               (more.empty() ? "" : ", ") + more + "}}";
    }

    static gui_menuitem_t* item(cUIScreen* screen, const char* name) {
        entity_t* e = screen->gui_root.get() ? screen->gui_root.get()->find_by_name(name) : nullptr;
        return e && e->is_kind_of(gui_menuitem_t::static_class_index()) ? static_cast<gui_menuitem_t*>(e) : nullptr;
    }

    gui_scene_t* scene = nullptr;
};
