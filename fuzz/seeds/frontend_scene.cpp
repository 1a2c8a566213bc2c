/*
 * Writes GUI scenes as text, each with a list of packed operations in its "fuzz_ops" property, and
 * stores them as .bson seeds. Small functions return pieces of text: entry builders fill menus and
 * carousels, those join into a string of root screens, and add_scene wraps roots, properties and
 * operations into one document. The pieces share no changing state, so a seed depends only on the
 * arguments it was built with. Commas are placed by hand, and helpers differ in whether an
 * argument brings its own; add_bson_seed stores nothing and reports nothing when the text does not
 * parse.
 */
#include <string>

#include "seeds/document_seeds.h"

namespace {

// An operation of the harness: the code in the low four bits, the argument above.
constexpr int op(int code, int arg = 0) { return code | (arg << 4); }

// Writes the packed integers as a text array. The string starts as "[", so a size above 1 means a
// number is already there and a comma is due: ops({op(7, 1), op(1)}) gives "[23, 1]", and an empty
// list gives "[]".
std::string ops(std::initializer_list<int> list) {
    std::string s = "[";
    for (int v : list)
        s += (s.size() > 1 ? ", " : "") + std::to_string(v);
    return s + "]";
}

// The default root screens, as the members of one object without the outer braces or a trailing
// comma. A member's key is the class of the child, so "gui_elem_t" repeats and the members must
// not be merged; "name" tells the screens apart. The three dialog buttons sit side by side at y
// 200: yes from x 100, the centred one from 250, no from 400, each 100 wide, so no two overlap.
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
// Covers and sounds that follow the roots when a scene has them. The text starts without a comma
// because add_scene supplies one. Three of the sounds share "sounds/fuzz", while menu_failure
// names the file "missing".
const char* const nodes = R"("gui_texture_t": {"name": "left_cover", "width": 200, "height": 720},
    "gui_texture_t": {"name": "right_cover", "width": 100, "height": 720},
    "sound_entity_t": {"name": "menu_music", "sound_file": "sounds/fuzz", "loop": true},
    "sound_entity_t": {"name": "menu_click", "sound_file": "sounds/fuzz"},
    "sound_entity_t": {"name": "menu_click_2", "sound_file": "sounds/fuzz"},
    "sound_entity_t": {"name": "menu_failure", "sound_file": "missing"})";

// properties is pasted directly before "fuzz_ops", so it is either empty or ends with ", ", as in
// R"("ingame": true, )". scene_roots must not be empty when with_nodes is set, since the comma
// before the nodes is added without a check.
void add_scene(seed_sink_t& sink, const char* name, const std::string& properties, bool with_nodes,
               const std::string& op_list, const std::string& scene_roots = roots) {
    const std::string text = R"({"gui_scene_t": {)" + properties + R"("fuzz_ops": )" + op_list + R"(, "child": {)" +
                             scene_roots + (with_nodes ? std::string(", ") + nodes : std::string()) + "}}}";
    add_bson_seed(sink, name, text.c_str());
}

// Held directions and the mouse for one update (the harness's operation 8 with bit 1): keys up 1,
// down 2, left 4, right 8, page up 16, page down 32; wheel 64 forward, 128 back; 256 the left button
// held, 512 the mouse moving; at (x, y).
int dir(uint32_t bits, uint32_t x = 0, uint32_t y = 0) {
    // Bit 1 of the argument is always set, which tells this form of operation 8 from op(8, 0) and
    // op(8, 1). The ten flags follow, then x in steps of 5 and y in steps of 3, with eight bits
    // for each in the finished word, so x must stay below 1280 and y below 768. dir(down) has the
    // argument 2 | 2 << 2 = 10 and packs to 8 | 10 << 4 = 168. dir(button, 920, 310) stores 184
    // and 103, which stand for 920 and 309.
    const uint32_t arg = 2u | (bits | (x / 5) << 10 | (y / 3) << 18) << 2;
    // The shift is done unsigned because a y of 384 or more reaches bit 31; the result is then
    // negative as an int and is written with a minus sign. dir(button, 710, 460) is such a case.
    return int(8u | arg << 4);
}
// The flags fill bits 0 to 9 and x begins at bit 10, so another flag would need the position
// fields moved. They combine with |: dir(up | left) holds two keys and dir(0) holds none. Two
// updates of dir(down) in a row are one long hold, while dir(down), dir(0), dir(down) are two
// presses.
constexpr uint32_t up = 1, down = 2, left = 4, right = 8, page_up = 16, page_down = 32, wheel_forward = 64,
                   wheel_back = 128, button = 256, moving = 512;

// n menu entries down from (100, 100), 40 apart, each a 100 x 20 picture; every fourth leads nowhere,
// every seventh is dead; with the kinds at the end when asked.
std::string entries(int n, bool kinds) {
    // The first seven entries show the cases: 0, 2 and 4 lead to story_menu, 1 and 5 have the
    // action "go", 3 has no target, and 6 leads to story_menu but is marked dead. No entry has a
    // "pos" here; the menus around them carry the grid properties instead.
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += std::string(s.empty() ? "" : ", ") + R"("gui_menuitem_t": {"name": "e)" + std::to_string(i) + R"(")";
        if (i % 4 != 3)
            s += i % 2 ? R"(, "target_action": "go")" : R"(, "target_menu": "story_menu")";
        if (i % 7 == 6)
            s += R"(, "target_dead": true)";
        s += R"(, "child": {"gui_texture_t": {"name": "title", "width": 100, "height": 20}}})";
    }
    // This text begins with a comma, so n must be at least 1 when kinds is set. It adds five
    // entries: a checkbox, a selector, a slider, "change_user" and one switched off by
    // "active_on_win32". entries(5, true) therefore gives ten.
    if (kinds)
        s += R"(, "gui_menuitem_checkbox_t": {"name": "box", "target_action": "go", "child": {"gui_texture_t": {"name": "title", "width": 100, "height": 20}}},
            "gui_menuitem_selector_t": {"name": "sel", "target_action": "go", "child": {"gui_elem_t": {"name": "list_element"}, "gui_elem_t": {"name": "list_element"}}},
            "gui_menuitem_slider_t": {"name": "slider", "target_action": "go", "value_max": 10, "child": {"gui_texture_t": {"name": "slide", "width": 10, "height": 10}}},
            "gui_menuitem_t": {"name": "change_user", "target_action": "go"}, "gui_menuitem_t": {"name": "off", "active_on_win32": false})";
    return s;
}

// properties goes between two commas, so unlike in add_scene it must not be empty and must not end
// with a comma. items may be empty. The pictures with a position are 50 x 50 at x 900, so a click
// at (920, 310) falls on arrow_down, which starts at (900, 300). with_children searches for the
// exact text of the last child, arrow_up_touch, so the two must be changed together.
std::string menu(const char* name, const std::string& properties, const std::string& items) {
    return std::string(R"("gui_menu_t": {"name": ")") + name + R"(", )" + properties +
           R"(, "child": {"gui_elem_t": {"name": "menuitems", "child": {)" + items + R"(}},
            "gui_texture_t": {"name": "click_map", "pos": [900, 100, 0], "width": 50, "height": 50},
            "gui_texture_t": {"name": "arrow_up", "pos": [900, 200, 0], "width": 50, "height": 50},
            "gui_texture_t": {"name": "arrow_down", "pos": [900, 300, 0], "width": 50, "height": 50},
            "gui_texture_t": {"name": "arrow_up_touch"}}})";
}

