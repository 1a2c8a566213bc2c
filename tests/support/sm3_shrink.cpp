/*
 * Greedy reduction of a failing shader case: one candidate at a time is built from the best case
 * so far, handed to the caller's predicate, and becomes the new best if it still fails. The draw
 * settings are tried once; then passes over both programs repeat, deleting blocks and lines before
 * simplifying operands, until a pass changes nothing or the attempts run out. Programs are edited
 * as lists of lines and joined back into text for each candidate.
 */
#include "sm3_shrink.h"

#include <regex>
#include <string>
#include <vector>

namespace sm3_oracle {
namespace {

std::string text_of(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// A space or an underscore may follow the word, so "if" accepts "if_lt r0.x, c0.x" but not "iffy".
// The size test must come before line[n] is read.
bool starts(const std::string& line, const char* word) {
    const size_t n = std::char_traits<char>::length(word);
    return line.compare(0, n, word) == 0 && (line.size() == n || line[n] == ' ' || line[n] == '_');
}

// The line that closes the block `lines[at]` opens (or the ret ending a subroutine), or `at`.
size_t block_end(const std::vector<std::string>& lines, size_t at) {
    const std::string& head = lines[at];
    const bool label = starts(head, "label");
    if (!label && !starts(head, "if") && !starts(head, "loop") && !starts(head, "rep"))
        return at;
    // The head itself takes the depth to 1, so the ends of nested blocks only bring it back to 1
    // and the matching end reaches 0.
    int depth = 0;
    for (size_t i = at; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (label) {
            if (i > at && l == "ret")
                return i;
            continue;
        }
        if (starts(l, "if") || starts(l, "loop") || starts(l, "rep"))
            ++depth;
        else if (l == "endif" || l == "endloop" || l == "endrep")
            if (--depth == 0)
                return i;
    }
    // An unclosed block counts as a single line: the caller then drops its head alone.
    return at;
}

// Plainer forms of one line, each one change.
std::vector<std::string> plainer(const std::string& line) {
    static const std::regex rewrites[][1] = {
        {std::regex("^\\(!?p0[^)]*\\) ")}, // the predicate
        {std::regex("_sat")},
        {std::regex("_pp")},
        {std::regex("_centroid")},
        {std::regex("_abs")},
        {std::regex("(, |^[a-z_0-9]+ )-")},          // a negation
        {std::regex("\\.[xyzw]{1,4}(?=(,|$| ))")},   // a swizzle or mask
    };
    static const char* const replacements[] = {"", "", "", "", "", "$1", ""};
    std::vector<std::string> out;
    if (line.empty() || line[0] == '/' || starts(line, "dcl") || starts(line, "def"))
        return out;
    for (size_t k = 0; k < std::size(replacements); ++k) {
        std::smatch m;
        std::string rest = line;
        size_t offset = 0;
        // Each match alone.
        while (std::regex_search(rest, m, rewrites[k][0])) {
            // The edit is applied to the whole line, at offset plus the position within rest. "add
            // r0, -r1, -r2" gives "add r0, r1, -r2", then "add r0, -r1, r2".
            const std::string changed = line.substr(0, offset + size_t(m.position(0))) +
                                        m.format(replacements[k]) + line.substr(offset + size_t(m.position(0) + m.length(0)));
            if (changed != line)
                out.push_back(changed);
            // Worked out before rest is reassigned, because m refers into rest's characters.
            const size_t step = size_t(m.position(0) + std::max<std::ptrdiff_t>(m.length(0), 1));
            offset += step;
            rest = rest.substr(step);
        }
    }
    // A relative address made direct: c[a0.x + 20] -> c20.
    static const std::regex relative("c\\[(a0\\.[xyzw]|aL) \\+ ([0-9]+)\\]");
    std::smatch m;
    if (std::regex_search(line, m, relative))
        out.push_back(m.prefix().str() + "c" + m[2].str() + m.suffix().str());
    return out;
}

} // namespace

shader_case_t shrink(const shader_case_t& failing, const std::function<bool(const shader_case_t&)>& fails,
                     size_t attempts) {
    shader_case_t best = failing;
    size_t tried = 0;
    // Counts the call against the budget and replaces best on success, so candidates must be
    // copied from best afresh after an accepted one.
    const auto attempt = [&](const shader_case_t& c) {
        if (tried >= attempts)
            return false;
        ++tried;
        if (!fails(c))
            return false;
        best = c;
        return true;
    };
    // The draw's settings first: fewer targets, no flat shading.
    for (uint32_t t = 1; t < best.targets; ++t) {
        shader_case_t c = best;
        c.targets = t;
        if (attempt(c))
            break;
    }
    if (best.flat) {
        shader_case_t c = best;
        c.flat = false;
        attempt(c);
    }
    bool progress = true;
    while (progress && tried < attempts) {
        progress = false;
        for (int stage = 0; stage < 2; ++stage) {
            std::string shader_case_t::*program = stage == 0 ? &shader_case_t::ps : &shader_case_t::vs;
            // Blocks and lines, from the last (the end of a program depends on less).
            for (size_t at = text_lines(best.*program).size(); at-- > 1;) {
                const std::vector<std::string> lines = text_lines(best.*program);
                if (at >= lines.size())
                    continue;
                const size_t end = block_end(lines, at);
                std::vector<std::string> fewer = lines;
                fewer.erase(fewer.begin() + std::ptrdiff_t(at), fewer.begin() + std::ptrdiff_t(end) + 1);
                shader_case_t c = best;
                c.*program = text_of(fewer);
                if (attempt(c)) {
                    progress = true;
                    continue;
                }
                if (end != at) {
                    // The block's head and end alone (its body kept).
                    std::vector<std::string> open = lines;
                    // The end goes first; erasing the head before it would shift the end's index
                    // by one.
                    open.erase(open.begin() + std::ptrdiff_t(end));
                    open.erase(open.begin() + std::ptrdiff_t(at));
                    c.*program = text_of(open);
                    if (attempt(c))
                        progress = true;
                }
            }
            // Operands made plain.
            const std::vector<std::string> lines = text_lines(best.*program);
            // Each edit swaps one line for one line, so the indices hold throughout this pass.
            for (size_t at = 1; at < lines.size(); ++at)
                for (const std::string& p : plainer(text_lines(best.*program)[at])) {
                    std::vector<std::string> changed = text_lines(best.*program);
                    if (at >= changed.size())
                        break;
                    changed[at] = p;
                    shader_case_t c = best;
                    c.*program = text_of(changed);
                    if (attempt(c)) {
                        progress = true;
                        // The remaining variants come from the line as it was and would bring back
                        // what was just dropped; the next pass makes new ones.
                        break;
                    }
                }
        }
    }
    return best;
}

} // namespace sm3_oracle
