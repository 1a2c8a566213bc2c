// Every text key the game can show has its text in the default content's English table
// (content/memfile/localization/english.loc), so no dialog, notice, title or name shows an empty text
// or the bare key: the literal keys of the sources, read when the test runs so that a key added later is
// met at once (plain, such as "dialog:exit_game:label", or in markup, "<k/dialog:exit_game:text>"); the
// keys the code builds from ids over its tables (unlock notices, presence, achievements, grades,
// leaderboard errors) and from numbers (a key with a printf conversion must be listed in `built_keys`
// with what it expands to); and the keys the content's documents name (texts their elements localise,
// markup, the story's texts) and the table's own texts insert.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Frontend/Screens/evaluation_screen.h"
#include "Frontend/Screens/frontend_textures.h"
#include "Frontend/Screens/unlock_screen.h"
#include "Frontend/leaderboard_choice.h"
#include "Game/Scene/achievement_rules.h"
#include "Game/World/GlobalData/presence.h"
#include "Game/World/GlobalData/unlock_state.h"
#include "Json/json_text.h"
#include "Json/json_value.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = KD_SOURCE_DIR;
const fs::path content_dir = source_dir / "content" / "memfile";

// Keys that are meant to show as themselves, each with why. None today: every key the sources and the
// content name has a text.
const std::map<std::string, std::string> shown_as_themselves = {};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The string literals of a C++ source in order, comments and character literals left out; a raw
// literal gives its text as it is, an ordinary one its escapes as written.
std::vector<std::string> string_literals(std::string_view code) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = code.size();
    while (i < n) {
        if (code.compare(i, 2, "//") == 0) {
            i = code.find('\n', i);
            continue;
        }
        if (code.compare(i, 2, "/*") == 0) {
            const size_t end = code.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
            continue;
        }
        if (code.compare(i, 2, "R\"") == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(code[i - 1])))) {
            const size_t open = code.find('(', i + 2);
            if (open != std::string_view::npos) {
                const std::string closing = ")" + std::string(code.substr(i + 2, open - i - 2)) + "\"";
                const size_t end = code.find(closing, open + 1);
                if (end != std::string_view::npos) {
                    out.emplace_back(code.substr(open + 1, end - open - 1));
                    i = end + closing.size();
                    continue;
                }
            }
        }
        // A quote after a digit separates digits (1'000), it opens no literal.
        const bool separator = code[i] == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1]));
        if ((code[i] == '\'' && !separator) || code[i] == '"') {
            const char quote = code[i];
            std::string text;
            size_t j = i + 1;
            while (j < n && code[j] != quote) {
                if (code[j] == '\\' && j + 1 < n)
                    text += code[j++];
                text += code[j++];
            }
            if (quote == '"')
                out.push_back(std::move(text));
            i = j + 1;
            continue;
        }
        ++i;
    }
    return out;
}

// Each KEY of a <k/KEY> tag in a text.
void markup_keys(std::string_view text, std::vector<std::string>& out) {
    for (size_t at = text.find("<k/"); at != std::string_view::npos; at = text.find("<k/", at + 3)) {
        const size_t end = text.find('>', at + 3);
        if (end != std::string_view::npos && end > at + 3)
            out.emplace_back(text.substr(at + 3, end - at - 3));
    }
}

// A plain key: lower-case words joined by colons ("dialog:exit_game:label"); after the first colon the
// words may hold '+', '%', '.' and '-' too ("evaluation:grade:s+").
bool looks_like_key(const std::string& s) {
    const auto word = [](char c, bool first) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               (!first && (c == '+' || c == '%' || c == '.' || c == '-'));
    };
    size_t words = 0, length = 0;
    for (const char c : s) {
        if (c == ':') {
            if (length == 0)
                return false;
            ++words;
            length = 0;
        } else if (word(c, words == 0)) {
            ++length;
        } else {
            return false;
        }
    }
    return words > 0 && length > 0;
}

// A printf conversion ('%', flags, width and precision, then its letter): the key is built from a
// number or a name when it is shown.
bool has_conversion(const std::string& key) {
    for (size_t at = key.find('%'); at != std::string::npos; at = key.find('%', at + 1)) {
        size_t i = at + 1;
        while (i < key.size() && std::strchr("-+ #0123456789.", key[i]) && key[i] != '\0')
            ++i;
        if (i < key.size() && std::strchr("diuxXsc", key[i]))
            return true;
    }
    return false;
}

