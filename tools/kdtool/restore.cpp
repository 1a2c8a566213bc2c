// kdtool restore KEPT OUT [COPY...]: the way back to a copy of the profile the game kept aside. The game
// loads, of two copies saved apart, the later saved, so a kept copy copied back by hand loses to the copy
// saved after it and is kept aside again. This writes OUT as KEPT's image saved later than KEPT, OUT and
// every COPY given (the local file and the cloud copy), so the game loads it next and keeps the other
// copy aside in its turn. Nothing of the image but its save time changes. An OUT that was there and
// holds other bytes than every COPY given is renamed aside first, so no progress goes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Frontend/profile_copies.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_image_check.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Platform/System/wall_clock.h"
#include "commands.h"
#include "file_io.h"

namespace {

bool whole_image(const std::string& bytes) {
    return check_profile_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).status ==
           profile_image_status::whole;
}

uint64_t save_time(const std::string& bytes) {
    return image_load_u64(reinterpret_cast<const uint8_t*>(bytes.data()) + profile_image::tail_offset);
}

// The bytes of the file when it is there and can be read; false otherwise.
bool read_if_there(const std::string& path, std::string& bytes) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && kdtool_read_file(path, bytes, nullptr);
}

} // namespace

int cmd_restore(const kdtool_args& args) {
    if (args.size() < 2)
        return kdtool_fail("restore: give the KEPT copy, OUT (the local save) and any COPY (the cloud copy)");
    const std::string& kept_path = args[0];
    const std::string& out = args[1];
    std::string image, why;
    if (!kdtool_read_file(kept_path, image, &why))
        return kdtool_fail("restore: " + kept_path + ": " + why + "; nothing written");
    const profile_image_check_t check =
        check_profile_image(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    if (check.status != profile_image_status::whole)
        return kdtool_fail("restore: " + kept_path + ": " + describe_profile_image_check(check) + "; nothing written");

    uint64_t latest = save_time(image);
    std::string replaced;
    const bool out_there = read_if_there(out, replaced);
    bool out_elsewhere = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string bytes;
        if (!read_if_there(args[i], bytes))
            continue;
        if (whole_image(bytes))
            latest = std::max(latest, save_time(bytes));
        std::error_code ec;
        const bool is_out = i == 1 || std::filesystem::equivalent(args[i], out, ec);
        out_elsewhere |= !is_out && out_there && bytes == replaced;
    }
    image_store_u64(reinterpret_cast<uint8_t*>(image.data()) + profile_image::tail_offset,
                    std::max(platform::system_time_as_filetime(), latest + 1));

    std::string aside;
    if (out_there && !out_elsewhere) {
        aside = free_profile_file_name(out + ".replaced");
        std::error_code ec;
        if (aside.empty())
            return kdtool_fail("restore: " + out + ": no free name to keep it under; nothing written");
        std::filesystem::rename(out, aside, ec);
        if (ec)
            return kdtool_fail("restore: " + out + " could not be kept as " + aside + ": " + ec.message() +
                               "; nothing written");
    }
    // Beside the file, then renamed over it, as the game saves: OUT is either as it was or the new image.
    const std::string part = out + ".tmp";
    const std::string kept_note = aside.empty() ? "" : "; the file that was there is kept as " + aside;
    if (!kdtool_write_file(part, image, &why))
        return kdtool_fail("restore: " + part + ": " + why + kept_note);
    std::error_code ec;
    std::filesystem::rename(part, out, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        return kdtool_fail("restore: " + out + ": " + ec.message() + kept_note);
    }
    std::printf("%s restored as %s, saved after every copy given%s\n", kept_path.c_str(), out.c_str(),
                kept_note.c_str());
    return 0;
}
