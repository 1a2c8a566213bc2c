#pragma once
// What the text scripts of headless runs share: their bounds, their words and numbers, and reading
// the file within the longest text they allow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr size_t script_max_line = 256;
constexpr uint32_t script_max_lines = 100000;

// A decimal number within [low, high]; an optional minus only when low is negative, never a plus.
bool script_number(std::string_view word, int64_t low, int64_t high, int64_t& out);
// As script_number; on failure, why: "not a number: WORD" for a word that is not written as a decimal
// number, "number out of range: WORD" for one outside [low, high], the word as shown_text shows it.
// Empty when `out` was set.
std::string script_number_fault(std::string_view word, int64_t low, int64_t high, int64_t& out);
// The words of a line, split at spaces, tabs and carriage returns.
std::vector<std::string_view> script_words(std::string_view line);
// Whether a line (without its newline, a final carriage return not counted) is over the limit.
bool script_line_too_long(std::string_view line);
// The file's text, at most as long as the longest script allowed plus one byte (a longer one is
// refused inside that much: a line too long or one line too many); false when it cannot be read.
bool read_script_text(const std::string& path, std::string& text);
// Why a script that parsed into nothing is refused: nothing in it at all, or nothing but blank
// lines and comments. A script that plays nothing would end a scripted run silently.
std::string script_empty_reason(std::string_view text);

} // namespace platform