json_object_t* member_object(const json_object_t& o, const char* name) {
    const json_value_t* v = o.find(stringhash(name));
    return v ? v->object() : nullptr;
}

std::unique_ptr<json_object_t> load_document(const fs::path& path) {
    std::string error;
    std::unique_ptr<json_object_t> doc = json_parse_text(read_file(path), &error);
    EXPECT_TRUE(doc) << path << ": " << error;
    return doc;
}

// The story's texts the global data names: "wall_of_text:" and each chapter text and monologue.
std::vector<std::string> story_text_keys() {
    std::vector<std::string> keys;
    std::unique_ptr<json_object_t> doc = load_document(content_dir / "scenes" / "global_data.json");
    const json_object_t* g = doc ? member_object(*doc, "kdr_global_data_t") : nullptr;
    if (!g)
        return keys;
    for (const char* list : {"chaptertexts", "monologues", "monologues_out"})
        if (const json_value_t* v = g->find(stringhash(list)); v && v->array())
            for (const json_value_t& e : v->array()->elements)
                if (e.string())
                    keys.push_back("wall_of_text:" + *e.string());
    return keys;
}

std::vector<std::string> numbered(const char* format, int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) {
        char key[128];
        std::snprintf(key, sizeof key, format, i);
        out.push_back(key);
    }
    return out;
}

// What each key built with a conversion expands to.
std::map<std::string, std::vector<std::string>> built_keys() {
    return {
        {"leaderboard:retrieving:%d", numbered("leaderboard:retrieving:%d", 1, 3)}, // the animation's three steps
        {"versus:player%iwon", numbered("versus:player%iwon", 1, 2)},               // the winner of a round
        {"versus%i:desc", numbered("versus%i:desc", 1, frontend_versus_count)},      // each arena
        {"wall_of_text:%.200s", story_text_keys()},                                 // the content's story texts
    };
}

// The English table as the text database takes it: the "X360" record, then every "WIN32" record.
struct text_table_t {
    std::map<uint32_t, std::string> texts;
    bool loaded = false;

    text_table_t() {
        std::unique_ptr<json_object_t> doc = load_document(content_dir / "localization" / "english.loc");
        if (!doc || doc->members.empty() || doc->members[0].key != stringhash("X360"))
            return;
        for (size_t i = 0; i < doc->members.size(); ++i)
            if (i == 0 || doc->members[i].key == stringhash("WIN32"))
                if (const json_object_t* record = doc->members[i].value.object())
                    for (const json_member_t& m : record->members)
                        if (const std::string* text = m.value.string())
                            texts[m.key.value] = *text;
        loaded = true;
    }
    bool has(const std::string& key) const { return texts.count(stringhash(key.c_str()).value) != 0; }
};

// The keys of `found` (key -> where it was found) the table lacks, one line each.
std::string missing(const text_table_t& table, const std::map<std::string, std::string>& found) {
    std::string out;
    for (const auto& [key, where] : found)
        if (!table.has(key) && !shown_as_themselves.count(key))
            out += "  " + key + " (" + where + ")\n";
    return out;
}

class TextKeys : public testing::Test {
protected:
    text_table_t table;
};

TEST_F(TextKeys, EveryKeyTheSourcesNameHasItsText) {
    ASSERT_TRUE(table.loaded);
    const std::map<std::string, std::vector<std::string>> built = built_keys();
    std::map<std::string, std::string> found;
    std::set<std::string> formats_met;
    std::string unexpandable;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(source_dir / "src")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        const std::string where = fs::relative(e.path(), source_dir).string();
        for (const std::string& literal : string_literals(read_file(e.path()))) {
            std::vector<std::string> keys;
            markup_keys(literal, keys);
            if (looks_like_key(literal))
                keys.push_back(literal);
            for (const std::string& key : keys) {
                if (!has_conversion(key)) {
                    found.emplace(key, where);
                    continue;
                }
                const auto it = built.find(key);
                if (it == built.end()) {
                    unexpandable += "  " + key + " (" + where + ")\n";
                    continue;
                }
                formats_met.insert(key);
                EXPECT_FALSE(it->second.empty()) << key;
                for (const std::string& k : it->second)
                    found.emplace(k, where + ", from " + key);
            }
        }
    }
    // The scan reads what it should: the dialogs', the rules' and the formatted keys are among them.
    EXPECT_GT(found.size(), 250u);
    for (const char* key : {"dialog:exit_game:label", "dialog:exit_game:text", "achievement:1:complete_a_stage",
                            "leaderboard:retrieving:3", "wall_of_text:chapter_reef"})
        EXPECT_TRUE(found.count(key)) << key;
    EXPECT_EQ(formats_met.size(), built.size()) << "a key of built_keys that no source builds any more";
    EXPECT_EQ(unexpandable, "") << "keys built from a number or a name that built_keys does not expand";
    EXPECT_EQ(missing(table, found), "") << "keys the sources name that the English table lacks";
}

