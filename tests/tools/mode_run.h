#pragma once
// A whole-program run of one mode's play script (play/MODE.pad or play/MODE.input of the default
// content) in folders of its own, with the frontend, device, audio and frame reports, the closing
// line's game figures and the saved profile read back.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "Json/json_value.h"
#include "support/scoped_env.h"
#include "tool_runner.h"

// The game's part of the closing line, between the device's and the content's.
struct game_figures_t {
    std::string text;
    unsigned started = 0, finished = 0, rewinds = 0;
    int64_t score = -1;
    uint64_t destroyed = 0, player_bullets = 0, enemy_bullets = 0, snapshots = 0;
};

// The eight numbers of "N stage(s) started, N finished, score N, N enem(y|ies) destroyed, N bullet(s)
// fired by the players, N by the enemies, N rewind(s) used, N snapshot(s) saved", in that order.
bool parse_figures(const std::string& out, game_figures_t& g);

struct mode_run_t {
    tool_result result;
    std::unique_ptr<json_object_t> frontend, gpu, audio, frame;
    // The same reports as written, for comparing two runs whole.
    std::string frontend_text, gpu_text, audio_text, frame_text;
    game_figures_t figures;
    bool figures_read = false;
    std::string local_profile; // the saved KeloDravVN.dat, empty when none was written
    std::string cloud_profile; // the cloud copy, likewise
};

class mode_runner_t {
public:
    // Only a run that hangs meets it: each script ends its run well before.
    static constexpr int frame_limit = 30000;

    // `tag` names the folders (below the temporary folder) so that tests running at once stay apart.
    explicit mode_runner_t(const std::string& tag);
    ~mode_runner_t();

    // Plays play/MODE.pad (pad 0) or play/MODE.input. The profile and cloud folders are kept between
    // runs unless `fresh_profile`, so a mode can build on what an earlier run saved. A mode gets what
    // scripts/launch gives it: story-unlocks a profile of its own below the profile folder, made
    // afresh with the story's chapters II to VII completed (kdtool chapters); offline the online
    // service down.
    mode_run_t run(const std::string& mode, bool fresh_profile = true);
    // Plays a pad script (.pad) or an input script (any other name) of the caller's; the profile read
    // back is the one in `profile_folder` when given (its cloud copy in KeloDravVN.cloud there).
    mode_run_t run_script(const std::filesystem::path& script, bool fresh_profile = true,
                          const std::filesystem::path& profile_folder = {});

    // An environment variable for the runs that follow (a file below root(), a switch of the stand-ins).
    void set_env(const char* key, const std::string& value) { env_.set(key, value); }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path profile_path() const { return root_ / "appdata" / "KeloDravVN.dat"; }

private:
    void clear_profile();

    std::filesystem::path root_;
    scoped_env_t env_;
};

// The run ended with status 0 before the frame limit (its script left through Exit), said nothing on
// standard error, left the devices clean (no object or sound alive, no refused call, no misuse) and
// showed every dialog and notice with its texts (expect_texts_shown). A missing report is a fatal
// failure (wrap the call in ASSERT_NO_FATAL_FAILURE).
void expect_clean_end(const mode_run_t& r);

// Every dialog the frontend report lists showed a title and a message, and every notice a title and a
// text: none of them empty, as a key the text table lacks would leave it, nor a bare key, as an element
// that does not look its key up shows it.
void expect_texts_shown(const json_object_t& frontend);

// Keeps the names of the screens a mode's run opened (the frontend report's "opened", overlays too),
// one a line in KD_MODE_SCREENS_DIR/MODE.txt, for the test that checks that the modes together open
// every screen of the registry. Each mode's own test keeps its run from the profile it starts on.
void keep_screens_opened(const std::string& mode, const mode_run_t& r);
// The names kept for a mode; false when none were kept.
bool kept_screens_opened(const std::string& mode, std::vector<std::string>& names);

// Every mode of the default content (the names of its play scripts), sorted; and a mode's name as a test
// name ("-" as "_").
std::vector<std::string> play_modes();
std::string mode_test_name(std::string mode);

// Convenience readers of the reports.
int64_t report_member(const json_object_t& o, const char* key);
// Column n of each [update, ...] row of an array member.
std::vector<int64_t> report_column(const json_object_t& o, const char* key, size_t n);
// Column n of each row as text ("<none>" where it holds no string).
std::vector<std::string> report_text_column(const json_object_t& o, const char* key, size_t n);
std::vector<std::string> report_strings(const json_object_t& o, const char* key);
// The names (column 1) of the "opened" rows.
std::vector<std::string> report_opened(const json_object_t& o);
