/*
 * Builds the seed documents for fuzzing a HUD scene, each a JSON-like text that joins a tree of
 * named GUI nodes to a list of packed integer operations. The node helpers return comma-separated
 * fragments without outer braces, so they can be nested or joined, and the last wrapping step puts
 * them under one scene and hands the text to the sink. Siblings often share a key, since the key
 * is the node's type and "name" tells them apart; rebuilding these texts through a map with unique
 * keys would lose nodes. Nothing is shared between seeds except the strings reused inside the
 * registration body.
 */
#include <string>

#include "seeds/document_seeds.h"

namespace {

// The code takes the low four bits and the argument everything above, so op(1, 15) is 1 | 240 =
// 241. A code above 15 would spill into the argument. Callers pack smaller fields into the
// argument the same way: op(6, 9 | (40 << 4)) has argument 649 and gives 10390.
constexpr int op(int code, int arg = 0) { return code | (arg << 4); }

std::string ops(std::initializer_list<int> list) {
    std::string s = "[";
    // The opening bracket is already in the string, so a size above 1 means a number has been
    // written and a comma is due. An empty list gives "[]".
    for (int v : list)
        s += (s.size() > 1 ? ", " : "") + std::to_string(v);
    return s + "]";
}

// Names count from pool_0, so pools(10) ends at pool_9. There is no leading or trailing comma, and
// zero gives an empty string, which still fits between the braces of a "child" object.
std::string pools(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::string(i ? ", " : "") + R"("gui_elem_t": {"name": "pool_)" + std::to_string(i) +
             R"(", "child": {"gui_texture_t": {"name": "texture"}, "gui_texture_t": {"name": "glow"}}})";
    return s;
}

// The HUD screen's nodes; the bar widths as given.
std::string hud_nodes(int bar_width) {
    // The same number goes into two nodes, the rank's "bar" and the "texture" under the gunner's
    // "bar"; no other node here gets a width.
    const std::string w = std::to_string(bar_width);
    // with_widgets searches this text for the boss node and for the two prologue nodes, matching
    // spaces and the trailing comma exactly. Those pieces must stay on one line each and be edited
    // in both places together. The text must also end without a comma, because more nodes may be
    // appended to it.
    return R"("gui_elem_t": {"name": "subtitle_items"}, "gui_elem_t": {"name": "enemy"},
        "gui_elem_t": {"name": "boss", "child": {"gui_elem_t": {"name": "boss_hp_bar"}}},
        "gui_elem_t": {"name": "cutscene_text"},
        "gui_elem_t": {"name": "stage_info", "child": {"gui_text_t": {"name": "stage_label"}, "gui_text_t": {"name": "stage"},
            "gui_text_t": {"name": "difficulty"}, "gui_text_t": {"name": "total_playtime_label"},
            "gui_text_t": {"name": "total_playtime"}}},
        "gui_elem_t": {"name": "gui_main", "child": {
            "gui_elem_t": {"name": "playerui_0", "child": {
                "gui_elem_t": {"name": "timeleft", "child": {"gui_text_t": {"name": "integerpart_text"},
                    "gui_text_t": {"name": "fractionalpart_text"}}},
                "gui_elem_t": {"name": "score_rank_head", "child": {"gui_texture_t": {"name": "head"},
                    "gui_elem_t": {"name": "score", "child": {"gui_text_t": {"name": "text"}}},
                    "gui_text_t": {"name": "multiplier_text"},
                    "gui_elem_t": {"name": "rank", "child": {"gui_texture_t": {"name": "level"},
                        "gui_texture_t": {"name": "bar", "width": )" + w + R"(}}}}},
                "gui_elem_t": {"name": "gunner_panel", "child": {
                    "gui_elem_t": {"name": "gunner", "child": {
                        "gui_elem_t": {"name": "name", "child": {"gui_texture_t": {"name": "texture"}, "gui_texture_t": {"name": "glow"}}},
                        "gui_elem_t": {"name": "bar", "child": {"gui_texture_t": {"name": "texture", "width": )" + w + R"(}}}}},
                    "gui_elem_t": {"name": "firepower", "child": {"gui_elem_t": {"name": "pools", "child": {)" + pools(10) + R"(}}}},
                    "gui_elem_t": {"name": "subweapon", "child": {
                        "gui_elem_t": {"name": "name", "child": {"gui_texture_t": {"name": "texture"}, "gui_texture_t": {"name": "glow"}}},
                        "gui_elem_t": {"name": "pools", "child": {)" + pools(5) + R"(}}}}}}}},
            "gui_elem_t": {"name": "time_extend", "child": {"gui_text_t": {"name": "integerpart_text"},
                "gui_text_t": {"name": "fractionalpart_text"}}},
            "gui_elem_t": {"name": "extra", "child": {"gui_texture_t": {"name": "time_extend_texture"},
                "gui_texture_t": {"name": "shield_texture"}}}}},
        "gui_elem_t": {"name": "prologue_route_selector"}, "gui_elem_t": {"name": "prologue_instructions"},
        "gui_elem_t": {"name": "texttyper", "child": {"gui_elem_t": {"name": "texts", "child": {"gui_text_t": {}}}}},
        "gui_texture_t": {"name": "start_fade_texture"}, "gui_texture_t": {"name": "fade_white_texture"},
        "gui_texture_t": {"name": "fade_texture"})";
}

