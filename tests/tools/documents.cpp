#include "documents.h"

#include <algorithm>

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
