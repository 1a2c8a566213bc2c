#include "Frontend/profile_copies.h"

#include "Frontend/profile_image.h"
#include "Game/World/GlobalData/image_bytes.h"

profile_copy_t missing_profile_copy(const char* source) {
    profile_copy_t copy;
    copy.source = source;
    return copy;
}

profile_copy_t examine_profile_copy(const char* source, std::vector<uint8_t> bytes) {
    profile_copy_t copy;
    copy.source = source;
    copy.present = true;
    copy.read = true;
    copy.check = check_profile_image(bytes.data(), bytes.size());
    // A cut copy's tail is not there: it has no save time.
    if (copy.check.status == profile_image_status::whole)
        copy.time = image_load_u64(bytes.data() + profile_image::tail_offset);
    copy.bytes = std::move(bytes);
    return copy;
}

profile_copy_t oversized_profile_copy(const char* source, uint64_t size) {
    profile_copy_t copy;
    copy.source = source;
    copy.present = true;
    copy.check = {profile_image_status::refused, size_t(max_profile_copy_size), "over 64 KiB: refused unread",
                  int64_t(size), {}};
    return copy;
}

profile_copy_t unread_profile_copy(const char* source, std::string why) {
    profile_copy_t copy;
    copy.source = source;
    copy.present = true;
    copy.unread = std::move(why);
    copy.check = {profile_image_status::refused, 0, "not read", 0, {}};
    return copy;
}

const profile_copy_t* choose_profile_copy(const profile_copy_t& local, const profile_copy_t& cloud) {
    const uint64_t local_time = local.usable() ? local.time : 0;
    const uint64_t cloud_time = cloud.usable() ? cloud.time : 0;
    if (cloud_time > local_time || (cloud_time == local_time && cloud_time != 0))
        return &cloud;
    if (local_time != 0)
        return &local;
    if (cloud.usable())
        return &cloud;
    if (local.usable())
        return &local;
    return nullptr;
}

std::string describe_profile_copy(const profile_copy_t& copy) {
    if (!copy.damaged())
        return {};
    if (!copy.unread.empty())
        return std::string("profile: ") + copy.source + " copy: not read: " + copy.unread;
    return std::string("profile: ") + copy.source + " copy: " + describe_profile_image_check(copy.check);
}
