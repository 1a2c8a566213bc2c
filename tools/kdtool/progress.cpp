/*
 * Prints the progress text of one profile image to standard output. The file's length is the only
 * thing tested before the bytes go to append_progress_text.
 */
#include <cstdio>
#include <string>

#include "Frontend/profile_image.h"
#include "Frontend/profile_progress_text.h"
#include "commands.h"
#include "file_io.h"

// A profile image's progress block and run tracker, as the game reads them from the image.
int cmd_progress(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("progress: give IMAGE");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("progress: " + args[0] + ": " + why);
    namespace pi = profile_image;
    // The tracker's end is the furthest byte needed: by the message's figures 188, so a file of
    // 187 bytes is refused and one of 188 passes.
    if (bytes.size() < pi::run_tracker_offset + pi::run_tracker_size)
        return kdtool_fail("progress: " + args[0] + ": ends at byte " + std::to_string(bytes.size()) +
                           "; a profile image holds the progress block at byte 20 and the run tracker at 176 to 188");
    std::string text;
    append_progress_text(text, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::fputs(text.c_str(), stdout);
    return 0;
}
