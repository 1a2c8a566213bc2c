/*
 * Parses text into a document and turns a parse error into one message with its position. *why is
 * written only on failure, so callers must pass a real string.
 */
#include "text_document.h"

std::unique_ptr<json_object_t> kdtool_parse_text(const std::string& text, json_text_options_t options,
                                                 std::string* why) {
    if (text.empty()) {
        *why = "the file is empty";
        return nullptr;
    }
    json_text_error_t error;
    std::unique_ptr<json_object_t> document = json_parse_text(text, error, options);
    if (!document)
        *why = "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.what;
    return document;
}