// A carousel root: tiles 100 apart at y 300, big pictures with their texts, the arrows.
std::string carousel(const char* name, int tiles, int bigs) {
    // Tile i starts at x 100 * i and is 80 wide, which leaves a gap of 20 between neighbours; the
    // point (10, 310) lies on tile 0. The big pictures all share one place at (300, 50). Nothing
    // ties bigs to tiles, so there may be fewer, more or none, and 0 leaves an empty child list.
    std::string t, b;
    for (int i = 0; i < tiles; ++i)
        t += std::string(t.empty() ? "" : ", ") + R"("gui_texture_t": {"pos": [)" + std::to_string(100 * i) +
             R"(, 300, 0], "width": 80, "height": 60})";
    for (int i = 0; i < bigs; ++i)
        b += std::string(b.empty() ? "" : ", ") +
             R"("gui_texture_t": {"pos": [300, 50, 0], "width": 400, "height": 200, "child": {"gui_text_t": {"name": "text"}}})";
    return std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {"gui_elem_t": {"name": "menuitems", "child": {)" +
           t + R"(}}, "gui_elem_t": {"name": "menuitems_big", "child": {)" + b +
           R"(}}, "gui_texture_t": {"name": "arrow_left", "pos": [0, 450, 0], "width": 50, "height": 50},
           "gui_texture_t": {"name": "arrow_right", "pos": [700, 450, 0], "width": 50, "height": 50}}})";
}

// The dialog, the start screen and these menus and carousels.
std::string menu_roots(const std::string& more) {
    // more is appended after a comma, so it must hold at least one root. The dialog is repeated
    // here because a scene given its own roots no longer contains the default ones. Its buttons
    // have a size but no "pos", unlike those in the default roots.
    return R"("gui_elem_t": {"name": "start_screen"}, "gui_elem_t": {"name": "dialog_box", "child": {"gui_text_t": {"name": "title"},
        "gui_textformatter_t": {"name": "message"}, "gui_texture_t": {"name": "yes_button", "width": 100, "height": 40},
        "gui_texture_t": {"name": "no_button", "width": 100, "height": 40},
        "gui_texture_t": {"name": "ok_centered_button", "width": 100, "height": 40}}}, )" +
           more;
}

// The screens around a stage: the continue screen's three groups (versus with badge columns of these
// lengths, score attack with rows), the evaluation with rank rows, the credits' roll values, the
// in-game menu's entries, the unlock page and the text pages; nodes left out where asked.
std::string stage_roots(int badges, int rank_rows, bool nodes, const std::string& roll) {
    // Builds one group of the continue screen. Its buttons and texts are written only with nodes,
    // but the sound always is, so the child list is never empty and more can follow after a comma.
    // The buttons are stacked at y 0, 100 and 200, each 40 high. more brings no comma of its own.
    auto group = [&](const char* name, const std::string& more) {
        std::string s = std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {)";
        if (nodes)
            s += R"("gui_texture_t": {"name": "continue_button", "width": 100, "height": 40},
                "gui_texture_t": {"name": "restart_button", "pos": [0, 100, 0], "width": 100, "height": 40},
                "gui_texture_t": {"name": "mainmenu_button", "pos": [0, 200, 0], "width": 100, "height": 40},
                "gui_text_t": {"name": "credits_text"}, "gui_elem_t": {"name": "game_over_text"},
                "gui_elem_t": {"name": "your_time_has_passed"}, )";
        s += R"("sound_entity_t": {"name": "game_over_sound", "sound_file": "sounds/fuzz"})";
        return s + (more.empty() ? "" : ", " + more) + "}}";
    };
    std::string column1, column2, rows, ranks;
    for (int i = 0; i < badges; ++i)
        column1 += std::string(i ? ", " : "") + R"("gui_elem_t": {})";
    // The second column has half as many elements, rounded down: 30 badges give 15, 3 give 1, and
    // 1 gives an empty column. Its elements are texts where the first column has plain ones.
    for (int i = 0; i < badges / 2; ++i)
        column2 += std::string(i ? ", " : "") + R"("gui_text_t": {})";
    // Each row starts with a comma because the list follows the "score" text in elements_score. Of
    // the twelve, rows 4 and 9 are bare elements and the other ten are texts.
    for (int i = 0; i < 12; ++i)
        rows += std::string(", ") + (i % 5 == 4 ? R"("gui_elem_t": {})" : R"("gui_text_t": {"name": "row"})");
    // Even rows hold a time and a score text, odd ones are bare elements: five rows give three
    // full ones (0, 2 and 4) and two bare ones. With 0 the arcade panel has an empty child list.
    for (int i = 0; i < rank_rows; ++i)
        ranks += std::string(i ? ", " : "") +
                 (i % 2 ? R"("gui_elem_t": {})"
                        : R"("gui_elem_t": {"child": {"gui_text_t": {"name": "time_text"}, "gui_text_t": {"name": "score_text"}}})");
    // The screen starts with a "label" child so that what comes after it can begin with a comma,
    // whether or not the nine value texts are written. Without nodes only those texts are missing;
    // both sounds and both panels stay.
    std::string eval = R"("gui_elem_t": {"name": "evaluation_screen", "child": {"gui_text_t": {"name": "label"})";
    if (nodes)
        for (const char* t : {"score_text", "hit_ratio_text", "hit_ratio_bonus_text", "penalties_text",
                              "penalties_bonus_text", "continues_text", "continues_bonus_text", "total_text", "grade_text"})
            eval += std::string(R"(, "gui_text_t": {"name": ")") + t + R"("})";
    eval += R"(, "sound_entity_t": {"name": "sound_count_up", "sound_file": "sounds/fuzz"},
        "sound_entity_t": {"name": "music", "sound_file": "sounds/fuzz"}, "gui_elem_t": {"name": "story_panel"},
        "gui_elem_t": {"name": "arcade_panel", "child": {)" + ranks + "}}}}";
    // The attract and mission pages have the same children and differ only by name. The lambda
    // does not look at nodes, so the pages stay complete when other screens lose their children.
    auto text_page = [&](const char* name) {
        return std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {"gui_elem_t": {"name": "story_text", "child": {
            "gui_textformatter_t": {"name": "text_formatter", "width": 400, "height": 200}, "gui_elem_t": {"name": "fade_out"}}},
            "gui_texture_t": {"name": "story_portrait"}, "gui_elem_t": {"name": "start_mission_button"},
            "sound_entity_t": {"name": "music", "sound_file": "sounds/fuzz"}}})";
    };
    // This menu is written out by hand and not with menu(), so it has no arrows or click map, and
    // with_children would not find its anchor in it. The "resume" entry has two unnamed texts and
    // no title picture; the seven entries after it have a title and an action but no name.
    std::string ingame = R"("gui_menu_t": {"name": "ingame_menu", "child": {"gui_elem_t": {"name": "menuitems", "child": {
        "gui_menuitem_t": {"name": "resume", "target_action": "resume_game", "child": {"gui_text_t": {}, "gui_text_t": {}}})";
    for (const char* a : {"restart_stage", "restart_boss", "restart_campaign", "restart_stage_from_checkpoint",
                          "initialize_leaderboards", "exit_to_mainmenu", "exit_game"})
        ingame += std::string(R"(, "gui_menuitem_t": {"target_action": ")") + a +
                  R"(", "child": {"gui_texture_t": {"name": "title", "width": 100, "height": 20}}})";
    ingame += "}}}}";
    // The three groups share one builder and differ in their extra children: none for "elements",
    // the score and twelve rows for "elements_score", the badge columns for "elements_versus".
    // roll is placed between commas inside the credits screen, so it must not be empty and must
    // have no comma at either end.
    return menu_roots(
        std::string(R"("gui_continuescreen_t": {"name": "game_continue_screen", "gameover_waittime": -1, "child": {)") +
        group("elements", "") + ", " + group("elements_score", R"("gui_text_t": {"name": "score"})" + rows) + ", " +
        group("elements_versus", R"("gui_text_t": {"name": "won"}, "gui_textformatter_t": {"name": "level_desc"},
              "gui_elem_t": {"name": "badges_1", "child": {)" + column1 + R"(}}, "gui_elem_t": {"name": "badges_2", "child": {)" +
                                     column2 + "}}") +
        "}}, " + eval + R"(, "gui_elem_t": {"name": "challenge_complete_screen"},
        "gui_creditsscreen_t": {"name": "credits_screen", )" + roll + R"(, "child": {"gui_elem_t": {"name": "text"}}},
        "gui_elem_t": {"name": "unlock_screen", "child": {"gui_elem_t": {"name": "background"}}}, )" +
        text_page("attracttext_screen") + ", " + text_page("missiontext_screen") + ", " + ingame +
        R"(, "gui_elem_t": {"name": "game_screen"})");
}

