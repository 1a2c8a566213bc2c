// The texts that name controls (the default content's text table, content/memfile/localization/
// english.loc, and the labels of its documents) name only keys and buttons the game reads for that
// action on that device: each {{action}} is filled for every device and every preset of the content's
// bindings (content/memfile/scenes/global_data.json), each name is read back as the key or button it
// names, and that key or button, pressed, does the action (the binding presets answer it for the
// ship's actions; the menus read the fixed keys their screens read). The prologue instructions'
// pictures show, for each preset, the control bound to the instruction's action.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Game/World/GlobalData/control_names.h"
#include "Gui/input.h"
#include "Json/json_text.h"
#include "Json/json_value.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Window/window.h"
#include "global_data_fixture.h"

namespace {

namespace fs = std::filesystem;
const fs::path content_dir = fs::path(KD_SOURCE_DIR) / "content" / "memfile";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every string of a document tree, with the name of the element it sits in.
void strings_of(const json_object_t& o, std::vector<std::string>& out) {
    for (const json_member_t& m : o.members) {
        if (const std::string* s = m.value.string())
            out.push_back(*s);
        if (const json_object_t* child = m.value.object())
            strings_of(*child, out);
        if (const json_array_t* a = m.value.array())
            for (const json_value_t& v : a->elements) {
                if (const std::string* s = v.string())
                    out.push_back(*s);
                if (const json_object_t* child = v.object())
                    strings_of(*child, out);
            }
    }
}

// The {{action}} names of a text. Upper-case names are the rich presence's ({{STAGE}}), which its own
// code fills.
std::vector<std::string> actions_in(const std::string& text) {
    std::vector<std::string> found;
    for (size_t at = text.find("{{"); at != std::string::npos; at = text.find("{{", at + 2)) {
        const size_t end = text.find("}}", at);
        if (end == std::string::npos)
            break;
        const std::string name = text.substr(at + 2, end - at - 2);
        if (name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos)
            found.push_back(name);
    }
    return found;
}

constexpr const char* device_names[3] = {"pad", "mouse", "keyboard"};

class ControlWords : public GlobalDataTest {
protected:
    void SetUp() override {
        GlobalDataTest::SetUp();
        platform::reset_input_devices();
        platform::register_window_class({"kd_control_words", platform::default_window_procedure});
        create_input(platform::create_window({"kd_control_words", "test", 0, 0, 0, 1280, 720}), false);
        ASSERT_TRUE(load_global_data_bytes(bson_bytes(read_file(content_dir / "scenes" / "global_data.json"))));
        ASSERT_NE(kdr_global_data, nullptr);
    }
    void TearDown() override {
        destroy_input();
        for (int view : {-1, -2, -3})
            *get_pad(view) = pad_state_t{};
        platform::reset_input_devices();
        platform::reset_window_system();
        GlobalDataTest::TearDown();
    }

    // Every key or button each name of the words stands for on a device (a pair's name, "Shift", both
    // keys of the pair); the names are split at ", " and " or ". A name nothing stands for fails the
    // test.
    static std::vector<int32_t> codes_named(const std::string& words, int32_t device) {
        std::vector<std::string> names;
        std::string rest = words;
        for (const char* sep : {" or ", ", "}) {
            std::vector<std::string> parts;
            for (size_t at; (at = rest.find(sep)) != std::string::npos; rest = rest.substr(at + std::strlen(sep)))
                parts.push_back(rest.substr(0, at));
            parts.push_back(rest);
            rest.clear();
            for (size_t i = 0; i < parts.size(); ++i)
                rest += (i ? "\n" : "") + parts[i];
        }
        for (size_t at; (at = rest.find('\n')) != std::string::npos; rest = rest.substr(at + 1))
            names.push_back(rest.substr(0, at));
        names.push_back(rest);
        std::vector<int32_t> codes;
        for (std::string name : names) {
            // "D-pad up, down" names the d-pad's up and then its down.
            if (device == control_pad && (name == "down" || name == "right"))
                name = "D-pad " + name;
            size_t found = 0;
            for (int32_t c = 0; c < 256; ++c) {
                const bool named = device == control_pad      ? pad_button_display_name(c) == name
                                   : device == control_mouse ? mouse_button_display_name(c) == name
                                                             : key_display_name(c) == name || key_pair_display_name(c) == name;
                if (named && !name.empty()) {
                    codes.push_back(c);
                    ++found;
                }
            }
            EXPECT_GT(found, 0u) << "\"" << name << "\" names no " << device_names[device] << " control";
        }
        return codes;
    }

