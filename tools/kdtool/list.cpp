#include <cstdio>

#include "commands.h"
#include "file_io.h"
#include "package_reader.h"

int cmd_list(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("list: give IN.bin");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("list: " + args[0] + ": " + why);
    size_t entries = 0;
    bool sound = kdtool_read_package(
        bytes,
        [&entries](const kdtool_entry_t& e, std::string*) {
            ++entries;
            std::printf("0x%08x 0x%08x %-8s %10u %10u\n", e.header.name_hash, e.header.second_hash,
                        kdtool_extension_name(e.header.extension_hash).c_str(), e.header.raw_size,
                        e.header.stored_size);
            return true;
        },
        &why);
    if (!sound) {
        std::fflush(stdout);
        return kdtool_fail("list: " + args[0] + ": " + why);
    }
    // Paths are not kept: an entry is found by hashing its path, and the extension is not part of it.
    std::printf("%zu entr%s; the name hash is that of the path without its extension (kdtool hash "
                "scenes/stage.bson shows both), the second hash that of the file name with it\n",
                entries, entries == 1 ? "y" : "ies");
    return 0;
}
