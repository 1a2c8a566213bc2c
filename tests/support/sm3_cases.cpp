/*
 * Reads shader cases from text line by line and writes them back in the same form. The reader is a
 * small state machine: a case line opens an entry at the back of the output, head words fill that
 * entry, vs and ps switch to collecting program text, and end closes the entry. The first error
 * stops the reading and is reported with its line number.
 */
#include "sm3_cases.h"

#include <charconv>
#include <sstream>

namespace sm3_oracle {

bool read_cases(const std::string& text, std::vector<shader_case_t>& out, std::string& why) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    enum { outside, head, vertex, pixel } where = outside;
    const auto fail = [&](const std::string& reason) {
        why = "line " + std::to_string(number) + ": " + reason;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (where == vertex || where == pixel) {
            // Only the vertex text is ended by ps; within the pixel text the same line is kept as
            // shader code.
            if (line == "ps" && where == vertex) {
                where = pixel;
                continue;
            }
            if (line == "end") {
                if (where != pixel)
                    return fail("a case ends before its pixel shader");
                where = outside;
                continue;
            }
            (where == vertex ? out.back().vs : out.back().ps) += line + "\n";
            continue;
        }
        // Blank lines and # lines are dropped only outside the programs; within one they stay part
        // of its text.
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space), rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "case") {
            if (where != outside)
                return fail("a case inside a case");
            out.push_back({});
            out.back().name = rest;
            where = head;
        } else if (where != head) {
            return fail("\"" + word + "\" outside a case");
        } else if (word == "seed" || word == "targets") {
            uint64_t value = 0;
            const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            // The number must fill the whole argument, so an empty one, 12x and -1 all fail.
            if (r.ec != std::errc() || r.ptr != rest.data() + rest.size())
                return fail("not a number: " + rest);
            if (word == "seed")
                out.back().seed = value;
            else if (value < 1 || value > 4)
                return fail("targets are 1 to 4");
            else
                out.back().targets = uint32_t(value);
        } else if (word == "flat") {
            out.back().flat = true;
        } else if (word == "vs") {
            where = vertex;
        } else {
            return fail("unknown word: " + word);
        }
    }
    if (where != outside)
        return fail("the last case has no end");
    return true;
}

std::string write_case(const shader_case_t& c) {
    std::string s = "case " + c.name + "\nseed " + std::to_string(c.seed) + "\n";
    if (c.targets != 1)
        s += "targets " + std::to_string(c.targets) + "\n";
    if (c.flat)
        s += "flat\n";
    s += "vs\n" + c.vs;
    // Without a final line end, the ps that follows would join the last shader line and read_cases
    // would miss it.
    if (!c.vs.empty() && c.vs.back() != '\n')
        s += "\n";
    s += "ps\n" + c.ps;
    if (!c.ps.empty() && c.ps.back() != '\n')
        s += "\n";
    return s + "end\n";
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Empty lines in the middle are kept, but a line end after the last line adds no empty one.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace sm3_oracle
