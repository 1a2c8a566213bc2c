#pragma once
// Writes a document as text that json_parse_text reads back to an equal tree in the content tool's
// dialect (literal_hashes): keys as "0x%08x", hash values as '0x%08x', none and null as null, and so is a
// borrowed object that its owner has freed.
#include <string>

#include "Json/json_value.h"

// Appends the text to `out`. Fails (leaving `out` as it was, *error saying what and where) on what the
// text form cannot hold: a float that is not finite, a string over 16,382 bytes, a string with a NUL,
// or a backslash before a double quote or at the end of a string.
bool json_write_text(const json_object_t& root, std::string& out, std::string* error = nullptr);
