#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/package_entry.h"
#include "Core/string_utils.h"
#include "commands.h"
#include "file_io.h"

namespace fs = std::filesystem;

// Every file below DIR becomes one entry named by its path relative to DIR, in a stable (sorted) order.
// The in-memory file table and the streamed packages share this format.
int kdtool_write_package(const std::string& command, const kdtool_args& args) {
    if (args.size() != 2)
        return kdtool_fail(command + ": give DIR and OUT");
    const std::string& dir = args[0];
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return kdtool_fail(command + ": " + dir + ": not a folder");

    fs::path out_path = fs::weakly_canonical(args[1], ec);
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        // An earlier output inside DIR must not pack itself.
        if (fs::weakly_canonical(it->path(), ec) == out_path)
            continue;
        files.push_back(it->path());
    }
    if (ec)
        return kdtool_fail(command + ": " + dir + ": " + ec.message());
    std::sort(files.begin(), files.end());
    // An empty package would be read as a damaged one.
    if (files.empty())
        return kdtool_fail(command + ": " + dir + ": holds no file to pack");

    std::vector<uint8_t> package;
    for (const fs::path& file : files) {
        std::string bytes, why;
        if (!kdtool_read_file(file.string(), bytes, &why))
            return kdtool_fail(command + ": " + file.string() + ": " + why);
        std::string relative = path_normalise(fs::relative(file, dir).generic_string());
        if (!package_entry_write(package, relative, bytes.data(), bytes.size()))
            return kdtool_fail(command + ": " + file.string() + ": too large for one entry");
    }
    std::string why;
    if (!kdtool_write_file(args[1], std::string(package.begin(), package.end()), &why))
        return kdtool_fail(command + ": " + args[1] + ": " + why);
    return 0;
}

int cmd_memfile(const kdtool_args& args) { return kdtool_write_package("memfile", args); }