// Entries with these names and actions ("" none), each a 100 x 20 picture down from (100, 100).
std::string named_entries(std::initializer_list<const char*> names_and_actions, const char* kind = "gui_menuitem_t") {
    std::string s;
    int i = 0;
    const char* name = nullptr;
    // The list is read in pairs: a name is kept until the next string, its action, completes the
    // entry. The count must be even, since a last name without an action would be dropped. i
    // advances once per entry, so the y positions are 100, 140, 180 and so on. An empty action
    // leaves "target_action" out altogether instead of writing an empty one.
    for (const char* v : names_and_actions) {
        if (!name) {
            name = v;
            continue;
        }
        s += std::string(s.empty() ? "" : ", ") + R"(")" + kind + R"(": {"name": ")" + name + R"(")" +
             (*v ? std::string(R"(, "target_action": ")") + v + R"(")" : std::string()) + R"(, "pos": [100, )" +
             std::to_string(100 + 40 * i++) + R"(, 0], "child": {"gui_texture_t": {"name": "title", "width": 100, "height": 20}}})";
        name = nullptr;
    }
    return s;
}

// n entries of one kind, all with the same action.
std::string same_entries(int n, const char* action, const char* kind) {
    // Unlike named_entries this writes no "pos", and the pictures are 40 x 40. n = 0 returns an
    // empty string, which menu() turns into an empty "menuitems" list; the chronome screen without
    // cells relies on that.
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::string(s.empty() ? "" : ", ") + R"(")" + kind + R"(": {"name": "c)" + std::to_string(i) +
             R"(", "target_action": ")" + action + R"(", "child": {"gui_texture_t": {"name": "title", "width": 40, "height": 40}}})";
    return s;
}

// The menu root with further children after the touch arrow.
std::string with_children(std::string root, const std::string& more) {
    const std::string anchor = R"("gui_texture_t": {"name": "arrow_up_touch"})";
    // root must come from menu(), whose text contains the anchor exactly as written here.
    // Otherwise find returns npos, adding the length wraps round, and the insert position has
    // nothing to do with the menu. The new children land in the menu's own child list, beside
    // "menuitems" and not inside it.
    root.insert(root.find(anchor) + anchor.size(), ", " + more);
    return root;
}

// A selector of n choices.
std::string selector(const char* name, int n) {
    // n = 0 gives a selector with an empty child list. The action is "set" for every selector
    // built here, so they differ only in name and number of elements.
    std::string list;
    for (int i = 0; i < n; ++i)
        list += std::string(list.empty() ? "" : ", ") + R"("gui_elem_t": {"name": "list_element"})";
    return std::string(R"("gui_menuitem_selector_t": {"name": ")") + name + R"(", "target_action": "set", "child": {)" + list + "}}";
}

// The plane menu's skins: n selectors, every third without its "locked" look, every fifth without "normal".
std::string skins(int n) {
    std::string s;
    // Skins are 100 wide and 120 apart, from x 0 at y 400. In skins(7), numbers 2 and 5 lack
    // "locked" and number 4 lacks "normal". Number 14 would have neither; looks is then empty and
    // the skin still gets a child list.
    for (int i = 0; i < n; ++i) {
        s += std::string(s.empty() ? "" : ", ") + R"("gui_elem_t": {"pos": [)" + std::to_string(120 * i) + R"(, 400, 0], "child": {)";
        std::string looks;
        if (i % 5 != 4)
            looks += R"("gui_texture_t": {"name": "normal", "width": 100, "height": 100})";
        if (i % 3 != 2)
            looks += std::string(looks.empty() ? "" : ", ") + R"("gui_texture_t": {"name": "locked", "width": 100, "height": 100})";
        s += looks + "}}";
    }
    return s;
}

} // namespace

