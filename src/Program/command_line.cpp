/*
 * Turns command-line tokens and settings-file entries into fields of the global startup_values,
 * and remembers which of those fields the user named. Arguments are joined into one line, split
 * again at spaces, and matched against a table of switches; the settings reuse that table's keys
 * and the same number reader. Both passes write the same fields, so the settings must be applied
 * after the command line to win over it. Remarks about doubtful input are collected as lines for
 * the caller, and neither pass stops at a bad value.
 */
#include "Program/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Core/settings_file.h"
#include "Platform/System/shown_text.h"
#include "Program/online_startup.h"

namespace {

// Settings keys named by the user so far, shared by both passes and by startup_value_named. The
// list is built on first use, so it does not depend on the initialisation order of other statics.
std::vector<std::string>& named_keys() {
    static std::vector<std::string> keys;
    return keys;
}

// Keeps the list free of duplicates: a value given by a switch and again in the settings is
// recorded once.
void name_key(const std::string& key) {
    if (!startup_value_named(key))
        named_keys().push_back(key);
}

// Ties a switch to its settings key and, through a member pointer, to the field it sets, so one
// loop can serve every switch. The text includes the colon, so the value starts right after the
// match.
struct force_switch_t {
    const char* text;
    const char* key;
    int32_t startup_values_t::*value;
    bool size; // a width or a size: below 0 it would clamp to 1
};
// Tested in this order; a token sets at most one value.
constexpr force_switch_t force_switches[] = {
    {"/forcewidth:", "force_width", &startup_values_t::force_width, true},
    {"/forceshadow:", "force_shadow", &startup_values_t::force_shadow, true},
    {"/forceaniso:", "force_aniso", &startup_values_t::force_aniso, false},
    {"/forceaa:", "force_aa", &startup_values_t::force_aa, false},
    {"/forceframeskip:", "force_frameskip", &startup_values_t::force_frameskip, false},
};

// A value's text read as atoi reads it (the switches' and the settings' rule); a negative size is
// taken as 0. What the reading left out or changed is said in `note` (empty when the text is just a
// number).
int32_t read_value(const std::string& text, bool size, std::string& note) {
    int32_t value = read_int_saturating(text.c_str());
    char* end = nullptr;
    // Run only to find where the number ends; its result is dropped. An end equal to the start
    // means no digits were found.
    std::strtoll(text.c_str(), &end, 10);
    std::string_view rest(end); // blanks after the number say nothing
    // When only blanks follow, the search gives npos, and npos + 1 wraps to 0, which leaves an
    // empty rest. For "12 x " the rest is " x", and the note reports it.
    rest = rest.substr(0, rest.find_last_not_of(" \t") + 1);
    if (end == text.c_str())
        // Appended rather than added to a literal: GCC 12 warns falsely (-Wrestrict) of the latter.
        note = text.empty() ? std::string("no number; taken as 0")
                            : std::string("\"").append(platform::shown_text(text)).append(
                                  "\" is not a number; taken as 0");
    else if (!rest.empty())
        note = "taken as " + std::to_string(value) + "; \"" + platform::shown_text(rest) +
               "\" after the number is ignored";
    // Checked last, so this note replaces an earlier one: "-5x" as a size gives 0 and only the
    // remark about the sign.
    if (size && value < 0) {
        note = "a size cannot be negative; taken as 0 (not forced)";
        value = 0;
    }
    return value;
}

} // namespace

// Word boundaries inside an argument are lost here: one argument "a b" comes back from
// split_command_line as two tokens. With no arguments the line is empty.
std::string join_arguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

// Skipping spaces one at a time means that leading, trailing and repeated spaces yield no empty
// tokens.
std::vector<std::string> split_command_line(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = line.find(' ', i);
        if (end == std::string::npos)
            end = line.size();
        tokens.push_back(line.substr(i, end - i));
        i = end;
    }
    return tokens;
}

// Must accept the same tokens as apply_command_line: the two "/default:" switches only as whole
// tokens, the others anywhere inside a token.
bool names_a_switch(const std::string& token) {
    if (token == "/default:language" || token == "/default:gfx_quality")
        return true;
    return std::any_of(std::begin(force_switches), std::end(force_switches),
                       [&](const force_switch_t& s) { return token.find(s.text) != std::string::npos; });
}

bool has_switch_form(const std::string& token) {
    if (names_a_switch(token))
        return true;
    if (token.size() < 2 || token[0] != '/' || token.find('/', 1) != std::string::npos)
        return false;
    const size_t value = token.find_first_of(":=");
    // For "/name:value" the colon is at 5, so 4 characters from position 1 give "name". For "/:x"
    // the name is empty and the token is refused.
    const std::string name = token.substr(1, value == std::string::npos ? std::string::npos : value - 1);
    const bool word = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    if (value != std::string::npos)
        return word;
    // Without a value, only a name the switches use ("/forcewidth", "/default").
    const std::string slash_name = "/" + name + ":";
    // Adding the colon back lets the name be compared with the table whole: "/forcewidth" becomes
    // "/forcewidth:" and matches, "/games:" does not.
    return slash_name == "/default:" ||
           std::any_of(std::begin(force_switches), std::end(force_switches),
                       [&](const force_switch_t& s) { return slash_name == s.text; });
}