// The boss bar with that many parts, bases and separators; the route selector with that many highlights;
// the instruction groups with the first instruction's node for each preset.
std::string widget_nodes(int parts, int bases, int separators, int highlights) {
    // Makes one named element holding n textures called x0, x1 and so on; the numbering restarts
    // in each list. The extra attributes in "more" follow the name directly, so a non-empty value
    // has to bring its own leading comma. With n at 0 the element is still there, with an empty
    // "child".
    auto list = [](const char* name, int n, const char* more) {
        std::string s = std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {)";
        for (int i = 0; i < n; ++i)
            s += std::string(i ? ", " : "") + R"("gui_texture_t": {"name": "x)" + std::to_string(i) + "\"" + more + "}";
        return s + "}}";
    };
    // Each group has the same two inner elements, and only the group's name and the first
    // texture's name vary. The inner names therefore repeat across the three groups and identify a
    // node only together with its group.
    auto group = [](const char* name, const char* preset) {
        return std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {"gui_elem_t": {"name": "prologue_instructions_01",
            "child": {"gui_texture_t": {"name": ")" + preset + R"("}, "gui_texture_t": {"name": "controller"}}},
            "gui_elem_t": {"name": "prologue_instructions_01_second", "child": {"gui_texture_t": {"name": "instruction"},
            "gui_texture_t": {"name": "controller"}}}}})";
    };
    // The counts change only the lengths of the four lists. The frame textures, the three
    // instruction groups and the text group are the same in every result, and only "base" and
    // "keretfent" get the width of 400.
    return R"("gui_elem_t": {"name": "boss", "child": {"gui_elem_t": {"name": "boss_hp_bar", "child": {
        "gui_texture_t": {"name": "base", "width": 400}, "gui_texture_t": {"name": "keretfent", "width": 400},
        "gui_texture_t": {"name": "keretlent"}, "gui_texture_t": {"name": "keretbal"}, "gui_texture_t": {"name": "keretjobb"}, )" +
           list("parts", parts, R"(, "height": 20)") + ", " + list("part_bases", bases, R"(, "height": 20)") + ", " +
           list("separators", separators, "") + R"(}}}},
        "gui_elem_t": {"name": "prologue_route_selector", "child": {)" + list("menu_highlights", highlights, R"(, "width": 5, "height": 5)") +
           R"(}}, "gui_elem_t": {"name": "prologue_instructions", "child": {)" + group("controller_group", "type_a") + ", " +
           group("mouse_group", "mouse_b") + ", " + group("keyboard_group", "keyboard_c") +
           R"(, "gui_elem_t": {"name": "text_group", "child": {"gui_textformatter_t": {"name": "text"}}}}})";
}