TEST_F(TextKeys, EveryKeyTheCodeBuildsFromItsTablesHasItsText) {
    ASSERT_TRUE(table.loaded);
    std::map<std::string, std::string> found;
    const auto add = [&found](const char* key, const char* where) {
        if (key && *key)
            found.emplace(key, where);
    };
    const auto add_markup = [&found](const std::string& markup, const std::string& where) {
        std::vector<std::string> keys;
        markup_keys(markup, keys);
        EXPECT_FALSE(keys.empty()) << where << ": " << markup;
        for (const std::string& k : keys)
            found.emplace(k, where);
    };

    // Every unlock notice of a named thing, and those of the narration, the encyclopedia and a challenge.
    const std::string nameless = "<k/unlock::title>";
    for (int32_t kind = cUnlockNotice::plane; kind <= cUnlockNotice::art_filter; ++kind)
        for (int32_t index = 0; index < 256; ++index) {
            std::string title, description;
            unlock_notice_texts({kind, index}, title, description);
            if (title == nameless)
                continue;
            const std::string where = "unlock notice " + std::to_string(kind) + "/" + std::to_string(index);
            add_markup(title, where);
            add_markup(description, where);
        }
    for (int32_t kind : {int32_t(cUnlockNotice::alternative_narration), int32_t(cUnlockNotice::encyclopedia),
                         int32_t(cUnlockNotice::challenge)}) {
        std::string title, description;
        unlock_notice_texts({kind, 0}, title, description);
        add_markup(title, "unlock notice " + std::to_string(kind));
        add_markup(description, "unlock notice " + std::to_string(kind));
    }

    for (const char* key : presence_mode_keys)
        add(key, "presence modes");
    for (const presence_stage_row_t& r : presence_stages) {
        add(r.short_key, "presence stages");
        add(r.name_key, "presence stages");
    }
    for (const presence_difficulty_row_t& r : presence_difficulties)
        add(r.key, "presence difficulties");
    for (const presence_boss_row_t& r : presence_bosses)
        add(r.key, "presence bosses");
    for (const char* key : presence_challenges)
        add(key, "presence challenges");

    for (int32_t g = 0; g < achievement_group_count; ++g) {
        add(achievement_group(g).title_key, "achievement groups");
        add(achievement_group(g).second_title_key, "achievement groups");
    }
    for (int32_t id = 0; id < achievement_rule_count; ++id)
        add(achievement_rule(id).key, "achievement rules");
    for (int32_t mode = rule_mode_any; mode <= rule_mode_promotion; ++mode)
        add(rule_mode_label(mode), "achievement modes");

    for (int32_t g = 0; g < 8; ++g)
        add(evaluation_grade_key(g), "evaluation grades");
    for (int32_t code : {0, 12, 13}) {
        add(LeaderboardErrorLabel(code), "leaderboard errors");
        add(LeaderboardErrorText(code), "leaderboard errors");
    }

    EXPECT_GT(found.size(), 200u);
    EXPECT_EQ(missing(table, found), "") << "keys the code builds that the English table lacks";
}

