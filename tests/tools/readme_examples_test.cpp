// The README's shell examples run as written from the repository root: the programs are not on the
// user's PATH, so an example names them by their path in the build (build/release/kdtool, or
// ../kelodrav from the default content's folder), and an example that plays the game goes into a
// content folder first.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

// The README's indented blocks that are shell: a transcript ("$ ...") or commands (cd, echo, printf,
// mkdir). The command lists and the output shown are not.
std::vector<std::vector<std::string>> shell_examples() {
    std::istringstream readme(read_file_bytes(std::string(KD_SOURCE_DIR) + "/README.md"));
    std::vector<std::vector<std::string>> blocks(1);
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("    ", 0) == 0)
            blocks.back().push_back(line.substr(4));
        else if (!line.empty() && !blocks.back().empty())
            blocks.emplace_back();
    }
    std::vector<std::vector<std::string>> shell;
    for (const auto& block : blocks)
        for (const std::string& line : block)
            if (line.rfind("$ ", 0) == 0 || line.rfind("cd ", 0) == 0 || line.rfind("echo ", 0) == 0 ||
                line.rfind("printf ", 0) == 0 || line.rfind("mkdir ", 0) == 0) {
                shell.push_back(block);
                break;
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
    ASSERT_GE(examples.size(), 4u); // the tool's two transcripts, the exit and story scripts, the stage
    for (const auto& block : examples) {
        SCOPED_TRACE(block.front());
        bool in_content_folder = false;
        for (const std::string& line : block) {
            if (line.rfind("cd build/", 0) == 0 || line.find("&& cd build/") != std::string::npos)
                in_content_folder = true;
            for (const std::string& command : commands(line)) {
                EXPECT_NE(command, "kelodrav") << line;
                EXPECT_NE(command, "kdtool") << line;
                // The program reads its content from its working folder.
                if (command.ends_with("/kelodrav")) {
                    EXPECT_TRUE(in_content_folder) << line;
                }
            }
        }
    }
}

} // namespace
