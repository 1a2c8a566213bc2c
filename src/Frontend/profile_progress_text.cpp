#include "Frontend/profile_progress_text.h"

#include <bit>
#include <cstdarg>
#include <cstdio>

#include "Frontend/profile_image.h"
#include "Game/Scene/achievement_rules.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"

namespace {

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

void append_flags(std::string& out, const kdr_progress_data_t& p) {
    using P = kdr_progress_data_t;
    bool any = false;
    for (uint32_t bit = 0; bit < P::flag_count; ++bit) {
        if (!p.test_flag(bit))
            continue;
        any = true;
        const uint32_t rule = bit - P::first_rule_flag, row = bit - P::first_grant_flag;
        if (bit >= P::first_rule_flag && rule < uint32_t(achievement_rule_count))
            appendf(out, "  flag %u: rule %u met, %s\n", bit, rule, achievement_rule(int32_t(rule)).key);
        else if (bit >= P::first_grant_flag && row < uint32_t(achievement_group_count))
            appendf(out, "  flag %u: ACHIEVEMENT_%u granted\n", bit, row);
        else
            appendf(out, "  flag %u\n", bit);
    }
    if (!any)
        out += "  no flags\n";
}

void append_progress(std::string& out, const kdr_progress_data_t& p) {
    using P = kdr_progress_data_t;
    append_flags(out, p);
    out += "  counters 0-17:";
    for (uint32_t i = 0; i < P::counter_count; ++i)
        appendf(out, " %u", p.counter(i));
    appendf(out, "\n  bit set 0 (score-attack stages graded A): 0x%08x, %d of 7\n", p.set_word(0),
            std::popcount(p.set_word(0)));
    appendf(out, "  bit set 1 (bosses by the primary weapon): 0x%08x, %d of 13\n", p.set_word(1),
            std::popcount(p.set_word(1)));
    appendf(out, "  chronomes: %u of 63", p.chronome_count());
    for (int32_t i = 0; i < 64; ++i)
        if ((p.words[P::first_chronome_word + uint32_t(i) / 32] >> (i % 32)) & 1u)
            appendf(out, " %d", i);
    out += "\n  stage words 0-7:";
    for (int32_t s = 0; s < int32_t(P::stage_count); ++s)
        appendf(out, " 0x%03x", p.stage_word(s));
    appendf(out, "\n  pilot bits: 0x%02x, %d pilots\n", p.pilot_bits(), std::popcount(p.pilot_bits()));
    appendf(out, "  play seconds: %u (%u h %02u min %02u s)\n", p.play_seconds(), p.play_seconds() / 3600,
            p.play_seconds() / 60 % 60, p.play_seconds() % 60);
    appendf(out, "  piano second: %u (%u since)\n", p.words[P::piano_seconds_word], p.play_time_since_piano());
    appendf(out, "  guard byte: %u\n", p.guard_byte());
}

} // namespace

void append_progress_text(std::string& out, const uint8_t* image, size_t length) {
    namespace pi = profile_image;
    static_assert(pi::progress_size == kdr_progress_data_t::byte_count &&
                  pi::run_tracker_size == kdr_run_tracker_t::byte_count);
    if (length >= pi::progress_offset + pi::progress_size) {
        kdr_progress_data_t progress;
        progress.read_bytes(image + pi::progress_offset);
        appendf(out, "progress block (byte %zu)\n", pi::progress_offset);
        append_progress(out, progress);
    }
    if (length >= pi::run_tracker_offset + pi::run_tracker_size) {
        kdr_run_tracker_t tracker;
        tracker.read_bytes(image + pi::run_tracker_offset);
        appendf(out, "run tracker (byte %zu)\n  continue used %u, clean stage streak %u, special used %u\n",
                pi::run_tracker_offset, tracker.continue_used, tracker.clean_stage_streak, tracker.special_used);
    }
}
