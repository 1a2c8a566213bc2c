#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "file_io.h"
#include "package_reader.h"

int cmd_unpack(const kdtool_args& args) {
    if (args.size() != 2)
        return kdtool_fail("unpack: give IN.bin and DIR");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("unpack: " + args[0] + ": " + why);
    std::error_code ec;
    std::filesystem::create_directories(args[1], ec);
    if (!std::filesystem::is_directory(args[1], ec))
        return kdtool_fail("unpack: " + args[1] + ": not a folder");

    // The name hash stands in for the path, which the package does not keep.
    const std::filesystem::path dir(args[1]);
    bool sound = kdtool_read_package(
        bytes,
        [&](const kdtool_entry_t& e, std::string* failure) {
            char hash[16];
            std::snprintf(hash, sizeof hash, "%08x.", e.header.name_hash);
            // Appended in place: g++ 12 warns (-Wrestrict) on the temporaries of "a" + ("b" + s).
            std::string name(hash);
            name += kdtool_extension_name(e.header.extension_hash);
            std::string path = (dir / name).string();
            if (kdtool_write_file(path, std::string(e.data.begin(), e.data.end()), failure))
                return true;
            *failure = path + ": " + *failure;
            return false;
        },
        &why);
    return sound ? 0 : kdtool_fail("unpack: " + args[0] + ": " + why);
}
