#pragma once
// Documents read whole by name: the in-memory file table first, then the disk.
#include <memory>
#include <string>

#include "Json/json_value.h"

// A binary document (.bson). Null when the file cannot be opened or the document is damaged.
std::unique_ptr<json_object_t> json_load_bson_file(const char* path, std::string* error = nullptr);

// A text document. Null when the file cannot be opened or does not parse.
std::unique_ptr<json_object_t> json_load_text_file(const char* path, std::string* error = nullptr);