// The full HUD with its boss node and prologue widgets replaced by those of widget_nodes.
std::string with_widgets(std::string hud, const std::string& widgets) {
    // Each search text includes its trailing comma, so cutting it out leaves the neighbouring
    // nodes separated by exactly one comma.
    for (const char* old : {R"("gui_elem_t": {"name": "boss", "child": {"gui_elem_t": {"name": "boss_hp_bar"}}},)",
                            R"("gui_elem_t": {"name": "prologue_route_selector"}, "gui_elem_t": {"name": "prologue_instructions"},)"}) {
        const size_t at = hud.find(old);
        // Calling erase with npos would throw, so a text that isn't found is skipped. The new
        // widgets are appended regardless, which means a mismatch would leave the bare node in
        // place beside its replacement.
        if (at != std::string::npos)
            hud.erase(at, std::string(old).size());
    }
    // The replacements become the last siblings, after the fade textures, rather than taking the
    // old nodes' positions. The joining comma needs a hud that is not empty and does not end in
    // one.
    return hud + ", " + widgets;
}

void add_hud(seed_sink_t& sink, const char* name, const std::string& children, const std::string& op_list) {
    // Five braces are open where the children go in: the document, the scene, its "child", the
    // game screen and its "child". The closing run of five matches them, so the children must be
    // balanced in themselves.
    const std::string text = R"({"gui_scene_t": {"ingame": true, "fuzz_ops": )" + op_list +
                             R"(, "child": {"gui_elem_t": {"name": "game_screen", "child": {)" + children + "}}}}}";
    // The pointer refers to a local string and is valid only until this function returns.
    add_bson_seed(sink, name, text.c_str());
}

} // namespace

