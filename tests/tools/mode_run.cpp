/*
 * Plays a mode's script through the real program and turns what the run leaves behind into values
 * that tests can check. A runner owns one temporary folder and a set of environment variables that
 * last from run to run. Its run picks the script and the profile, then run_script clears old
 * reports, starts the program and gathers reports, closing-line figures and profile copies into a
 * mode_run_t. The free functions below work on that result: readers pull members and columns out
 * of a report, and expectations built on them judge the run. Lists of opened screens pass between
 * tests through files on disk.
 */
#include "mode_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "Json/stringhash.h"

namespace fs = std::filesystem;

// Takes the part between the first and second "; " of the output and collects its whole-number
// words in order. On failure g.text may already be filled while the numbers keep their defaults,
// so callers must look at the result first.
bool parse_figures(const std::string& out, game_figures_t& g) {
    const size_t at = out.find("; ");
    if (at == std::string::npos)
        return false;
    // With separators at 10 and 50 this takes 38 characters from position 12. Without a second
    // separator the count becomes huge and substr stops at the end of the output, which is why
    // trailing newlines are trimmed next.
    g.text = out.substr(at + 2, out.find("; ", at + 2) - at - 2);
    while (!g.text.empty() && g.text.back() == '\n')
        g.text.pop_back();
    std::vector<int64_t> numbers;
    std::istringstream words(g.text);
    for (std::string word; words >> word;) {
        // "started," and "26900," both lose their comma, so that 26900 converts as a whole word.
        if (!word.empty() && word.back() == ',')
            word.pop_back();
        char* end = nullptr;
        const long long n = std::strtoll(word.c_str(), &end, 10);
        // A word counts only if strtoll consumed all of it. A lone "," is empty by now and would
        // otherwise pass as 0, shifting every later figure by one place.
        if (!word.empty() && *end == '\0')
            numbers.push_back(n);
    }
    // The figures are told apart by position alone, so the fixed phrase guards against taking
    // eight numbers from some other text.
    if (numbers.size() < 8 || g.text.find(" by the enemies, ") == std::string::npos)
        return false;
    g.started = unsigned(numbers[0]);
    g.finished = unsigned(numbers[1]);
    g.score = numbers[2];
    g.destroyed = uint64_t(numbers[3]);
    g.player_bullets = uint64_t(numbers[4]);
    g.enemy_bullets = uint64_t(numbers[5]);
    g.rewinds = unsigned(numbers[6]);
    g.snapshots = uint64_t(numbers[7]);
    return true;
}

// The process id in the folder name keeps two processes with the same tag apart. Within one
// process, tags must differ between runners alive together.
mode_runner_t::mode_runner_t(const std::string& tag)
    : root_(fs::temp_directory_path() / ("kd_mode_" + tag + "_" + std::to_string(getpid()))) {
    prepare_run_folders(root_, env_);
    // A run that reaches this limit fails the frames_presented check in expect_clean_end.
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", std::to_string(frame_limit));
    const std::pair<const char*, const char*> reports[] = {{"KELODRAV_FRONTEND_REPORT", "frontend"},
                                                           {"KELODRAV_GPU_REPORT", "gpu"},
                                                           {"KELODRAV_AUDIO_REPORT", "audio"},
                                                           {"KELODRAV_FRAME_REPORT", "frame"}};
    // The file names must match the ones run_script deletes before a run and reads after it.
    for (const auto& [key, name] : reports)
        env_.set(key, (root_ / (std::string(name) + ".json")).string());
}

// The report texts and profiles in a mode_run_t are strings in memory, so they remain usable after
// the folder is gone.
mode_runner_t::~mode_runner_t() { fs::remove_all(root_); }

mode_run_t mode_runner_t::run(const std::string& mode, bool fresh_profile) {
    const fs::path play = fs::path(KELODRAV_CONTENT_DIR) / "play";
    // When a mode has both scripts, the .pad one wins.
    const bool pad = fs::exists(play / (mode + ".pad"));
    const fs::path script = play / (mode + (pad ? ".pad" : ".input"));
    // This failure is not fatal: the run still goes ahead with the missing path.
    EXPECT_TRUE(fs::exists(script)) << script;
    if (fresh_profile)
        clear_profile();
    // What scripts/launch gives the modes that need it.
    scoped_env_t env;
    if (mode == "story-unlocks") {
        // A profile of its own, made afresh: the story's chapters the content lacks completed.
        const fs::path own = root_ / "appdata" / "KeloDravVN.story-unlocks";
        // Done even when fresh_profile is false, so this mode starts from the same prepared
        // profile each time.
        fs::remove_all(own);
        fs::create_directories(own / "KeloDravVN.cloud");
        const tool_result prepared = run_tool(KDTOOL_PATH, {"chapters", (own / "KeloDravVN.dat").string()});
        EXPECT_EQ(prepared.status, 0) << prepared.err;
        env.set("APPDATA", own.string());
        env.set("KELODRAV_CLOUD_DIR", (own / "KeloDravVN.cloud").string());
        // The flag must be false here: clear_profile empties appdata, which holds the profile just
        // prepared. The local env is destroyed only after run_script has returned.
        return run_script(script, false, own);
    }
    if (mode == "offline")
        env.set("KELODRAV_ONLINE_FAULTS", "sign_in:refuse");
    // Any clearing asked for was done above, so false merely avoids doing it twice.
    return run_script(script, false);
}

