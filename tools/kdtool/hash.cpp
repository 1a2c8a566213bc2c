#include <cstdio>

#include "Json/stringhash.h"
#include "commands.h"

int cmd_hash(const kdtool_args& args) {
    if (args.empty())
        return kdtool_fail("hash: give at least one name");
    for (const std::string& name : args)
        std::printf("0x%08x %s\n", stringhash(name.c_str()).value, name.c_str());
    return 0;
}
