#pragma once
// The leaderboard browser ("leaderboard_screen"). Two views on one GUI: the selection view, a menu of
// three selectors (game mode, difficulty, stage) and a "do_query" entry that fetches the chosen board;
// and the results view, one page of rows (rank, name, score, and on arcade and score-attack boards the
// plane, pilot and gunner of the run) with a highlight the player moves and a filter cycling the global
// ranking, the entries around the player and his friends. The screen keeps a window of fetched entries
// five pages long and fetches the next or previous window when the player scrolls past its end.
//
// When the frontend starts, the screen registers the twenty boards with the leaderboard service.
#include <cstdint>
#include <vector>

#include "Frontend/leaderboard.h"
#include "Frontend/ui_menu_screen.h"

class gui_menuitem_selector_t;

// The name hashes of the platforms an entry can come from ("win32", "x360", "ps3", "vita", "ps4",
// "xb1"): the names of the icons under a row's "platform".
extern const stringhash PlatformNameHashes[6];

class cUILeaderboardScreen : public cUIMenuScreen {
public:
    enum view_t : int32_t { view_selection = 0, view_results = 1, view_none = 2 };
    enum action_t : int32_t {
        action_none = 0,
        action_up = 1,
        action_down = 2,
        action_page_up = 3,
        action_page_down = 4,
        action_filter = 5,
        action_scroll_up = 6,
        action_scroll_down = 7,
    };

    struct cLeaderboardRowRefs {
        entity_ref_t<gui_elem_t> row, highlight, rank, name, score;
        entity_ref_t<gui_elem_t> plane_type, character, gunner, platform; // may be absent
    };
    struct cLeaderboardTable {
        entity_ref_t<gui_elem_t> table;
        std::vector<cLeaderboardRowRefs> rows;
    };

    // Hears the service's query answers while a query is pending.
    class cPRLeaderboardCallback : public cPRLeaderboardCallbackBase {
    public:
        void OnResult(int32_t operation, const cLeaderboardResult& record) override;
    };

    cUILeaderboardScreen();
    ~cUILeaderboardScreen() override;

    void OnStart() override;
    int32_t GetOpenX() override { return 136; }
    void OnOpen() override;
    void Build() override;
    void Update() override;
    void HandleInput(const ui_input_t& input) override;
    void OnDialogResult(stringhash, const std::string&, int32_t) override {}
    void OnReleaseGui() override;
    void OnBeginClose() override;
    void OnItemChanged(gui_menuitem_t* item, int32_t index, const ui_input_t& input) override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;

    void ChooseBoard();
    void UpdateSelectors();
    void StartQuery(bool reset);
    void OnQueryResult(const cLeaderboardResult& record);
    void FillRows();
    void ShowPlaceholders();
    void ClearRow(const cLeaderboardRowRefs& row, const char* text);
    void SetHighlight(int32_t row);
    void Navigate(int32_t action, int32_t steps);
    void Animate(float rate);
    void HandleResultsInput(const ui_input_t& input);

    // The records number paging counts with: the board's total for the global ranking, else the
    // answer's entry count.
    int32_t RecordCount() const;
    // The answer's entry count (0 without an answer).
    int32_t EntryCount() const;
    // The layout has a table with rows and both panels: without them the screen stays in the
    // selection view and sends nothing.
    bool LayoutUsable() const;
    bool QueryBusy() const { return query_wanted || query_pending; }

    entity_ref_t<gui_elem_t> root;
    int32_t view = view_none;
    entity_ref_t<gui_elem_t> panels[2];
    std::vector<cLeaderboardTable> tables;
    entity_ref_t<gui_menuitem_selector_t> game_mode_selector, difficulty_selector, stage_selector;
    entity_ref_t<gui_elem_t> retrieving_text;
    entity_ref_t<gui_menuitem_selector_t> filter_selector;
    entity_ref_t<gui_elem_t> game_mode_text, difficulty_text, stage_text, total_records, total_records_num,
        query_in_progress;
    cPRLeaderboardCallback listener;
    std::vector<cLeaderboardColumn> column_list;
    int32_t rows_per_page = 0; // R
    int32_t window_size = 0;   // W = 5 R
    float retrieving_timer = 0.0f;
    bool query_pending = false;
    bool query_wanted = false;
    bool reset_position = false;
    int32_t board = leaderboard_board_none;
    int32_t table = 0;
    int32_t filter = leaderboard_no_query;
    int32_t window_start = 0;
    int32_t kept_highlight = -1;
    int32_t highlight = -1;
    int32_t scroll = 0;
    int32_t total = 0;
    cKeyRepeat results_repeat{30, 6, 1, 20};

    static constexpr int32_t leaderboard_board_none = 20;

private:
    // One navigation step; false when it was refused.
    bool Step(int32_t action);
    // The window is fetched again at the next update, keeping the position.
    void Fetch();
    // Back from the results or from a pending query.
    void Back();
    void ShowError(int32_t code);
    void BindPanelHelpline(int32_t which);
    const cLeaderboardRowRefs* Row(int32_t r) const;
};

// The screen while it exists; its listener reaches it through this.
extern cUILeaderboardScreen* leaderboard_screen;
