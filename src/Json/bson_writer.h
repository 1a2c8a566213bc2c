#pragma once
// Writes a document in the .bson form that json_read_bson reads back to an equal tree.
#include <cstdint>
#include <string>
#include <vector>

#include "Json/json_value.h"

// Appends the document to `out`. Null and none both become tag 4 (they read back as none), and so does
// a borrowed object that its owner has freed.
// Fails, leaving `out` as it was, on a string longer than 65,535 bytes or nesting deeper than 256;
// then *error (when given) says which.
bool json_write_bson(const json_object_t& root, std::vector<uint8_t>& out, std::string* error = nullptr);
