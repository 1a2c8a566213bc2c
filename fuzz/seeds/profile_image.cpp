#include <cstring>

#include "Frontend/profile_data.h"
#include "Platform/System/wall_clock.h"
#include "seeds/seed_registry.h"

namespace {

std::vector<uint8_t> image_of(cPlayerProfileData& d) {
    platform::scoped_wall_clock clock(0x01DA'0102'0304'0506ull);
    cDataBuffer buffer;
    d.Serialise(buffer);
    return {buffer.bytes(), buffer.bytes() + buffer.length()};
}

} // namespace

KD_FUZZ_SEEDS(profile_image) {
    cPlayerProfileData defaults;
    const std::vector<uint8_t> plain = image_of(defaults);
    sink.add("defaults.dat", plain);

    // Every block away from its defaults, with a run the loader accepts.
    std::vector<uint8_t> full = plain;
    for (size_t i = 8; i < full.size(); ++i)
        full[i] = uint8_t(i * 13 + 5);
    const uint8_t run[14] = {1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 3, 1};
    std::memcpy(full.data() + 188, run, sizeof run);
    full[248] = 0xE7; // credits 999
    full[249] = 0x03;
    cPlayerProfileData set;
    set.Parse(full.data(), full.size());
    const std::vector<uint8_t> fully_set = image_of(set);
    sink.add("fully_set.dat", fully_set);

    for (size_t length : {7u, 8u, 20u, 188u, 252u, 253u, 300u})
        sink.add("cut_" + std::to_string(length) + ".dat",
                 std::vector<uint8_t>(fully_set.begin(), fully_set.begin() + ptrdiff_t(length)));
    std::vector<uint8_t> longer = fully_set;
    longer.resize(600, 0xAA);
    sink.add("longer.dat", longer);

    sink.add("empty.dat", std::vector<uint8_t>());
    std::vector<uint8_t> other_magic = fully_set;
    std::memcpy(other_magic.data(), "PK\x03\x04", 4);
    sink.add("other_magic.dat", other_magic);
    std::vector<uint8_t> version = fully_set;
    version[6] = '6';
    sink.add("wrong_version.dat", version);
    std::vector<uint8_t> bad_run = fully_set;
    bad_run[196] = 8;
    sink.add("bad_saved_run.dat", bad_run);
    std::vector<uint8_t> idle_run = bad_run;
    idle_run[188] = 0; // not valid: its fields are not read
    sink.add("idle_saved_run.dat", idle_run);
    std::vector<uint8_t> credits = plain;
    credits[248] = 0xE8; // 1000
    credits[249] = 0x03;
    sink.add("too_many_credits.dat", credits);

    // Two whole copies, local then cloud, split after the first (509 of the 1,018 bytes), under each
    // of four records of the runs before that the two bytes in front give.
    std::vector<uint8_t> apart = plain;
    apart[248] = 7;
    for (const auto& [low, high] : {std::pair{0xFD, 1}, std::pair{0xF8, 5}, std::pair{0xF3, 9}, std::pair{0xEE, 13}}) {
        std::vector<uint8_t> both = {uint8_t(low), uint8_t(high)};
        both.insert(both.end(), plain.begin(), plain.end());
        both.insert(both.end(), apart.begin(), apart.end());
        sink.add("two_copies_" + std::to_string(high) + ".dat", both);
    }
}
