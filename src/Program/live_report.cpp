/*
 * Gathers figures from the application, frontend, stage and input into one line of text and
 * replaces a file with it when it differs from the last one. The start function allocates the
 * report and hooks the update into the inactive sleep. While the report pointer is null, an update
 * returns before it builds the line.
 */
#include "Program/live_report.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "App/application.h"
#include "App/run_summary.h"
#include "Core/process_flags.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/ui_menu_screen.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Gui/input.h"
#include "Platform/System/process.h"
#include "Program/message_pump.h"

namespace {

struct live_report_t {
    std::string path;
    std::string temporary;
    std::string last;
};
live_report_t* report = nullptr;

// The cast gives null when there is no top screen or it is no menu, and the cursor then reads -1.
// The player is looked up only through a current stage.
std::string line_now() {
    const cUIScreen* top = frontend_manager.TopScreen();
    const auto* menu = dynamic_cast<const cUIMenuScreen*>(top);
    const kelodrav_player_t* player = current_stage ? current_stage->players[0] : nullptr;
    char text[512];
    std::snprintf(text, sizeof text,
                  "updates %" PRIu64 " inactive %d sleeps %" PRIu64 " state %d screen %s input %d cursor %d stage %d "
                  "shots %" PRIu64 " x %.3f y %.3f px %d py %d\n",
                  uint64_t(application ? application->updates_run : 0), app_inactive.load() ? 1 : 0, inactive_sleeps,
                  int(frontend_manager.GetState()), top && !top->name.empty() ? top->name.c_str() : "-",
                  frontend_manager.IsInputAccepted() ? 1 : 0, menu ? int(menu->cursor) : -1, current_stage ? 1 : 0,
                  game_figures.player_bullets_fired, player ? double(player->playfield_pos.x) : 0.0,
                  player ? double(player->playfield_pos.y) : 0.0, input ? int(input->mouse.cursor_x) : -1,
                  input ? int(input->mouse.cursor_y) : -1);
    return text;
}

} // namespace

void live_report_start_from_environment() {
    const std::string path = platform::environment_variable("KELODRAV_LIVE_REPORT").value_or("");
    // A second start keeps the report already running.
    if (path.empty() || report)
        return;
    report = new live_report_t{path, path + ".new", {}};
    after_inactive_sleep = live_report_update;
}

void live_report_update() {
    if (!report)
        return;
    std::string line = line_now();
    if (line == report->last)
        return;
    if (std::FILE* f = std::fopen(report->temporary.c_str(), "wb")) {
        const bool written = std::fputs(line.c_str(), f) >= 0;
        // Closing flushes the buffered text and can fail too, so the rename waits for both
        // results; until then a reader still finds the previous whole line.
        if (std::fclose(f) == 0 && written)
            std::rename(report->temporary.c_str(), report->path.c_str());
    }
    report->last = std::move(line);
}

void live_report_stop() {
    // The hook goes first, so no later sleep calls into a report being deleted.
    after_inactive_sleep = nullptr;
    delete report;
    report = nullptr;
}

bool live_report_requested() { return report != nullptr; }
