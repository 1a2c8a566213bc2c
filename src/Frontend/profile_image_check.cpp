/*
 * Decides whether image bytes may be loaded, without changing anything. The tests run from the
 * header through the blocks to the total length, and the first failure is the one reported.
 * Because length comes last, an image that is both short and damaged is refused, not called cut.
 * The result carries the offset, reason and value from which the description builds its one line.
 */
#include "Frontend/profile_image_check.h"

#include <cstring>

#include "Frontend/profile_image.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Game/World/GlobalData/saved_run.h"
#include "Game/World/GlobalData/unlock_state.h"

namespace {

profile_image_check_t refused(size_t offset, const char* reason, int64_t value) {
    return {profile_image_status::refused, offset, reason, value, {}};
}

// Four bytes as a quoted text; a quote, a backslash and what is not printable ASCII as \xNN.
std::string quoted_bytes(const uint8_t* b) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "\"";
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = b[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            text += char(c);
        } else {
            // A byte of 0x8F comes out as \x8f, high digit first.
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 0xF];
        }
    }
    return text + "\"";
}

// Keeps the four bytes both as a number and as text; the description prefers the text when there
// is one.
profile_image_check_t refused_header(size_t offset, const char* reason, const uint8_t* b) {
    profile_image_check_t check = refused(offset, reason, image_load_u32(b));
    check.found = quoted_bytes(b);
    return check;
}

} // namespace

profile_image_check_t check_profile_image(const uint8_t* b, size_t length) {
    namespace pi = profile_image;
    // The two comparisons below read bytes 0-7, so this test must stay ahead of them.
    if (length < pi::header_size)
        return refused(length, "shorter than the 8-byte header", int64_t(length));
    if (std::memcmp(b, pi::magic, sizeof pi::magic) != 0)
        return refused_header(0, "magic is not \"KDUP\"", b);
    if (std::memcmp(b + 4, pi::version, sizeof pi::version) != 0)
        return refused_header(4, "version is not \"F05\" and a NUL", b + 4);

    // The run is judged only when all its bytes, up to 240, are there. A 200-byte image passes
    // whatever its byte 188 holds, because the loader will not read that block either.
    if (length >= pi::saved_run_offset + pi::saved_run_size) {
        const uint8_t* run = b + pi::saved_run_offset;
        if (run[0] > 1)
            return refused(pi::saved_run_offset, "saved run's valid byte is not 0 or 1", run[0]);
        // Without a valid run the stage, difficulty and mode are not examined, so leftover values
        // there do not refuse the image.
        if (run[0] == 1) {
            // Read as signed, so four 0xFF bytes are refused as stage -1.
            const int32_t stage = image_load_i32(run + 8);
            if (stage < 0 || stage > cSavedRun::max_stage)
                return refused(pi::saved_run_offset + 8, "saved run's current stage is outside 0-7", stage);
            if (run[12] > cSavedRun::max_difficulty)
                return refused(pi::saved_run_offset + 12, "saved run's difficulty is above 3", run[12]);
            if (run[13] > cSavedRun::max_multi_mode)
                return refused(pi::saved_run_offset + 13, "saved run's multi mode is above 2", run[13]);
        }
    }
    if (length >= pi::unlocks_offset + pi::unlocks_size) {
        const uint16_t credits = image_load_u16(b + pi::unlocks_offset + 8);
        if (credits > cUnlockState::max_credits)
            return refused(pi::unlocks_offset + 8, "credits are above 999", credits);
    }
    // Bytes beyond 509 are tolerated: a 600-byte image is whole, with offset 509 and value 600.
    if (length < pi::size)
        return {profile_image_status::cut, length, "cut short of 509 bytes: the blocks past it take their defaults",
                int64_t(length), {}};
    return {profile_image_status::whole, pi::size, "", int64_t(length), {}};
}

std::string describe_profile_image_check(const profile_image_check_t& c) {
    switch (c.status) {
    case profile_image_status::whole: return "whole";
    case profile_image_status::cut:
        return "cut at byte " + std::to_string(c.offset) + ": " + c.reason;
    case profile_image_status::refused: break;
    }
    // A difficulty of 7 gives "damaged at byte 200: saved run's difficulty is above 3 (7)".
    return "damaged at byte " + std::to_string(c.offset) + ": " + c.reason + " (" +
           (c.found.empty() ? std::to_string(c.value) : c.found) + ")";
}
