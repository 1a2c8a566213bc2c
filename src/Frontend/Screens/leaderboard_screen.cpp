/*
 * Drives a leaderboard browser: menu selectors pick a board, a chosen entry raises a request, and
 * the answer is laid out as one page of rows. To start a query, the menu and input handlers set
 * query_wanted; Update turns that flag into a service call and sets query_pending, and the
 * listener hands the answer to OnQueryResult, which fills the rows. The position in the ranking is
 * the sum of window_start, scroll and highlight, so a move may shift the highlight, refill the
 * page from the fetched window or request another window. Build has to find the panels and rows
 * before a query can be sent.
 */
#include "Frontend/Screens/leaderboard_screen.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "Core/text_database.h"
#include "Frontend/Screens/carousel_entries.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Frontend/leaderboard_boards.h"
#include "Frontend/leaderboard_choice.h"
#include "Game/Scene/chronome.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/Widgets/gui_screen.h"
#include "Gui/frontend_state.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

cUILeaderboardScreen* leaderboard_screen = nullptr;

// Indexed by an entry's platform number in FillRows, so the order matters as much as the names.
const stringhash PlatformNameHashes[6] = {stringhash("win32"), stringhash("x360"), stringhash("ps3"),
                                          stringhash("vita"),  stringhash("ps4"),  stringhash("xb1")};

namespace {

// Key codes and pad button indices read by HandleResultsInput. The pad buttons used for moving are
// compared as analogue values against 0.5, so a half-pulled trigger already pages.
constexpr int key_tab = 15;
constexpr int key_home = 199;
constexpr int key_up = 200;
constexpr int key_page_up = 201;
constexpr int key_down = 208;
constexpr int key_page_down = 209;
constexpr int pad_up = 0;
constexpr int pad_down = 1;
constexpr int pad_left_trigger = 10;
constexpr int pad_right_trigger = 11;
constexpr int pad_x = 14;
constexpr int pad_y = 15;

// These tables are indexed by the current index of the matching selector, so their order has to
// follow the order of the selector's elements. OnQueryResult checks the index against literal
// sizes (4, 4 and 7), which have to change together with the tables.
constexpr const char* mode_texts[] = {"game_mode:story", "game_mode:story_coop", "game_mode:arcade",
                                      "game_mode:score_attack"};
constexpr const char* difficulty_texts[] = {"difficulty:easy", "difficulty:normal", "difficulty:hard",
                                            "difficulty:insane"};
constexpr const char* stage_texts[] = {"stage:moneta_point",   "stage:bokumono", "stage:aiborg_factory",
                                       "stage:cardinal_canyon", "stage:mirage_mountain", "stage:tira",
                                       "stage:siriad"};
// The plane, gunner and pilot tables are indexed by the digits of a chronome number: 3 planes, 3
// gunners and 7 pilots give 63 combinations. Reordering a table would relabel the runs already on
// the boards.
constexpr const char* plane_texts[] = {"planetype:merenstein:short", "planetype:soprano:short",
                                       "planetype:liberator:short"};
constexpr const char* gunner_texts[] = {"gunner:speed_up:name", "gunner:reverse:name", "gunner:reflection:name"};
constexpr const char* pilot_texts[] = {"character:argus_pytel:short",  "character:akyta_dryad:short",
                                       "character:durak:short",        "character:lynthee_ytoo:short",
                                       "character:ronotra_koss:short", "character:myryan_magusa:short",
                                       "character:garai:short"};

const float4 default_selection_color{0.0f, 0.0f, 0.0f, 1.0f};

gui_elem_t* child_named(gui_elem_t* root, const char* name) {
    return root ? as_gui_elem(root->find_by_name(name)) : nullptr;
}

// Gives an empty reference when the root is null, the name is not found or the element is of
// another kind. The kind test is what makes the static_cast valid, and callers test the reference
// instead of relying on the layout.
template <class T>
entity_ref_t<T> element_of(gui_elem_t* root, const char* name) {
    entity_t* e = root ? root->find_by_name(name) : nullptr;
    return entity_ref_t<T>(e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr);
}

void show(const entity_ref_t<gui_elem_t>& e, bool on) {
    if (gui_elem_t* g = e.get())
        g->set_visible(on);
}

void set_text(const entity_ref_t<gui_elem_t>& e, const char* text) { set_element_text(e.get(), text); }

void set_alpha(gui_elem_t* e, float a) {
    if (!e)
        return;
    float4 c = e->get_color();
    c.w = a;
    e->set_color(c);
}

// Moves the alpha by a fraction of the remaining distance: at rate 0.1 a fade from 0 to 1 goes
// 0.1, 0.19, 0.271 and so on. Rate 1 lands on the target at once, which OnOpen uses to skip the
// fade.
void ease_alpha(gui_elem_t* e, float target, float rate) {
    if (e)
        set_alpha(e, e->get_color().w + (target - e->get_color().w) * rate);
}

// A selector missing from the layout counts as its first option, so a board can still be chosen
// without it.
int32_t option_of(const entity_ref_t<gui_menuitem_selector_t>& s) {
    const gui_menuitem_selector_t* sel = s.get();
    return sel ? sel->current_index : 0;
}

bool mouse_hit(gui_elem_t* e, float x, float y) { return e && e->hit_test(x, y, true); }

} // namespace

