// kdtool chapters OUT [COPY...]: a profile in which the story's chapters II to VII count as completed on
// normal with the normal narration, for a content set that lacks them: completing chapter I the same
// way then unlocks what the whole story unlocks (the alternative narration, the encyclopedia) as the
// game's own rules do. The image starts from the copy the game would load of those given (the latest
// saved; a later one on a tie, so the cloud copy goes last), or from the defaults when none exists, and
// is saved later than all of them, so the game loads it next. Nothing else of the image changes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_image_check.h"
#include "Frontend/data_buffer.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Platform/System/wall_clock.h"
#include "commands.h"
#include "file_io.h"

namespace {

// A story stage's word: completed with the normal narration (bit 3), on normal (bit 5).
constexpr uint32_t completed_on_normal = 1u << 3 | 1u << 5;
constexpr int32_t first_chapter = 2, last_chapter = 7;

size_t stage_word_offset(int32_t stage) {
    return profile_image::progress_offset + 4 * (kdr_progress_data_t::first_stage_word + uint32_t(stage));
}

} // namespace

int cmd_chapters(const kdtool_args& args) {
    if (args.empty())
        return kdtool_fail("chapters: give OUT and any COPY to start from");
    const std::string& out = args[0];
    std::string image, from = "the defaults";
    uint64_t latest = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        std::error_code ec;
        if (!std::filesystem::exists(args[i], ec) && !ec)
            continue;
        std::string bytes, why;
        if (!kdtool_read_file(args[i], bytes, &why))
            return kdtool_fail("chapters: " + args[i] + ": " + why + "; nothing written");
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        const profile_image_check_t check = check_profile_image(data, bytes.size());
        // A damaged copy is the game's to keep aside: nothing is written over or in front of it.
        if (check.status != profile_image_status::whole)
            return kdtool_fail("chapters: " + args[i] + ": " + describe_profile_image_check(check) + "; nothing written");
        const uint64_t saved = image_load_u64(data + profile_image::tail_offset);
        if (image.empty() || saved >= latest) {
            image = bytes;
            from = args[i];
            latest = saved;
        }
    }
    if (image.empty()) {
        cPlayerProfileData defaults;
        cDataBuffer buffer;
        defaults.Serialise(buffer);
        image.assign(reinterpret_cast<const char*>(buffer.bytes()), size_t(buffer.length()));
        latest = image_load_u64(reinterpret_cast<const uint8_t*>(image.data()) + profile_image::tail_offset);
    }
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    for (int32_t stage = first_chapter; stage <= last_chapter; ++stage) {
        uint8_t* word = bytes + stage_word_offset(stage);
        image_store_u32(word, image_load_u32(word) | completed_on_normal);
    }
    image_store_u64(bytes + profile_image::tail_offset, std::max(platform::system_time_as_filetime(), latest + 1));

    // Beside the file, then renamed over it, as the game saves: OUT is either as it was or the new image.
    const std::string part = out + ".tmp";
    std::string why;
    if (!kdtool_write_file(part, image, &why))
        return kdtool_fail("chapters: " + part + ": " + why);
    std::error_code ec;
    std::filesystem::rename(part, out, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        return kdtool_fail("chapters: " + out + ": " + ec.message());
    }
    std::printf("chapters II to VII completed on normal in %s (from %s)\n", out.c_str(), from.c_str());
    return 0;
}