// Leaves both folders present but empty; a folder that did not exist is simply created.
void mode_runner_t::clear_profile() {
    for (const char* folder : {"appdata", "cloud"}) {
        fs::remove_all(root_ / folder);
        fs::create_directories(root_ / folder);
    }
}

// The profile_folder argument only says where to read the profile back from. Pointing the program
// at that folder is the caller's job, as run does with APPDATA and KELODRAV_CLOUD_DIR.
mode_run_t mode_runner_t::run_script(const fs::path& script, bool fresh_profile, const fs::path& profile_folder) {
    mode_run_t r;
    if (fresh_profile)
        clear_profile();
    // Without this, a run that wrote no report would be credited with the previous run's. Removing
    // an absent file is not an error.
    for (const char* name : {"frontend", "gpu", "audio", "frame"})
        fs::remove(root_ / (std::string(name) + ".json"));

    const bool pad = script.extension() == ".pad";
    env_.set(pad ? "KELODRAV_PAD_SCRIPT" : "KELODRAV_INPUT_SCRIPT", script.string());
    // env_ outlives the run, so an input run after a pad run would otherwise have both script
    // variables set.
    env_.unset(pad ? "KELODRAV_INPUT_SCRIPT" : "KELODRAV_PAD_SCRIPT");

    r.result = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    // Gives null for a report that was not written, so callers must test the pointer before
    // reading members.
    const auto report = [&](const char* name) {
        const fs::path path = root_ / (std::string(name) + ".json");
        return fs::exists(path) ? read_json_report(path.string()) : nullptr;
    };
    r.frontend = report("frontend");
    r.gpu = report("gpu");
    r.audio = report("audio");
    r.frame = report("frame");
    const auto text = [&](const char* name) { return read_file_bytes((root_ / (std::string(name) + ".json")).string()); };
    r.frontend_text = text("frontend");
    r.gpu_text = text("gpu");
    r.audio_text = text("audio");
    r.frame_text = text("frame");
    r.figures_read = parse_figures(r.result.out, r.figures);
    const bool own = !profile_folder.empty();
    r.local_profile = read_file_bytes((own ? profile_folder / "KeloDravVN.dat" : profile_path()).string());
    r.cloud_profile =
        read_file_bytes(((own ? profile_folder / "KeloDravVN.cloud" : root_ / "cloud") / "kelodravvn.bin").string());
    return r;
}

std::vector<std::string> play_modes() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(fs::path(KELODRAV_CONTENT_DIR) / "play"))
        if (entry.path().extension() == ".pad" || entry.path().extension() == ".input")
            found.push_back(entry.path().stem().string());
    std::sort(found.begin(), found.end());
    // A mode with both a .pad and an .input script appears twice; unique drops only neighbours, so
    // the sort has to come first.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// GoogleTest does not accept "-" in the names of parameterised tests, so "score-attack" becomes
// "score_attack".
std::string mode_test_name(std::string mode) {
    std::replace(mode.begin(), mode.end(), '-', '_');
    return mode;
}

// A missing or non-integer member gives -1, so a check for 0 fails when the count is absent
// instead of passing.
int64_t report_member(const json_object_t& o, const char* key) {
    const json_value_t* v = o.find(stringhash(key));
    return v && v->kind() == json_kind_int ? int64_t(v->as_int()) : -1;
}

// Columns count from 0. Rows too short for column n are skipped, so an index in the result need
// not be the row's index, while a non-integer cell keeps its place as -1.
std::vector<int64_t> report_column(const json_object_t& o, const char* key, size_t n) {
    std::vector<int64_t> out;
    const json_value_t* v = o.find(stringhash(key));
    if (v && v->array())
        for (const json_value_t& row : v->array()->elements)
            if (row.array() && row.array()->elements.size() > n)
                out.push_back(row.array()->elements[n].kind() == json_kind_int
                                  ? int64_t(row.array()->elements[n].as_int())
                                  : -1);
    return out;
}

std::vector<std::string> report_text_column(const json_object_t& o, const char* key, size_t n) {
    std::vector<std::string> out;
    const json_value_t* v = o.find(stringhash(key));
    if (v && v->array())
        for (const json_value_t& row : v->array()->elements)
            if (row.array() && row.array()->elements.size() > n)
                out.push_back(row.array()->elements[n].string() ? *row.array()->elements[n].string() : "<none>");
    return out;
}

