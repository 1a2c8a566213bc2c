#pragma once
// The pages a reader is sent to: README.md, the first page, then the reference in docs/.
#include <filesystem>
#include <string>
#include <vector>

struct document_t {
    std::filesystem::path path;
    std::string text;
};

// README.md first, then every docs/*.md in name order, each with its text.
std::vector<document_t> project_documents();

// The examples of the closing line of scripts/run on the default content in the README and docs/, up
// to where the profile went (which names the reader's own folder).
std::vector<std::string> documented_closing_lines();