// A later token overwrites an earlier one for the same field. The language switch is handed back
// as the result, while the quality switch sets a global directly.
bool apply_command_line(const std::vector<std::string>& tokens, std::vector<std::string>* told) {
    // "kelodrav: "TOKEN" is ..." or "kelodrav: "TOKEN": NOTE".
    const auto tell = [&](const std::string& token, const std::string& what) {
        if (told)
            told->push_back("kelodrav: \"" + platform::shown_text(token, 64) + "\"" + what);
    };
    bool default_language = false;
    for (const std::string& token : tokens) {
        if (token == "/default:language") {
            default_language = true;
            continue;
        }
        if (token == "/default:gfx_quality") {
            default_gfx_quality = 1;
            continue;
        }
        const force_switch_t* found = nullptr;
        const char* at = nullptr;
        // Table order decides, not position in the token: "/forceaa:4/forcewidth:800" matches
        // "/forcewidth:" first and sets only that width, to 800.
        for (const force_switch_t& s : force_switches)
            if ((at = std::strstr(token.c_str(), s.text))) {
                found = &s;
                break;
            }
        if (!found) {
            tell(token, " is not a switch; ignored (kelodrav --help lists them)");
            continue;
        }
        std::string note;
        startup_values.*found->value = read_value(at + std::strlen(found->text), found->size, note);
        // Recorded even when the text held no number, so the resulting 0 still counts as the
        // user's choice.
        name_key(found->key);
        if (!note.empty())
            tell(token, ": " + note);
    }
    return default_language;
}

void apply_settings_overrides(const settings_file_t& settings, std::vector<std::string>* told) {
    const auto tell = [&](const std::string& what) {
        if (told)
            told->push_back(std::string("kelodrav: ") + settings_file_name + ": " + what);
    };
    struct key_t {
        const char* key;
        int32_t startup_values_t::*value;
        bool size;
    };
    // The switches' rows are copied by index, so a switch added to force_switches needs a row here
    // too, or its key is reported as unknown.
    static constexpr key_t keys[] = {
        {"skip_logos", &startup_values_t::skip_logos, false},
        {force_switches[0].key, force_switches[0].value, force_switches[0].size},
        {force_switches[1].key, force_switches[1].value, force_switches[1].size},
        {force_switches[2].key, force_switches[2].value, force_switches[2].size},
        {force_switches[3].key, force_switches[3].value, force_switches[3].size},
        {force_switches[4].key, force_switches[4].value, force_switches[4].size},
        {"videomode", &startup_values_t::videomode, false},
        {"window_width", &startup_values_t::window_width, false},
        {"window_height", &startup_values_t::window_height, false},
        {"software_sync", &startup_values_t::software_sync, false},
        {"adapter", &startup_values_t::adapter, false},
        {"diag", &startup_values_t::diag, false},
    };
    for (const key_t& k : keys) {
        const settings_entry_t* entry = settings.find(k.key);
        if (!entry)
            continue;
        std::string note;
        startup_values.*k.value = read_value(entry->text, k.size, note);
        name_key(k.key);
        // An empty value is a way to set 0 over a switch.
        if (!note.empty() && !entry->text.empty())
            tell(std::string(k.key) + "=" + platform::shown_text(entry->text) + ": " + note);
    }
    // Second pass, only for remarks: it looks for keys that the first pass did not read.
    // Credential keys are recognised so that they are not reported, and an unknown key is shown
    // without its value.
    for (const auto& item : settings.entries()) {
        // Named references, not a structured binding: clang 14 (the fuzz build's) refuses a binding that
        // a lambda captures.
        const std::string& key = item.first;
        const settings_entry_t& entry = item.second;
        // A blank line makes an entry too (the empty key); it says nothing.
        if (key.find_first_not_of(" \t") == std::string::npos && entry.text.empty())
            continue;
        const auto named = [&](const char* name) { return key == name; };
        if (std::any_of(std::begin(keys), std::end(keys), [&](const key_t& k) { return named(k.key); }) ||
            std::any_of(std::begin(platform_credential_keys), std::end(platform_credential_keys), named))
            continue;
        tell("unknown key \"" + platform::shown_text(key, 64) + "\" ignored" +
             (key.find_first_of(" \t") != std::string::npos ? " (spaces are part of a key)" : ""));
    }
}

// Expects the settings key, such as "force_width", not the switch's text. Values the program
// assigns itself, as start_backends does with software_sync, are not recorded and so do not count
// as named.
bool startup_value_named(const std::string& key) {
    const std::vector<std::string>& keys = named_keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Clears only the record of names; the values already written to startup_values stay.
void forget_named_startup_values() { named_keys().clear(); }
