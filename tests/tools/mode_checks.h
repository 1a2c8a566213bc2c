#pragma once
// Checks that every whole-program run of a mode makes: the program ended by its script with nothing
// left on the device or in the audio system, its stage frames allocating nothing but where clones are
// made; and the saved profile read back as the game reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Frontend/data_buffer.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_image_check.h"
#include "mode_run.h"

namespace mode_checks {

inline bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The run ended by its script's last line, cleanly: status 0, nothing on standard error, every device
// object and sound given back, no refused call or misuse, no stage frame without clones allocating,
// and no dialog or notice without its texts.
inline void expect_clean_run(const mode_run_t& r) {
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(r.result.err, "");
    ASSERT_TRUE(r.gpu && r.audio && r.frame && r.frontend);
    EXPECT_LT(report_member(*r.gpu, "frames_presented"), mode_runner_t::frame_limit);
    EXPECT_EQ(report_member(*r.gpu, "objects_alive"), 0);
    EXPECT_EQ(report_member(*r.gpu, "refused_calls"), 0);
    EXPECT_EQ(report_member(*r.gpu, "misuses"), 0);
    EXPECT_EQ(report_member(*r.audio, "sounds_alive"), 0);
    EXPECT_GT(report_member(*r.frame, "frames_without_clones"), 100);
    EXPECT_EQ(report_member(*r.frame, "allocating_frames"), 0) << report_member(*r.frame, "allocations")
                                                               << " allocations";
    expect_texts_shown(*r.frontend);
}

constexpr int32_t reef_boss = 1;

// A profile of defaults with the reef's boss unlocked, as the game writes one (what boss training
// needs, as an arcade or score-attack run of the reef leaves it).
inline std::string profile_with_the_reef_boss() {
    cPlayerProfileData data;
    data.unlock_state.SetBit(cUnlockState::first_boss_bit + reef_boss);
    cDataBuffer buffer;
    data.Serialise(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.bytes()), size_t(buffer.length()));
}

inline void write_profile(const mode_runner_t& runner, const std::string& image) {
    std::ofstream(runner.profile_path(), std::ios::binary | std::ios::trunc) << image;
}

// The local copy, whole, equal to the cloud copy, read back into `profile`.
inline void read_profile(const mode_run_t& r, cPlayerProfileData& profile) {
    ASSERT_FALSE(r.local_profile.empty());
    EXPECT_EQ(r.cloud_profile, r.local_profile);
    const auto* image = reinterpret_cast<const uint8_t*>(r.local_profile.data());
    EXPECT_EQ(check_profile_image(image, r.local_profile.size()).status, profile_image_status::whole);
    ASSERT_TRUE(profile.Parse(image, r.local_profile.size()));
}

// The image without the time of its save.
inline std::string without_save_time(std::string image) {
    // The save time is the tail's first field.
    if (image.size() >= profile_image::tail_offset + profile_image::save_time_size)
        std::memset(image.data() + profile_image::tail_offset, 0, profile_image::save_time_size);
    return image;
}

// The presence kinds stored, in order.
inline std::vector<int64_t> presence_kinds(const json_object_t& frontend) { return report_column(frontend, "presence", 1); }

// The context pairs {id, value} of the first presence of that kind stored; empty when there is none.
inline std::vector<std::pair<int64_t, int64_t>> presence_pairs(const json_object_t& frontend, int64_t kind) {
    std::vector<std::pair<int64_t, int64_t>> out;
    const json_value_t* v = frontend.find(stringhash("presence"));
    if (!v || !v->array())
        return out;
    for (const json_value_t& row : v->array()->elements) {
        const json_array_t* r = row.array();
        if (!r || r->elements.size() < 3 || r->elements[1].as_int() != kind || !r->elements[2].array())
            continue;
        for (const json_value_t& pair : r->elements[2].array()->elements)
            if (const json_array_t* p = pair.array(); p && p->elements.size() == 2)
                out.emplace_back(p->elements[0].as_int(), p->elements[1].as_int());
        break;
    }
    return out;
}

// The ids of the dialogs the run showed, in order.
inline std::vector<std::string> dialog_ids(const json_object_t& frontend) {
    std::vector<std::string> out;
    const json_value_t* v = frontend.find(stringhash("dialogs"));
    if (v && v->array())
        for (const json_value_t& d : v->array()->elements)
            if (const json_object_t* o = d.object())
                if (const json_value_t* id = o->find(stringhash("id")); id && id->string())
                    out.push_back(*id->string());
    return out;
}

// The titles of the unlock notices the run showed, in order.
inline std::vector<std::string> notice_titles(const json_object_t& frontend) {
    std::vector<std::string> out;
    const json_value_t* v = frontend.find(stringhash("notices"));
    if (v && v->array())
        for (const json_value_t& n : v->array()->elements)
            if (const json_array_t* row = n.array(); row && row->elements.size() == 3 && row->elements[1].string())
                out.push_back(*row->elements[1].string());
    return out;
}

