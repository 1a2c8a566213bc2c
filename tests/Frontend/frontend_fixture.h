#pragma once
// The frontend manager over a frontend GUI scene: the sound system on a 5.1 output with the menu
// sounds loaded, the input object over the stand-in devices, the global game data, a clock the test
// moves, and the program's links (the dialog's answers and the GUI scenes reach frontend_manager).
// The scene holds the dialog box with its five elements, the roots of a few screens, both covers
// (200 and 100 wide) and the four sound nodes; each part can be left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Core/scene_loader.h"
#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/Widgets/ui_screen.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/mp3_writer.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Platform/System/clock.h"
#include "Platform/Window/window.h"
#include "Sound/sound.h"

struct dialog_answer_t {
    stringhash result;
    std::string id;
    int32_t value;
    bool operator==(const dialog_answer_t&) const = default;
};

// A screen that records what the manager tells it.
class probe_screen_t : public cUIScreen {
public:
    using cUIScreen::cUIScreen;
    int32_t PreInput() override {
        ++pre_inputs;
        return -1;
    }
    void HandleInput(const ui_input_t& in) override {
        ++inputs;
        cUIScreen::HandleInput(in);
    }
    void OnDialogResult(stringhash result, const std::string& id, int32_t value) override {
        answers.push_back({result, id, value});
    }
    void OnEvent(stringhash id, const char*, int32_t value) override { events.push_back(id.value + uint32_t(value)); }
    void OnScreenPushed(cUIScreen*, int32_t depth) override { pushed.push_back(depth); }
    void OnScreenPopped(cUIScreen*, int32_t depth) override { popped.push_back(depth); }
    void OnSystemOverlay(bool shown) override { overlays.push_back(shown); }
    void OnProfileEvent(int32_t event, int32_t, const cProfileEventData*) override { profile_events.push_back(event); }

    int pre_inputs = 0;
    int inputs = 0;
    std::vector<dialog_answer_t> answers;
    std::vector<uint32_t> events;
    std::vector<int32_t> pushed, popped;
    std::vector<bool> overlays;
    std::vector<int32_t> profile_events;
};

class FrontendTest : public testing::Test {
protected:
    void SetUp() override {
        platform::reset_audio_config();
        platform::audio_output_config().drivers.clear();
        platform::audio_output_config().drivers.push_back({48000, platform::audio_speaker_mode::five_one, 2});
        ASSERT_TRUE(sound_system_init(nullptr));
        for (const char* name : {"sounds/menu_click", "sounds/menu_click_2", "sounds/menu_access_denied",
                                 "sounds/menu_start_game_surround_c", "sounds/menu_start_game_surround_l",
                                 "sounds/menu_start_game_surround_lfe", "sounds/menu_start_game_surround_ls",
                                 "sounds/menu_start_game_surround_r", "sounds/menu_start_game_surround_rs",
                                 "sounds/node", "sounds/music"})
            load_sound(name);

        platform::reset_input_devices();
        platform::reset_pads();
        platform::register_window_class({"kd_frontend_test", platform::default_window_procedure});
        create_input(platform::create_window({"kd_frontend_test", "test", 0, 0, 0, 1280, 720}), false);
        *get_pad(-1) = pad_state_t{};

        global = std::make_unique<kdr_global_data_t>();
        kdr_global_data = global.get();
        current_locale = global.get();
        // Id 0 names nothing: no entity may take it.
        if (entity_id_map_next_id() == 0)
            entity_id_map_reserve_zero();
        frontend_manager = cUI{};
    }

    void TearDown() override {
        frontend_manager.Shutdown();
        frontend_manager = cUI{};
        for (entity_t* t : trees)
            destroy_tree(t);
        trees.clear();
        application = nullptr;
        app.reset();
        kdr_global_data = nullptr;
        current_locale = nullptr;
        global.reset();
        destroy_input();
        *get_pad(-1) = pad_state_t{};
        platform::reset_input_devices();
        platform::reset_pads();
        platform::reset_window_system();
        sound_system_shutdown();
        platform::reset_audio_config();
    }

    static void load_sound(const char* name) {
        const std::vector<uint8_t> bytes = platform::mp3_write_silence(200, 48000, 1);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        sound_load_from_package(stringhash(name), stream, 1);
    }

