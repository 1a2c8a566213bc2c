#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

bool kdtool_read_file(const std::string& path, std::string& bytes, std::string* why) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *why = std::filesystem::exists(path, ec) ? "not a regular file" : "no such file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

bool kdtool_write_file(const std::string& path, const std::string& bytes, std::string* why) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(bytes.data(), std::streamsize(bytes.size()));
    // A full disk often shows only when the buffer is flushed at close.
    if (out.is_open())
        out.close();
    if (!out) {
        *why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}