// Each key a document names: the text of an element that localises it, and the keys of its markup.
void document_keys(const json_value_t& v, const std::string& where, std::map<std::string, std::string>& found) {
    if (const std::string* s = v.string()) {
        std::vector<std::string> keys;
        markup_keys(*s, keys);
        for (const std::string& k : keys)
            found.emplace(k, where);
    } else if (const json_array_t* a = v.array()) {
        for (const json_value_t& e : a->elements)
            document_keys(e, where, found);
    } else if (const json_object_t* o = v.object()) {
        for (const json_member_t& m : o->members) {
            if (const json_object_t* text = m.key == stringhash("gui_text_t") ? m.value.object() : nullptr) {
                const json_value_t* localize = text->find(stringhash("localize"));
                const json_value_t* t = text->find(stringhash("text"));
                if (localize && localize->as_bool() && t && t->string() && !t->string()->empty())
                    found.emplace(*t->string(), where);
            }
            document_keys(m.value, where, found);
        }
    }
}

TEST_F(TextKeys, EveryKeyTheContentNamesHasItsTextAndNoTextIsEmpty) {
    ASSERT_TRUE(table.loaded);
    std::map<std::string, std::string> found;
    size_t documents = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(content_dir / "scenes")) {
        if (e.path().extension() != ".json")
            continue;
        ++documents;
        if (std::unique_ptr<json_object_t> doc = load_document(e.path())) {
            json_value_t root;
            root.make_object() = *doc;
            document_keys(root, fs::relative(e.path(), source_dir).string(), found);
        }
    }
    EXPECT_GT(documents, 10u);
    EXPECT_TRUE(found.count("ingame:resume:title")); // the in-game menu's title, localised by its element
    for (const std::string& key : story_text_keys())
        found.emplace(key, "scenes/global_data.json");
    // The texts insert further keys; an empty text shows as nothing at all.
    std::string empty;
    for (const auto& [hash, text] : table.texts) {
        std::vector<std::string> keys;
        markup_keys(text, keys);
        for (const std::string& k : keys)
            found.emplace(k, "inserted by \"" + text + "\"");
        if (text.empty())
            empty += "  " + std::to_string(hash) + "\n";
    }
    EXPECT_EQ(missing(table, found), "") << "keys the content names that the English table lacks";
    EXPECT_EQ(empty, "") << "hashes of keys whose text is empty";
}

// The text of a key, or of the first <k/KEY> of a markup; empty when the table lacks it.
std::string text_of(const text_table_t& table, const std::string& key_or_markup) {
    std::vector<std::string> keys;
    markup_keys(key_or_markup, keys);
    const std::string key = keys.empty() ? key_or_markup : keys[0];
    const auto it = table.texts.find(stringhash(key.c_str()).value);
    return it == table.texts.end() ? std::string() : it->second;
}

// The first entity of a document (depth first) whose "name" is `name`; null when there is none.
const json_object_t* named(const json_value_t& v, const char* name) {
    if (const json_array_t* a = v.array())
        for (const json_value_t& e : a->elements)
            if (const json_object_t* found = named(e, name))
                return found;
    if (const json_object_t* o = v.object()) {
        const json_value_t* n = o->find(stringhash("name"));
        if (n && n->string() && *n->string() == name)
            return o;
        for (const json_member_t& m : o->members)
            if (const json_object_t* found = named(m.value, name))
                return found;
    }
    return nullptr;
}

// Every string below a value, joined by new lines: what an entity's subtree can show.
void strings_below(const json_value_t& v, std::string& out) {
    if (const std::string* s = v.string())
        out += *s + "\n";
    if (const json_array_t* a = v.array())
        for (const json_value_t& e : a->elements)
            strings_below(e, out);
    if (const json_object_t* o = v.object())
        for (const json_member_t& m : o->members)
            strings_below(m.value, out);
}

json_value_t wrapped(const json_object_t& o) {
    json_value_t v;
    v.make_object() = o;
    return v;
}

std::string strings_below(const json_object_t* o) {
    std::string out;
    if (o)
        strings_below(wrapped(*o), out);
    return out;
}

json_value_t document_value(const char* file) {
    json_value_t root;
    if (std::unique_ptr<json_object_t> doc = load_document(content_dir / "scenes" / file))
        root.make_object() = *doc;
    return root;
}

