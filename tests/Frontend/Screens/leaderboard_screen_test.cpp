#include <gtest/gtest.h>

#include <string>

#include "Core/text_database.h"
#include "Frontend/Screens/leaderboard_screen.h"
#include "Frontend/leaderboard_boards.h"
#include "Frontend/leaderboard_choice.h"
#include "Frontend/leaderboard_win32.h"
#include "Frontend/online_session.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/ui_input.h"
#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"
#include "Platform/System/clock.h"
#include "choice_fixture.h"

namespace {

namespace online = platform::online;

// A service whose queries stay pending until the test answers them from a board of `records` entries.
class query_board_t : public scripted_leaderboard_t {
public:
    int32_t request = leaderboard_pending;
    int queries = 0;
    int cancels = 0;
    int32_t records = 0;
    int32_t own = -1;      // the player's rank offset, -1 none
    uint64_t details = 0;  // column 1 of every entry
    int32_t platform = 0;
    std::string name = "player";

    // The open query's answer: a range from its start, the entries around the player, or the first
    // `records` entries as friends.
    void answer() {
        int32_t from = query.start, n = query.count;
        if (query.type == leaderboard_around) {
            if (own < 0) {
                n = 0;
            } else {
                from = own - n / 2 < 0 ? 0 : own - n / 2;
            }
        } else if (query.type == leaderboard_friends) {
            from = 0;
            n = records;
        }
        query.start = from;
        query.total = records;
        query.entries.clear();
        for (int32_t i = from; i < from + n && i < records; ++i) {
            cLeaderboardEntry e;
            e.name = name + std::to_string(i);
            e.rank = i + 1;
            e.columns = {cLeaderboardRow::UInt64(0, uint64_t(0xFFFFFFFFFFull) - uint64_t(i)),
                         cLeaderboardRow::UInt64(1, details)};
            e.platform = platform;
            query.entries.push_back(e);
        }
        query.own_index = own >= from && own < from + int32_t(query.entries.size()) ? own - from : -1;
        NotifyQuery(leaderboard_ok);
    }
    void fail(int32_t code) { NotifyQuery(code); }

protected:
    int32_t RequestEntries() override {
        ++queries;
        return request;
    }
    int32_t SubmitCancel() override {
        ++cancels;
        return leaderboard_ok;
    }
};

class LeaderboardScreen : public ChoiceTest {
protected:
    void SetUp() override {
        ChoiceTest::SetUp();
        Leaderboard_Destroy();
        service = new query_board_t();
        leaderboard_service = service;
        board = service;
    }

    static std::string text(const char* name) { return R"("gui_text_t": {"name": ")" + std::string(name) + R"("})"; }
    static std::string selector(const char* name, int n, bool in_menu = true) {
        std::string list;
        for (int i = 0; i < n; ++i)
            list += (list.empty() ? "" : ", ") + std::string(R"("gui_elem_t": {"name": "list_element"})");
        return R"("gui_menuitem_selector_t": {"name": ")" + std::string(name) + R"(")" +
               (in_menu ? R"(, "target_action": "set")" : "") + R"(, "child": {)" + list + "}}";
    }
    // A table of `rows` rows; with details the plane, pilot, gunner and platform columns.
    static std::string table(int rows, bool details) {
        std::string r;
        for (int i = 0; i < rows; ++i) {
            r += std::string(r.empty() ? "" : ", ") +
                 R"("gui_elem_t": {"pos": [5, 99, 2], "width": 400, "height": 20, "child": {"gui_elem_t": {"name": "highlight"}, )" +
                 text("rank") + ", " + text("name") + ", " + text("score") + ", " +
                 R"("gui_elem_t": {"name": "name_sprite"})";
            if (details)
                r += ", " + text("plane_type") + ", " + text("character") + ", " + text("gunner") +
                     R"(, "gui_elem_t": {"name": "platform", "child": {"gui_elem_t": {"name": "win32"}, "gui_elem_t": {"name": "x360"}, "gui_elem_t": {"name": "xb1"}}})";
            r += "}}";
        }
        return R"("gui_elem_t": {"child": {"gui_elem_t": {"name": "rows")" + (r.empty() ? "" : R"(, "child": {)" + r + "}") +
               "}}}";
    }
    // The screen's layout: R rows per table, the number of panels.
    static std::string layout(int rows, int panel_count = 2) {
        std::string panels;
        for (int i = 0; i < panel_count; ++i)
            panels += std::string(panels.empty() ? "" : ", ") + R"("gui_elem_t": {"child": {"gui_elem_t": {"name": "helpline"}}})";
        std::string s = R"("gui_elem_t": {"name": "menuitems", "child": {)" + selector("game_mode_selector", 4) + ", " +
                        selector("difficulty_selector", 4) + ", " + selector("stage_selector", 7) + ", " +
                        entry("query", "do_query") + "}}, " + selector("filter_selector", 3, false);
        for (const char* t : {"retrieving_text", "game_mode_text", "difficulty_text", "stage_text", "total_records",
                              "total_records_num", "query_in_progress"})
            s += ", " + text(t);
        s += R"(, "gui_elem_t": {"name": "panels")" + (panels.empty() ? "" : R"(, "child": {)" + panels + "}") + "}";
        s += R"(, "gui_elem_t": {"name": "tables", "child": {)" + table(rows, false) + ", " + table(rows, true) + "}}";
        return s;
    }