// The listener holds no pointer to its screen and goes through the global. Testing query_pending
// drops an answer that arrives after Back or OnBeginClose has cleared the flag.
void cUILeaderboardScreen::cPRLeaderboardCallback::OnResult(int32_t operation, const cLeaderboardResult& record) {
    if (operation == leaderboard_query_operation && leaderboard_screen && leaderboard_screen->query_pending)
        leaderboard_screen->OnQueryResult(record);
}

cUILeaderboardScreen::cUILeaderboardScreen() : cUIMenuScreen("leaderboard_screen", 0x180, 0x404) {
    leaderboard_screen = this;
}

// The listener is a member of the screen, so it has to leave the service before its storage goes
// away. The global is cleared only if it still points here, so that another screen which has taken
// it over stays reachable.
cUILeaderboardScreen::~cUILeaderboardScreen() {
    if (leaderboard_service)
        leaderboard_service->RemoveCallback(&listener);
    if (leaderboard_screen == this)
        leaderboard_screen = nullptr;
}

void cUILeaderboardScreen::OnStart() {
    if (leaderboard_service)
        register_leaderboard_boards(*leaderboard_service);
}

// A query of type leaderboard_no_query counts as empty whatever its entry list holds, so FillRows
// never indexes into it.
int32_t cUILeaderboardScreen::EntryCount() const {
    if (!leaderboard_service || leaderboard_service->query.type == leaderboard_no_query)
        return 0;
    return int32_t(leaderboard_service->query.entries.size());
}

// Under the global ranking this can be far larger than the fetched window, and the difference
// tells Step that there is more to fetch. Under the other filters it equals what the answer holds.
int32_t cUILeaderboardScreen::RecordCount() const { return filter == leaderboard_range ? total : EntryCount(); }

bool cUILeaderboardScreen::LayoutUsable() const {
    return rows_per_page > 0 && panels[0].get() && panels[1].get();
}

// Looks the row up in the table shown for the current board. It returns null for a row of -1 (no
// highlight), for a table with fewer rows than rows_per_page and after the GUI is released, so
// callers can pass highlight unchecked.
const cUILeaderboardScreen::cLeaderboardRowRefs* cUILeaderboardScreen::Row(int32_t r) const {
    if (table < 0 || size_t(table) >= tables.size() || r < 0 || size_t(r) >= tables[size_t(table)].rows.size())
        return nullptr;
    return &tables[size_t(table)].rows[size_t(r)];
}

// Called after each change of view, so that the helpline in use belongs to the panel being shown.
void cUILeaderboardScreen::BindPanelHelpline(int32_t which) {
    if (gui_elem_t* panel = panels[which].get())
        BindHelpline(panel);
}

void cUILeaderboardScreen::Build() {
    cUIMenuScreen::Build();
    gui_elem_t* r = gui_root.get();
    root = entity_ref_t<gui_elem_t>(r);
    game_mode_selector = element_of<gui_menuitem_selector_t>(r, "game_mode_selector");
    difficulty_selector = element_of<gui_menuitem_selector_t>(r, "difficulty_selector");
    stage_selector = element_of<gui_menuitem_selector_t>(r, "stage_selector");
    retrieving_text = element_of<gui_elem_t>(r, "retrieving_text");
    filter_selector = element_of<gui_menuitem_selector_t>(r, "filter_selector");
    game_mode_text = element_of<gui_elem_t>(r, "game_mode_text");
    difficulty_text = element_of<gui_elem_t>(r, "difficulty_text");
    stage_text = element_of<gui_elem_t>(r, "stage_text");
    total_records = element_of<gui_elem_t>(r, "total_records");
    total_records_num = element_of<gui_elem_t>(r, "total_records_num");
    query_in_progress = element_of<gui_elem_t>(r, "query_in_progress");

    // Exactly two panels, or none: a third child is not a panel of this screen.
    panels[0] = panels[1] = entity_ref_t<gui_elem_t>();
    std::vector<gui_elem_t*> found;
    if (gui_elem_t* p = child_named(r, "panels"))
        for (entity_t* c = p->first_child; c; c = c->next_sibling)
            if (gui_elem_t* g = as_gui_elem(c))
                found.push_back(g);
    // With any other number of children both panel references stay empty, LayoutUsable answers
    // false and no query is sent.
    if (found.size() == 2) {
        for (int i = 0; i < 2; ++i) {
            panels[i] = entity_ref_t<gui_elem_t>(found[size_t(i)]);
            if (gui_elem_t* line = child_named(found[size_t(i)], "helpline"))
                AlignElementX(line, 2, float(frontend_state ? frontend_state->layout_margin : 64));
        }
    }

    tables.clear();
    // A root of another kind falls back to the row spacing of a default-constructed
    // gui_leaderboardscreen_t.
    const float dy = r && r->is_kind_of(gui_leaderboardscreen_t::static_class_index())
                         ? static_cast<gui_leaderboardscreen_t*>(r)->pos_y_delta
                         : gui_leaderboardscreen_t().pos_y_delta;
    if (gui_elem_t* t = child_named(r, "tables")) {
        for (entity_t* c = t->first_child; c; c = c->next_sibling) {
            gui_elem_t* layout = as_gui_elem(c);
            if (!layout)
                continue;
            cLeaderboardTable rec;
            rec.table = entity_ref_t<gui_elem_t>(layout);
            // Counts only the children that are GUI elements, so other entities between the rows
            // leave no gap in the spacing.
            int32_t k = 0;
            if (gui_elem_t* rows = child_named(layout, "rows")) {
                for (entity_t* rc = rows->first_child; rc; rc = rc->next_sibling) {
                    gui_elem_t* row = as_gui_elem(rc);
                    if (!row)
                        continue;
                    cLeaderboardRowRefs refs;
                    refs.row = entity_ref_t<gui_elem_t>(row);
                    refs.highlight = element_of<gui_elem_t>(row, "highlight");
                    refs.rank = element_of<gui_elem_t>(row, "rank");
                    refs.name = element_of<gui_elem_t>(row, "name");
                    refs.score = element_of<gui_elem_t>(row, "score");
                    refs.plane_type = element_of<gui_elem_t>(row, "plane_type");
                    refs.character = element_of<gui_elem_t>(row, "character");
                    refs.gunner = element_of<gui_elem_t>(row, "gunner");
                    refs.platform = element_of<gui_elem_t>(row, "platform");
                    // The layout's own vertical position is overwritten; x and z stay. With a
                    // spacing of 30, the third row (k = 2) lands at y = 60.
                    float3 p = row->get_position();
                    p.y = float(k) * dy;
                    row->set_position(p);
                    show(element_of<gui_elem_t>(row, "name_sprite"), false);
                    rec.rows.push_back(refs);
                    ClearRow(refs, "...");
                    ++k;
                }
            }
            tables.push_back(std::move(rec));
        }
    }
    // The first table sets the page size for all of them. A shorter second table is tolerated
    // because Row returns null past its end; without tables the size is 0 and LayoutUsable refuses
    // queries.
    rows_per_page = tables.empty() ? 0 : int32_t(tables[0].rows.size());
    // Five pages per fetch let the player scroll a good way before another query. The steps in
    // Step rely on this ratio: consecutive windows share one page, and W - 2R has to stay above
    // zero.
    window_size = 5 * rows_per_page;
    if (gui_menuitem_selector_t* f = filter_selector.get())
        f->reset();
}

