/*
 * Checks a recorded run for silence by crossing two lists: the quiet stretches found in its WAV,
 * and the spans of the run that the frontend report says should be heard. expect_heard_throughout
 * drives the rest: it loads the samples, derives the run's length in updates from them, asks for
 * both lists and intersects each span with each stretch. Sound is counted in frames and the report
 * in updates, so spans are scaled to frames before the comparison. Silence that crosses a span's
 * edge counts only for the part inside.
 */
#include "sound_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "mode_run.h"

namespace sound_checks {

namespace {

constexpr uint64_t frames_per_update = 800;
constexpr uint64_t frame_rate = 48000;
// -50 dBFS of a 16-bit sample's full scale.
constexpr int32_t quiet_below = 104; // 32768 x 10^(-50 / 20) = 103.6
// 96000 frames, or 120 updates. It is both the shortest stretch collected and the overlap a
// failure has to exceed, so a silence of exactly 96000 frames passes.
constexpr uint64_t longest_quiet = 2 * frame_rate;

// The states whose screens are to be heard, and what a failure calls them.
struct heard_state_t {
    int64_t state;
    const char* what;
};
constexpr heard_state_t heard_states[] = {
    {5, "the chapter card"}, {7, "the stage"}, {9, "the evaluation"}, {11, "the unlock notices"}};

// Screens that open over a stage without holding it.
bool leaves_the_stage_playing(const std::string& screen) {
    return screen == "game_screen" || screen == "saving_screen" || screen == "achievement_unlocked_screen";
}

std::string seconds(uint64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", double(frames) / double(frame_rate));
    return text;
}

} // namespace

bool read_wav(const std::filesystem::path& path, std::vector<int16_t>& frames) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto u16 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8; };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The size test must stay first: the reads after it reach byte 43, and size() - 44 would wrap
    // on a shorter file. A file that cannot be opened gives no bytes and is refused here too.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0 ||
        u16(20) != 1 || u16(22) != 2 || u32(24) != frame_rate || u16(34) != 16 || u32(40) > bytes.size() - 44)
        return false;
    frames.resize(u32(40) / 2);
    std::memcpy(frames.data(), bytes.data() + 44, frames.size() * 2);
    return true;
}

std::vector<stretch_t> quiet_stretches(const std::vector<int16_t>& frames, int32_t threshold, uint64_t min_frames) {
    std::vector<stretch_t> out;
    const uint64_t count = frames.size() / 2;
    uint64_t first = 0;
    bool quiet = false;
    // One step past the last frame, where q is false, closes a stretch that lasts to the end: with
    // 356 frames quiet from 296, i = 356 pushes {296, 356}.
    for (uint64_t i = 0; i <= count; ++i) {
        const bool q = i < count && std::abs(int32_t(frames[i * 2])) < threshold &&
                       std::abs(int32_t(frames[i * 2 + 1])) < threshold;
        if (q && !quiet)
            first = i;
        else if (!q && quiet && i - first >= min_frames)
            out.push_back({first, i});
        quiet = q;
    }
    return out;
}

std::vector<heard_span_t> spans_to_be_heard(const json_object_t& frontend, uint64_t last_update) {
    const std::vector<int64_t> at = report_column(frontend, "states", 0), state = report_column(frontend, "states", 1);
    const std::vector<int64_t> opened_at = report_column(frontend, "opened", 0);
    const std::vector<std::string> opened = report_text_column(frontend, "opened", 1);
    std::vector<heard_span_t> out;
    for (size_t i = 0; i < state.size() && i < at.size(); ++i) {
        const auto* heard = std::find_if(std::begin(heard_states), std::end(heard_states),
                                         [&](const heard_state_t& h) { return h.state == state[i]; });
        if (heard == std::end(heard_states))
            continue;
        heard_span_t span{heard->what, uint64_t(at[i]), i + 1 < at.size() ? uint64_t(at[i + 1]) : last_update};
        // Each match shortens span.to, so the earliest holding screen wins. A stage from 401 to
        // 500 with a menu opened at 450 ends at 450. A screen opened in the update the stage began
        // does not cut it.
        if (state[i] == 7)
            for (size_t k = 0; k < opened.size() && k < opened_at.size(); ++k)
                if (uint64_t(opened_at[k]) > span.from && uint64_t(opened_at[k]) < span.to &&
                    !leaves_the_stage_playing(opened[k]))
                    span.to = uint64_t(opened_at[k]);
        if (span.to > span.from)
            out.push_back(span);
    }
    return out;
}

void expect_heard_throughout(const json_object_t& frontend, const std::filesystem::path& sound) {
    std::vector<int16_t> frames;
    ASSERT_TRUE(read_wav(sound, frames)) << sound;
    const uint64_t updates = frames.size() / 2 / frames_per_update;
    const std::vector<heard_span_t> spans = spans_to_be_heard(frontend, updates);
    // Without this, a run that never reached a state to be heard would pass with nothing checked.
    ASSERT_FALSE(spans.empty());
    const std::vector<stretch_t> quiet = quiet_stretches(frames, quiet_below, longest_quiet);
    for (const heard_span_t& span : spans) {
        const uint64_t from = span.from * frames_per_update, to = span.to * frames_per_update;
        for (const stretch_t& q : quiet) {
            // Updates 10 to 200 are frames 8000 to 160000, so a quiet stretch from 0 to 100000
            // overlaps by 92000 and passes. When the two do not meet, end is not above first, and
            // that test keeps the unsigned difference from wrapping.
            const uint64_t first = std::max(q.first, from), end = std::min(q.end, to);
            EXPECT_FALSE(end > first && end - first > longest_quiet)
                << span.what << " (updates " << span.from << " to " << span.to << "): " << seconds(end - first)
                << " below -50 dBFS from update " << first / frames_per_update;
        }
    }
}

} // namespace sound_checks
