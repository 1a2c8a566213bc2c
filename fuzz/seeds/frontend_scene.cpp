#include <string>

#include "seeds/document_seeds.h"

namespace {

// An operation of the harness: the code in the low four bits, the argument above.
constexpr int op(int code, int arg = 0) { return code | (arg << 4); }

std::string ops(std::initializer_list<int> list) {
    std::string s = "[";
    for (int v : list)
        s += (s.size() > 1 ? ", " : "") + std::to_string(v);
    return s + "]";
}

const char* const roots = R"("gui_elem_t": {"name": "start_screen"}, "gui_elem_t": {"name": "main_menu", "child": {
        "gui_text_t": {"name": "label"}, "gui_elem_t": {"name": "rose"}, "gui_elem_t": {"name": "ful", "child": {"gui_elem_t": {}}},
        "gui_helpline_t": {"name": "helpline", "child": {"gui_elem_t": {"name": "win32", "child": {
            "gui_helpline_language_selector_t": {"language": 0, "child": {
                "gui_helpline_element_t": {"button": 13, "width": 50, "height": 20}}}}}}}}},
    "gui_elem_t": {"name": "play_menu"}, "gui_elem_t": {"name": "story_menu"},
    "gui_elem_t": {"name": "saving_screen"}, "gui_elem_t": {"name": "credits_screen"},
    "gui_elem_t": {"name": "leaderboard_screen"}, "gui_elem_t": {"name": "game_screen"},
    "gui_elem_t": {"name": "dialog_box", "child": {"gui_text_t": {"name": "title"},
        "gui_textformatter_t": {"name": "message"},
        "gui_texture_t": {"name": "yes_button", "pos": [100, 200, 0], "width": 100, "height": 40},
        "gui_texture_t": {"name": "no_button", "pos": [400, 200, 0], "width": 100, "height": 40},
        "gui_texture_t": {"name": "ok_centered_button", "pos": [250, 200, 0], "width": 100, "height": 40}}})";
const char* const nodes = R"("gui_texture_t": {"name": "left_cover", "width": 200, "height": 720},
    "gui_texture_t": {"name": "right_cover", "width": 100, "height": 720},
    "sound_entity_t": {"name": "menu_music", "sound_file": "sounds/fuzz", "loop": true},
    "sound_entity_t": {"name": "menu_click", "sound_file": "sounds/fuzz"},
    "sound_entity_t": {"name": "menu_click_2", "sound_file": "sounds/fuzz"},
    "sound_entity_t": {"name": "menu_failure", "sound_file": "missing"})";

void add_scene(seed_sink_t& sink, const char* name, const std::string& properties, bool with_nodes,
               const std::string& op_list) {
    const std::string text = R"({"gui_scene_t": {)" + properties + R"("fuzz_ops": )" + op_list + R"(, "child": {)" +
                             roots + (with_nodes ? std::string(", ") + nodes : std::string()) + "}}}";
    add_bson_seed(sink, name, text.c_str());
}

} // namespace

KD_FUZZ_SEEDS(frontend_scene) {
    // Menus cascading, an overlay, the dialog of each type answered by keys, pad and clicks, back.
    // Registry indices: 0 start_screen, 3 main_menu, 4 play_menu, 5 story_menu, 21 the unlocked
    // overlay, 27 leaderboard_screen, 40 saving_screen.
    add_scene(sink, "menus.bson", "", true,
              ops({op(0, 0), op(0, 3), op(0, 4), op(7, 7), op(0, 40), op(0, 5), op(7, 7), op(13, 6), op(3, 1),
                   op(7, 7), op(6, 8), op(6, 0), op(3, 2), op(7, 7), op(7, 7), op(7, 7), op(7, 7), op(6, 32 | (340 + 320 * 1280) << 8), op(6, 0),
                   op(3, 3), op(3, 4), op(4), op(3, 3), op(6, 2), op(6, 0), op(1), op(7, 3), op(1), op(1), op(13, 1),
                   op(13, 4), op(13, 7), op(7, 7), op(14, 1), op(14, 3), op(14, 2), op(14, 0), op(8, 1), op(8, 0),
                   op(6, 64), op(6, 128), op(10), op(0, 3), op(0, 4 + 64), op(11), op(12, 1), op(7, 7)}));
    // The scene unloaded and loaded again under open screens and an open dialog, then deleted under them.
    add_scene(sink, "reload.bson", "", true,
              ops({op(0, 3), op(0, 4), op(7, 2), op(3, 2), op(9, 0), op(7, 7), op(0, 5), op(9, 1), op(7, 7), op(6, 4),
                   op(15, 3), op(15, 40), op(7, 7), op(9, 2), op(7, 7), op(0, 4), op(1), op(3, 1), op(6, 8), op(12, 0)}));
    // No covers, music or sounds: the screens still work, sounds fall back to the loaded ones.
    add_scene(sink, "bare.bson", "", false,
              ops({op(0, 3), op(13, 1), op(13, 2), op(13, 3), op(13, 6), op(3, 1), op(6, 16), op(5), op(7, 7)}));
    // A stage's HUD scene starts the game state; a disabled scene is never attached.
    add_scene(sink, "ingame.bson", R"("ingame": true, )", true,
              ops({op(0, 28), op(8, 1), op(7, 2), op(0, 27), op(7, 7), op(14, 2), op(7, 1), op(1), op(7, 7)}));
    add_scene(sink, "disabled.bson", R"("disable_gui": true, )", true, ops({op(0, 3), op(7, 7), op(3, 1)}));
}