    // The pad's buttons down in this frame and none in the last.
    static void press_pad(int32_t button) {
        for (int view : {0, -1, -2, -3}) {
            pad_state_t* p = get_pad(view);
            *p = pad_state_t{};
            p->connected = true;
            p->buttons = uint16_t(1u << button);
            p->previous_buttons = 0;
        }
    }
    static void press_key(int32_t code) {
        std::memset(input->keyboard.keys, 0, sizeof input->keyboard.keys);
        std::memset(input->keyboard.previous_keys, 0, sizeof input->keyboard.previous_keys);
        input->keyboard.keys[code] = 0x80;
    }
    static void press_mouse(int32_t button) {
        input->mouse.current = {};
        input->mouse.previous = {};
        input->mouse.current.buttons[button] = 0x80;
    }
};

// Whether the preset of the device does the ship's action while the control is down, as the ship asks
// it: the gun fires while it is held, a bomb goes off on its press, the gunner works while it is held.
bool does(const std::string& action, const control_bindings_t& b) {
    if (action == "fire")
        return b.is_primary_held();
    if (action == "subweapon")
        return b.is_secondary_pressed();
    if (action == "ability")
        return b.is_gunner_held();
    if (action == "slow")
        return b.get_speed_factor() < 1.0f;
    if (action == "role")
        return b.is_role_switch_held();
    if (action == "mode")
        return b.is_mode_switch_pressed();
    if (action == "move")
        return b.get_horizontal() != 0.0f || b.get_vertical() != 0.0f;
    return false;
}

// What the menus read for their actions (the screens' own keys and buttons), pad first.
const std::map<std::string, std::pair<std::set<int32_t>, std::set<int32_t>>> menu_controls = {
    {"confirm", {{12}, {28}}},            {"back", {{13}, {1}}},
    {"pause", {{4}, {1}}},                {"updown", {{0, 1}, {200, 208}}},
    {"leftright", {{2, 3}, {203, 205}}},  {"pages", {{8, 9}, {201, 209}}},
    {"filter", {{14}, {15}}},             {"mark", {{14}, {15}}},
    {"defaults", {{14}, {14}}},           {"again", {{14}, {57}}},
    {"fast_forward", {{8}, {57}}},
};

TEST_F(ControlWords, EveryControlATextNamesDoesThatActionOnThatDevice) {
    // The texts: the table's and the documents' own.
    std::vector<std::string> texts;
    auto table = json_parse_text(read_file(content_dir / "localization" / "english.loc"));
    ASSERT_TRUE(table);
    strings_of(*table, texts);
    for (const fs::directory_entry& e : fs::directory_iterator(content_dir / "scenes"))
        if (auto doc = json_parse_text(read_file(e.path())))
            strings_of(*doc, texts);
    std::set<std::string> actions;
    for (const std::string& t : texts)
        for (const std::string& a : actions_in(t))
            actions.insert(a);
    // The scan reads what it should: the help lines and the controls screens are among the texts.
    for (const char* a : {"confirm", "back", "fire", "subweapon", "ability", "move", "slow", "pause"})
        EXPECT_TRUE(actions.count(a)) << a;

    for (const std::string& action : actions)
        for (int32_t device : {control_pad, control_mouse, control_keyboard})
            for (int32_t preset = 0; preset < 3; ++preset) {
                SCOPED_TRACE(action + " on the " + device_names[device] + ", preset " + std::to_string(preset));
                const std::string words = control_words(action, device, preset);
                ASSERT_FALSE(words.empty()) << "an action no text may name";
                if (words == "(none)")
                    continue; // the preset binds nothing to it, and says so
                if (const auto menu = menu_controls.find(action); menu != menu_controls.end()) {
                    // The mouse's player reads the keyboard's keys in the menus.
                    const bool pad = device == control_pad;
                    for (int32_t code : codes_named(words, pad ? control_pad : control_keyboard))
                        EXPECT_TRUE((pad ? menu->second.first : menu->second.second).count(code)) << words;
                    continue;
                }
                kdr_global_data_t& g = *kdr_global_data;
                if (device == control_pad) {
                    control_bindings_gamepad_t& b = preset == 0 ? g.control_bindings_a : preset == 1 ? g.control_bindings_b : g.control_bindings_c;
                    b.pad_index = 0;
                    if (action == "move") {
                        EXPECT_NE(words.find("left stick"), std::string::npos) << words;
                        EXPECT_TRUE(b.move_horizontal_axis == 0 && b.move_vertical_axis == 1);
                        EXPECT_EQ(words.find("D-pad") != std::string::npos, b.move_with_dpad != 0) << words;
                        continue;
                    }
                    for (int32_t code : codes_named(words, control_pad)) {
                        press_pad(code);
                        EXPECT_TRUE(does(action, b)) << words;
                    }
                } else if (device == control_mouse) {
                    control_bindings_mouse_t& b = preset == 0 ? g.control_bindings_mouse_a : preset == 1 ? g.control_bindings_mouse_b : g.control_bindings_mouse_c;
                    if (action == "move") {
                        EXPECT_EQ(words, "moving the mouse");
                        continue;
                    }
                    for (int32_t code : codes_named(words, control_mouse)) {
                        press_mouse(code);
                        EXPECT_TRUE(does(action, b)) << words;
                    }
                } else {
                    control_bindings_keyboard_t& b = preset == 0 ? g.control_bindings_keyboard_a : preset == 1 ? g.control_bindings_keyboard_b : g.control_bindings_keyboard_c;
                    if (action == "move" && words == "the arrow keys") {
                        for (int32_t code : {200, 203, 205, 208}) {
                            press_key(code);
                            EXPECT_TRUE(does(action, b)) << code;
                        }
                        continue;
                    }
                    for (int32_t code : codes_named(words, control_keyboard)) {
                        press_key(code);
                        EXPECT_TRUE(does(action, b)) << words;
                    }
                }
            }
}

// No text names a key or button by itself, apart from the {{action}} the game fills in: a name written
// into a text stays when the bindings or the device change.
TEST_F(ControlWords, NoTextNamesAControlByItsName) {
    std::vector<std::pair<std::string, std::string>> texts; // text, where
    auto table = json_parse_text(read_file(content_dir / "localization" / "english.loc"));
    ASSERT_TRUE(table);
    std::vector<std::string> found;
    strings_of(*table, found);
    for (const std::string& t : found)
        texts.emplace_back(t, "english.loc");
    for (const fs::directory_entry& e : fs::directory_iterator(content_dir / "scenes")) {
        found.clear();
        if (auto doc = json_parse_text(read_file(e.path())))
            strings_of(*doc, found);
        for (const std::string& t : found)
            texts.emplace_back(t, e.path().filename().string());
    }
    const std::regex control_name(
        R"(\b(Enter|Esc|Escape|Space|Tab|Backspace|Shift|Ctrl|Control|Alt|Page Up|Page Down|arrow keys?|Start button|)"
        R"(left stick|right stick|d-pad|D-pad|[Ww]heel|LB|RB|LT|RT)\b|\bPress [A-Z]\b|(^|\s)[ABXYZC]:|\( [A-Z+]+ \))");
    std::string named;
    for (const auto& [text, where] : texts) {
        std::string plain = text;
        for (size_t at; (at = plain.find("{{")) != std::string::npos;) {
            const size_t end = plain.find("}}", at);
            plain.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        }
        if (std::regex_search(plain, control_name))
            named += "  " + where + ": " + text + "\n";
    }
    EXPECT_EQ(named, "") << "texts that name a control themselves";
}

// Each text that names controls is filled whole on every device: no {{...}} is left for an action the
// game does not know.
TEST_F(ControlWords, EveryTextNamesOnlyActionsTheGameKnows) {
    std::vector<std::string> texts;
    auto table = json_parse_text(read_file(content_dir / "localization" / "english.loc"));
    ASSERT_TRUE(table);
    strings_of(*table, texts);
    size_t named = 0;
    for (std::string text : texts) {
        if (actions_in(text).empty())
            continue;
        ++named;
        for (int32_t device : {control_pad, control_mouse, control_keyboard}) {
            std::string filled = text;
            EXPECT_TRUE(fill_control_words(filled, device, -1)) << text;
            EXPECT_TRUE(actions_in(filled).empty()) << text << " -> " << filled;
        }
    }
    EXPECT_GE(named, 20u);
}

// The prologue's instructions show, for each preset of the group's device, the picture of the control
// that preset binds to the instruction's action, labelled as the instruction's words name it: where
// either key of a pair does the action ("Alt"), the pair's cap, not one key's ("Left Alt").
TEST_F(ControlWords, TheInstructionsPicturesShowTheBoundControl) {
    auto doc = json_parse_text(read_file(content_dir / "scenes" / "gui_story_hud.json"));
    ASSERT_TRUE(doc);
    const std::map<std::string, std::string> node_actions = {
        {"prologue_instructions_02", "subweapon"}, {"prologue_instructions_02_second", "subweapon"},
        {"prologue_instructions_03", "ability"},   {"prologue_instructions_03_second", "ability"},
        {"prologue_instructions_05", "fire"}};
    const std::map<std::string, std::pair<int32_t, int32_t>> presets = {
        {"type_a", {control_pad, 0}},      {"type_b", {control_pad, 1}},      {"type_c", {control_pad, 2}},
        {"mouse_a", {control_mouse, 0}},   {"mouse_b", {control_mouse, 1}},   {"mouse_c", {control_mouse, 2}},
        {"keyboard_a", {control_keyboard, 0}}, {"keyboard_b", {control_keyboard, 1}}, {"keyboard_c", {control_keyboard, 2}}};
    // The label of a control's picture, from its name as the content's pictures are made.
    struct picture_kind_t {
        const char* prefix;
        std::string (*label)(int32_t);
    };
    const picture_kind_t kinds[] = {{"textures/gui/controls/key_pair_", key_pair_display_name},
                                    {"textures/gui/controls/key_", key_display_name},
                                    {"textures/gui/controls/pad_", pad_button_display_name},
                                    {"textures/gui/controls/mouse_", mouse_button_display_name}};
    const auto label_of = [&](const std::string& picture) -> std::string {
        for (const picture_kind_t& k : kinds)
            if (picture.starts_with(k.prefix) && picture.size() > std::strlen(k.prefix))
                return k.label(std::atoi(picture.c_str() + std::strlen(k.prefix)));
        return "";
    };
    const auto name_of = [](const json_object_t& o) -> std::string {
        for (const json_member_t& m : o.members)
            if (m.key == stringhash("name"))
                if (const std::string* s = m.value.string())
                    return *s;
        return "";
    };
    const auto string_member = [](const json_object_t& o, const char* key) -> std::string {
        for (const json_member_t& m : o.members)
            if (m.key == stringhash(key))
                if (const std::string* s = m.value.string())
                    return *s;
        return "";
    };
    size_t checked = 0;
    // Walks the tree with the instruction node each element lies in.
    std::function<void(const json_object_t&, const std::string&)> walk = [&](const json_object_t& o, const std::string& node) {
        for (const json_member_t& m : o.members) {
            const json_object_t* child = m.value.object();
            if (!child)
                continue;
            std::string here = node;
            const std::string name = name_of(*child);
            if (node_actions.count(name))
                here = name;
            if (const auto p = presets.find(name); p != presets.end() && !node.empty()) {
                const auto [device, preset] = p->second;
                const std::string action = node_actions.at(node);
                const std::string words = control_words(action, device, preset);
                const std::vector<int32_t> codes = codes_named(words, device);
                ASSERT_FALSE(codes.empty()) << words;
                // The picture is of the device's kind and reads what the words read.
                const std::string kind = std::string("textures/gui/controls/") +
                                         (device == control_pad ? "pad_" : device == control_mouse ? "mouse_" : "key_");
                const std::string picture = string_member(*child, "texture_name");
                EXPECT_TRUE(picture.starts_with(kind)) << node << " / " << name << ": " << picture;
                EXPECT_EQ(label_of(picture), words) << node << " / " << name << ": " << picture;
                ++checked;
            }
            walk(*child, here);
        }
    };
    walk(*doc, "");
    EXPECT_EQ(checked, 9u + 15u + 15u) << "pictures checked";
}

} // namespace
