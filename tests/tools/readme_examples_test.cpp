// The shell examples of the README and of docs/ run as written from the repository root: the programs
// are not on the user's PATH, so an example names them by their path in the build
// (build/release/kdtool, or ../kelodrav from the default content's folder), and an example that plays
// the game goes into a content folder first and says its display.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "documents.h"

namespace {

// A line that starts a shell command: a transcript ("$ ..."), cd, echo, printf or mkdir, one of the
// scripts, or a command after its environment or a variable set (NAME=value).
bool is_shell_line(const std::string& line) {
    for (const char* start : {"$ ", "cd ", "echo ", "printf ", "mkdir ", "scripts/"})
        if (line.rfind(start, 0) == 0)
            return true;
    size_t name = 0;
    while (name < line.size() && (std::isalnum(static_cast<unsigned char>(line[name])) || line[name] == '_'))
        ++name;
    return name > 0 && !std::isdigit(static_cast<unsigned char>(line[0])) && name < line.size() && line[name] == '=';
}

// The documents' indented blocks that are shell. The command lists and the output shown are not.
std::vector<std::vector<std::string>> shell_examples() {
    std::vector<std::vector<std::string>> shell;
    for (const document_t& document : project_documents()) {
        std::istringstream text(document.text);
        std::vector<std::vector<std::string>> blocks(1);
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("    ", 0) == 0)
                blocks.back().push_back(line.substr(4));
            else if (!line.empty() && !blocks.back().empty())
                blocks.emplace_back();
        }
        for (const auto& block : blocks)
            for (const std::string& line : block)
                if (is_shell_line(line)) {
                    shell.push_back(block);
                    break;
                }
    }
    return shell;
}

// The commands of a line: split at "&&", ";" and "|", without their VAR=value words.
std::vector<std::string> commands(std::string line) {
    if (line.rfind("$ ", 0) == 0)
        line = line.substr(2);
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find_first_of("&;|", start);
        if (end == std::string::npos)
            end = line.size();
        std::istringstream words(line.substr(start, end - start));
        for (std::string word; words >> word;)
            if (word.find('=') == std::string::npos || word[0] == '\'' || word[0] == '"') {
                out.push_back(word);
                break;
            }
        start = line.find_first_not_of("&;|", end);
        if (start == std::string::npos)
            break;
    }
    return out;
}

TEST(ReadmeExamples, NameTheProgramsByTheirPathAndPlayInAContentFolder) {
    const auto examples = shell_examples();
    // The tool's two transcripts, the exit and story scripts, the stage, the README's commands.
    ASSERT_GE(examples.size(), 6u);
    for (const auto& block : examples) {
        SCOPED_TRACE(block.front());
        bool in_content_folder = false;
        for (const std::string& line : block) {
            if (line.rfind("cd build/", 0) == 0 || line.find("&& cd build/") != std::string::npos)
                in_content_folder = true;
            for (const std::string& command : commands(line)) {
                EXPECT_NE(command, "kelodrav") << line;
                EXPECT_NE(command, "kdtool") << line;
                // The program reads its content from its working folder, and opens its window unless
                // the example asks for none (the scripts do that themselves).
                if (command.ends_with("/kelodrav")) {
                    EXPECT_TRUE(in_content_folder) << line;
                    EXPECT_TRUE(line.find("--headless") != std::string::npos ||
                                line.find("KELODRAV_DISPLAY=") != std::string::npos || line.find("--window") != std::string::npos)
                        << line;
                }
            }
        }
    }
}

} // namespace
