#pragma once
// Byte-string helpers shared by the loaders: length-prefixed names kept as hashes, and path pieces
// normalised so that their hashes match those stored in packages (lower case, forward slashes).
#include <string>
#include <string_view>

#include "Json/stringhash.h"

class binary_stream_t;

// Reads a u32 length and that many bytes, and sets the target to the hash of the bytes up to the first
// NUL. A length of 0 reads nothing more and leaves the target as it was. Never reads past the source.
void read_hashed_string(stringhash& target, binary_stream_t& stream);

// After the last point of the whole text; empty when there is none (a point in a folder name counts).
std::string path_extension(std::string_view path);
// Before the last point; the whole text when there is none.
std::string path_strip_extension(std::string_view path);
// Up to and including the last slash; empty when there is none.
std::string path_directory(std::string_view path);
// After the last slash; the whole text when there is none.
std::string path_file_name(std::string_view path);
// ASCII A-Z to a-z; every other byte unchanged.
std::string path_lower(std::string_view path);
// path_lower, then backslashes to slashes.
std::string path_normalise(std::string_view path);
// The same path spelled one way, by its text alone: "." and empty parts (repeated slashes) dropped,
// each ".." taking away the part before it ("a/./b//../c" -> "a/c"); a ".." with nothing before it
// stays, a leading slash stays. Give it a normalised path.
std::string path_resolve_dots(std::string_view path);
// No backslash and no ASCII upper-case letter.
bool path_is_normalised(std::string_view path);
