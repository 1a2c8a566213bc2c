#pragma once
// Text documents as the commands read them: a fault is told in words at its line and column.
#include <memory>
#include <string>

#include "Json/json_text.h"

// The document, or null with *why saying what is wrong and where ("the file is empty", or "line 3,
// column 7: expected ':' after a key, found a number").
std::unique_ptr<json_object_t> kdtool_parse_text(const std::string& text, json_text_options_t options,
                                                 std::string* why);