void cUILeaderboardScreen::OnOpen() {
    cUIMenuScreen::OnOpen();
    if (leaderboard_service)
        leaderboard_service->AddCallback(&listener);
    // Cleared before anything below reads QueryBusy, so a request left from an earlier visit
    // cannot be sent or animated.
    query_pending = query_wanted = reset_position = false;
    board = leaderboard_board_none;
    table = 0;
    filter = leaderboard_range;
    window_start = 0;
    kept_highlight = 0;
    highlight = -1;
    scroll = 0;
    total = 0;
    results_repeat.Reset();
    set_text(retrieving_text, "");
    // The view is set before the Animate call, which at rate 1 snaps both panels to their final
    // alpha.
    view = view_selection;
    BindPanelHelpline(0);
    Animate(1.0f);
    if (gui_menuitem_selector_t* s = game_mode_selector.get())
        if (!s->elements.empty())
            s->current_index = 0;
    // Has to run before ChooseBoard: disabling a difficulty can move that selector's choice, and
    // the board is computed from the choice.
    UpdateSelectors();
    ChooseBoard();
    // Set directly because Animate fades the tables in the results view only.
    for (size_t i = 0; i < tables.size(); ++i)
        set_alpha(tables[i].table.get(), int32_t(i) == table ? 1.0f : 0.0f);
    ShowPlaceholders();
}

void cUILeaderboardScreen::UpdateSelectors() {
    const int32_t mode = option_of(game_mode_selector);
    if (gui_menuitem_selector_t* d = difficulty_selector.get()) {
        // Enabling first keeps the current choice on an enabled element.
        const bool on[4] = {mode < 2, mode < 3, mode >= 2, mode == 3};
        for (int32_t i = 0; i < 4; ++i)
            if (on[i])
                d->set_element_enabled(i, true);
        for (int32_t i = 0; i < 4; ++i)
            if (!on[i])
                d->set_element_enabled(i, false);
    }
    // The stage counts only in score attack, so the selector is switched off in the other modes.
    if (gui_menuitem_selector_t* s = stage_selector.get())
        s->set_enabled(mode == 3);
}

void cUILeaderboardScreen::ChooseBoard() {
    const int32_t mode = option_of(game_mode_selector);
    // The selector counts stages from 0 while the board lookup is given them from 1. The flags
    // passed are true for either story mode, for co-op story and for score attack.
    board = SelectLeaderboardBoard(mode < 2, mode == 1, mode == 3, option_of(difficulty_selector),
                                   option_of(stage_selector) + 1);
    // Arcade and score attack use the second table if the layout has one, otherwise the first.
    table = (mode == 2 || mode == 3) && tables.size() > 1 ? 1 : 0;
}

void cUILeaderboardScreen::OnItemChanged(gui_menuitem_t* item, int32_t, const ui_input_t&) {
    // A new mode can change which difficulties are enabled, so the selectors are brought up to
    // date before the board is chosen again.
    if (item && item == game_mode_selector.get()) {
        UpdateSelectors();
        ChooseBoard();
    } else if (item && (item == difficulty_selector.get() || item == stage_selector.get())) {
        ChooseBoard();
    }
}