    cUILeaderboardScreen* open_screen(int rows, int panel_count = 2) {
        root_children["leaderboard_screen"] = layout(rows, panel_count);
        start_with("");
        return static_cast<cUILeaderboardScreen*>(open("leaderboard_screen"));
    }
    static bool choose(cUILeaderboardScreen* s, const char* action) {
        return s->OnItemChosen(0, 0, stringhash(action), get_ui_input());
    }
    // "do_query", the query sent at the next update and answered.
    void query(cUILeaderboardScreen* s) {
        ASSERT_TRUE(choose(s, "do_query"));
        frontend_manager.Update();
        ASSERT_TRUE(s->query_pending);
        service->answer();
    }
    static std::string row_text(cUILeaderboardScreen* s, int r, const char* field) {
        const auto& row = s->tables[size_t(s->table)].rows[size_t(r)];
        const entity_ref_t<gui_elem_t>* refs[] = {&row.rank, &row.name, &row.score, &row.plane_type, &row.character,
                                                  &row.gunner};
        const char* names[] = {"rank", "name", "score", "plane_type", "character", "gunner"};
        for (int i = 0; i < 6; ++i)
            if (std::string(field) == names[i])
                return text_of(refs[i]->get());
        return "?";
    }
    static bool highlighted(cUILeaderboardScreen* s, int r) {
        return s->tables[size_t(s->table)].rows[size_t(r)].highlight.get()->is_visible();
    }

