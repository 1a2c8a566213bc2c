/*
 * Renders a profile image as readable text for inspection. The image check comes first, and a
 * refused image yields an empty string; after that each block that fits is decoded into a
 * temporary record and appended to one growing string in image order. The blocks are independent
 * of each other, so a short image simply ends its text early. The date conversion is also offered
 * on its own.
 */
#include "Frontend/profile_image_text.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "Frontend/profile_image.h"
#include "Frontend/profile_image_check.h"
#include "Frontend/profile_progress_text.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Game/World/GlobalData/profile_settings.h"
#include "Game/World/GlobalData/saved_run.h"
#include "Game/World/GlobalData/unlock_state.h"
#include "Platform/System/wall_clock.h"

namespace pi = profile_image;

namespace {

// The attribute makes the compiler check the arguments against the format: parameter 2 is the
// format and the values start at 3. It sits on a separate declaration because GCC does not accept
// it there on a definition.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it stored. A result of
    // 256 or more therefore appends only the 255 characters that fit before the terminator, and a
    // negative one appends nothing. Text that may run longer has to be split over several calls.
    if (n > 0)
        out.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

bool holds(size_t length, size_t offset, size_t size) { return length >= offset + size; }

const char* on_off(bool on) { return on ? "on" : "off"; }

void append_settings(std::string& out, const uint8_t* b) {
    // Uses the same ReadImage as the loader, so the text shows the values as the game would read
    // them.
    cProfileSettings s;
    s.ReadImage(b + pi::settings_offset);
    using S = cProfileSettings;
    // Value 1 prints as b. Values from 3 up have no letter and print as ?, which is why the number
    // is printed beside it.
    static const char preset_names[] = "abc";
    auto preset = [](uint32_t v) { return v < 3 ? preset_names[v] : '?'; };
    appendf(out, "settings (byte 8)\n  option word 0x%08x\n", s.options);
    appendf(out, "    bits 0-2 pad preset %c (%u), bits 3-4 mouse preset %c (%u), bits 5-6 keyboard preset %c (%u)\n",
            preset(s.GetField(S::gamepad_preset_mask)), s.GetField(S::gamepad_preset_mask),
            preset(s.GetField(S::mouse_preset_mask)), s.GetField(S::mouse_preset_mask),
            preset(s.GetField(S::keyboard_preset_mask)), s.GetField(S::keyboard_preset_mask));
    // The value indexes this table unchecked, so all four values of a two-bit field need an entry;
    // 3 has the same text as 1.
    static const char* const resolutions[4] = {"two thirds of the base width", "the base width",
                                               "twice the base width", "the base width"};
    appendf(out, "    bits 7-8 art filter %u (filter mode %d), bits 9-10 internal resolution %u (%s)\n",
            s.GetArtFilter(), art_filter_mode(s.GetArtFilter()), s.GetResolution(), resolutions[s.GetResolution()]);
    appendf(out, "    bit 11 vibration %s, bit 12 screen shake %s, bit 13 enemy health bars %s\n",
            on_off(s.IsOptionSet(S::vibration_bit)), on_off(s.IsOptionSet(S::screen_shake_bit)),
            on_off(s.IsOptionSet(S::enemy_bars_bit)));
    appendf(out, "    bit 14 two views %s, bit 15 subtitles %s, bit 16 pick-up texts %s\n",
            on_off(s.IsOptionSet(S::two_view_bit)), on_off(s.IsOptionSet(S::subtitles_bit)),
            on_off(s.IsOptionSet(S::pickup_texts_bit)));
    appendf(out, "    bit 17 original voice-over %s, bit 18 7:3 picture %s, bit 19 %s\n",
            on_off(s.IsOptionSet(S::original_voice_bit)), on_off(s.IsOptionSet(S::cinematic_bit)),
            on_off(s.IsOptionSet(S::render_bit_19)));
    // The mask keeps the bits in place, so bit 20 alone prints as 0x00100000. The line is left out
    // when none of them is set.
    if (const uint32_t unknown = s.options & 0xFFF00000u)
        appendf(out, "    bits 20-31 0x%08x (no meaning)\n", unknown);
    appendf(out, "  music volume %u, effect volume %u, voice volume %u\n", s.music_volume, s.sfx_volume,
            s.voice_volume);
    appendf(out, "  brightness %u, 3D brightness %u, mouse sensitivity %u, padding %u %u\n", s.brightness,
            s.brightness_3d, s.mouse_sensitivity, s.padding[0], s.padding[1]);
}

void append_saved_run(std::string& out, const uint8_t* b) {
    cSavedRun r;
    r.ReadImage(b + pi::saved_run_offset);
    // The fields are printed even when valid is 0. The check has not tested their ranges in that
    // case, so a stage such as 12 can appear here.
    appendf(out, "saved run (byte 188)\n  valid %u, first stage %d, current stage %d, difficulty %u, multi mode %u\n",
            r.valid, r.first_stage, r.current_stage, r.difficulty(), r.multi_mode());
    appendf(out, "  continues at run start %d, continues %d, score %u\n", r.continues_at_start, r.continues, r.score);
    appendf(out, "  weapon level %d, sub-weapon pool %d, pool words 0x%08x 0x%08x, kill chain %d, story %u\n",
            r.weapon_level, r.secondary_weapon, r.pool_values[0], r.pool_values[1], r.kill_chain, r.story);
}

// The numbers first .. first + count - 1 for which test answers true, or "none".
template <class Test>
void append_list(std::string& out, const char* kind, int32_t first, int32_t count, Test test) {
    appendf(out, "  %s", kind);
    bool any = false;
    // The end is exclusive: first 0 and count 3 test the numbers 0, 1 and 2. Each hit is appended
    // separately, so a long list is not limited by the line buffer of appendf.
    for (int32_t n = first; n < first + count; ++n)
        if (test(n)) {
            appendf(out, " %d", n);
            any = true;
        }
    out += any ? "\n" : " none\n";
}

void append_unlocks(std::string& out, const uint8_t* b) {
    cUnlockState u;
    u.ReadImage(b + pi::unlocks_offset);
    using U = cUnlockState;
    // The upper word goes first, so that the sixteen digits read as one 64-bit number with bit 0
    // at the right.
    appendf(out, "unlocks (byte 240)\n  bits 0x%08x%08x\n", u.bits[1], u.bits[0]);
    append_list(out, "stages", 0, U::stage_count, [&](int32_t n) { return u.IsStageAvailable(n); });
    append_list(out, "pilots", 0, U::pilot_count, [&](int32_t n) { return u.IsCharacterAvailable(n); });
    append_list(out, "planes", 0, U::plane_count, [&](int32_t n) { return u.IsPlaneAvailable(n); });
    append_list(out, "gunners", 0, U::gunner_count, [&](int32_t n) { return u.IsGunnerAvailable(n); });
    append_list(out, "bosses", 0, U::boss_count, [&](int32_t n) { return u.IsBossAvailable(n); });
    append_list(out, "art filters", 0, U::art_filter_count, [&](int32_t n) { return u.IsArtFilterAvailable(n); });
    appendf(out, "  alternative narration %s, encyclopedia %s\n", u.IsAlternativeNarrationAvailable() ? "yes" : "no",
            u.IsEncyclopediaAvailable() ? "yes" : "no");
    // For the leftover bits after this list, the shift by 57 - 32 = 25 drops the known bits of the
    // upper word and moves the last seven down, so bit 57 alone prints as 0x01.
    append_list(out, "challenges", 0, U::challenge_count, [&](int32_t n) { return u.IsChallengeAvailable(n); });
    // Past the last challenge's bit 56.
    if (const uint32_t rest = u.bits[1] >> (57 - 32))
        appendf(out, "  bits 57-63 0x%02x (no meaning)\n", rest);
    appendf(out, "  credits %u, padding %u\n", u.credits, u.padding);
}

void append_tail(std::string& out, const uint8_t* b) {
    const uint8_t* tail = b + pi::tail_offset;
    // Zero is what the defaults leave in the tail, so it is reported as never saved and not
    // converted to a date in 1601.
    const uint64_t saved = image_load_u64(tail);
    if (saved == 0)
        out += "save time 0x0000000000000000 (never saved)\n";
    else
        appendf(out, "save time 0x%016llx (%s)\n", static_cast<unsigned long long>(saved),
                filetime_utc_text(saved).c_str());
    // Starts past the 8-byte save time, and each comparison adds 0 or 1. The count shows whether
    // the tail carries anything besides the stamp.
    size_t nonzero = 0;
    for (size_t i = pi::save_time_size; i < pi::tail_size; ++i)
        nonzero += tail[i] != 0;
    appendf(out, "tail bytes 8-255: %zu not zero\n", nonzero);
}

} // namespace