std::vector<std::string> report_strings(const json_object_t& o, const char* key) {
    std::vector<std::string> out;
    const json_value_t* v = o.find(stringhash(key));
    if (v && v->array())
        for (const json_value_t& e : v->array()->elements)
            out.push_back(e.string() ? *e.string() : "<none>");
    return out;
}

std::vector<std::string> report_opened(const json_object_t& o) {
    std::vector<std::string> out;
    const json_value_t* v = o.find(stringhash("opened"));
    if (v && v->array())
        for (const json_value_t& row : v->array()->elements)
            if (row.array() && row.array()->elements.size() > 1 && row.array()->elements[1].string())
                out.push_back(*row.array()->elements[1].string());
    return out;
}

void keep_screens_opened(const std::string& mode, const mode_run_t& r) {
    ASSERT_TRUE(r.frontend) << mode;
    const fs::path folder = KD_MODE_SCREENS_DIR;
    fs::create_directories(folder);
    // Written whole beside its place and renamed, so a reader never meets half a list.
    const fs::path path = folder / (mode + ".txt");
    // The part file sits in the same folder so that the rename stays within one file system, and
    // the process id keeps two writers off each other's part file.
    const fs::path part = folder / (mode + ".txt." + std::to_string(getpid()));
    {
        // The enclosing block closes the stream, and so flushes it, before the rename.
        std::ofstream out(part, std::ios::trunc);
        for (const std::string& name : report_opened(*r.frontend))
            out << name << '\n';
        ASSERT_TRUE(out.good()) << part;
    }
    fs::rename(part, path);
}

// An empty file gives true with no names, which differs from false, where no file could be opened.
// Old contents of names are dropped either way.
bool kept_screens_opened(const std::string& mode, std::vector<std::string>& names) {
    names.clear();
    std::ifstream in(fs::path(KD_MODE_SCREENS_DIR) / (mode + ".txt"));
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            names.push_back(line);
    return true;
}

namespace {

// A text that is a bare text key ("dialog:exit_game:label"): an element showed the key, not its text.
bool bare_key(const std::string& text) {
    // "dialog:exit_game:label" has two colons and only allowed characters, so it is a key. "Exit
    // game?" fails at its capital E, and "ready" has no colon. An empty text gives false too, so
    // callers test for emptiness separately.
    size_t colons = 0;
    for (const char c : text) {
        if (c == ':')
            ++colons;
        else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '%' || c == '.' ||
                   c == '-'))
            return false;
    }
    return colons > 0;
}

} // namespace

// Both lists must be present, though either may be empty. A malformed entry ends the check at
// once, while a bad text is recorded and the remaining entries are still checked.
void expect_texts_shown(const json_object_t& frontend) {
    const json_value_t* dialogs = frontend.find(stringhash("dialogs"));
    ASSERT_TRUE(dialogs && dialogs->array());
    for (const json_value_t& d : dialogs->array()->elements) {
        const json_object_t* o = d.object();
        ASSERT_TRUE(o);
        const json_value_t* id = o->find(stringhash("id"));
        const std::string name = id && id->string() ? *id->string() : "<no id>";
        for (const char* part : {"label", "text"}) {
            const json_value_t* v = o->find(stringhash(part));
            EXPECT_TRUE(v && v->string() && !v->string()->empty() && !bare_key(*v->string()))
                << "the dialog " << name << " showed no " << part << (v && v->string() ? ": " + *v->string() : "");
        }
    }
    const json_value_t* notices = frontend.find(stringhash("notices"));
    ASSERT_TRUE(notices && notices->array());
    for (const json_value_t& n : notices->array()->elements) {
        const json_array_t* row = n.array();
        // The size is checked before the cells are indexed: 0 is the update, 1 the title and 2 the
        // text.
        ASSERT_TRUE(row && row->elements.size() == 3);
        for (size_t part : {size_t(1), size_t(2)})
            EXPECT_TRUE(row->elements[part].string() && !row->elements[part].string()->empty() &&
                        !bare_key(*row->elements[part].string()))
                << "a notice at update " << row->elements[0].as_int() << " showed no " << (part == 1 ? "title" : "text");
    }
}

// Each report pointer is asserted before it is dereferenced. A fatal failure returns only from
// this function, so the calling test goes on unless it checks for one.
void expect_clean_end(const mode_run_t& r) {
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(r.result.err, "");
    ASSERT_TRUE(r.gpu);
    EXPECT_LT(report_member(*r.gpu, "frames_presented"), mode_runner_t::frame_limit);
    EXPECT_EQ(report_member(*r.gpu, "objects_alive"), 0);
    EXPECT_EQ(report_member(*r.gpu, "refused_calls"), 0);
    EXPECT_EQ(report_member(*r.gpu, "misuses"), 0);
    ASSERT_TRUE(r.audio);
    EXPECT_EQ(report_member(*r.audio, "sounds_alive"), 0);
    ASSERT_TRUE(r.frontend);
    expect_texts_shown(*r.frontend);
}