// What a player reads of one stage, boss or gunner names it one way: its name text (the presence's, the
// leaderboard's, the chronome's) is the name its unlock notice, the chapter carousel, the boss carousel,
// the gunner menu, the help and the achievements that count it use.
TEST_F(TextKeys, EachStageBossAndGunnerHasOneName) {
    ASSERT_TRUE(table.loaded);
    const auto contains = [](const std::string& text, const std::string& name) {
        return !name.empty() && text.find(name) != std::string::npos;
    };
    const auto unlock_title = [this](int32_t kind, int32_t index) {
        std::string title, description;
        unlock_notice_texts({kind, index}, title, description);
        return text_of(table, title);
    };

    // Stages: the chapter carousel's title and, for those a notice unlocks, the notice.
    const char* chapter_titles[] = {nullptr, "stage:i", "stage:ii", "stage:iii", "stage:iv", "stage:v", "stage:vi",
                                    "stage:vii"};
    for (int32_t i = 1; i < 8; ++i) {
        const std::string name = text_of(table, presence_stages[i].name_key);
        SCOPED_TRACE(name);
        EXPECT_TRUE(contains(text_of(table, chapter_titles[i]), name)) << text_of(table, chapter_titles[i]);
        if (i >= 2) {
            EXPECT_TRUE(contains(unlock_title(cUnlockNotice::stage, i), name)) << unlock_title(cUnlockNotice::stage, i);
        }
    }

    // Bosses: the notice, the boss carousel's picture of each, and the achievements that name one.
    const json_value_t modes = document_value("menu_play_modes.json");
    const json_object_t* bosses = named(modes, "boss_menu");
    ASSERT_TRUE(bosses);
    const json_value_t boss_menu = wrapped(*bosses);
    const json_object_t* big = named(boss_menu, "menuitems_big");
    const json_value_t* pictures = big ? big->find(stringhash("child")) : nullptr;
    ASSERT_TRUE(pictures && pictures->object());
    ASSERT_EQ(pictures->object()->members.size(), std::size(presence_bosses));
    for (size_t b = 0; b < std::size(presence_bosses); ++b) {
        const std::string name = text_of(table, presence_bosses[b].key);
        SCOPED_TRACE(name);
        EXPECT_TRUE(contains(unlock_title(cUnlockNotice::boss, int32_t(b)), name));
        const json_object_t* shown = named(pictures->object()->members[b].value, "name");
        ASSERT_TRUE(shown);
        const json_value_t* text = shown->find(stringhash("text"));
        const json_value_t* localize = shown->find(stringhash("localize"));
        ASSERT_TRUE(text && text->string());
        EXPECT_EQ(localize && localize->as_bool() ? text_of(table, *text->string()) : *text->string(), name);
    }
    const std::pair<const char*, int> boss_achievements[] = {
        {"achievement:3:find_the_weak_spot_of_the_matouschka_boss", 3},
        {"achievement:4:cut_down_every_leg_of_kolobok", 0},
        {"achievement:4:destroy_siriad_on_normal_difficulty", 12},
        {"achievement:7:destroy_siriad", 12},
    };
    for (const auto& [key, boss] : boss_achievements)
        EXPECT_TRUE(contains(text_of(table, key), text_of(table, presence_bosses[boss].key))) << key;

    // Gunners: the notice, the gunner menu, the help's page on them, and the achievements that count one.
    const char* gunner_names[] = {"gunner:speed_up:name", "gunner:reverse:name", "gunner:reflection:name"};
    const std::string menu = strings_below(named(document_value("guiscene_mainmenu.json"), "gunner_menu"));
    const json_value_t help_document = document_value("menu_help.json");
    const json_object_t* pages = named(help_document, "howtoplay_details_screen");
    ASSERT_TRUE(pages);
    const std::string help = strings_below(named(wrapped(*pages), "howtoplay_gunners"));
    EXPECT_TRUE(contains(help, "Your gunner")) << "the help's page on the gunners";
    for (int32_t g = 0; g < 3; ++g) {
        const std::string name = text_of(table, gunner_names[g]);
        SCOPED_TRACE(name);
        EXPECT_TRUE(contains(unlock_title(cUnlockNotice::gunner, g), name));
        EXPECT_TRUE(contains(menu, "Gunner: " + name + "\n"));
        EXPECT_TRUE(contains(help, name));
    }
    EXPECT_TRUE(contains(text_of(table, "achievement:7:use_the_speed_up_capsule_for_20_minutes"),
                         text_of(table, gunner_names[0])));
    EXPECT_TRUE(contains(text_of(table, "achievement:7:use_the_roll_back_capsule_for_30_minutes"),
                         text_of(table, gunner_names[1])));
}

} // namespace