// Only raises the request; the next Update sends it. An empty action is accepted and does nothing,
// while an unknown action or an unusable layout answers false.
bool cUILeaderboardScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t&) {
    if (action.value == 0)
        return true;
    if (action != stringhash("do_query"))
        return false;
    if (!LayoutUsable())
        return false;
    query_wanted = reset_position = true;
    retrieving_timer = 0.0f;
    // No highlight means ShowPlaceholders writes dots for the ranks too, since the old position
    // says nothing about the new board.
    highlight = kept_highlight = -1;
    filter = leaderboard_range;
    ShowPlaceholders();
    return true;
}

void cUILeaderboardScreen::Update() {
    cUIMenuScreen::Update();
    // One query runs at a time: a request made while another is pending waits here until that one
    // is answered. It is also held back while a sign-out is being handled.
    if (!frontend_manager.signed_out_pending && query_wanted && !query_pending) {
        StartQuery(reset_position);
        // Cleared after the call because StartQuery reads query_wanted to decide whether the
        // waiting animation starts over.
        query_wanted = reset_position = false;
    }
    Animate(0.1f);
}

void cUILeaderboardScreen::ShowError(int32_t code) {
    frontend_manager.ShowDialog(1, LeaderboardErrorLabel(code),
                                std::string("<k/") + LeaderboardErrorText(code) + ">", "Leaderboard::Query_Error", 0);
}

// Sends the query for the current board, filter and window. With reset it first returns to the top
// of the ranking; without it the position chosen by Step is kept, so the answer fills in around
// the player's place.
void cUILeaderboardScreen::StartQuery(bool reset) {
    if (reset) {
        window_start = 0;
        scroll = 0;
        highlight = kept_highlight = -1;
        set_text(total_records_num, "?");
    }
    // Stays in force if the service is missing, the layout is unusable or no valid board is
    // selected, and then leads to the error path below without a call to the service.
    int32_t code = leaderboard_unavailable;
    if (leaderboard_service && LayoutUsable() && board >= 0 && board < leaderboard_board_none) {
        leaderboard_service->EndQuery();
        // The entries around the player are asked for one page at a time; the other filters ask
        // for the full window of five pages.
        code = leaderboard_service->Query(board, filter, window_start,
                                          filter == leaderboard_around ? rows_per_page : window_size, column_list);
    }
    if (code == leaderboard_pending) {
        query_pending = true;
        // When called from Update the flag is still set, so the timer keeps the time already
        // waited and the dots do not jump back.
        if (!query_wanted)
            retrieving_timer = 0.0f;
        if (view == view_results)
            ShowPlaceholders();
        return;
    }
    // Any code other than pending ends the attempt: the screen shows the error and goes back to
    // the selection view, even if results were on display.
    ShowError(code);
    set_text(retrieving_text, "");
    query_wanted = false;
    view = view_selection;
    BindPanelHelpline(0);
}

void cUILeaderboardScreen::OnQueryResult(const cLeaderboardResult& record) {
    // A record without bit 1, or a failure without bit 2, is ignored and the query stays pending.
    if (!(record.flags & 1) || !(record.ok || (record.flags & 2)))
        return;
    query_pending = false;
    if (!record.ok) {
        view = view_selection;
        BindPanelHelpline(0);
        set_text(retrieving_text, "");
        // While a sign-out is being handled the failure is dropped without a dialog.
        if (!frontend_manager.signed_out_pending)
            ShowError(record.code);
        return;
    }
    if (frontend_manager.IsDialogOpen())
        frontend_manager.CloseDialog();
    // Runs on entering the results view. Later answers, after a filter change or a new window,
    // leave these texts and the filter's visuals alone, since the selectors cannot be changed from
    // here.
    if (view != view_results) {
        view = view_results;
        BindPanelHelpline(1);
        if (gui_menuitem_selector_t* f = filter_selector.get()) {
            f->update_focus(true);
            if (filter >= 0 && size_t(filter) < f->elements.size())
                f->current_index = filter;
            menuitem_visual_t visual;
            visual.title_name = stringhash("title");
            visual.lock_name = stringhash("lock");
            visual.selected = visual.selectable = true;
            visual.color = float4{1, 1, 1, 1};
            // A full fade step puts the filter in its final look at once; Animate later uses 0.1
            // for gradual changes.
            visual.fade = 1.0f;
            f->update_visuals(visual);
        }
        const int32_t mode = option_of(game_mode_selector);
        const int32_t difficulty = option_of(difficulty_selector);
        const int32_t stage = option_of(stage_selector);
        set_text(game_mode_text, mode >= 0 && mode < 4 ? mode_texts[mode] : "");
        set_text(difficulty_text, difficulty >= 0 && difficulty < 4 ? difficulty_texts[difficulty] : "");
        set_text(stage_text, mode == 3 && stage >= 0 && stage < 7 ? stage_texts[stage] : "");
        for (size_t i = 0; i < tables.size(); ++i)
            set_alpha(tables[i].table.get(), int32_t(i) == table ? 1.0f : 0.0f);
    }
    // Has to be set before FillRows, which prints it and hands it to the paging through
    // RecordCount.
    total = leaderboard_service ? leaderboard_service->query.total : 0;
    frontend_report_leaderboard(board >= 0 && board < leaderboard_board_count ? leaderboard_boards[board].name : "",
                                EntryCount(), total);
    FillRows();
}

