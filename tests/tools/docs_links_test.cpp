// The README and docs/ send the reader on: a relative link leads to a file of the repository (and to a
// heading of it, where it names one), every page of docs/ is linked from the README, and every
// scripts/ command the pages name is there to run. Pages are split and sections renamed; a link left
// behind is a dead end for a newcomer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "documents.h"

namespace {

namespace fs = std::filesystem;

struct link_t {
    std::string target;
    int line;
};

// The lines of a page outside its code: indented blocks and fenced blocks are left out.
std::vector<std::pair<int, std::string>> prose_lines(const std::string& text) {
    std::vector<std::pair<int, std::string>> lines;
    std::istringstream in(text);
    bool fenced = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (!fenced && line.rfind("    ", 0) != 0)
            lines.emplace_back(number, line);
    }
    return lines;
}

// The targets of a page's links: markdown's [text](target) and ![alt](target), and HTML's src="target"
// and href="target".
std::vector<link_t> page_links(const std::string& text) {
    std::vector<link_t> links;
    for (const auto& [number, line] : prose_lines(text)) {
        for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
            const size_t end = line.find(')', at + 2);
            if (end != std::string::npos)
                links.push_back({line.substr(at + 2, end - at - 2), number});
        }
        for (const char* attribute : {"src=\"", "href=\""}) {
            const std::string a = attribute;
            for (size_t at = line.find(a); at != std::string::npos; at = line.find(a, at + 1)) {
                const size_t end = line.find('"', at + a.size());
                if (end != std::string::npos)
                    links.push_back({line.substr(at + a.size(), end - at - a.size()), number});
            }
        }
    }
    return links;
}

// The anchors of a page's headings, as the repository's host makes them: lower case, spaces to
// hyphens, every character but letters, digits, '_' and '-' left out, and "-1", "-2" ... after a
// repeated one.
std::set<std::string> heading_anchors(const std::string& text) {
    std::set<std::string> anchors;
    for (const auto& [number, line] : prose_lines(text)) {
        if (line.empty() || line[0] != '#')
            continue;
        const size_t start = line.find_first_not_of('#');
        if (start == std::string::npos || line[start] != ' ')
            continue;
        std::string anchor;
        for (const char c : line.substr(start + 1)) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '_' || c == '-')
                anchor += static_cast<char>(std::tolower(u));
            else if (c == ' ')
                anchor += '-';
            else if (u >= 0x80)
                anchor += c; // letters beyond ASCII stay as they are
        }
        std::string unique = anchor;
        for (int n = 1; anchors.count(unique); ++n)
            unique = anchor + "-" + std::to_string(n);
        anchors.insert(unique);
    }
    return anchors;
}

bool is_external(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
}

