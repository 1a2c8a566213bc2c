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
    bool sound = kdtool_read_package(
        bytes,
        [](const kdtool_entry_t& e, std::string*) {
            std::printf("0x%08x 0x%08x %-8s %10u %10u\n", e.header.name_hash, e.header.second_hash,
                        kdtool_extension_name(e.header.extension_hash).c_str(), e.header.raw_size,
                        e.header.stored_size);
            return true;
        },
        &why);
    std::fflush(stdout);
    return sound ? 0 : kdtool_fail("list: " + args[0] + ": " + why);
}
