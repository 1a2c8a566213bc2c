/*
 * Gathers what the frontend does during a run into one record in memory, then turns it into JSON
 * and writes it to a file once. The recording functions test a global pointer first and return at
 * once when it is null, so callers need no check of their own. Most entries carry the update count
 * at the time of the call, while saves and menu sounds are plain totals. A dialog's entry is built
 * up over several calls: reported, then shown, then answered. The text also takes in the manager's
 * live state, so it has to be written before the screens are destroyed.
 */
#include "Frontend/frontend_report.h"

#include <cstdio>
#include <iterator>
#include <memory>

#include "App/application.h"
#include "App/run_summary.h"
#include "Frontend/Screens/game_continue_screen.h"
#include "Frontend/frontend_manager.h"
#include "Game/Scene/game_screen.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/Widgets/ui_screen.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "Platform/System/process.h"

// A borrowed view of the object that recording owns. It doubles as the on/off switch, so it is set
// only after the record is ready and cleared before the record is freed.
frontend_report_t* frontend_report = nullptr;

namespace {

// The only owner of the record; start and stop are the two places that change it.
std::unique_ptr<frontend_report_t> recording;

// Names are the frontend's own (screen names, dialog ids); quotes, backslashes and control bytes
// are escaped all the same.
void append_string(std::string& out, const std::string& s) {
    out += '"';
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Writes the screens' names as a JSON array in the vector's order; an empty vector gives []. The
// pointers are followed without a check, so each must be a live screen.
void append_screens(std::string& out, const std::vector<cUIScreen*>& screens) {
    out += '[';
    for (size_t i = 0; i < screens.size(); ++i) {
        out += i ? ", " : "";
        append_string(out, screens[i]->name);
    }
    out += ']';
}

} // namespace

void frontend_report_start(const std::string& path) {
    // Stopping comes first even for an empty path, which is how such a path ends a recording. A
    // report under way is discarded, not written.
    frontend_report_stop();
    if (path.empty())
        return;
    recording = std::make_unique<frontend_report_t>();
    recording->path = path;
    frontend_report = recording.get();
}

void frontend_report_start_from_environment() {
    const auto path = platform::environment_variable("KELODRAV_FRONTEND_REPORT");
    if (path && !path->empty())
        frontend_report_start(*path);
}

// Drops the record with everything in it, so frontend_report_write has to come first if the file
// is wanted. The pointer is cleared before the object is freed and so never points at a dead
// record.
void frontend_report_stop() {
    frontend_report = nullptr;
    recording.reset();
}

// Gives 0 while there is no application, so events from before it exists carry the same number as
// the first update.
uint32_t frontend_report_update() { return application ? application->updates_run : 0; }

void frontend_report_state(int32_t state) {
    if (frontend_report)
        frontend_report->states.emplace_back(frontend_report_update(), state);
}

void frontend_report_opened(const std::string& name) {
    if (frontend_report)
        frontend_report->opened.emplace_back(frontend_report_update(), name);
}

void frontend_report_dialog(const std::string& id) {
    // Label, text and answer start empty. They are filled in later by frontend_report_dialog_shown
    // and frontend_report_answer; a dialog that is never answered keeps an empty answer and is
    // written as null.
    if (frontend_report)
        frontend_report->dialogs.push_back({frontend_report_update(), id, {}, {}, {}});
}

std::string shown_text(gui_elem_t* element) {
    if (!element)
        return {};
    // The kind is tested before each cast, as a static_cast does no checking of its own.
    if (element->is_kind_of(gui_text_t::static_class_index()))
        return static_cast<gui_text_t*>(element)->get_display_text();
    if (element->is_kind_of(gui_textformatter_t::static_class_index())) {
        auto* box = static_cast<gui_textformatter_t*>(element);
        box->update_layout(); // its next draw would lay out the same text
        return box->get_layout().plain_text();
    }
    return {};
}

// Fills in the newest entry, so it must follow frontend_report_dialog for the same dialog before
// another one is reported. A second call replaces the texts of the first.
void frontend_report_dialog_shown(gui_elem_t* title, gui_elem_t* message) {
    if (!frontend_report || frontend_report->dialogs.empty())
        return;
    frontend_report_t::dialog_t& d = frontend_report->dialogs.back();
    d.label = shown_text(title);
    d.text = shown_text(message);
}

void frontend_report_notice(gui_elem_t* title, gui_elem_t* text) {
    if (frontend_report)
        frontend_report->notices.push_back({frontend_report_update(), shown_text(title), shown_text(text)});
}

void frontend_report_answer(const std::string& id, stringhash result) {
    if (!frontend_report)
        return;
    // Searches from the newest entry back, because the same id can occur many times. With entries
    // A, B, A all unanswered, the first answer to A goes to the third entry and the next one to
    // the first. An answer that matches no open entry is ignored.
    for (auto it = frontend_report->dialogs.rbegin(); it != frontend_report->dialogs.rend(); ++it)
        if (it->answer.empty() && it->id == id) {
            const char* name = dialog_answer_name(result);
            // An unknown hash is stored as "?" and not as an empty string, since empty means
            // unanswered and the entry would be matched again by a later answer.
            it->answer = *name ? name : "?";
            return;
        }
}

void frontend_report_profile_event(int32_t event, int32_t user) {
    if (frontend_report)
        frontend_report->profile_events.push_back({frontend_report_update(), event, user});
}

void frontend_report_save_started() {
    if (frontend_report)
        ++frontend_report->saves_started;
}

void frontend_report_save_ended() {
    if (frontend_report)
        ++frontend_report->saves_ended;
}

void frontend_report_save_failed() {
    if (frontend_report)
        ++frontend_report->saves_failed;
}

void frontend_report_presence(int32_t kind, int32_t count, const presence_context_t* pairs) {
    if (!frontend_report)
        return;
    frontend_report_t::presence_t p{frontend_report_update(), kind, {}};
    // The range is copied only for a real pointer and a positive count. Otherwise the presence is
    // still recorded, with an empty list of pairs.
    if (pairs && count > 0)
        p.pairs.assign(pairs, pairs + count);
    frontend_report->presence.push_back(std::move(p));
}

void frontend_report_versus_result(int32_t winner, int32_t tally_1, int32_t tally_2) {
    if (frontend_report)
        frontend_report->versus.push_back({frontend_report_update(), winner, {tally_1, tally_2}});
}

// The offer and the choice are turned into std::string, so neither may be null;
// frontend_report_leaderboard, by contrast, accepts a null board and stores an empty name.
void frontend_report_continue_choice(const char* offer, int32_t continues, const char* choice) {
    if (frontend_report)
        frontend_report->continue_choices.push_back({frontend_report_update(), offer, continues, choice});
}

void frontend_report_restart() {
    // The phase shows whether the game screen accepted the request, so this must be called after
    // the request and before the phase moves on.
    if (!frontend_report || !game_screen || game_screen->phase != cUIGameScreen::RestartRequested)
        return;
    // The campaign flag is tested first and wins: with both flags set the entry reads "run", and
    // with neither it reads "stage".
    const char* kind = game_screen->restart_campaign          ? "run"
                       : game_screen->restart_from_checkpoint ? "checkpoint"
                                                              : "stage";
    frontend_report->restarts.emplace_back(frontend_report_update(), kind);
}

void frontend_report_leaderboard(const char* board, int32_t entries, int32_t total) {
    if (frontend_report)
        frontend_report->leaderboards.push_back({frontend_report_update(), board ? board : "", entries, total});
}

void frontend_report_choice(const std::string& screen, int32_t index) {
    if (frontend_report)
        frontend_report->choices.push_back({frontend_report_update(), screen, index});
}

void frontend_report_menu_sound(int32_t kind) {
    // Kinds count from 1 and the array from 0, so kind 3 adds to menu_sounds[2]. The range check
    // keeps other values from indexing outside the array.
    if (frontend_report && kind >= 1 && kind <= 4)
        ++frontend_report->menu_sounds[kind - 1];
}

// Compares the hash with each known answer in turn. The result is never null and points at a
// string literal, so the caller need not free it and can test for an unknown hash by looking at
// the first character.
const char* dialog_answer_name(stringhash result) {
    namespace r = ui_dialog_result;
    if (result == r::broken)
        return "Broken";
    if (result == r::ok)
        return "OK";
    if (result == r::cancel)
        return "Cancel";
    if (result == r::yes)
        return "Yes";
    if (result == r::no)
        return "No";
    if (result == r::retry)
        return "Retry";
    if (result == r::cont)
        return "Continue";
    return "";
}

// Builds the JSON by hand, in a fixed key order. Each loop puts the separator before an element
// instead of after it, so no trailing comma can appear and an empty list comes out as []. Strings
// held in the record go through append_string; numbers and the fixed keys are added directly.
std::string frontend_report_text(const frontend_report_t& r, const cUI& manager) {
    std::string out = "{\"states\": [";
    for (size_t i = 0; i < r.states.size(); ++i)
        out += (i ? ", [" : "[") + std::to_string(r.states[i].first) + ", " + std::to_string(r.states[i].second) + "]";
    out += "], \"opened\": [";
    for (size_t i = 0; i < r.opened.size(); ++i) {
        out += (i ? ", [" : "[") + std::to_string(r.opened[i].first) + ", ";
        append_string(out, r.opened[i].second);
        out += ']';
    }
    out += "], \"dialogs\": [";
    for (size_t i = 0; i < r.dialogs.size(); ++i) {
        out += (i ? ", {\"update\": " : "{\"update\": ") + std::to_string(r.dialogs[i].update) + ", \"id\": ";
        append_string(out, r.dialogs[i].id);
        out += ", \"label\": ";
        append_string(out, r.dialogs[i].label);
        out += ", \"text\": ";
        append_string(out, r.dialogs[i].text);
        out += ", \"answer\": ";
        // An unanswered dialog is written as a bare null, which a reader can tell from any answer,
        // including the quoted "?".
        if (r.dialogs[i].answer.empty())
            out += "null";
        else
            append_string(out, r.dialogs[i].answer);
        out += '}';
    }
    out += "], \"notices\": [";
    for (size_t i = 0; i < r.notices.size(); ++i) {
        out += (i ? ", [" : "[") + std::to_string(r.notices[i].update) + ", ";
        append_string(out, r.notices[i].title);
        out += ", ";
        append_string(out, r.notices[i].text);
        out += ']';
    }
    // Stack, overlays and the pause mask further down are read from the manager now, not recorded
    // earlier. After DestroyScreens they would come out as empty lists and 0.
    out += "], \"stack\": ";
    append_screens(out, manager.stack);
    out += ", \"overlays\": ";
    append_screens(out, manager.overlays);
    out += ", \"profile_events\": [";
    for (size_t i = 0; i < r.profile_events.size(); ++i) {
        const auto& e = r.profile_events[i];
        out += (i ? ", [" : "[") + std::to_string(e.update) + ", " + std::to_string(e.event) + ", " +
               std::to_string(e.user) + "]";
    }
    out += "], \"saves\": {\"started\": " + std::to_string(r.saves_started) +
           ", \"ended\": " + std::to_string(r.saves_ended) + ", \"failed\": " + std::to_string(r.saves_failed) +
           "}, \"presence\": [";
    for (size_t i = 0; i < r.presence.size(); ++i) {
        const auto& p = r.presence[i];
        // The pairs form an array inside the entry. Update 12, kind 3 with pairs (1, 5) and (2, 0)
        // gives [12, 3, [[1, 5], [2, 0]]], and no pairs gives [12, 3, []].
        out += (i ? ", [" : "[") + std::to_string(p.update) + ", " + std::to_string(p.kind) + ", [";
        for (size_t j = 0; j < p.pairs.size(); ++j)
            out += (j ? ", [" : "[") + std::to_string(p.pairs[j].id) + ", " + std::to_string(p.pairs[j].value) + "]";
        out += "]]";
    }
    out += "], \"versus\": [";
    for (size_t i = 0; i < r.versus.size(); ++i) {
        const auto& v = r.versus[i];
        out += (i ? ", [" : "[") + std::to_string(v.update) + ", " + std::to_string(v.winner) + ", " +
               std::to_string(v.tally[0]) + ", " + std::to_string(v.tally[1]) + "]";
    }
    out += "], \"continue_screen\": [";
    for (size_t i = 0; i < r.continue_choices.size(); ++i) {
        const auto& c = r.continue_choices[i];
        out += (i ? ", [" : "[") + std::to_string(c.update) + ", ";
        append_string(out, c.offer);
        out += ", " + std::to_string(c.continues) + ", ";
        append_string(out, c.choice);
        out += ']';
    }
    out += "], \"restarts\": [";
    for (size_t i = 0; i < r.restarts.size(); ++i) {
        out += (i ? ", [" : "[") + std::to_string(r.restarts[i].first) + ", ";
        append_string(out, r.restarts[i].second);
        out += ']';
    }
    out += "], \"leaderboards\": [";
    for (size_t i = 0; i < r.leaderboards.size(); ++i) {
        const auto& l = r.leaderboards[i];
        out += (i ? ", [" : "[") + std::to_string(l.update) + ", ";
        append_string(out, l.board);
        out += ", " + std::to_string(l.entries) + ", " + std::to_string(l.total) + "]";
    }
    out += "], \"choices\": [";
    for (size_t i = 0; i < r.choices.size(); ++i) {
        const auto& c = r.choices[i];
        out += (i ? ", [" : "[") + std::to_string(c.update) + ", ";
        append_string(out, c.screen);
        out += ", " + std::to_string(c.index) + "]";
    }
    out += "], \"menu_sounds\": {";
    // The key is the kind as it was reported, one more than the array index, so the totals appear
    // under "1" to "4".
    for (int k = 0; k < 4; ++k)
        out += (k ? ", \"" : "\"") + std::to_string(k + 1) + "\": " + std::to_string(r.menu_sounds[k]);
    out += "}, \"audio_pause_mask\": " + std::to_string(manager.audio_pause_mask) + ", \"score_attack_top_ten\": [";
    // The lists that hold scores, by index (difficulty + 4 x stage); they live in memory only.
    bool first = true;
    for (int32_t i = 0; i < score_attack_list_count; ++i) {
        const std::vector<int32_t>& list = ScoreAttackTopScores[i];
        if (list.empty())
            continue;
        // Empty lists are skipped, so the index cannot tell whether a comma is needed and the
        // first flag does instead. The index is written with the scores to keep the list
        // identifiable: list 9 is difficulty 1 of stage 2, as 1 + 4 x 2 = 9.
        out += (first ? "[" : ", [") + std::to_string(i) + ", [";
        first = false;
        for (size_t j = 0; j < list.size(); ++j)
            out += (j ? ", " : "") + std::to_string(list[j]);
        out += "]]";
    }
    // What the HUD was told of and the abilities the ship started, as the game counted them.
    static const char* const pickup_names[] = {"score", "primary_weapon", "secondary_weapon", "gunner",
                                               "time", "invulnerability", "time_extend", "piano"};
    static const char* const ability_names[] = {"slow_down", "rewind", "reflection_shield"};
    // Stops the build when a counter array grows or shrinks without its names. Only the lengths
    // are compared: the names must also be kept in the order of the counters, as the loops below
    // pair them by index.
    static_assert(std::size(pickup_names) == std::size(game_figures_t{}.pickups_collected));
    static_assert(std::size(ability_names) == std::size(game_figures_t{}.abilities_started));
    out += "], \"pickups\": {";
    // The first piece is made a std::string because two plain character pointers cannot be joined
    // with +.
    for (size_t k = 0; k < std::size(pickup_names); ++k)
        out += std::string(k ? ", \"" : "\"") + pickup_names[k] + "\": " + std::to_string(game_figures.pickups_collected[k]);
    out += "}, \"abilities\": {";
    for (size_t k = 0; k < std::size(ability_names); ++k)
        out += std::string(k ? ", \"" : "\"") + ability_names[k] + "\": " + std::to_string(game_figures.abilities_started[k]);
    out += "}}\n";
    return out;
}

// Writes at most once per recording. The result is true when there is nothing to do, which covers
// both no recording and any later call.
bool frontend_report_write(const cUI& manager) {
    if (!frontend_report || frontend_report->written)
        return true;
    // Set before the file is opened, so a failed attempt counts too: that call returns false and
    // the ones after it return true without trying again.
    frontend_report->written = true;
    const std::string text = frontend_report_text(*frontend_report, manager);
    std::FILE* file = std::fopen(frontend_report->path.c_str(), "w");
    bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may reach the disk only on closing, so a full disk can show up here after a
    // complete fwrite. A file that could be opened is closed even when the write fell short.
    if (file && std::fclose(file) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "frontend report: cannot write %s\n", frontend_report->path.c_str());
    return ok;
}
