/*
 * Reads a script file under a size cap and splits its lines into words and bounded numbers. The
 * words are views into the caller's text, which must outlive them.
 */
#include "Platform/Input/script_text.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "Platform/System/shown_text.h"

namespace platform {

bool script_number(std::string_view word, int64_t low, int64_t high, int64_t& out) {
    if (word.empty() || (word[0] == '+'))
        return false;
    // Also refuses "-0", which the range test below would let through when low is 0.
    if (word[0] == '-' && low >= 0)
        return false;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // "12x" converts to 12 without an error, so the end must be checked too.
    if (ec != std::errc() || end != word.data() + word.size())
        return false;
    if (v < low || v > high)
        return false;
    out = v;
    return true;
}

std::string script_number_fault(std::string_view word, int64_t low, int64_t high, int64_t& out) {
    if (script_number(word, low, high, out))
        return {};
    // Any run of digits after one optional minus counts as a number, so "-5" with low 0 is out of
    // range, while "+5" is not a number.
    const std::string_view digits = word.starts_with('-') ? word.substr(1) : word;
    const bool decimal = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    return (decimal ? "number out of range: " : "not a number: ") + shown_text(word);
}

std::vector<std::string_view> script_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Blanks at the end of the line leave start at its end, which is no word.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool script_line_too_long(std::string_view line) {
    return line.size() - (line.ends_with('\r') ? 1 : 0) > script_max_line;
}

bool read_script_text(const std::string& path, std::string& text) {
    text.clear();
    std::error_code ec;
    std::ifstream file;
    if (std::filesystem::is_regular_file(path, ec))
        file.open(path, std::ios::binary);
    if (!file.is_open())
        return false;
    // 258 * 100,000 + 1 = 25,800,001 bytes: each line may add a carriage return and a newline to
    // its 256 characters.
    constexpr size_t cap = (script_max_line + 2) * script_max_lines + 1;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    text.assign(ec ? 0 : size_t(std::min<uintmax_t>(size, cap)), '\0');
    file.read(text.data(), std::streamsize(text.size()));
    if (file.bad()) {
        text.clear();
        return false;
    }
    // A file that shrank after its size was taken yields fewer bytes; this cuts off the unused
    // zeros.
    text.resize(size_t(file.gcount()));
    return true;
}

std::string script_empty_reason(std::string_view text) {
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    return blank ? "the script has no lines" : "the script has no lines but blank lines and comments";
}

} // namespace platform