    query_board_t* service = nullptr;
};

// The frontend's start registers the twenty boards; "do_query" sends the chosen board, the global
// range from rank 0 and five pages; the answer fills the results view.
TEST_F(LeaderboardScreen, AQueryFillsTheResults) {
    service->boards.clear();
    cUILeaderboardScreen* s = open_screen(10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(service->boards.size(), 20u);
    EXPECT_EQ(s->view, cUILeaderboardScreen::view_selection);
    EXPECT_EQ(s->rows_per_page, 10);
    EXPECT_EQ(s->window_size, 50);
    EXPECT_EQ(s->tables[0].rows[3].row.get()->get_position().y, 90.0f);
    EXPECT_EQ(s->tables[0].rows[3].row.get()->get_position().x, 5.0f);

    // Arcade normal: the arcade table, the board of the choice rule.
    s->game_mode_selector.get()->current_index = 2;
    s->OnItemChanged(s->game_mode_selector.get(), 0, get_ui_input());
    EXPECT_FALSE(s->difficulty_selector.get()->elements[0].enabled);
    EXPECT_TRUE(s->difficulty_selector.get()->elements[2].enabled);
    EXPECT_FALSE(s->stage_selector.get()->is_enabled());
    EXPECT_EQ(s->table, 1);
    const int32_t expected = SelectLeaderboardBoard(false, false, false, s->difficulty_selector.get()->current_index, 1);
    EXPECT_EQ(s->board, expected);

    service->records = 7;
    service->details = 22; // plane 1, gunner 0, pilot 1
    service->platform = 1;
    EXPECT_TRUE(choose(s, "do_query"));
    EXPECT_EQ(service->queries, 0);
    frontend_manager.Update();
    EXPECT_EQ(service->queries, 1);
    EXPECT_EQ(service->query.board_id, expected);
    EXPECT_EQ(service->query.type, leaderboard_range);
    EXPECT_EQ(service->query.start, 0);
    EXPECT_EQ(service->query.count, 50);
    EXPECT_EQ(text_of(s->retrieving_text.get()), "leaderboard:retrieving:1");
    updates(18);
    EXPECT_EQ(text_of(s->retrieving_text.get()), "leaderboard:retrieving:2");
    updates(18);
    EXPECT_EQ(text_of(s->retrieving_text.get()), "leaderboard:retrieving:3");
    updates(18);
    EXPECT_EQ(text_of(s->retrieving_text.get()), "leaderboard:retrieving:1");

    service->answer();
    EXPECT_EQ(s->view, cUILeaderboardScreen::view_results);
    EXPECT_EQ(text_of(s->game_mode_text.get()), "game_mode:arcade");
    EXPECT_EQ(text_of(s->total_records_num.get()), "7");
    EXPECT_EQ(row_text(s, 0, "rank"), "1.");
    EXPECT_EQ(row_text(s, 6, "name"), "player6");
    EXPECT_EQ(row_text(s, 0, "score"), "1099511627775");
    EXPECT_EQ(row_text(s, 2, "plane_type"), "planetype:soprano:short");
    EXPECT_EQ(row_text(s, 2, "character"), "character:akyta_dryad:short");
    EXPECT_EQ(row_text(s, 2, "gunner"), "gunner:speed_up:name");
    EXPECT_EQ(row_text(s, 7, "rank"), "");
    const auto& row = s->tables[1].rows[0];
    EXPECT_TRUE(row.platform.get()->is_visible());
    EXPECT_FALSE(static_cast<gui_elem_t*>(row.platform.get()->find_by_name("win32"))->is_visible());
    EXPECT_TRUE(static_cast<gui_elem_t*>(row.platform.get()->find_by_name("x360"))->is_visible());
    EXPECT_EQ(s->highlight, 0);
    EXPECT_TRUE(highlighted(s, 0));
    // The report names the board shown with its entries and records.
    ASSERT_EQ(frontend_report->leaderboards.size(), 1u);
    EXPECT_EQ(frontend_report->leaderboards[0].board, leaderboard_boards[expected].name);
    EXPECT_EQ(frontend_report->leaderboards[0].entries, 7);
    EXPECT_EQ(frontend_report->leaderboards[0].total, 7);

    // 7 entries on a 10-row page: page down stops on the last entry.
    s->Navigate(cUILeaderboardScreen::action_page_down, 1);
    EXPECT_EQ(s->highlight, 6);
    EXPECT_TRUE(highlighted(s, 6));
    EXPECT_FALSE(highlighted(s, 0));
    s->Navigate(cUILeaderboardScreen::action_down, 1);
    EXPECT_EQ(s->highlight, 6);
}

// Another player's bytes: a detail value past the chronomes and an unknown platform show nothing; a
// long name is cut by the text.
TEST_F(LeaderboardScreen, HostileEntriesShowNothing) {
    cUILeaderboardScreen* s = open_screen(4);
    s->game_mode_selector.get()->current_index = 3;
    s->OnItemChanged(s->game_mode_selector.get(), 0, get_ui_input());
    for (uint64_t details : {uint64_t(63), uint64_t(0xFFFFFFFF), uint64_t(0x7FFFFFFF00000040ull)}) {
        for (int32_t platform : {-1, 6, 8, 0x7FFFFFFF}) {
            service->records = 3;
            service->details = details;
            service->platform = platform;
            service->name = std::string(5000, 'n');
            query(s);
            EXPECT_EQ(row_text(s, 0, "plane_type"), "");
            EXPECT_EQ(row_text(s, 0, "character"), "");
            EXPECT_EQ(row_text(s, 0, "gunner"), "");
            gui_elem_t* icons = s->tables[1].rows[0].platform.get();
            for (entity_t* c = icons->first_child; c; c = c->next_sibling)
                EXPECT_FALSE(static_cast<gui_elem_t*>(c)->is_visible());
        }
    }
    // The low 32 bits carry the chronome.
    service->details = 0x1234567800000000ull | 62;
    service->platform = 5;
    query(s);
    EXPECT_EQ(row_text(s, 0, "plane_type"), "planetype:liberator:short");
    EXPECT_EQ(row_text(s, 0, "gunner"), "gunner:reflection:name");
    EXPECT_EQ(row_text(s, 0, "character"), "character:garai:short");
    EXPECT_TRUE(static_cast<gui_elem_t*>(s->tables[1].rows[0].platform.get()->find_by_name("xb1"))->is_visible());
}

// Paging over windows of the global ranking: R = 10, W = 50, 100 entries.
TEST_F(LeaderboardScreen, TheWindowMovesPastItsEnds) {
    cUILeaderboardScreen* s = open_screen(10);
    service->records = 100;
    query(s);
    ASSERT_EQ(s->EntryCount(), 50);

    // Past the window's last entry: the start moves by W - R, the page one row further down.
    s->scroll = 40;
    s->FillRows();
    s->Navigate(cUILeaderboardScreen::action_page_down, 1);
    EXPECT_EQ(s->highlight, 9);
    s->Navigate(cUILeaderboardScreen::action_down, 1);
    EXPECT_TRUE(s->query_wanted);
    EXPECT_EQ(s->window_start, 40);
    EXPECT_EQ(s->scroll, 1);
    frontend_manager.Update();
    EXPECT_EQ(service->query.start, 40);
    EXPECT_EQ(service->query.count, 50);
    service->answer();
    EXPECT_EQ(s->highlight, 9);
    EXPECT_EQ(row_text(s, 9, "rank"), "51.");
    EXPECT_EQ(row_text(s, 0, "rank"), "42.");

    // Back over the window's start: the previous window, ending one row above.
    s->Navigate(cUILeaderboardScreen::action_page_up, 1);
    EXPECT_EQ(s->highlight, 0);
    s->Navigate(cUILeaderboardScreen::action_up, 1);
    EXPECT_EQ(s->scroll, 0);
    EXPECT_EQ(row_text(s, 0, "rank"), "41.");
    s->Navigate(cUILeaderboardScreen::action_up, 1);
    EXPECT_TRUE(s->query_wanted);
    EXPECT_EQ(s->window_start, 0);
    EXPECT_EQ(s->scroll, 39);
    frontend_manager.Update();
    service->answer();
    EXPECT_EQ(row_text(s, 0, "rank"), "40.");
    EXPECT_EQ(s->highlight, 0);

    // The last page of the board, then nothing further.
    s->window_start = 40;
    s->scroll = 1;
    frontend_manager.Update();
    s->query_wanted = true;
    frontend_manager.Update();
    service->answer();
    int fetches = 0;
    for (int i = 0; i < 10; ++i) {
        s->Navigate(cUILeaderboardScreen::action_page_down, 1);
        if (s->query_wanted) {
            ++fetches;
            frontend_manager.Update();
            service->answer();
        }
    }
    EXPECT_EQ(fetches, 1); // window 40 to 89, then 80 to 99
    EXPECT_EQ(s->window_start, 80);
    EXPECT_EQ(s->window_start + s->scroll + s->highlight, 99);
    EXPECT_EQ(row_text(s, s->highlight, "rank"), "100.");
    s->Navigate(cUILeaderboardScreen::action_scroll_down, 3);
    EXPECT_EQ(row_text(s, 9, "rank"), "100.");

    // Home from a later window fetches rank 0 and highlights the first row.
    tap_key(199);
    EXPECT_EQ(s->window_start, 0);
    EXPECT_EQ(service->query.start, 0);
    service->answer();
    EXPECT_EQ(s->highlight, 0);
    EXPECT_EQ(row_text(s, 0, "rank"), "1.");
}

// The filter cycles global, around, friends, global, each from rank 0; around without an own entry
// says so in the text of "no score" (the number's element shows numbers as they are); friends page
// over their answer alone.
TEST_F(LeaderboardScreen, TheFilterCycles) {
    const uint32_t no_score_key = stringhash("leaderboard:noscore").value;
    text_database.tables[0][no_score_key] = "No score";
    cUILeaderboardScreen* s = open_screen(10);
    service->records = 100;
    query(s);
    s->Navigate(cUILeaderboardScreen::action_page_down, 3);
    const int32_t types[] = {leaderboard_around, leaderboard_friends, leaderboard_range};
    for (int32_t type : types) {
        s->Navigate(cUILeaderboardScreen::action_filter, 1);
        EXPECT_EQ(s->filter, type);
        EXPECT_EQ(s->filter_selector.get()->current_index, type);
        frontend_manager.Update();
        EXPECT_EQ(service->query.type, type);
        EXPECT_EQ(s->window_start, 0);
        EXPECT_EQ(s->scroll, 0);
        EXPECT_EQ(service->query.count, type == leaderboard_around ? 10 : 50);
        service->records = type == leaderboard_friends ? 15 : 100;
        service->answer();
        if (type == leaderboard_around) {
            EXPECT_EQ(text_of(s->total_records_num.get()), "No score");
            EXPECT_EQ(row_text(s, 0, "name"), "");
            EXPECT_EQ(s->highlight, -1);
        }
        if (type == leaderboard_friends) {
            EXPECT_EQ(text_of(s->total_records_num.get()), "15");
            s->Navigate(cUILeaderboardScreen::action_page_down, 4);
            EXPECT_FALSE(s->query_wanted);
            EXPECT_EQ(s->scroll, 5);
            EXPECT_EQ(row_text(s, s->highlight, "rank"), "15.");
        }
    }
    // Around the player with his entry: the highlight on it.
    service->own = 4;
    s->filter = leaderboard_range;
    s->Navigate(cUILeaderboardScreen::action_filter, 1);
    frontend_manager.Update();
    service->answer();
    EXPECT_EQ(s->highlight, 4);
    EXPECT_EQ(row_text(s, 4, "rank"), "5.");
    text_database.tables[0].erase(no_score_key);
}

// A refused or failed query: one OK dialog and the selection view; silent while signed out. Back
// during a pending query cancels it and its late answer is ignored.
TEST_F(LeaderboardScreen, FailuresAndBack) {
    cUILeaderboardScreen* s = open_screen(5);
    service->request = leaderboard_failed;
    ASSERT_TRUE(choose(s, "do_query"));
    frontend_manager.Update();
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "Leaderboard::Query_Error");
    EXPECT_EQ(frontend_manager.dialog->type, 1);
    EXPECT_EQ(frontend_manager.dialog->label_text, LeaderboardErrorLabel(leaderboard_failed));
    EXPECT_FALSE(s->QueryBusy());
    EXPECT_EQ(s->view, cUILeaderboardScreen::view_selection);
    frontend_manager.dialog->SendResult(ui_dialog_result::ok);
    frontend_manager.Update();

    service->request = leaderboard_pending;
    service->records = 3;
    query(s);
    EXPECT_EQ(s->view, cUILeaderboardScreen::view_results);
    s->Navigate(cUILeaderboardScreen::action_filter, 1);
    frontend_manager.Update();
    service->fail(leaderboard_failed);
    EXPECT_EQ(s->view, cUILeaderboardScreen::view_selection);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    frontend_manager.dialog->SendResult(ui_dialog_result::ok);
    frontend_manager.Update();

    frontend_manager.signed_out_pending = true;
    service->EndQuery();
    s->query_pending = true;
    service->Query(0, 0, 0, 5, {});
    service->fail(leaderboard_failed);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    frontend_manager.signed_out_pending = false;

    // A slow answer keeps the retrieving text; back cancels and the late answer changes nothing.
    ASSERT_TRUE(choose(s, "do_query"));
    frontend_manager.Update();
    updates(100);
    EXPECT_TRUE(s->query_pending);
    EXPECT_NE(text_of(s->retrieving_text.get()), "");
    tap_key(1);
    EXPECT_EQ(service->cancels, 1);
    EXPECT_FALSE(s->QueryBusy());
    EXPECT_EQ(text_of(s->retrieving_text.get()), "");
    service->answer();
    EXPECT_EQ(s->view, cUILeaderboardScreen::view_selection);
    EXPECT_EQ(top(), "leaderboard_screen");
}

// A layout without rows or without its two panels keeps the selection view and sends nothing.
TEST_F(LeaderboardScreen, ALayoutWithoutRowsOrPanelsSendsNothing) {
    for (auto [rows, panels] : {std::pair{0, 2}, std::pair{3, 1}, std::pair{3, 0}, std::pair{3, 3}}) {
        SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(panels) + " panels");
        cUILeaderboardScreen* s = open_screen(rows, panels);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(choose(s, "do_query"));
        s->query_wanted = true;
        updates(3);
        s->Navigate(cUILeaderboardScreen::action_page_down, 3);
        s->Navigate(cUILeaderboardScreen::action_up, 3);
        EXPECT_EQ(service->queries, 0);
        EXPECT_EQ(s->view, cUILeaderboardScreen::view_selection);
        if (frontend_manager.IsDialogOpen())
            frontend_manager.dialog->SendResult(ui_dialog_result::ok);
        TearDown();
        SetUp();
    }
}

