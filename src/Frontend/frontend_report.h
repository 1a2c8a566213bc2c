#pragma once
// The frontend report of a headless run (KELODRAV_FRONTEND_REPORT=FILE): what the frontend did, by
// application update, written as one JSON object when the frontend shuts down: the states entered,
// the screens opened, the dialogs shown with their title and message as they showed and their answers,
// the unlock screen's notices as they showed, the screen stack and overlays at the end,
// the profile events, the saves, the presences stored, the versus results shown, the choices made at
// the continue screen, the restarts asked of the HUD, the leaderboard answers shown, the menu sounds
// played, the audio pause mask and the score-attack top tens held in memory; the plane, pilot and
// gunner choices made, and the pick-ups the HUD was told of and the pilot abilities started, by kind,
// as the game counted them. Nothing is recorded (and
// nothing allocated) unless recording was started.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/World/GlobalData/presence.h"
#include "Json/stringhash.h"

class cUI;
class gui_elem_t;

struct frontend_report_t {
    struct dialog_t {
        uint32_t update = 0;
        std::string id;
        std::string label, text; // the title and the message as they showed, keys and markup resolved
        std::string answer;      // empty while unanswered
    };
    // A notice of the unlock screen as it showed.
    struct notice_t {
        uint32_t update = 0;
        std::string title, text;
    };
    struct event_t {
        uint32_t update = 0;
        int32_t event = 0;
        int32_t user = 0;
    };
    struct presence_t {
        uint32_t update = 0;
        int32_t kind = 0;
        std::vector<presence_context_t> pairs;
    };
    // A versus result as the continue screen shows it: the winner (0 or 1; -1 for "get ready") and the
    // two players' tallies of wins, the badges it colours.
    struct versus_result_t {
        uint32_t update = 0;
        int32_t winner = -1;
        int32_t tally[2] = {};
    };

    // A choice made at the continue screen: what it offered ("credits": a continue while the run has
    // some left; "evaluation": the score-attack top ten after the evaluation; "game_over": none left),
    // the run's continues left as it was made, and what was chosen ("continue", "main_menu", "leave" or
    // "restart").
    struct continue_choice_t {
        uint32_t update = 0;
        std::string offer;
        int32_t continues = 0;
        std::string choice;
    };

    // A leaderboard answer the leaderboard screen showed: its board, the entries it held and the
    // board's count of records.
    struct leaderboard_shown_t {
        uint32_t update = 0;
        std::string board;
        int32_t entries = 0;
        int32_t total = 0;
    };

    // A choice of the plane, pilot or gunner screen: the screen's name and the index it stored.
    struct choice_t {
        uint32_t update = 0;
        std::string screen;
        int32_t index = 0;
    };

    std::string path;
    std::vector<std::pair<uint32_t, int32_t>> states;
    std::vector<std::pair<uint32_t, std::string>> opened;
    std::vector<dialog_t> dialogs;
    std::vector<notice_t> notices;
    std::vector<event_t> profile_events;
    uint32_t saves_started = 0, saves_ended = 0, saves_failed = 0;
    std::vector<presence_t> presence;
    std::vector<versus_result_t> versus;
    std::vector<continue_choice_t> continue_choices;
    // Each restart the HUD was asked for, as it took it: "stage" (from the stage's start), "checkpoint"
    // (from its last checkpoint) or "run" (the run again from its first stage).
    std::vector<std::pair<uint32_t, std::string>> restarts;
    std::vector<leaderboard_shown_t> leaderboards;
    std::vector<choice_t> choices;
    uint32_t menu_sounds[4] = {};
    bool written = false;
};

// The report being recorded; null while none is.
extern frontend_report_t* frontend_report;

// Starts recording for FILE (replacing a report being recorded); an empty path stops it.
void frontend_report_start(const std::string& path);
// Starts recording when KELODRAV_FRONTEND_REPORT names a file.
void frontend_report_start_from_environment();
void frontend_report_stop();

// The update being run: the application's count of updates (0 the main loop's first).
uint32_t frontend_report_update();

void frontend_report_state(int32_t state);
void frontend_report_opened(const std::string& name);
void frontend_report_dialog(const std::string& id);
// What the last dialog reported shows, read from its title and message elements.
void frontend_report_dialog_shown(gui_elem_t* title, gui_elem_t* message);
// A notice shown, read from its title and text elements.
void frontend_report_notice(gui_elem_t* title, gui_elem_t* text);
// What an element shows: a text element's text (looked up when it localises it), a text box's laid-out
// text (its markup's tags applied and inserted texts in place); empty for none or another kind.
std::string shown_text(gui_elem_t* element);
// The answer to the last dialog shown with that id that has none yet.
void frontend_report_answer(const std::string& id, stringhash result);
void frontend_report_profile_event(int32_t event, int32_t user);
void frontend_report_save_started();
void frontend_report_save_ended();
void frontend_report_save_failed();
void frontend_report_presence(int32_t kind, int32_t count, const presence_context_t* pairs);
void frontend_report_versus_result(int32_t winner, int32_t tally_1, int32_t tally_2);
void frontend_report_continue_choice(const char* offer, int32_t continues, const char* choice);
// The restart the HUD screen has just been asked for, as it took it; nothing when it took none.
void frontend_report_restart();
void frontend_report_leaderboard(const char* board, int32_t entries, int32_t total);
void frontend_report_choice(const std::string& screen, int32_t index);
// 1 confirm, 2 move, 3 refused, 4 start game; other kinds are not counted.
void frontend_report_menu_sound(int32_t kind);

// The name of a dialog answer after "UIDialog/"; empty for a hash that is no answer.
const char* dialog_answer_name(stringhash result);

// The report as JSON text, with the manager's stack, overlays and audio pause mask, the score-attack
// top tens and the game's counts of pick-ups and abilities as they are now.
std::string frontend_report_text(const frontend_report_t& report, const cUI& manager);
// Writes the report being recorded, once; false (and a line on stderr) when the file cannot be
// written. Nothing without one.
bool frontend_report_write(const cUI& manager);
