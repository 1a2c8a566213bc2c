#include <cstdio>

#include "Core/package_entry.h"
#include "Core/string_utils.h"
#include "Json/stringhash.h"
#include "commands.h"

// The hash of each name as written. A name with an extension is a content path, which a package
// keys by the path without its extension (lower case, '/'): that hash follows, with the file-name
// hash that state blocks, shaders and materials are known by.
int cmd_hash(const kdtool_args& args) {
    if (args.empty())
        return kdtool_fail("hash: give at least one name");
    for (const std::string& name : args) {
        std::printf("0x%08x %s", stringhash(name.c_str()).value, name.c_str());
        if (name.find('.') != std::string::npos) {
            const std::string normal = path_normalise(name);
            const package_entry_header_t h = package_entry_hashes(name);
            std::printf(" (in a package: name hash 0x%08x of %s, second hash 0x%08x of %s)", h.name_hash,
                        path_strip_extension(normal).c_str(), h.second_hash, path_file_name(normal).c_str());
        }
        std::printf("\n");
    }
    return 0;
}