// Over the platform's own service, signed in: a query whose answer is lost leaves the leaderboards
// usable. Back cancels it and the next "do_query" goes out and is answered; an answer that never
// comes fails the query once the platform waits' bound has passed, with one error, and the next try
// works. No try is refused as busy.
class LeaderboardScreenOnline : public LeaderboardScreen {
protected:
    void SetUp() override {
        LeaderboardScreen::SetUp();
        Leaderboard_Destroy();
        service = nullptr;
        board = nullptr;
        reset_online();
        online::service_faults().own_user_id = 1000;
        online::instance_t* i = online::create_instance();
        i->init({});
        i->user().sign_in(0);
        i->process_data();
        platform_signed_in = 1;
        friend_ids = {1000};
        ASSERT_TRUE(Leaderboard_Create());
        ASSERT_TRUE(Leaderboard_Init());
        for (int k = 1; k <= 30; ++k)
            online::add_leaderboard_entry("Arcade_Hard", {uint64_t(k), "p" + std::to_string(k), 100 - k, {}});
    }
    void TearDown() override {
        LeaderboardScreen::TearDown();
        reset_online();
    }
    static void reset_online() {
        shutdown_online_platform();
        online::reset_service();
        leaderboard_platform = {};
    }
    // The application's update: the platform's pump, the service's poll, the frontend.
    static void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            online::get_instance()->process_data();
            Leaderboard_Update();
            frontend_manager.Update();
        }
    }
    static size_t requests() {
        size_t n = 0;
        for (const online::call_record_t& c : online::call_log())
            n += c.name == online::call::request_entries_global;
        return n;
    }
    // Arcade, hard: the board "Arcade_Hard".
    static void choose_arcade_hard(cUILeaderboardScreen* s) {
        s->game_mode_selector.get()->current_index = 2;
        s->OnItemChanged(s->game_mode_selector.get(), 0, get_ui_input());
        s->difficulty_selector.get()->current_index = 2;
        s->OnItemChanged(s->difficulty_selector.get(), 0, get_ui_input());
        ASSERT_EQ(s->board, 3);
    }
    // "do_query" sent and answered: the results view, without a dialog.
    void query_answered(cUILeaderboardScreen* s, size_t sent) {
        ASSERT_TRUE(choose(s, "do_query"));
        step(3);
        EXPECT_FALSE(frontend_manager.IsDialogOpen());
        EXPECT_EQ(requests(), sent);
        EXPECT_EQ(s->view, cUILeaderboardScreen::view_results);
        EXPECT_EQ(text_of(s->total_records_num.get()), "30");
        EXPECT_EQ(row_text(s, 0, "name"), "p1");
    }

    static constexpr const char* error_id = "Leaderboard::Query_Error";
};

