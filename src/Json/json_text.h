#pragma once
// The engine's text JSON: the one top-level object, keys hashed, single-quoted texts read as name hashes,
// optional and trailing commas between members, "//", "/" and "*" comments.
#include <memory>
#include <string>
#include <string_view>

#include "Json/json_value.h"

struct json_text_options_t {
    // The content tool's dialect: a key or a single-quoted text written as "0x" and 8 hex digits is the
    // hash itself, so a document written out with its hashes reads back unchanged.
    bool literal_hashes = false;
};

// The longest double- or single-quoted text the reader takes, in bytes.
constexpr size_t json_text_max_string = 16382;

// Parses the text up to its first NUL. Null on failure; then *error (when given) holds the message.
std::unique_ptr<json_object_t> json_parse_text(std::string_view text, std::string* error = nullptr,
                                               json_text_options_t options = {});

// Where a parse failed: the message and the byte of the given text at which the reader stopped (a
// leading byte-order mark counts), for tools that point an author at the fault; the line and the
// column (from 1, in characters) where the token at fault starts, and the fault in words.
struct json_text_error_t {
    std::string message;
    size_t offset = 0;
    size_t line = 0;
    size_t column = 0;
    std::string what = {};
};
// The same parse; on failure `error` says what and where.
std::unique_ptr<json_object_t> json_parse_text(std::string_view text, json_text_error_t& error,
                                               json_text_options_t options = {});