void cUILeaderboardScreen::ClearRow(const cLeaderboardRowRefs& row, const char* text) {
    show(row.highlight, false);
    set_text(row.rank, text);
    set_text(row.name, text);
    set_text(row.score, text);
    set_text(row.plane_type, text);
    set_text(row.character, text);
    set_text(row.gunner, text);
    show(row.platform, false);
}

// Shown while waiting. When a highlight exists the position is known, so real rank numbers are
// written and the player can keep scrolling: with window_start 40 and scroll 1 the first row reads
// "42.".
void cUILeaderboardScreen::ShowPlaceholders() {
    char buffer[32];
    for (int32_t r = 0; r < rows_per_page; ++r) {
        const cLeaderboardRowRefs* row = Row(r);
        if (!row)
            continue;
        ClearRow(*row, "...");
        if (highlight >= 0) {
            std::snprintf(buffer, sizeof buffer, "%" PRId64 ".",
                          int64_t(scroll) + int64_t(window_start) + int64_t(r) + 1);
            set_text(row->rank, buffer);
        }
    }
    if (const cLeaderboardRowRefs* row = Row(highlight))
        show(row->highlight, true);
}

// Moves the marker without touching kept_highlight; callers save the new row there, otherwise the
// next FillRows would bring the old one back.
void cUILeaderboardScreen::SetHighlight(int32_t r) {
    if (const cLeaderboardRowRefs* old = Row(highlight))
        show(old->highlight, false);
    highlight = r;
    if (const cLeaderboardRowRefs* row = Row(r))
        show(row->highlight, true);
}

// Writes the visible page from the service's current answer, then restores the highlight from
// kept_highlight. It is called after an answer and after each scroll inside the window.
void cUILeaderboardScreen::FillRows() {
    // During a fetch the stored entries can belong to another window or filter than the position
    // does, so dots are shown. This also covers an answer that arrives when a newer request is
    // already waiting.
    if (QueryBusy()) {
        ShowPlaceholders();
        return;
    }
    const cLeaderboardQuery* answer = leaderboard_service ? &leaderboard_service->query : nullptr;
    const int32_t count = EntryCount();
    // A negative own_index in an answer around the player means there is no own entry to centre
    // on, so the page is emptied and no row can be highlighted.
    if (answer && answer->type == leaderboard_around && answer->own_index < 0) {
        // The number's element shows numbers as they are: the text is looked up here.
        set_text(total_records_num, text_database.lookup("leaderboard:noscore"));
        for (int32_t r = 0; r < rows_per_page; ++r)
            if (const cLeaderboardRowRefs* row = Row(r))
                ClearRow(*row, "");
        highlight = kept_highlight = -1;
        return;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", RecordCount());
    set_text(total_records_num, buffer);
    int32_t filled = 0;
    const int64_t answer_start = answer ? answer->start : 0;
    for (int32_t r = 0; r < rows_per_page; ++r) {
        const cLeaderboardRowRefs* row = Row(r);
        if (!row)
            continue;
        show(row->highlight, false);
        // 64 bits: the answer's start comes from the service and may be anything.
        const int64_t e = int64_t(scroll) - answer_start + int64_t(window_start) + r;
        if (!answer || e < 0 || e >= count) {
            ClearRow(*row, "");
            continue;
        }
        const cLeaderboardEntry& entry = answer->entries[size_t(e)];
        std::snprintf(buffer, sizeof buffer, "%d.", entry.rank);
        set_text(row->rank, buffer);
        set_text(row->name, entry.name.c_str());
        std::snprintf(buffer, sizeof buffer, "%" PRIu64, entry.columns.empty() ? 0 : entry.columns[0].AsUInt64());
        set_text(row->score, buffer);
        if (entry.columns.size() > 1) {
            // Another player's bytes: a chronome outside the table shows nothing.
            const uint32_t v = uint32_t(entry.columns[1].AsUInt64());
            chronome_parts_t parts;
            // The number splits as plane * 21 + gunner * 7 + pilot. For 40 that gives plane 40 /
            // 21 = 1, gunner (40 / 7) % 3 = 2 and pilot 40 % 7 = 5. The limit of 63 keeps all
            // three indices inside their tables.
            const bool known = v < 63 && decode_chronome(int32_t(v), parts);
            set_text(row->plane_type, known ? plane_texts[v / 21] : "");
            set_text(row->gunner, known ? gunner_texts[(v / 7) % 3] : "");
            set_text(row->character, known ? pilot_texts[v % 7] : "");
        } else {
            set_text(row->plane_type, "");
            set_text(row->gunner, "");
            set_text(row->character, "");
        }
        if (gui_elem_t* platform = row->platform.get()) {
            platform->set_visible(true);
            // An unknown platform hides all the icons. The range test comes first in the && below,
            // so the hash table is not read out of bounds.
            const bool known = entry.platform >= 0 && entry.platform < int32_t(std::size(PlatformNameHashes));
            for (entity_t* c = platform->first_child; c; c = c->next_sibling)
                if (gui_elem_t* icon = as_gui_elem(c))
                    icon->set_visible(known && c->name == PlatformNameHashes[entry.platform]);
        }
        filled = r + 1;
    }
    // Keeps the highlight on a filled row. A value of -1, left by a reset, becomes the first row;
    // with 4 rows filled, a kept row of 7 becomes 3. An empty page has no highlight.
    if (filled > 0) {
        if (kept_highlight < 0)
            kept_highlight = 0;
        else if (kept_highlight > filled - 1)
            kept_highlight = filled - 1;
    } else {
        kept_highlight = -1;
    }
    if (answer && (answer->type == leaderboard_around || answer->type == leaderboard_friends) &&
        answer->own_index >= 0 && answer->own_index < count) {
        const int64_t own = answer_start + answer->own_index;
        if (own >= window_start && own < int64_t(window_start) + rows_per_page)
            kept_highlight = answer->own_index;
    }
    highlight = kept_highlight;
    if (const cLeaderboardRowRefs* row = Row(highlight))
        show(row->highlight, true);
}

// Called once per update with rate 0.1, and with rate 1 on opening. Both panels are always eased,
// so a change of view cross-fades them.
void cUILeaderboardScreen::Animate(float rate) {
    ease_alpha(panels[0].get(), view == view_selection ? 1.0f : 0.0f, rate);
    ease_alpha(panels[1].get(), view == view_results ? 1.0f : 0.0f, rate);
    if (view == view_results) {
        for (size_t i = 0; i < tables.size(); ++i)
            ease_alpha(tables[i].table.get(), int32_t(i) == table ? 1.0f : 0.0f, rate);
        if (gui_menuitem_selector_t* f = filter_selector.get()) {
            f->update_focus(true);
            const gui_menu_t* m = menu.get();
            menuitem_visual_t visual;
            visual.title_name = stringhash("title");
            visual.lock_name = stringhash("lock");
            visual.selected = visual.selectable = true;
            visual.color = m && m->color_override_selection ? m->color_selection : default_selection_color;
            visual.fade = 0.1f;
            f->update_visuals(visual);
        }
        ease_alpha(query_in_progress.get(), QueryBusy() ? 1.0f : 0.0f, 0.1f);
    }
    if (QueryBusy()) {
        // Counts a sixtieth of a second per call. The text number changes every 0.3 seconds and
        // runs 1, 2, 3, 1: at 0.7 seconds it is 2 % 3 + 1 = 3, at 1.0 it is 3 % 3 + 1 = 1.
        retrieving_timer += 1.0f / 60.0f;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "leaderboard:retrieving:%d", int32_t(retrieving_timer / 0.3f) % 3 + 1);
        set_text(view == view_results ? query_in_progress : retrieving_text, buffer);
    }
}