TEST_F(LeaderboardScreenOnline, ALostAnswerLeavesTheLeaderboardsUsable) {
    cUILeaderboardScreen* s = open_screen(4);
    ASSERT_NE(s, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose_arcade_hard(s));

    // Lost, then Back: the next query goes out.
    online::set_call_fault(online::call::request_entries_global, {online::call_outcome::never});
    ASSERT_TRUE(choose(s, "do_query"));
    step(20);
    EXPECT_TRUE(s->query_pending);
    tap_key(1);
    EXPECT_FALSE(s->QueryBusy());
    online::set_call_fault(online::call::request_entries_global, {});
    ASSERT_NO_FATAL_FAILURE(query_answered(s, 2));
    tap_key(1);

    // Lost, and never given up: one error once the wait is over, then the next query goes out.
    online::set_call_fault(online::call::request_entries_global, {online::call_outcome::never});
    ASSERT_TRUE(choose(s, "do_query"));
    step(20);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    clock_.advance(sign_in_wait_seconds * platform::ticks_per_second);
    step();
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, error_id);
    EXPECT_EQ(s->view, cUILeaderboardScreen::view_selection);
    EXPECT_FALSE(s->QueryBusy());
    frontend_manager.dialog->SendResult(ui_dialog_result::ok);
    step();
    online::set_call_fault(online::call::request_entries_global, {});
    ASSERT_NO_FATAL_FAILURE(query_answered(s, 4));
}

} // namespace
