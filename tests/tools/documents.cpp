#include "documents.h"

#include <algorithm>
#include <sstream>

#include "tool_runner.h"

std::vector<document_t> project_documents() {
    const std::filesystem::path root = KD_SOURCE_DIR;
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root / "docs", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    paths.insert(paths.begin(), root / "README.md");
    std::vector<document_t> documents;
    for (const auto& path : paths)
        documents.push_back({path, read_file_bytes(path.string())});
    return documents;
}

// The examples of the closing line of scripts/run on the default content in the README and docs/, up
// to where the profile went (which names the reader's own folder).
std::vector<std::string> documented_closing_lines() {
    std::vector<std::string> lines;
    for (const document_t& document : project_documents()) {
        std::istringstream text(document.text);
        for (std::string line; std::getline(text, line);)
            if (line.rfind("    kelodrav: ", 0) == 0 && line.find("; profile saved to ") != std::string::npos)
                lines.push_back(line.substr(4, line.find("; profile saved to ") - 4));
    }
    return lines;
}
