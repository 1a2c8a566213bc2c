#include <cstdio>

#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_formats.h"
#include "Platform/Gpu/gpu_types.h"
#include "commands.h"
#include "file_io.h"

namespace {

const char* resource_type_name(uint32_t type) {
    switch (type) {
    case platform::gpu_rtype::texture:
        return "texture";
    case platform::gpu_rtype::volume_texture:
        return "volume texture";
    case platform::gpu_rtype::cube_texture:
        return "cube texture";
    default:
        return "unknown";
    }
}

} // namespace

int cmd_dds(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("dds: give IN.dds");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("dds: " + args[0] + ": " + why);
    platform::dds_info_t info;
    platform::dds_read_error_t error;
    if (!platform::dds_read_info(bytes.data(), bytes.size(), info, &error))
        return kdtool_fail("dds: " + args[0] + ": damaged at byte " + std::to_string(error.offset) + ": " +
                           error.reason);
    char scratch[16];
    std::printf("type %s (%u)\nwidth %u\nheight %u\ndepth %u\nlevels %u\nformat %s (%u)\n",
                resource_type_name(info.resource_type), info.resource_type, info.width, info.height, info.depth,
                info.levels, platform::gpu_format_name(info.format, scratch), info.format);
    return 0;
}
