#pragma once
// The screens fixture for the choices between the main menu and a run: the roots of the menus and
// carousels a test gives, the user's unlocks and selections, the menu sounds counted by the report,
// and the global game data that the choices write.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Frontend/profile_data.h"
#include "Game/World/GlobalData/content_runs.h"
#include "Frontend/ui_menu_screen.h"
#include "Frontend/ui_side_scroll_menu.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "Gui/gui_texture.h"
#include "screens_fixture.h"

class ChoiceTest : public ScreensTest {
protected:
    void TearDown() override {
        memfile_clear();
        ScreensTest::TearDown();
    }
    // The scene with the roots given; with `active`, user 0 active (its records published). The
    // content holds every stage, challenge and arena the game data names.
    void start_with(const std::string& roots, bool active = true) {
        extra_children = roots;
        start();
        hold_documents();
        if (active)
            profile_system->SetActiveUser(0, 0);
    }
    // A file table holding a document for each stage, challenge and versus arena the global game data
    // names, but those `lacking`.
    void hold_documents(const std::set<std::string>& lacking = {}) {
        std::vector<std::string> names = global->stages;
        names.insert(names.end(), global->challenge_stages.begin(), global->challenge_stages.end());
        for (int32_t a = 0; a < 3; ++a)
            names.push_back(versus_arena_scene(a));
        std::vector<uint8_t> table;
        for (const std::string& name : names) {
            if (!lacking.count(name)) {
                ASSERT_TRUE(package_entry_write(table, name + ".bson", "{}", 2));
            }
        }
        memfile_clear();
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("kd_choice_memfile_" + std::to_string(getpid()) + ".bin");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        if (!table.empty()) {
            ASSERT_TRUE(memfile_load(file.string().c_str()));
        }
        std::filesystem::remove(file);
    }
    static cPlayerProfileData& data() { return *static_cast<cPlayerProfileData*>(user().data.get()); }
    static cUnlockState& unlocks() { return data().unlock_state; }
    // Menu sounds of a kind since the last call (1 confirm, 2 move, 3 refused).
    static uint32_t sounds(int kind) {
        const uint32_t n = frontend_report->menu_sounds[kind - 1];
        frontend_report->menu_sounds[kind - 1] = 0;
        return n;
    }
    // Opens the screen on the stack and lets it slide in.
    static cUIScreen* open(const char* name) {
        frontend_manager.PushScreen(name, false);
        updates(30);
        for (int k = 1; k <= 3; ++k)
            sounds(k);
        return screen(name);
    }
    static std::string top() { return frontend_manager.TopScreen() ? frontend_manager.TopScreen()->name : ""; }

    // A carousel root with `tiles` tiles and `bigs` big pictures (each with "text" and "description").
    static std::string carousel(const std::string& name, int tiles, int bigs) {
        return R"("gui_elem_t": {"name": ")" + name + R"(", "child": {)" + carousel_children(tiles, bigs) + "}}";
    }
    static std::string carousel_children(int tiles, int bigs) {
        std::string t, b;
        for (int i = 0; i < tiles; ++i)
            t += std::string(t.empty() ? "" : ", ") + R"("gui_texture_t": {"pos": [)" + std::to_string(100 * i) +
                 R"(, 300, 0], "width": 80, "height": 60})";
        for (int i = 0; i < bigs; ++i)
            b += std::string(b.empty() ? "" : ", ") +
                 R"("gui_texture_t": {"width": 400, "height": 200, "child": {"gui_text_t": {"name": "text"}, "gui_textformatter_t": {"name": "description"}}})";
        return R"("gui_elem_t": {"name": "menuitems", "child": {)" + t +
               R"(}}, "gui_elem_t": {"name": "menuitems_big", "child": {)" + b + "}}";
    }
    // One entry: its name, action and further properties, a 100 x 20 title picture.
    static std::string entry(const std::string& name, const std::string& action, const std::string& more = "",
                             const std::string& kind = "gui_menuitem_t") {
        return R"(")" + kind + R"(": {"name": ")" + name + R"(")" +
               (action.empty() ? "" : R"(, "target_action": ")" + action + R"(")") + more +
               R"(, "child": {"gui_texture_t": {"name": "title", "width": 100, "height": 20}}})";
    }
    // A menu root of that name with these entries and further children.
    static std::string menu(const std::string& name, const std::string& items, const std::string& more = "") {
        return R"("gui_menu_t": {"name": ")" + name + R"(", "child": {"gui_elem_t": {"name": "menuitems", "child": {)" +
               items + "}}" + (more.empty() ? "" : ", ") + more + "}}";
    }

    static gui_elem_t* big(cUISideScrollMenuScreen* s, int i) { return s->bigs[size_t(i)].get(); }
    static stringhash big_texture(cUISideScrollMenuScreen* s, int i) {
        return static_cast<gui_texture_t*>(big(s, i))->current_texture;
    }
    // A one-line text's text or a formatted text's markup.
    static std::string text_of(gui_elem_t* e) {
        if (e && e->is_kind_of(gui_text_t::static_class_index()))
            return static_cast<gui_text_t*>(e)->get_text();
        if (e && e->is_kind_of(gui_textformatter_t::static_class_index()))
            return static_cast<gui_textformatter_t*>(e)->get_markup();
        return "<none>";
    }
};