// Each add_scene call stands alone, but its operation list belongs to the roots it is paired with,
// because press counts and click positions depend on them. In operations such as op(0, 29) the
// argument is a registry index from the lists in the comments. A click is op(6, 32 | (x + y *
// 1280) << 8). The sum x + y * 1280 must stay below 524288, so y can reach 409 at most, or the
// packed value no longer fits a positive 32-bit int.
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

    // Menus on grids of every kind: columns 0 and negative, rows with and without paging, 70 entries,
    // one without a selectable entry, the entry kinds; driven by held keys, pages, the wheel, hover,
    // arrows and clicks, entries deleted on the way. Registry indices: 3 main_menu, 4 play_menu,
    // 5 story_menu, 6 chapters_menu and 7 boss_menu (carousels), 11 story_difficulty_menu.
    const std::string menus = menu_roots(
        menu("main_menu", R"("number_of_columns": 0, "number_of_visible_rows": -1, "elements_x_first": 100, "elements_y_first": 100, "elements_y_grid": 40)",
             entries(6, false)) +
        ", " +
        menu("play_menu", R"("number_of_columns": 9, "number_of_visible_rows": 3, "use_paging": true, "elements_x_first": 20,
              "elements_x_grid": 110, "elements_y_first": 100, "elements_y_grid": 40, "ear_automatic": true)",
             entries(70, false)) +
        ", " +
        menu("story_menu", R"("number_of_columns": -3, "number_of_visible_rows": 2, "force_x_centered": true, "elements_y_first": 100,
              "elements_y_grid": 40, "mouse_move_selection": false, "selection_fade_speed": 0.2)",
             entries(5, true)) +
        ", " + menu("story_difficulty_menu", R"("number_of_columns": 2)", R"("gui_menuitem_t": {"name": "nowhere"})") + ", " +
        carousel("boss_menu", 6, 3) + ", " + carousel("chapters_menu", 4, 0));
    // The 70 entries of play_menu in 9 columns make 8 rows, the last with 7 entries, and 3 rows
    // are visible, so the page keys have somewhere to go. Mouse positions follow the layout: by
    // main_menu's grid (150, 185) lies on the third entry, which spans y 180 to 200, and (710,
    // 460) lies on a carousel's arrow_right, which starts at (700, 450). Moving pictures in menu()
    // or carousel() makes such clicks miss without anything reporting it.
    add_scene(sink, "menus_grid.bson", R"("fuzz_entries": 12, )", true,
              ops({op(0, 3), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(down), dir(down), dir(down), op(7, 7), op(7, 7),
                   op(7, 7), op(7, 7), op(7, 7), dir(down), dir(up), dir(wheel_forward), dir(wheel_back),
                   dir(moving, 150, 185), dir(button, 920, 310), dir(button, 920, 310), dir(0), op(6, 4), op(0, 4),
                   op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(right), dir(right), dir(page_down), dir(0), dir(page_down),
                   dir(0), dir(page_up), dir(0), dir(up | left), dir(down), dir(wheel_back), dir(moving, 350, 140),
                   op(15, 40), op(15, 41), op(6, 32 | (360 + 228 * 1280) << 8), op(6, 0), dir(right | wheel_forward),
                   op(6, 4), op(7, 7), op(7, 7), op(7, 7), op(7, 7), op(0, 11), op(7, 7), dir(down), dir(right), op(6, 4),
                   op(1), op(7, 7), op(0, 5), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(down), dir(down), dir(down), dir(0),
                   op(6, 4), op(6, 0), dir(right), dir(right), dir(left), op(6, 16), op(8, 1), dir(down), op(8, 0),
                   op(6, 8), op(7, 7), op(7, 7), op(7, 7), op(7, 7), op(0, 7), op(7, 7), op(7, 7), op(7, 7), op(7, 7),
                   dir(right), op(7, 5), dir(right), dir(right), op(6, 16), op(7, 7), dir(button, 710, 460), op(7, 7),
                   op(6, 32 | (10 + 398 * 1280) << 8), op(6, 0), op(7, 7), op(7, 7), op(6, 32 | (310 + 388 * 1280) << 8),
                   op(6, 0), op(6, 4), op(6, 32 | (400 + 188 * 1280) << 8), op(15, 5), op(15, 90), dir(left), op(7, 7),
                   op(9, 0), op(7, 3), op(9, 1), op(7, 7), dir(right), op(6, 8), op(0, 6), op(7, 7), dir(right),
                   op(6, 4), op(12, 1), op(7, 7)}),
              menus);
    // A carousel of 70 entries starting beyond them, fewer big pictures than entries; one of none.
    add_scene(sink, "carousel_many.bson", R"("fuzz_entries": )" + std::to_string(70 + 71 * 90) + ", ", false,
              ops({op(0, 7), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(right), op(7, 7), op(7, 7), op(7, 7), op(7, 7),
                   op(7, 7), dir(left), dir(left), op(7, 7), op(6, 32 | (10 + 398 * 1280) << 8), op(7, 7), op(7, 7), op(6, 4),
                   op(6, 16), op(15, 3), op(15, 8), op(7, 7), dir(right), op(7, 7), op(7, 7), op(1), op(7, 7)}),
              menu_roots(carousel("boss_menu", 14, 1)));
    // "fuzz_entries" reads as the number of entries plus 71 times the starting one: 70 + 71 * 90 =
    // 6460 in the seed before this means 70 entries starting at 90, and 0 means none. The boss
    // carousel still has three tiles here, so the click at (10, 310) lands on a tile with no entry
    // behind it. The chapters carousel has twelve tiles and two big pictures.
    add_scene(sink, "carousel_empty.bson", R"("fuzz_entries": 0, )", false,
              ops({op(0, 7), op(7, 7), dir(right), op(7, 7), op(6, 4), op(6, 16), dir(button, 10, 310), op(7, 7), op(0, 6),
                   op(7, 7), dir(right), op(6, 4), op(7, 7)}),
              menu_roots(carousel("boss_menu", 3, 0) + ", " + carousel("chapters_menu", 12, 2)));

    // The screens around a stage. Registry indices: 22 unlock_screen, 23 attracttext_screen,
    // 24 missiontext_screen, 25 evaluation_screen, 26 challenge_complete_screen, 29 game_continue_screen,
    // 30 ingame_menu, 35 credits_screen. Enter (6, 4), Esc (6, 8), Space (6, 16), a click (6, 32).
    const std::string stage_ops = ops({op(0, 29), op(7, 7), op(7, 7), op(7, 7), op(6, 4), op(7, 7), op(7, 7), op(7, 7),
                                       op(7, 7), op(6, 16), op(6, 32), op(7, 7), op(7, 7), op(7, 7), op(7, 7), op(0, 25),
                                       op(7, 7), op(7, 7), op(6, 4), op(7, 7), op(7, 7), op(6, 4), op(7, 7), op(7, 7),
                                       op(7, 7), op(7, 7), op(0, 30), op(7, 7), op(6, 8), op(6, 4), op(3, 2), op(6, 1),
                                       op(7, 7), op(0, 35), op(7, 7), op(6, 4), op(0, 30), op(7, 7), op(7, 7), op(7, 7),
                                       op(7, 7), op(7, 7), op(7, 7), op(7, 7), op(7, 7), op(7, 7), op(7, 7), op(0, 22),
                                       op(7, 7), op(6, 4), op(7, 7), op(0, 26), op(7, 7), op(6, 16), op(7, 7), op(7, 7)});
    // Drives the two text pages in turn, opened by index, 23 and then 24. The first gets Enter and
    // the second Esc, so both keys are tried. After op(15, 3) deletes an entity, two more updates
    // follow, so that a stale pointer would be used if one were kept.
    const std::string text_ops = ops({op(0, 23), op(7, 7), op(7, 7), op(7, 7), op(6, 4), op(7, 7), op(7, 7), op(7, 7),
                                      op(7, 7), op(7, 7), op(0, 24), op(7, 7), op(7, 7), op(8, 1), op(8, 0), op(6, 8),
                                      op(7, 7), op(7, 7), op(7, 7), op(7, 7), op(15, 3), op(7, 7), op(7, 7)});
    // Story with continues; versus with 30 and 15 badges; score attack at stage 3 on hard; game over
    // in challenge; boss training with bad times; missing nodes and rows beyond three.
    add_scene(sink, "stage_story.bson", R"("fuzz_mode": )" + std::to_string(1 | 4 << 6 | 3 << 12) + ", ", true, stage_ops,
              stage_roots(3, 3, true, R"("wait_time": 1, "wait_acceleration": 50, "speed": 100, "end_offset": 0)"));
    // The mode word is put together by shifts: 2 << 1 | 3 << 6 is 196. 30 badges give columns of
    // 30 and 15 elements, and 0 rank rows leave the arcade panel empty. roll has no "speed" or
    // "end_offset", so the document gives the credits screen no value for them.
    add_scene(sink, "stage_versus.bson", R"("fuzz_mode": )" + std::to_string(2 << 1 | 3 << 6) + ", ", true, stage_ops,
              stage_roots(30, 0, true, R"("wait_time": 2, "wait_acceleration": 0)"));
    // Both badge columns are empty, while the five rank rows alternate between full and bare. The
    // roll takes edge values: a speed of 0 together with a negative acceleration.
    add_scene(sink, "stage_score_attack.bson", R"("fuzz_mode": )" + std::to_string(1 << 3 | 3 << 6 | 3 << 9) + ", ", true,
              stage_ops, stage_roots(0, 5, true, R"("wait_time": 3, "wait_acceleration": -5, "speed": 0)"));
    // nodes is false for the roots, so the three groups lack their buttons and texts and the
    // evaluation its nine values, while stage_ops still sends Enter, Space and clicks. One badge
    // gives a second column of 1 / 2 = 0 elements. The roll speed is negative.
    add_scene(sink, "stage_game_over.bson", R"("fuzz_mode": )" + std::to_string(1 << 3 | 1 << 4 | 2 << 6 | 7 << 9) + ", ",
              true, stage_ops, stage_roots(1, 1, false, R"("wait_time": 0, "speed": -20)"));
    // Both switches are off: the scene has no covers or menu sounds, and the groups have no
    // buttons. The roll values 1e30 and 1e-30 fit a 32-bit float, but squaring the first overflows
    // it and squaring the second gives zero.
    add_scene(sink, "stage_boss_bad_times.bson", R"("fuzz_mode": )" + std::to_string(1 << 5 | 1 << 15) + ", ", false,
              stage_ops, stage_roots(0, 4, false, R"("wait_time": 1e30, "wait_acceleration": 1e-30, "speed": 1e30)"));
    // The text pages in each state they serve; no attract texts; the alternative last stage.
    for (int state : {2, 5, 6, 8})
        add_scene(sink, ("texts_" + std::to_string(state) + ".bson").c_str(),
                  R"("fuzz_mode": )" + std::to_string(1 | 7 << 12 | state << 16) + ", ", true, text_ops,
                  stage_roots(0, 0, true, R"("wait_time": 0)"));
    // State 2 goes in from bit 16 up, as in the loop before this, where the whole word for that
    // state is 1 | 7 << 12 | 2 << 16 = 159745. Here the low fields are zero and bits 20 and 21 are
    // set. The text pages are still complete, since stage_roots builds them without regard to
    // nodes.
    add_scene(sink, "texts_none.bson", R"("fuzz_mode": )" + std::to_string(2 << 16 | 1 << 20 | 1 << 21) + ", ", false,
              text_ops, stage_roots(0, 0, false, R"("wait_time": 0)"));
    // This is the loop's word for state 8 with bit 21 added, on the same roots and operations, so
    // the scene differs from that of texts_8.bson in this bit alone.
    add_scene(sink, "texts_alternative.bson", R"("fuzz_mode": )" + std::to_string(1 | 7 << 12 | 8 << 16 | 1 << 21) + ", ",
              true, text_ops, stage_roots(0, 0, true, R"("wait_time": 0)"));
    // The choices between the main menu and a run on their own screens, nothing unlocked beyond the
    // defaults: play (every mode), story, chapters with fewer big pictures, the planes with partial
    // skins, pilots and gunners past their counts, the difficulties, the narration, the boss set-up with
    // a missing and a short selector, challenges and versus, and chronomes of the given number of cells.
    // Registry indices: 1 challenge_menu, 2 versus_menu, 4 play_menu, 5 story_menu, 6 chapters_menu,
    // 7 boss_menu, 8 plane_menu, 9 character_menu, 10 gunner_menu, 11-14 the difficulties, 15 story_narration_menu,
    // 16 boss_setup_screen, 17 help_menu, 41 chronome_screen.
    auto choices = [](int chronome_cells, int challenge_bigs) {
        // challenge_bigs serves two carousels: the challenge menu gets that many big pictures for
        // its five tiles, the boss menu half as many for its four, so 15 gives 15 and 7, and 2
        // gives 2 and 1. The chronome grid has 7 columns and 5 visible rows, room for 35 cells: 63
        // cells make 9 rows, 70 make 10, 20 end in a short third row of 6, and 0 leave it empty.
        return menu_roots(
            menu("play_menu", R"("elements_y_grid": 40)",
                 named_entries({"story", "select_story_mode", "arcade", "select_arcade_mode", "score", "select_score_attack_mode",
                                "boss", "select_boss_training_mode", "challenge", "select_challenge_menu", "versus",
                                "select_versus_menu", "odd", "select_nothing", "plain", ""})) +
            ", " + menu("story_menu", R"("elements_y_grid": 40)", named_entries({"continue", "continue_story", "new", "start_new_game"})) +
            ", " + carousel("chapters_menu", 5, 3) + ", " + carousel("challenge_menu", 5, challenge_bigs) + ", " +
            carousel("boss_menu", 4, challenge_bigs / 2) + ", " +
            carousel("versus_menu", 5, 0) + ", " +
            with_children(menu("plane_menu", R"("number_of_columns": 3)", same_entries(9, "plane", "gui_menuitem_t")),
                          R"("gui_elem_t": {"name": "skin_selectors", "child": {)" + skins(7) + "}}") +
            ", " + menu("character_menu", R"("number_of_columns": 4)", same_entries(20, "pilot", "gui_menuitem_t")) + ", " +
            menu("gunner_menu", R"("number_of_columns": 4)", same_entries(9, "gunner", "gui_menuitem_t")) + ", " +
            menu("arcade_difficulty_menu", R"("elements_y_grid": 40)",
                 named_entries({"easy", "easy", "normal", "normal", "hard", "hard", "insane", "insane", "easy_coop", "easy_coop",
                                "normal_coop", "normal_coop", "other", "nightmare"})) +
            ", " + menu("story_narration_menu", R"("elements_y_grid": 40)", named_entries({"a", "normal", "b", "alternative", "c", "x"})) +
            ", " +
            menu("boss_setup_screen", R"("elements_y_grid": 40)",
                 selector("primary_weapon_level_selector", 2) + ", " + selector("capsule_gauge_selector", 0)) +
            ", " + menu("help_menu", R"("elements_y_grid": 40)", named_entries({"enc", "show_encyclopedia", "plain", ""})) + ", " +
            with_children(menu("chronome_screen", R"("number_of_columns": 7, "number_of_visible_rows": 5)",
                               same_entries(chronome_cells, "cell", "gui_menuitem_chronome_t")),
                          R"("gui_text_t": {"name": "plane_text"}, "gui_text_t": {"name": "gunner_text"})"));
    };
    // These are plain packed numbers: enter is 6 | 4 << 4 = 70, space 262 and back 134. Where
    // op(6, 0) follows, it is the same operation with no key, so that the next key counts as a new
    // press. mark is 525, the same value that is called reset and tab further down; each is a
    // separate constant, so changing one leaves the others as they are.
    const int enter = op(6, 4), space = op(6, 16), back = op(6, 8), mark = op(13, 32), chronome_event = op(13, 16);
    // The two mouse positions aim at the same skin: (270, 450) and (250, 400) both lie on the
    // third one, which covers x 240 to 340 and y 400 to 500 and is one of those without a "locked"
    // picture. The first is a held button sent through dir, the second a click through operation
    // 6.
    add_scene(sink, "choices_arcade.bson", "", true,
              ops({op(0, 4), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(down), op(7, 7), dir(0), enter, op(6, 0), op(7, 7),
                   op(7, 7), op(7, 7), op(7, 7), dir(right), dir(0), dir(up), dir(0), dir(down), dir(0),
                   dir(button, 270, 450), dir(0), op(6, 32 | (250 + 400 * 1280) << 8), op(6, 0), enter, op(6, 0), op(7, 7),
                   op(7, 7), op(7, 7), op(7, 7), dir(right), dir(0), dir(right), dir(0), enter, op(6, 0), op(7, 7), op(7, 7),
                   op(7, 7), op(7, 7), dir(right), dir(0), enter, op(6, 0), op(7, 7), op(7, 7), op(7, 7), op(7, 7),
                   dir(up | left), dir(down | right), dir(down | left), dir(up | right), dir(0), mark, op(7, 1),
                   dir(right), dir(0), mark, chronome_event, dir(page_down), dir(0), enter, op(6, 0), op(7, 7), op(7, 7),
                   enter, op(6, 0), op(7, 7), op(1), op(7, 7), op(1), op(1), op(1), op(7, 7), op(15, 20), op(7, 7)}),
              choices(63, 15));
    // Opens most menus directly by index, in the order 4, 5, 15, 12, 2, 17, 6, 1 and 7, and does
    // not rely on one choice leading to the next. If the flow out of one menu changes, the later
    // parts of the list still reach their own screens.
    add_scene(sink, "choices_modes.bson", "", true,
              ops({op(0, 4), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(down), dir(0), dir(down), dir(0), enter,
                   op(6, 0), op(7, 7), op(7, 7), op(7, 7), op(7, 7), space, op(6, 0), op(6, 2), op(6, 0), op(7, 7), op(7, 7),
                   op(7, 7), op(7, 7), back, op(6, 0), op(7, 7), op(7, 7), dir(down), dir(0), dir(down), dir(0), enter,
                   op(6, 0), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(right), op(7, 7), op(7, 7), enter, op(6, 0), op(7, 7),
                   op(0, 5), op(7, 7), op(7, 7), op(7, 7), op(7, 7), enter, op(6, 0), op(7, 7), op(7, 7), op(3, 2), op(6, 4),
                   op(7, 7), op(0, 15), op(7, 7), op(7, 7), dir(down), dir(0), dir(down), dir(0), enter, op(6, 0), op(7, 7),
                   op(0, 12), op(7, 7), op(7, 7), dir(down), dir(0), dir(down), dir(0), dir(down), dir(0), enter, op(7, 7),
                   op(0, 2), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(left), op(7, 7), op(7, 7), op(7, 7), enter, op(7, 7),
                   op(0, 17), op(7, 7), op(7, 7), enter, op(7, 7), op(0, 6), op(7, 7), op(7, 7), dir(right), op(7, 7),
                   op(7, 7), enter, op(7, 7), op(0, 1), op(7, 7), op(7, 7), dir(right), op(7, 7), op(7, 7), enter, op(15, 33),
                   op(0, 7), op(7, 7), op(7, 7), dir(right), op(7, 7), op(7, 7), enter, op(7, 7), dir(left), op(7, 7), space,
                   op(7, 7), op(12, 1), op(7, 7)}),
              choices(20, 2));
    // The keys meet lists with nothing in them: mark and Enter on a chronome grid of 0 cells, and
    // Enter in carousels whose tiles have no big picture. The boss set-up screen keeps its two
    // selectors, one with two elements and one with none.
    add_scene(sink, "choices_empty.bson", "", false,
              ops({op(0, 41), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(up | left), dir(0), mark, enter, op(6, 0),
                   chronome_event, op(0, 8), op(7, 7), op(7, 7), dir(up), dir(0), enter, op(0, 16), op(7, 7), op(7, 7),
                   dir(right), dir(0), space, op(6, 0), op(7, 7), op(0, 9), op(7, 7), op(7, 7), dir(right), dir(0), enter,
                   op(6, 0), op(0, 1), op(7, 7), op(7, 7), enter, op(7, 7), op(0, 7), op(7, 7), op(7, 7), enter, dir(right),
                   op(7, 7), op(12, 0), op(7, 7)}),
              choices(0, 0));
    // 70 cells are exactly ten rows of seven, so no row is short and five rows are out of view.
    // The scene is unloaded and loaded again while the grid has been in use, the grid is opened
    // once more, and the scene is deleted near the end with one update after it.
    add_scene(sink, "choices_seventy.bson", "", false,
              ops({op(0, 41), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(down | right), dir(0), dir(page_down), dir(0),
                   dir(down | left), dir(0), mark, enter, op(6, 0), op(7, 7), op(7, 7), op(1), op(7, 7), op(9, 0), op(7, 2),
                   op(9, 1), op(7, 7), op(0, 41), op(7, 7), op(15, 200), op(7, 7), dir(down), op(7, 7), op(9, 2), op(7, 7)}),
              choices(70, 4));

    // The encyclopedia and how-to-play lists (registry 36 and 38) and their viewers (37 and 39): entries
    // naming pages, none and a page that is not there; viewers whose pages hold a formatted text, a
    // one-line "text", no text or something that is no GUI element, a viewer without "pages" or its
    // hint; pages and texts deleted while shown; held arrows, the wheel both ways, back.
    auto page = [](const char* name, const char* text) {
        return std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {)" + text + "}}";
    };
    // All three children are called "text", so a search by name finds one in each page and only
    // the class tells them apart. The last is a sound and no GUI element.
    const char* formatted = R"("gui_textformatter_t": {"name": "text", "width": 300, "height": 40, "text": ["a", "b", "c"]})";
    const char* one_line = R"("gui_text_t": {"name": "text", "text": "a"})";
    const char* not_gui = R"("sound_entity_t": {"name": "text", "sound_file": "sounds/fuzz"})";
    // page_a appears twice, so a search by name has two candidates, and page_d is itself a sound,
    // so the page as well as its text can be of the wrong class. Either switch may be off: the
    // comma before the hint depends on children being non-empty, and with both off the viewer has
    // an empty child list.
    auto pages = [&](const char* viewer, bool with_pages, bool with_hint) {
        std::string children;
        if (with_pages)
            children = R"("gui_elem_t": {"name": "pages", "child": {)" + page("page_a", formatted) + ", " +
                       page("page_b", one_line) + ", " + page("page_c", not_gui) + ", " + page("page_a", formatted) +
                       R"(, "sound_entity_t": {"name": "page_d", "sound_file": "sounds/fuzz"}}})";
        if (with_hint)
            children += std::string(children.empty() ? "" : ", ") +
                        R"("gui_texture_t": {"name": "scroll_button", "width": 20, "height": 20})";
        return std::string(R"("gui_elem_t": {"name": ")") + viewer + R"(", "child": {)" + children + "}}";
    };
    // Six pairs of name and action. Entries a to d name pages that pages() builds, "none" has no
    // action, and "gone" names page_gone, which no viewer contains.
    const std::string list_entries =
        named_entries({"a", "page_a", "b", "page_b", "c", "page_c", "d", "page_d", "none", "", "gone", "page_gone"});
    // The encyclopedia's viewer is complete and the how-to-play viewer has neither pages nor hint,
    // so one operation list meets both cases in the same seed.
    const std::string page_roots =
        menu_roots(menu("encyclopedia_screen", R"("elements_y_grid": 40)", list_entries) + ", " +
                   menu("howtoplay_screen", R"("elements_y_grid": 40)", list_entries) + ", " +
                   pages("encyclopedia_details_screen", true, true) + ", " + pages("howtoplay_details_screen", false, false));
    // Opens the list (36), goes into entries and back, then opens the viewer (37) directly by
    // index, and does the same more briefly with 38 and 39. On the way operation 15 deletes an
    // entity while a page is open and the scrolling goes on after it. dir(down | up) holds
    // opposite arrows in one update. The number of down presses decides which entry Enter opens,
    // so an entry inserted into list_entries shifts what is reached.
    const std::string browse_pages =
        ops({op(0, 36), op(7, 7), op(7, 7), op(7, 7), op(7, 7), enter, op(6, 0), op(7, 7), op(7, 7), op(7, 7), op(7, 7),
             dir(down), dir(down), dir(down), op(7, 7), dir(down | up), dir(wheel_back), dir(wheel_forward), dir(up),
             dir(0), op(8, 0), dir(down), op(8, 1), dir(down), dir(0), back, op(6, 0), op(7, 7), op(7, 7), dir(down),
             dir(0), enter, op(6, 0), op(7, 7), op(7, 7), dir(down), op(15, 30), dir(down), dir(wheel_back), back,
             op(6, 0), op(7, 7), dir(down), dir(0), dir(down), dir(0), enter, op(6, 0), op(7, 7), back, op(6, 0),
             op(7, 7), dir(page_down), dir(0), enter, op(6, 0), op(7, 7), op(0, 37), op(7, 7), dir(down), op(1),
             op(7, 7), op(1), op(7, 7), op(0, 38), op(7, 7), op(7, 7), enter, op(6, 0), op(7, 7), dir(down),
             dir(wheel_forward), op(7, 7), back, op(6, 0), op(7, 7), op(0, 39), op(7, 7), op(15, 12), op(7, 7), op(1),
             op(7, 7)});
    add_scene(sink, "pages.bson", "", true, browse_pages, page_roots);
    // The viewers each lack one part here: the encyclopedia has pages without the hint, the
    // how-to-play viewer a hint without pages. The how-to-play list is left out although
    // browse_pages still asks for index 38, for which these roots then hold no screen.
    add_scene(sink, "pages_bare.bson", "", false, browse_pages,
              menu_roots(menu("encyclopedia_screen", R"("elements_y_grid": 40)", list_entries) + ", " +
                         pages("encyclopedia_details_screen", true, false) + ", " + pages("howtoplay_details_screen", false, true)));

    // The settings and control screens (registry 31 settings_menu, 32 controller_screen, 33 mouse_screen,
    // 34 keyboard_screen): selectors with few elements or none, sliders over every range (none, negative,
    // past a byte, steps of 0), illustrations fewer than the presets or none; values moved, back with
    // the discard dialog answered both ways, the reset (the pad's button 14), confirm.
    auto slider = [](const char* name, int top, int step) {
        // The maximum and the step are written as given, including 0 and negative numbers. With a
        // step of 0, as for voice_volume_slider and its maximum of 100000, stepping cannot bring
        // the value to the far end.
        return std::string(R"("gui_menuitem_slider_t": {"name": ")") + name + R"(", "value_max": )" + std::to_string(top) +
               R"(, "value_step": )" + std::to_string(step) +
               R"(, "child": {"gui_texture_t": {"name": "slide", "width": 10, "height": 10}}})";
    };
    // The pictures have no names, so only their place in the list tells them apart. For the
    // controller screen options passes elements / 2: four presets get two pictures, two get one,
    // and one gets none.
    auto illustrations = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(s.empty() ? "" : ", ") + R"("gui_texture_t": {"width": 10, "height": 10})";
        return R"("gui_elem_t": {"name": "control_types", "child": {)" + s + "}}";
    };
    // elements, top and modes set only some of the controls. The rest are fixed, so every layout
    // has a selector without elements (powerup) and sliders with maximums of 0, -5 and 100000.
    // modes sets the resolution list alone. The mouse screen always has three presets and five
    // pictures, more pictures than presets, the reverse of the controller screen.
    auto options = [&](int elements, int top, int modes) {
        return menu_roots(
            menu("settings_menu", R"("elements_y_grid": 30)",
                 selector("subtitle_selector", elements) + ", " + selector("screenshake_selector", 2) + ", " +
                     selector("enemyhp_selector", 1) + ", " + selector("powerup_selector", 0) + ", " +
                     selector("gfx_resolution_selector", modes) + ", " + selector("gfx_quality_selector", elements) + ", " +
                     selector("twentyonenine_selector", 2) + ", " + selector("original_voiceover_selector", elements) +
                     ", " + slider("bgm_volume_slider", top, 1) + ", " + slider("se_volume_slider", -5, 1) + ", " +
                     slider("voice_volume_slider", 100000, 0) + ", " + slider("brightness_slider", top, 7) + ", " +
                     selector("stereoscopic_selector", 2) + ", " + slider("3dbrightness_slider", 0, 1) + ", " +
                     selector("art_filter_selector", elements)) +
            ", " +
            with_children(menu("controller_screen", R"("elements_y_grid": 30)",
                               selector("control_type", elements) + ", " + selector("vibration", 2)),
                          illustrations(elements / 2)) +
            ", " +
            with_children(menu("mouse_screen", R"("elements_y_grid": 30)",
                               selector("control_type", 3) + ", " + slider("mouse_sensitivity", top, 3)),
                          illustrations(5)) +
            ", " + menu("keyboard_screen", R"("elements_y_grid": 30)", selector("control_type", elements)));
    };
    const int reset = op(13, 32);
    // A direction followed by dir(0) is one press, and the fifteen settings stand in the order
    // options builds them, so the number of down presses decides which control a left or right
    // changes; a setting added in the middle shifts those after it. The discard dialog gets a
    // second Esc the first time and op(3, 2) later on. Near the end come the reset, an unload and
    // a reload, and only then another change and Enter.
    const std::string settings_ops =
        ops({op(0, 31), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(right), dir(0), dir(down), dir(0), dir(left), dir(0),
             dir(down), dir(right), dir(right), dir(0), dir(down), dir(0), dir(down), dir(0), dir(down), dir(0), dir(down),
             dir(0), dir(down), dir(right), op(7, 3), dir(0), dir(down), dir(left), dir(0), dir(button, 110, 400),
             dir(button, 160, 400), dir(0), back, op(6, 0), op(7, 2), back, op(6, 0), reset, op(7, 1), dir(down), dir(right),
             dir(0), back, op(6, 0), enter, op(6, 0), op(7, 7), op(7, 7), op(0, 31), op(7, 7), dir(up), dir(right), dir(0),
             back, op(6, 0), op(7, 1), op(3, 2), op(7, 1), enter, op(6, 0), op(7, 7), op(7, 7), op(0, 31), op(7, 7), reset,
             op(9, 0), op(7, 2), op(9, 1), op(7, 7), dir(right), dir(0), enter, op(6, 0), op(7, 7)});
    // Opens the controller screen (32) twice, the mouse screen (33) once and the keyboard screen
    // (34) twice. A changed preset is first left with Esc, and after reopening another change is
    // confirmed with Enter. In the last run an entity is deleted before Enter is pressed.
    const std::string controls_ops =
        ops({op(0, 32), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(right), dir(0), dir(right), dir(0), dir(right),
             dir(0), dir(down), dir(right), dir(0), op(7, 7), back, op(6, 0), op(7, 2), back, op(6, 0), op(7, 7),
             op(0, 32), op(7, 7), dir(down), dir(left), dir(0), enter, op(6, 0), op(7, 7), op(0, 33), op(7, 7), op(7, 7),
             dir(down), dir(right), op(7, 7), dir(0), dir(up), dir(left), dir(0), enter, op(6, 0), op(7, 7), op(0, 34),
             op(7, 7), op(7, 7), dir(right), dir(0), back, op(6, 0), op(7, 2), enter, op(6, 0), op(7, 7), op(7, 7), op(0, 34),
             op(7, 7), op(15, 12), op(7, 7), enter, op(6, 0), op(7, 7), op(1), op(7, 7)});
    // The arguments are elements, top and modes. 2, 100, 4 is the ordinary case; 1, 255, 1 leaves
    // some selectors with nothing to switch to; 0, -1, 0 gives empty selectors and sliders whose
    // maximum is below zero.
    add_scene(sink, "settings.bson", "", true, settings_ops, options(2, 100, 4));
    add_scene(sink, "settings_few.bson", "", false, settings_ops, options(1, 255, 1));
    add_scene(sink, "settings_none.bson", "", true, settings_ops, options(0, -1, 0));
    // controls_ops does not open index 31, so modes matters little for these two. They differ in
    // the presets, four with two pictures against one with none, and in the mouse slider's
    // maximum, 255 against 1000, which no longer fits a byte.
    add_scene(sink, "controls.bson", "", true, controls_ops, options(4, 255, 2));
    add_scene(sink, "controls_few.bson", "", false, controls_ops, options(1, 1000, 0));

    // The leaderboard screen (registry index 27): the query chosen, answered by the update operation's
    // bit 3 with hostile boards, the results paged, the filter cycled, back and a failure; layouts with
    // tables of 0 to 3 rows, missing panels and selectors with few elements.
    auto leaderboard = [](int rows, int panels, int modes) {
        // Every row has the same "pos", so this text does not spread them down the table. With
        // rows at 0 the table still has its "rows" element, but with an empty child list.
        std::string row_list;
        for (int i = 0; i < rows; ++i)
            row_list += std::string(row_list.empty() ? "" : ", ") +
                        R"("gui_elem_t": {"pos": [100, 0, 0], "child": {"gui_texture_t": {"name": "highlight", "width": 600, "height": 20},
                            "gui_text_t": {"name": "rank"}, "gui_text_t": {"name": "name"}, "gui_text_t": {"name": "score"},
                            "gui_text_t": {"name": "plane_type"}, "gui_text_t": {"name": "character"}, "gui_text_t": {"name": "gunner"},
                            "gui_elem_t": {"name": "platform", "child": {"gui_elem_t": {"name": "win32"}, "gui_elem_t": {"name": "xb1"}}},
                            "gui_elem_t": {"name": "name_sprite"}}})";
        const std::string table = R"("gui_elem_t": {"child": {"gui_elem_t": {"name": "rows", "child": {)" + row_list + "}}}}";
        std::string panel_list;
        for (int i = 0; i < panels; ++i)
            panel_list += std::string(panel_list.empty() ? "" : ", ") +
                          R"("gui_elem_t": {"child": {"gui_elem_t": {"name": "helpline"}}})";
        // The filter selector goes in beside the menu's entries and not among them. There are
        // always two tables with the same rows, while the number of panels is chosen by the
        // caller.
        const std::string more =
            selector("filter_selector", 3) +
            R"(, "gui_text_t": {"name": "retrieving_text"}, "gui_text_t": {"name": "total_records_num"},
               "gui_text_t": {"name": "query_in_progress"}, "gui_text_t": {"name": "game_mode_text"},
               "gui_elem_t": {"name": "panels", "child": {)" + panel_list + R"(}},
               "gui_elem_t": {"name": "tables", "child": {)" + table + ", " + table + "}}";
        // The screen is built as a plain menu first, because with_children needs the text of
        // menu(), and is then given its own class. The first "gui_menu_t" in the string is the
        // root's key and 10 is its length, so the quotes around it stay. "gui_menuitem_t" does not
        // match, since it goes on with "item" where the search has "_t".
        std::string root = with_children(
            menu("leaderboard_screen", R"("elements_y_grid": 40)",
                 selector("game_mode_selector", modes) + ", " + selector("difficulty_selector", modes) + ", " +
                     selector("stage_selector", 2) + ", " + named_entries({"query", "do_query", "odd", "other"})),
            more);
        root.replace(root.find("gui_menu_t"), 10, "gui_leaderboardscreen_t");
        return menu_roots(root);
    };
    // An answer is the update operation with bit 3 of its argument set; the fields of the answer
    // start at the argument's bit 4. Their lowest bit is 0 in the two boards and is the only one
    // set in answer_failure, which packs to 7 | 24 << 4 = 391. The other fields begin at bits 1,
    // 9, 11, 13, 19 and 22, so a number must not grow into its neighbour: 200 << 1 is 400 and
    // still ends below bit 9.
    const int answer_board = op(7, 8 | (60 << 1 | 1 << 9 | 22 << 13 | 1 << 19 | 1 << 22) << 4);
    const int answer_hostile = op(7, 8 | (200 << 1 | 2 << 9 | 1 << 11 | 63 << 13 | 3 << 19 | 3 << 22) << 4);
    const int answer_failure = op(7, 8 | 1 << 4);
    // tab has the same value as mark and reset, and home is 6, the plain op(6, 0) that follows key
    // presses elsewhere.
    const int tab = op(13, 32), home = op(6, 0);
    // An answer usually follows Enter on the query entry and an update. Two come at other moments:
    // one after Esc has been pressed with a query just sent, and the last one after op(1). In the
    // middle each tab is followed by op(7, 1) and a different answer: a board, a hostile board,
    // then a failure. The first presses move through the selectors, so their order in
    // leaderboard() decides where Enter lands.
    const std::string browse =
        ops({op(0, 27), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(down), dir(0), dir(down), dir(0), dir(down), dir(0),
             dir(right), dir(0), dir(up), dir(0), dir(up), dir(0), dir(right), dir(0), dir(down), dir(0), enter, op(6, 0), op(7, 7), answer_board, dir(down), dir(0), dir(page_down), dir(page_down), dir(0),
             dir(down), op(7, 7), op(7, 7), answer_board, dir(wheel_back), dir(wheel_forward), dir(page_up), dir(0),
             dir(up), dir(0), op(7, 7), answer_hostile, tab, op(7, 1), answer_board, tab, op(7, 1), answer_hostile, tab, op(7, 1),
             answer_failure, op(6, 4), op(6, 0), enter, op(6, 0), op(7, 7), answer_board, dir(moving, 300, 200),
             dir(button, 300, 200), dir(0), home, back, op(6, 0), enter, op(6, 0), op(7, 1), back, op(6, 0), op(7, 7),
             answer_board, op(1), op(7, 7), op(0, 27), op(7, 7), enter, op(6, 0), op(7, 1), op(1), op(7, 7), answer_board});
    // The arguments are the rows per table, the panels, and the elements of the mode and
    // difficulty selectors. The same presses run on ten rows, one row and none, and then on a
    // layout with one panel where the others have two.
    add_scene(sink, "leaderboard_browse.bson", "", true, browse, leaderboard(10, 2, 4));
    add_scene(sink, "leaderboard_one_row.bson", "", false, browse, leaderboard(1, 2, 1));
    add_scene(sink, "leaderboard_no_rows.bson", "", false, browse, leaderboard(0, 2, 4));
    add_scene(sink, "leaderboard_one_panel.bson", "", true, browse, leaderboard(3, 1, 2));

    // The achievement screens (registry 19 the list, 20 the details, 21 the unlocked overlay): the list
    // with both looks of twelve achievements, details lists shorter than a group's rules, the overlay
    // without its image.
    std::string looks;
    // Each achievement takes two neighbouring entries through n / 2 + 1: 0 and 1 both get level_1,
    // 18 and 19 both get level_10. The last four, 20 to 23, have no action and are marked dead,
    // which covers the remaining two achievements.
    for (int n = 0; n < 24; ++n) {
        const std::string action = n < 20 ? "level_" + std::to_string(n / 2 + 1) : "";
        looks += std::string(looks.empty() ? "" : ", ") + R"("gui_menuitem_t": {"name": "a)" + std::to_string(n) + R"(")" +
                 (action.empty() ? std::string(R"(, "target_dead": 1)") : R"(, "target_action": ")" + action + R"(")") +
                 R"(, "child": {"gui_texture_t": {"name": "title", "width": 100, "height": 20}}})";
    }
    // with_children puts the details button inside the achievements menu, while the text appended
    // after the call makes the other two screens its siblings. In the details, "criteria" has two
    // texts, "game_modes" has one and "values" has no child list at all, so code that fills them
    // has to stop at the end of the list and not at the number of rules.
    const std::string achievements =
        menu_roots(with_children(menu("achievements_screen", R"("elements_y_grid": 30)", looks),
                                 R"("gui_elem_t": {"name": "view_details_button"})") +
                   R"(, "gui_elem_t": {"name": "achievement_details_screen", "child": {"gui_text_t": {"name": "title_text"},
                       "gui_elem_t": {"name": "criteria", "child": {"gui_text_t": {}, "gui_text_t": {}}},
                       "gui_elem_t": {"name": "game_modes", "child": {"gui_text_t": {}}},
                       "gui_elem_t": {"name": "values"}}}, "gui_elem_t": {"name": "achievement_unlocked_screen"})");
    // The details screen is reached by Enter on an entry, twice, and then opened directly by index
    // 20; the overlay (21) is opened one update later. Page down and one more down move the
    // selection before the second Enter, so it is pressed on a later entry. An entity is deleted
    // after the overlay has had three updates.
    add_scene(sink, "achievements.bson", "", true,
              ops({op(0, 19), op(7, 7), op(7, 7), op(7, 7), op(7, 7), dir(down), dir(0), dir(down), dir(0), enter, op(6, 0),
                   op(7, 7), op(7, 7), op(7, 7), op(7, 7), back, op(6, 0), op(7, 7), dir(page_down), dir(0), dir(down),
                   dir(0), enter, op(6, 0), op(7, 7), op(0, 20), op(7, 7), op(0, 21), op(7, 7), op(7, 7), op(7, 7),
                   op(15, 30), op(7, 7), op(1), op(7, 7), op(1), op(7, 7)}),
              achievements);
}
