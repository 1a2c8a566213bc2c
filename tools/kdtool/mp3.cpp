#include <cstdio>

#include "Platform/Audio/mp3_reader.h"
#include "commands.h"
#include "file_io.h"

// What the game's sound loader reads of an MP3 file: the same reader the audio system uses.
int cmd_mp3(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("mp3: give IN.mp3");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("mp3: " + args[0] + ": " + why);
    platform::mp3_info_t info;
    platform::mp3_error_t error;
    if (!platform::mp3_read_info(bytes.data(), bytes.size(), info, &error))
        return kdtool_fail("mp3: " + args[0] + ": " + error.reason + " (stopped at byte " +
                           std::to_string(error.offset) + "); the game keeps no sound for it");
    std::printf("length %llu samples\nrate %u Hz\nchannels %u\n", static_cast<unsigned long long>(info.length),
                info.rate, info.channels);
    return 0;
}
