/*
 * Hashes length-prefixed names straight from a stream and cuts or rewrites paths as plain text.
 * The path functions never consult the file system and return new strings, so a result does not
 * depend on the argument's lifetime. Normalising comes before resolving dots, because
 * path_resolve_dots splits at forward slashes only.
 */
#include "Core/string_utils.h"

#include <algorithm>
#include <vector>

#include "Core/binary_stream.h"

void read_hashed_string(stringhash& target, binary_stream_t& stream) {
    uint32_t length = 0;
    stream.read_u32(length);
    if (length == 0)
        return;
    // Hash in chunks: a damaged length never allocates, and the stream's end bounds the read.
    uint32_t left = std::min(length, stream.remaining());
    stringhash h;
    // Outlives the chunk: after a NUL the remaining bytes are still read but not hashed, which
    // leaves the stream behind the whole field.
    bool ended = false;
    char chunk[256];
    while (left > 0) {
        uint32_t n = stream.read(chunk, std::min<uint32_t>(left, sizeof chunk), 0);
        // A read that yields nothing ends the loop, and the hash then covers the bytes received so
        // far.
        if (n == 0)
            break;
        left -= n;
        for (uint32_t i = 0; i < n && !ended; ++i) {
            // Bytes from 0x80 up count as negative, so 0xE9 adds -23. Plain char would make the
            // hash depend on the platform's signedness.
            if (chunk[i] == '\0')
                ended = true;
            else
                h.value = (h.value + uint32_t(int32_t(static_cast<signed char>(chunk[i])))) * 65599u;
        }
    }
    target = h;
}

std::string path_extension(std::string_view path) {
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string path_strip_extension(std::string_view path) {
    size_t dot = path.rfind('.');
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string path_directory(std::string_view path) {
    // Keeping the slash makes this the exact complement of path_file_name: "a/b.txt" splits into
    // "a/" and "b.txt".
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string path_file_name(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string path_lower(std::string_view path) {
    std::string s(path);
    // Compared by hand rather than with tolower, so the locale cannot change the result.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string path_normalise(std::string_view path) {
    std::string s = path_lower(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string path_resolve_dots(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    // The parts are views into the caller's text, joined into a new string before returning.
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        // A ".." cancels a named part but not another "..": "a/../../b" becomes "../b". In an
        // absolute path a surplus one is dropped, so "/../b" becomes "/b".
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (part != ".." || !absolute)
            parts.push_back(part);
    }
    // With no parts left, an absolute path gives "/" and a relative one such as "a/.." gives the
    // empty string.
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out;
}

// Checks letters and slashes only; "a/../b" passes although path_resolve_dots would change it.
bool path_is_normalised(std::string_view path) {
    return std::none_of(path.begin(), path.end(), [](char c) { return c == '\\' || (c >= 'A' && c <= 'Z'); });
}