    // The parts of the frontend scene.
    static constexpr const char* dialog_part = R"("gui_elem_t": {"name": "dialog_box", "child": {
        "gui_text_t": {"name": "title"}, "gui_textformatter_t": {"name": "message"},
        "gui_texture_t": {"name": "yes_button", "width": 10, "height": 10},
        "gui_texture_t": {"name": "no_button", "width": 10, "height": 10},
        "gui_texture_t": {"name": "ok_centered_button", "width": 10, "height": 10}}})";
    static constexpr const char* covers_part = R"("gui_texture_t": {"name": "left_cover", "width": 200, "height": 10},
        "gui_texture_t": {"name": "right_cover", "width": 100, "height": 10})";
    static constexpr const char* sounds_part = R"("sound_entity_t": {"name": "menu_music", "sound_file": "sounds/music", "loop": true},
        "sound_entity_t": {"name": "menu_click", "sound_file": "sounds/node"},
        "sound_entity_t": {"name": "menu_click_2", "sound_file": "sounds/node"},
        "sound_entity_t": {"name": "menu_failure", "sound_file": "sounds/node"})";
    std::string screen_roots() const {
        std::string s;
        for (const char* name : {"start_screen", "main_menu", "play_menu", "story_menu", "chapters_menu",
                                 "achievement_unlocked_screen", "saving_screen", "leaderboard_screen", "game_screen",
                                 "evaluation_screen"}) {
            if (left_out_roots.count(name))
                continue;
            s += std::string(s.empty() ? "" : ", ") + R"("gui_elem_t": {"name": ")" + name + R"(")";
            if (auto it = root_children.find(name); it != root_children.end())
                s += R"(, "child": {)" + it->second + "}";
            s += "}";
        }
        return s;
    }

    // A frontend scene (not yet active) of the parts asked, with further scene properties.
    gui_scene_t* make_scene(bool nodes = true, const std::string& properties = "") {
        std::string text = R"({"gui_scene_t": {)" + properties + (properties.empty() ? "" : ", ") + R"("child": {)" +
                           screen_roots() + ", " + dialog_part;
        if (!extra_children.empty())
            text += ", " + extra_children;
        if (nodes)
            text += std::string(", ") + covers_part + ", " + sounds_part;
        text += "}}}";
        entity_t* root = create_from_text(text);
        EXPECT_NE(root, nullptr) << text;
        trees.push_back(root);
        return static_cast<gui_scene_t*>(root);
    }
    // The scene activates (and so attaches itself), the frontend starts and takes its first state.
    gui_scene_t* start(bool nodes = true) {
        gui_scene_t* s = make_scene(nodes);
        s->activate(false);
        frontend_manager.Start();
        frontend_manager.Update();
        EXPECT_EQ(frontend_manager.current_state, cUI::StartScreen);
        return s;
    }

    // Puts a recording screen in place of the registered one of that name, with its flags.
    static probe_screen_t* probe(const char* name) {
        for (auto& screen : frontend_manager.registry)
            if (screen->name == name) {
                const uint32_t flags = screen->flags;
                auto p = std::make_unique<probe_screen_t>(name, flags, ui_screen_flag::defaults & ~flags);
                probe_screen_t* raw = p.get();
                // An open screen keeps its place on the stack or among the overlays.
                for (auto* list : {&frontend_manager.stack, &frontend_manager.overlays})
                    std::replace(list->begin(), list->end(), screen.get(), static_cast<cUIScreen*>(raw));
                screen = std::move(p);
                return raw;
            }
        ADD_FAILURE() << name;
        return nullptr;
    }
    static cUIScreen* screen(const char* name) { return frontend_manager.FindScreen(name); }
    static float x_of(const cUIScreen* s) { return s->gui_root.get() ? s->gui_root.get()->position.x : -1.0f; }
    static void updates(int n) {
        for (int i = 0; i < n; ++i)
            frontend_manager.Update();
    }
    // The next update's input: this one's becomes the previous.
    static void next_input() {
        pad_state_t& p = *get_pad(-1);
        p.previous_buttons = p.buttons;
        std::copy(std::begin(input->keyboard.keys), std::end(input->keyboard.keys), std::begin(input->keyboard.previous_keys));
        input->mouse.previous = input->mouse.current;
    }

    // Further members of the scene's "child" object.
    std::string extra_children;
    // The children of a screen's root, by screen name.
    std::map<std::string, std::string> root_children;
    // The screens of the list whose roots the scene leaves out.
    std::set<std::string> left_out_roots;
    std::unique_ptr<kdr_global_data_t> global;
    std::unique_ptr<application_t> app;
    std::vector<entity_t*> trees;
    platform::manual_clock clock_{1'000'000'000};
    platform::scoped_clock clock_scope_{clock_};
};