KD_FUZZ_SEEDS(hud_scene) {
    // Most seeds share this tree with bar widths of 200, directly or through with_widgets. The
    // sparse seed writes its own few nodes, and the last one builds a tree with zero widths.
    const std::string full = hud_nodes(200);
    // Play through the fade-in, pick-ups, time changes, the menu, then each end.
    add_hud(sink, "play", full,
            ops({op(1, 15), op(1, 15), op(3, 0), op(3, 1 | 16), op(3, 2), op(3, 3), op(3, 7), op(7, 2450),
                 op(7, 1), op(9, 190), op(1, 5), op(9, 0), op(1, 5), op(0, 1), op(1, 3), op(0, 2), op(13, 1),
                 op(1, 5), op(2, 2), op(1, 15), op(1, 15), op(1, 15), op(1, 15), op(1, 15), op(1, 15),
                 op(1, 15), op(1, 15), op(1, 15)}));
    // A stage restart waiting for the stage, the stage deleted under the screen with its HUD.
    add_hud(sink, "restart_delete", full,
            ops({op(10, 1), op(1, 15), op(1, 15), op(2, 0), op(1, 15), op(1, 15), op(1, 15), op(1, 15),
                 op(8, 3), op(1, 3), op(11), op(1, 15), op(2, 4), op(1, 15)}));
    // The story prologue with its widgets and instructions.
    add_hud(sink, "prologue", full,
            ops({op(6, 0 | (9 << 4)), op(6, 2 | (8 << 4)), op(1, 15), op(4, 0), op(1, 5), op(5), op(4, 1 | (1 << 2)),
                 op(4, 2 | (5 << 2)), op(1, 5), op(5), op(2, 1), op(1, 15), op(2, 6), op(12, 1), op(1, 3)}));
    // Missing and odd nodes, deleted nodes, zero widths, absurd values.
    add_hud(sink, "sparse", R"("gui_elem_t": {"name": "gui_main", "child": {"gui_text_t": {"name": "playerui_0"}}},
            "gui_text_t": {"name": "boss"}, "gui_elem_t": {"name": "stage_info"})",
            ops({op(1, 15), op(6, 8 | (5000 << 4)), op(6, 6 | (100 << 4)), op(6, 9 | (300 << 4)), op(7, 9999),
                 op(1, 4), op(2, 6), op(3, 9), op(2, 3), op(1, 15)}));
    // The boss fight: lists through the handler and straight, enemies hit, destroyed and deleted, the bar
    // folding; more segments than parts, no parts, more bases and separators than parts.
    const int boss_list = 3 | (0 << 4) | (5 << 7) | (2 << 10);                      // e0, "", e2
    // Above the low four bits come three-bit fields, starting at bits 4, 7, 10, 13 and 16. Here
    // they hold 1, 5, 2, 5 and 6, which gives 436889.
    const int long_list = 9 | (1 << 4) | (5 << 7) | (2 << 10) | (5 << 13) | (6 << 16); // e1 "" e2 "" 6.0 ...
    // The sub-operation has three bits, with the list directly above it. Adding 8 to sub therefore
    // sets the list's lowest bit: boss(4 | 8, 0x30) equals boss(4, 0x31), and both give 25396. The
    // list ends up shifted by 3 + 2 + 4 = 9 bits in all, so it must stay below 2^22 to fit a
    // 32-bit int; long_list does.
    auto boss = [](int sub, int list) { return op(4, 3 | ((sub | (list << 3)) << 2)); };
    // Three seeds use this one string, so an edit here changes all of them. The later boss(2, 0)
    // repeats the sub-operation of boss(2, long_list) with an all-zero list, and packs to 180.
    const std::string boss_ops =
        ops({op(1, 15), boss(0, boss_list), op(1, 15), boss(4 | 8, 0x30), boss(5, 0x50), op(1, 15), boss(6, 0),
             boss(6 | 8, 0), op(1, 15), op(1, 15), op(1, 15), op(1, 15), op(1, 15), op(1, 15), op(1, 15),
             boss(2, long_list), op(1, 15), boss(7, 0), op(1, 15), boss(1, 0), boss(3, 0), op(1, 15),
             boss(2, 0), op(1, 15), op(1, 15), op(1, 15), op(1, 15), op(1, 15), op(1, 15)});
    // The operations stay the same for this seed and the next two, so any difference in behaviour
    // comes from the node counts alone. This is the even case, with three of everything.
    add_hud(sink, "boss_bar", with_widgets(full, widget_nodes(3, 3, 3, 3)), boss_ops);
    // One part, x0, stands against bases x0 to x3 and separators x0 to x4, and "menu_highlights"
    // has no children.
    add_hud(sink, "boss_bar_few_parts", with_widgets(full, widget_nodes(1, 4, 5, 0)), boss_ops);
    add_hud(sink, "boss_bar_no_parts", with_widgets(full, widget_nodes(0, 2, 2, 1)), boss_ops);
    // The prologue's widgets with their nodes: the selector moved, hovered and chosen, the instruction
    // pages turned by each device, one closed early.
    add_hud(sink, "prologue_widgets", with_widgets(full, widget_nodes(2, 2, 2, 3)),
            ops({op(6, 0 | (9 << 4)), op(6, 2 | (8 << 4)), op(1, 15), op(4, 0 | (9 << 2)), op(1, 15), op(0, 32),
                 op(0, 32), op(0, 64), op(0, 3 << 8), op(0, 16), op(1, 15), op(4, 0), op(1, 15), op(0, 128), op(1, 15),
                 op(4, 1 | (1 << 2)), op(1, 15), op(0, 4), op(1, 15), op(0, 8), op(1, 15), op(0, 16), op(1, 15),
                 op(4, 1 | (3 << 2)), op(1, 15), op(12, 0), op(1, 5), op(5), op(4, 1 | (3 << 2)), op(1, 15),
                 op(0, 4), op(1, 15), op(1, 15), op(0, 4), op(1, 15), op(1, 15)}));
    // Codes 14 and 15 are used only in this seed, and 15 is the highest code that fits the four
    // bits. The boss and prologue nodes stay bare here because with_widgets isn't applied.
    add_hud(sink, "zero_width", hud_nodes(0),
            ops({op(6, 9 | (40 << 4)), op(14, 3), op(14, 40), op(14, 77), op(1, 15), op(15, 1), op(15, 0),
                 op(1, 15), op(2, 5), op(1, 15)}));
}