// Each dialog the run showed as "ID ANSWER" ("null" while unanswered).
inline std::vector<std::string> dialog_answers(const json_object_t& frontend) {
    std::vector<std::string> out;
    const json_value_t* v = frontend.find(stringhash("dialogs"));
    if (v && v->array())
        for (const json_value_t& d : v->array()->elements)
            if (const json_object_t* o = d.object()) {
                const json_value_t* id = o->find(stringhash("id"));
                const json_value_t* answer = o->find(stringhash("answer"));
                out.push_back((id && id->string() ? *id->string() : "?") + " " +
                              (answer && answer->string() ? *answer->string() : "null"));
            }
    return out;
}

// The count of one kind in an object of counts of the frontend report ("pickups" or "abilities");
// -1 when the report lacks it.
inline int64_t report_count(const json_object_t& frontend, const char* group, const char* kind) {
    const json_value_t* v = frontend.find(stringhash(group));
    return v && v->object() ? report_member(*v->object(), kind) : -1;
}

// The figures the game makes of each mode's script on a fresh profile (the per-mode tests check their
// fresh runs against them, and the run of the modes one after another on one profile checks that
// every run makes them again, whatever the earlier runs left in the profile).
struct fresh_figures_t {
    const char* mode;
    unsigned started, finished;
    int64_t score;
    uint64_t destroyed;
};
inline constexpr fresh_figures_t fresh_figures[] = {
    {"arcade", 1, 1, 25100, 17},    {"story", 4, 2, 26900, 24},    {"score-attack", 1, 1, 25100, 17},
    {"boss-training", 2, 1, 20000, 1}, {"challenge", 1, 1, 4000, 8}, {"coop", 1, 1, 25700, 17},
    {"versus", 1, 0, 0, 0},         {"menus", 0, 0, 0, 0},
    {"restarts", 4, 0, 0, 3},       {"game-over", 1, 0, 0, 0},     {"challenge-retry", 1, 1, 4000, 8},
    {"pickups", 1, 0, 1600, 2},
    {"offline", 2, 2, 25100, 27},   {"story-unlocks", 2, 1, 0, 15},
    {"attract", 1, 0, 900, 3},
};

// The run's stages begun and finished, score and enemies destroyed are the mode's on a fresh profile.
inline void expect_fresh_figures(const std::string& mode, const mode_run_t& r) {
    ASSERT_TRUE(r.figures_read) << r.result.out;
    const auto* f = std::find_if(std::begin(fresh_figures), std::end(fresh_figures),
                                 [&](const fresh_figures_t& row) { return mode == row.mode; });
    ASSERT_NE(f, std::end(fresh_figures)) << mode;
    EXPECT_EQ(r.figures.started, f->started) << mode << ": " << r.figures.text;
    EXPECT_EQ(r.figures.finished, f->finished) << mode << ": " << r.figures.text;
    EXPECT_EQ(r.figures.score, f->score) << mode << ": " << r.figures.text;
    EXPECT_EQ(r.figures.destroyed, f->destroyed) << mode << ": " << r.figures.text;
}

// What a report tells of the machine rather than the game: its memory peaks and its times.
inline bool machine_measure(const std::string& name) {
    for (const char* part : {"peak_", "time", "timing", "cpu", "wall", "_ns", "_us", "_ms", "seconds"})
        if (name.find(part) != std::string::npos)
            return true;
    return false;
}

// The "name": value members of a report object as written, without the machine's measures (a measure
// whose value is an object, such as the frame report's "timing", is left out whole).
inline std::vector<std::string> game_members(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at)) {
        const size_t end = text.find('"', at + 1);
        if (end == std::string::npos)
            break;
        const std::string name = text.substr(at + 1, end - at - 1);
        size_t next = text.find_first_of(",}", end);
        if (next == std::string::npos)
            next = text.size();
        if (const size_t value = text.find_first_not_of(": ", end + 1);
            machine_measure(name) && value != std::string::npos && text[value] == '{') {
            int depth = 0;
            for (next = value; next < text.size(); ++next)
                if (text[next] == '{')
                    ++depth;
                else if (text[next] == '}' && --depth == 0)
                    break;
            at = next + 1;
            continue;
        }
        if (!machine_measure(name))
            out.push_back(text.substr(at, next - at));
        at = next;
    }
    return out;
}

// Two runs of one script from one profile state are the same run: the same standard output (the
// closing line, draws included), the same frontend, device and audio reports, and the same frame
// report but for what it measures of the machine.
inline void expect_identical_runs(const mode_run_t& a, const mode_run_t& b) {
    EXPECT_EQ(b.result.out, a.result.out);
    EXPECT_EQ(b.frontend_text, a.frontend_text);
    EXPECT_EQ(b.gpu_text, a.gpu_text);
    EXPECT_EQ(b.audio_text, a.audio_text);
    EXPECT_FALSE(a.frame_text.empty());
    EXPECT_EQ(game_members(b.frame_text), game_members(a.frame_text));
}

} // namespace mode_checks
