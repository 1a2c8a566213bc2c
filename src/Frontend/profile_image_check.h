#pragma once
// The one check of a profile image's bytes, shared by the loader, kdtool and the fuzz target: whole
// (509 bytes or more), cut short (8 to 508 bytes: its whole blocks are kept, the rest take their
// defaults) or refused, with the byte offset of the first damage. A refused image is never parsed.
//
// Refused: under 8 bytes (offset = length), a magic other than "KDUP" (0), a version other than "F05"
// and a NUL (4); and within the blocks the image holds whole: a saved run's valid byte other than 0 or
// 1 (188), with valid 1 a current stage outside 0-7 (196), a difficulty above 3 (200) or a multi mode
// above 2 (201); credits above 999 (248).
#include <cstddef>
#include <cstdint>
#include <string>

enum class profile_image_status { whole, cut, refused };

struct profile_image_check_t {
    profile_image_status status = profile_image_status::whole;
    // Refused: the first damaged byte. Cut: where the image ends (its length). Whole: 509.
    size_t offset = 0;
    // What is wrong ("" when whole), and the value read there (the length when cut or too short).
    const char* reason = "";
    int64_t value = 0;
    // A magic or version that is not ours: the four bytes found, quoted, each byte that is not printable
    // as \xNN; empty otherwise (the value stands instead).
    std::string found;

    bool accepted() const { return status != profile_image_status::refused; }
};

profile_image_check_t check_profile_image(const uint8_t* bytes, size_t length);

// One line: "cut at byte N: ...", "damaged at byte N: ... (value or found)" or "whole".
std::string describe_profile_image_check(const profile_image_check_t& check);