// A FILETIME counts 100-ns ticks from the start of 1601. For example, 116444736005000000 splits
// into 11644473600 seconds and 5000000 ticks; taking off the epoch's 11644473600 seconds leaves 0,
// so the text is 1970-01-01 00:00:00.5000000 UTC.
std::string filetime_utc_text(uint64_t filetime) {
    // Whole seconds from the Unix epoch (negative before 1970) and the 100-ns rest.
    const uint64_t seconds_1601 = filetime / platform::filetime_ticks_per_second;
    // Taken from the unsigned value before the epoch is subtracted, so the rest is not negative
    // and counts forward from the whole second for dates before 1970 too.
    const uint64_t fraction = filetime % platform::filetime_ticks_per_second;
    const int64_t unix_seconds =
        int64_t(seconds_1601) - int64_t(platform::filetime_of_unix_epoch / platform::filetime_ticks_per_second);
    const time_t t = time_t(unix_seconds);
    std::tm tm{};
    // gmtime_r answers null when the year does not fit its field, and tm would then hold no date
    // to print.
    if (!gmtime_r(&t, &tm))
        return "not a date";
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. The fraction is
    // padded to seven digits, so 5 ticks read as .0000005.
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d.%07llu UTC", 1900LL + tm.tm_year, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<unsigned long long>(fraction));
    return text;
}

std::string profile_image_text(const uint8_t* b, size_t length) {
    std::string out;
    // Acceptance also proves the header, which is why the next line can print magic and version as
    // fixed text.
    if (!check_profile_image(b, length).accepted())
        return out;
    appendf(out, "profile image: %zu bytes, magic KDUP, version F05\n", length);
    // Each block is tested by its own end: an image of 245 bytes still shows the saved run, which
    // ends at 240, but not the unlocks, which end at 252.
    if (holds(length, pi::settings_offset, pi::settings_size))
        append_settings(out, b);
    // This one gets the length passed along instead of a test here.
    append_progress_text(out, b, length);
    if (holds(length, pi::saved_run_offset, pi::saved_run_size))
        append_saved_run(out, b);
    if (holds(length, pi::unlocks_offset, pi::unlocks_size))
        append_unlocks(out, b);
    if (holds(length, pi::reserved_offset, pi::reserved_size))
        appendf(out, "reserved byte %u\n", b[pi::reserved_offset]);
    if (holds(length, pi::tail_offset, pi::tail_size))
        append_tail(out, b);
    return out;
}