// Leaves reset_position alone, so StartQuery keeps the window and scroll set by the caller. Those
// have to be set before the call, because the placeholders already number the rows from them.
void cUILeaderboardScreen::Fetch() {
    query_wanted = true;
    retrieving_timer = 0.0f;
    ShowPlaceholders();
}

// The highlighted record is w + s + h, counted from 0. Moves are tried from cheapest to dearest:
// shift the highlight, scroll inside the window, then fetch another window. The examples below
// take R = 10, so W = 50.
bool cUILeaderboardScreen::Step(int32_t action) {
    const int32_t R = rows_per_page;
    const int32_t W = window_size;
    const int32_t N = RecordCount();
    const int32_t count = EntryCount();
    const int32_t h = highlight;
    int32_t& s = scroll;
    int32_t& w = window_start;
    // Back one window: its last page ends where this one's first row was.
    const auto fetch_back = [&](int32_t new_scroll) {
        if (filter != leaderboard_range || w <= 0)
            return false;
        // Windows move by four pages and so overlap by one: from 80 the start goes back to 40, and
        // the new window covers 40 to 89. The clamp stops it from going below the first record.
        w -= W - R;
        if (w < 0)
            w = 0;
        s = new_scroll;
        Fetch();
        return true;
    };
    switch (action) {
    case action_up:
        if (h > 0) {
            SetHighlight(h - 1);
            return true;
        }
        if (s > 0) {
            --s;
            FillRows();
            return true;
        }
        // With R = 10 the scroll becomes 39. Coming from window 80, the top row is then record 40
        // + 39 = 79, exactly one above the old top row.
        return fetch_back(W - R - 1);
    case action_down:
        if (w + s + h + 1 >= N)
            return false;
        if (h + 1 == R) {
            // While a fetch is running the player may scroll on past the entries held, because
            // FillRows shows numbered placeholders; the test against N above still stops him at
            // the last record.
            if (QueryBusy() || s + h + 1 < count) {
                ++s;
                kept_highlight = R - 1;
                FillRows();
                return true;
            }
            // The bottom row is the last entry of the window and the board goes on. From w = 0, s
            // = 40 the page showed records 40 to 49; with w = 40, s = 1 it shows 41 to 50, a move
            // of one row.
            if (s + h + 1 == count && filter == leaderboard_range && w + W < N) {
                w += W - R;
                s = 1;
                Fetch();
                return true;
            }
            return false;
        }
        if (s + h + 1 < count) {
            SetHighlight(h + 1);
            return true;
        }
        return false;
    case action_page_up:
        // The first press goes to the top of the page, and further presses turn pages.
        if (h > 0) {
            SetHighlight(0);
            return true;
        }
        if (s >= R) {
            s -= R;
            FillRows();
            return true;
        }
        // The scroll becomes 50 - 20 + 1 = 31. Coming from window 80, the page shows records 71 to
        // 80, so the old window's first record is now at the bottom. If there is no earlier window
        // to fetch, the page goes to the top of this one.
        if (fetch_back(W - 2 * R + 1))
            return true;
        if (s > 0) {
            s = 0;
            FillRows();
            return true;
        }
        return false;
    case action_page_down:
        if (w + s + h + 1 >= N)
            return false;
        if (h + 1 < R) {
            // Row of the last record relative to this page; on a short final page the highlight
            // stops there instead of at the bottom row.
            const int32_t last = N - w - s - 1;
            SetHighlight(last < R - 1 ? last : R - 1);
            return true;
        }
        if (s + h + R < count) {
            // Turns a full page if its last row still lies within the board; otherwise the page is
            // placed so that it ends on the last record.
            s = s + h + w + R < N ? s + R : N - R - w;
            FillRows();
            return true;
        }
        if (count + w < N && filter == leaderboard_range && w + W < N) {
            w += W - R;
            // Turns exactly one page across the window change. With R = 10 and s = 35 at w = 0,
            // the top row was record 35; now w = 40 and s = 35 % 30 = 5, so it is record 45.
            s %= W - 2 * R;
            Fetch();
            return true;
        }
        if (w + s + R < N) {
            s = N - R - w;
            FillRows();
            return true;
        }
        return false;
    case action_filter:
        // Cycles through the three filters. The query is not sent here, so pressing again while
        // one is pending just moves on to the next filter, and the last choice is the one
        // requested.
        filter = (filter + 1) % 3;
        if (gui_menuitem_selector_t* f = filter_selector.get())
            if (size_t(filter) < f->elements.size())
                f->current_index = filter;
        query_wanted = reset_position = true;
        retrieving_timer = 0.0f;
        highlight = kept_highlight = -1;
        // The old board total no longer applies; at zero, the global ranking refuses downward
        // moves until the answer brings a new one.
        total = 0;
        ShowPlaceholders();
        return true;
    // Unlike action_up, this moves the page under the highlight, which keeps its row on screen.
    case action_scroll_up:
        if (s > 0) {
            --s;
            FillRows();
            return true;
        }
        return fetch_back(W - R - 1);
    case action_scroll_down:
        // Stops once the board's last record is in view.
        if (w + s + R >= N)
            return false;
        if (s + h + 1 < count) {
            ++s;
            FillRows();
            return true;
        }
        if (s + R == count && filter == leaderboard_range && w + W < N) {
            w += W - R;
            s = 1;
            Fetch();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The layout check guarantees at least one row per page, which Step needs: its remainder by W - 2R
// would otherwise divide by zero. The highlight is saved after each accepted step, so the next
// refill puts it back on the same row.
void cUILeaderboardScreen::Navigate(int32_t action, int32_t steps) {
    if (!LayoutUsable())
        return;
    for (int32_t i = 0; i < steps; ++i)
        if (Step(action))
            kept_highlight = highlight;
}

// Clearing both flags stops Update from sending a waiting request and makes the listener drop a
// late answer. The view is left to the caller, because from a pending first query the selection
// view is already showing.
void cUILeaderboardScreen::Back() {
    frontend_manager.PlayMenuSound(1);
    if (query_pending && leaderboard_service)
        leaderboard_service->CancelQuery();
    set_text(retrieving_text, "");
    query_pending = query_wanted = false;
}

// Routes input by state. The menu gets it only in the selection view with no query in progress, so
// the selectors cannot change the board under a running query; during one, just cancelling and the
// base screen's handling remain.
void cUILeaderboardScreen::HandleInput(const ui_input_t& in) {
    if (frontend_manager.signed_out_pending)
        return;
    if (view == view_selection && !QueryBusy()) {
        cUIMenuScreen::HandleInput(in);
        return;
    }
    if (view == view_selection) {
        if (IsHelplineButton(13, true) || menu_input::cancel_pressed(in))
            Back();
        else
            cUIScreen::HandleInput(in);
        return;
    }
    HandleResultsInput(in);
    cUIScreen::HandleInput(in);
}

void cUILeaderboardScreen::HandleResultsInput(const ui_input_t& in) {
    const float mx = in.mouse ? float(in.mouse->cursor_x) : 0.0f;
    const float my = input ? float(input->get_mouse_gui_y()) : 0.0f;
    const int32_t R = rows_per_page;
    const int32_t N = RecordCount();
    const bool moved_y = in.mouse && in.mouse->current.y != 0;
    const bool moved_x = in.mouse && in.mouse->current.x != 0;
    const bool clicked = menu_input::click(in);
    int32_t action = action_none;
    // Moving sideways picks a row only when one is already highlighted and no query is in
    // progress; vertical movement and clicks look for a row in any case.
    if (moved_y || (moved_x && !QueryBusy() && highlight >= 0) || clicked) {
        for (int32_t r = 0; r < R; ++r) {
            const cLeaderboardRowRefs* row = Row(r);
            // Rows past the last record cannot be highlighted.
            if (row && mouse_hit(row->row.get(), mx, my) && int64_t(window_start) + scroll + r < N) {
                SetHighlight(r);
                kept_highlight = r;
                break;
            }
        }
        if (clicked) {
            // The platform's entry view answers unavailable: nothing follows.
            if (leaderboard_service && highlight >= 0)
                leaderboard_service->GetEntry(scroll + highlight);
            return;
        }
    } else if (in.mouse && in.mouse->button_down(0) && mouse_hit(filter_selector.get(), mx, my)) {
        // Goes through the key repeat below like a held key, unless a key or button is held as
        // well.
        action = action_filter;
    }
    if (in.mouse && in.mouse->wheel != 0) {
        const int32_t notches = in.mouse->wheel;
        // Each wheel notch is one scroll step, applied at once and without the key repeat.
        Navigate(notches > 0 ? action_scroll_up : action_scroll_down, notches > 0 ? notches : -notches);
    }
    if (IsHelplineButton(13, true) || menu_input::cancel_pressed(in)) {
        Back();
        view = view_selection;
        BindPanelHelpline(0);
        return;
    }
    if (IsHelplineButton(12, true) || menu_input::confirm_pressed(in)) {
        if (!QueryBusy() && highlight >= 0 && leaderboard_service)
            leaderboard_service->GetEntry(scroll + highlight);
        return;
    }
    const pad_state_t* pad = in.pad;
    const auto key_held = [&](int k) { return in.keyboard && in.keyboard->key_down(k); };
    // Returns to the top by the shortest way: fetch the first window if a later one is loaded,
    // otherwise scroll to its start, otherwise just move the highlight.
    if (IsHelplineButton(15, true) || (pad && pad->button_pressed(pad_y)) || menu_input::key_pressed(in, key_home)) {
        if (window_start > 0) {
            window_start = scroll = highlight = kept_highlight = 0;
            Fetch();
        } else if (scroll > 0) {
            scroll = 0;
            kept_highlight = 0;
            FillRows();
        } else if (highlight > 0) {
            SetHighlight(0);
            kept_highlight = 0;
        }
        return;
    }
    const auto pad_value = [&](int b) { return pad ? pad->button_value(b) : 0.0f; };
    const auto stick_y = [&](int axis) { return pad ? pad->axis(axis) : 0.0f; };
    int32_t held = action_none;
    // Without a highlight there is no row to move from, so only the filter can be operated. When
    // several directions are held, up wins over down, and single rows win over pages.
    if (highlight >= 0) {
        if (pad_value(pad_up) >= 0.5f || stick_y(1) >= 0.6f || stick_y(3) >= 0.6f || key_held(key_up) ||
            IsHelplineButton(0, false))
            held = action_up;
        else if (pad_value(pad_down) >= 0.5f || stick_y(1) <= -0.6f || stick_y(3) <= -0.6f || key_held(key_down) ||
                 IsHelplineButton(1, false))
            held = action_down;
        else if (pad_value(pad_left_trigger) >= 0.5f || key_held(key_page_up) || IsHelplineButton(10, false))
            held = action_page_up;
        else if (pad_value(pad_right_trigger) >= 0.5f || key_held(key_page_down) || IsHelplineButton(11, false))
            held = action_page_down;
    }
    if (held == action_none &&
        (IsHelplineButton(14, false) || (pad && pad->button_value(pad_x) >= 0.5f) || menu_input::key_pressed(in, key_tab)))
        held = action_filter;
    if (held == action_none)
        held = action;
    // The repeat is still updated below with no action, so a key held when the focus was lost does
    // not keep stepping.
    if (frontend_state && frontend_state->focus_lost)
        held = action_none;
    // The sound plays whenever the repeat fires, even if Step then refuses the move, for example
    // at the last record.
    if (results_repeat.Update(held, false)) {
        frontend_manager.PlayMenuSound(2);
        Navigate(results_repeat.Direction(), 1);
    }
}

// Cancels what is pending and clears the flags before the listener is removed, so a closed screen
// neither waits for an answer nor sends a request.
void cUILeaderboardScreen::OnBeginClose() {
    cUIMenuScreen::OnBeginClose();
    if (query_pending && leaderboard_service)
        leaderboard_service->CancelQuery();
    query_pending = query_wanted = false;
    if (leaderboard_service)
        leaderboard_service->RemoveCallback(&listener);
}

void cUILeaderboardScreen::OnReleaseGui() {
    cUIMenuScreen::OnReleaseGui();
    // The filter is reset while its reference still exists; the references are dropped after that.
    if (gui_menuitem_selector_t* f = filter_selector.get())
        f->reset_state();
    root = {};
    // With the panels gone LayoutUsable answers false, although rows_per_page keeps its old value,
    // so no query or paging runs until Build has filled them again.
    panels[0] = panels[1] = {};
    game_mode_selector = difficulty_selector = stage_selector = filter_selector = {};
    retrieving_text = game_mode_text = difficulty_text = stage_text = total_records = total_records_num =
        query_in_progress = {};
    tables.clear();
}