TEST(DocsLinks, EveryRelativeLinkLeadsToAFileAndItsHeading) {
    const auto documents = project_documents();
    ASSERT_GE(documents.size(), 2u) << "README.md and docs/";
    size_t checked = 0;
    for (const document_t& document : documents) {
        SCOPED_TRACE(document.path.string());
        ASSERT_FALSE(document.text.empty());
        for (const link_t& link : page_links(document.text)) {
            if (is_external(link.target))
                continue;
            const size_t hash = link.target.find('#');
            const std::string file = link.target.substr(0, hash);
            const std::string anchor = hash == std::string::npos ? "" : link.target.substr(hash + 1);
            const fs::path target = file.empty() ? document.path : document.path.parent_path() / file;
            EXPECT_TRUE(fs::exists(target)) << "line " << link.line << ": " << link.target;
            if (!anchor.empty() && target.extension() == ".md" && fs::is_regular_file(target)) {
                std::string text;
                for (const document_t& d : documents)
                    if (fs::equivalent(d.path, target))
                        text = d.text;
                EXPECT_EQ(heading_anchors(text).count(anchor), 1u)
                    << "line " << link.line << ": " << link.target << " names no heading";
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, documents.size()); // the README links every page at least
}

TEST(DocsLinks, TheReadmeLinksEveryPageOfDocs) {
    const auto documents = project_documents();
    ASSERT_FALSE(documents.empty());
    std::set<fs::path> linked;
    for (const link_t& link : page_links(documents.front().text))
        if (!is_external(link.target))
            linked.insert(fs::weakly_canonical(documents.front().path.parent_path() /
                                               link.target.substr(0, link.target.find('#'))));
    for (size_t i = 1; i < documents.size(); ++i)
        EXPECT_TRUE(linked.count(fs::weakly_canonical(documents[i].path))) << documents[i].path;
}

// "scripts/NAME" where the page names a command: not inside another path (content/memfile/scripts/),
// and not a file name with an extension (the game's own scripts/precompiled_scripts32.scb). A name
// followed by '/' is a path below scripts/ and must exist too.
std::vector<std::string> script_commands(const std::string& text) {
    const auto path_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/';
    };
    std::vector<std::string> commands;
    for (size_t at = text.find("scripts/"); at != std::string::npos; at = text.find("scripts/", at + 1)) {
        if (at > 0 && path_char(text[at - 1]))
            continue;
        size_t end = at + 8;
        while (end < text.size() && path_char(text[end]))
            ++end;
        std::string token = text.substr(at, end - at);
        while (!token.empty() && token.back() == '.')
            token.pop_back(); // the end of a sentence
        const std::string name = token.substr(8, token.find('/', 8) == std::string::npos ? std::string::npos
                                                                                          : token.find('/', 8) - 8);
        if (name.empty() || name.find('.') != std::string::npos)
            continue;
        commands.push_back(token);
    }
    return commands;
}

TEST(DocsLinks, EveryScriptsCommandNamedIsThere) {
    const fs::path root = KD_SOURCE_DIR;
    std::set<std::string> named;
    for (const document_t& document : project_documents())
        for (const std::string& command : script_commands(document.text)) {
            named.insert(command);
            const fs::path path = root / command;
            if (command.find('/', 8) == std::string::npos) {
                EXPECT_TRUE(fs::is_regular_file(path) && access(path.c_str(), X_OK) == 0)
                    << document.path.filename() << " names " << command << ", which is no command of the repository";
            } else {
                EXPECT_TRUE(fs::exists(path)) << document.path.filename() << " names " << command;
            }
        }
    // The two set-up commands and the window's are named, at least.
    for (const char* command : {"scripts/run", "scripts/test", "scripts/play"})
        EXPECT_TRUE(named.count(command)) << command;
}

// The checks find what they look for: a page of links and names that must and must not count.
TEST(DocsLinks, TheReadersTellLinksAndCommandsApart) {
    const std::string page = "# Running `kelodrav`: the scripts\n"
                             "See [the tests](docs/tests.md#the-test-command), ![a picture](docs/pictures/menu.png),\n"
                             "<img src=\"docs/pictures/stage.png\"> and [the site](https://example.org/x).\n"
                             "    [not a link](in/code.md) scripts/fuzz\n"
                             "## The player's profile\n## The player's profile\n"
                             "Run `scripts/run`, then scripts/test. The module scripts/precompiled_scripts32.scb and\n"
                             "content/memfile/scripts/reef.cpp are not commands; scripts/lib/build_lock.sh is a path.\n";
    std::vector<std::string> targets;
    for (const link_t& link : page_links(page))
        targets.push_back(link.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"docs/tests.md#the-test-command", "docs/pictures/menu.png",
                                                 "https://example.org/x", "docs/pictures/stage.png"}));
    EXPECT_EQ(heading_anchors(page), (std::set<std::string>{"running-kelodrav-the-scripts", "the-players-profile",
                                                            "the-players-profile-1"}));
    EXPECT_EQ(script_commands(page),
              (std::vector<std::string>{"scripts/fuzz", "scripts/run", "scripts/test", "scripts/lib/build_lock.sh"}));
}

} // namespace
