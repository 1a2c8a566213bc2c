/*
 * Fills a screen of parallel columns from the rules of one achievement group. SetAchievement has
 * to run before the opening, because OnOpen looks the group up by that hash. Build resolves the
 * elements by name, then OnOpen writes rule k into the k-th child of each of the three lists and
 * hides the children left over. A finished rule gets the completed text, an unfinished one the
 * text from ValueText.
 */
#include "Frontend/Screens/achievement_details_screen.h"

#include <cinttypes>
#include <cstdio>

#include "Core/text_database.h"
#include "Frontend/Screens/carousel_entries.h"
#include "Frontend/frontend_manager.h"
#include "Game/Scene/achievement_rules.h"
#include "Game/Scene/progress_data.h"
#include "Gui/Widgets/menu_input.h"

cUIAchievementDetailsScreen* achievement_details_screen = nullptr;

namespace {

// Counts just the children that are GUI elements, from 0, so other entities between them do not
// shift the rows. Returns null for a null list or when n is past the last element, which OnOpen
// uses as its loop end.
gui_elem_t* nth_gui_child(gui_elem_t* list, int32_t n) {
    int32_t k = 0;
    for (entity_t* c = list ? list->first_child : nullptr; c; c = c->next_sibling)
        if (gui_elem_t* g = as_gui_elem(c))
            if (k++ == n)
                return g;
    return nullptr;
}

} // namespace

cUIAchievementDetailsScreen::cUIAchievementDetailsScreen() : cUIScreen("achievement_details_screen", 0x180, 0) {
    achievement_details_screen = this;
}

cUIAchievementDetailsScreen::~cUIAchievementDetailsScreen() {
    // A newer instance may have taken the pointer over, and then it must stay.
    if (achievement_details_screen == this)
        achievement_details_screen = nullptr;
}

void cUIAchievementDetailsScreen::Build() {
    gui_elem_t* root = gui_root.get();
    const auto find = [root](const char* name) {
        return entity_ref_t<gui_elem_t>(root ? as_gui_elem(root->find_by_name(name)) : nullptr);
    };
    title_text = find("title_text");
    title_second_text = find("title_second_text");
    criteria = find("criteria");
    game_modes = find("game_modes");
    values = find("values");
}

std::string cUIAchievementDetailsScreen::ValueText(int32_t kind, uint32_t current, uint32_t target) {
    if (kind != rule_kind_one_shot && kind != rule_kind_counting)
        return {};
    // Has to come before the percentage, which divides by target.
    if (target == 0)
        return current != 0 ? "!notimpl!" : "?doubt?";
    if (kind == rule_kind_one_shot)
        return "-";
    // 64 bits: current x 100 does not wrap for a large count.
    uint64_t percent = uint64_t(current) * 100u / target;
    // Division rounds down, so 199 of 200 gives 99, and 200 of 200 is held at 99 as well: a rule
    // that is not done never reads 100%.
    if (percent > 99)
        percent = 99;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%" PRIu64 "%%", percent);
    return buffer;
}

void cUIAchievementDetailsScreen::OnOpen() {
    cUIScreen::OnOpen();
    const kdr_achievement_group_t* group = nullptr;
    // A hash of 0 matches no group. The loop does not stop at a hit, so the last of several equal
    // hashes would win.
    for (int32_t g = 0; g < achievement_group_count; ++g)
        if (achievement_group(g).name_hash == achievement.value && achievement.value != 0)
            group = &achievement_group(g);
    if (!group)
        return;
    set_element_text(title_text.get(), group->title_key ? group->title_key : "");
    set_element_text(title_second_text.get(), group->second_title_key ? group->second_title_key : "");
    const kdr_progress_data_t& progress = progress_data();
    int32_t k = 0;
    for (const kdr_achievement_rule_t* rule = group->rules; rule && rule->kind != rule_kind_end; ++rule, ++k) {
        gui_elem_t* criterion = nth_gui_child(criteria.get(), k);
        gui_elem_t* mode = nth_gui_child(game_modes.get(), k);
        gui_elem_t* value = nth_gui_child(values.get(), k);
        // An earlier opening with fewer rules may have hidden this row.
        for (gui_elem_t* e : {criterion, mode, value})
            if (e)
                e->set_visible(true);
        // These stand when no predicate runs: a counting rule then reads 0%, not one of the texts
        // for a missing target.
        uint32_t current = 0, target = 1;
        // A negative id has no flag. A set flag settles the rule, and the predicate is not asked.
        bool done = rule->id >= 0 && progress.test_flag(kdr_progress_data_t::first_rule_flag + uint32_t(rule->id));
        if (!done && rule->predicate)
            done = rule->predicate(progress, current, target);
        set_element_text(criterion, rule->key ? rule->key : "");
        const char* label = rule_mode_label(rule->mode);
        set_element_text(mode, label ? label : "");
        // The value's element shows percentages as they are: its one text is looked up here.
        if (done && (rule->kind == rule_kind_one_shot || rule->kind == rule_kind_counting))
            set_element_text(value, text_database.lookup("achievement_details:completed"));
        else if (rule->kind == rule_kind_one_shot || rule->kind == rule_kind_counting)
            set_element_text(value, ValueText(rule->kind, current, target).c_str());
    }
    // k now equals the number of rules: with three rules, children 3 and up are hidden in each
    // list, until nth_gui_child finds none.
    for (const entity_ref_t<gui_elem_t>* list : {&criteria, &game_modes, &values})
        for (int32_t n = k; gui_elem_t* e = nth_gui_child(list->get(), n); ++n)
            e->set_visible(false);
}

void cUIAchievementDetailsScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    if (IsHelplineButton(13, true) || menu_input::cancel_pressed(in)) {
        frontend_manager.PlayMenuSound(1);
        frontend_manager.PopScreen();
    }
}

void cUIAchievementDetailsScreen::OnReleaseGui() {
    title_text = title_second_text = criteria = game_modes = values = {};
}
