/*
 * Packs a mode, context pairs, a template and replacement texts into one byte string per seed. The
 * helper shifts the small numbers so that -1 still fits a non-negative byte, and the maker below
 * uses it for complete templates, values outside the usual run, broken braces and a text that
 * itself contains a placeholder.
 */
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "seeds/seed_registry.h"

namespace {

// Mode byte (mode + 1), the pairs {id + 2, value + 3}, the template and the key texts, zero-separated.
std::string seed(int mode, std::initializer_list<std::pair<int, int>> contexts, const std::string& text,
                 std::initializer_list<std::string> keys = {}) {
    // Braces make a string of these two characters; parentheses would mean a repeat count and a
    // fill character.
    std::string s{char(mode + 1), char(contexts.size())};
    for (const auto& [id, value] : contexts) {
        // The pair {3, -1} becomes the bytes 5 and 2.
        s += char(id + 2);
        s += char(value + 3);
    }
    s += text;
    for (const std::string& k : keys) {
        s += '\0';
        s += k;
    }
    return s;
}

} // namespace

KD_FUZZ_SEEDS(presence_text) {
    sink.add("story", seed(3, {{0, 2}, {3, 2}}, "Story {{STAGE}} on {{DIFFICULTY}}", {"II", "Bokumono", "Hard"}));
    sink.add("every_name", seed(4, {{0, 2}, {1, 2}, {2, 12}, {3, 2}, {4, 0}},
                                "{{STAGE}}/{{LEVEL}}/{{BOSS}}/{{DIFFICULTY}}/{{CHALLENGE}}",
                                {"II", "Bokumono", "Hard", "Ophan", "Aim"}));
    sink.add("prologue_level", seed(2, {{1, 0}}, "[{{LEVEL}}]"));
    sink.add("outside", seed(5, {{0, 9}, {2, 13}, {3, -1}, {4, 18}}, "{{STAGE}}{{BOSS}}{{DIFFICULTY}}{{CHALLENGE}}"));
    sink.add("faults", seed(6, {}, "{ one {{stage}} {{}} never"));
    sink.add("no_end", seed(7, {{0, 2}}, "x {{STAGE} y"));
    sink.add("braces_in_texts", seed(3, {{0, 2}}, "{{STAGE}}{{STAGE}}", {"{{STAGE}}"}));
    sink.add("invalid", seed(9, {{0, 1}}, ""));
    sink.add("internal", seed(8, {}, "ignored"));
}
