/*
 * Checks one profile image, prints its text form, then turns the check's status into the command's
 * result. Only a whole image returns 0: one that is accepted but not whole still ends in a failure
 * message, just without the note that the game does not load it.
 */
#include <cstdio>
#include <string>

#include "Frontend/profile_image_check.h"
#include "Frontend/profile_image_text.h"
#include "commands.h"
#include "file_io.h"

int cmd_profile(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("profile: give IN");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("profile: " + args[0] + ": " + why);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const profile_image_check_t check = check_profile_image(data, bytes.size());
    // A cut image prints the blocks it holds before the cut is reported.
    const std::string text = profile_image_text(data, bytes.size());
    // Written by length, so a zero byte in the text would not cut the output short.
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (check.status == profile_image_status::whole)
        return 0;
    const char* consequence = check.accepted() ? "" : "; the game does not load it";
    return kdtool_fail("profile: " + args[0] + ": " + describe_profile_image_check(check) + consequence);
}
