/*
 * Tests check_profile_image, which judges raw bytes as whole, cut or refused and gives the offset
 * where it stopped, and the text made from that result. Each test starts from one accepted image
 * and shortens it, overwrites a field or flips single bytes. The flip test also ties the check to
 * cPlayerProfileData: what the check accepts must parse and serialise back to the same bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Frontend/profile_data.h"
#include "Frontend/profile_image_check.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Platform/System/wall_clock.h"
#include "profile_images.h"

namespace {

// The fixed save time makes each call return the same bytes. The data holds a valid run, so the
// checks on stage, difficulty and multi mode apply.
std::vector<uint8_t> full_image() {
    cPlayerProfileData d = full_profile_data();
    platform::scoped_wall_clock clock(0x01DA'1234'5678'9ABCull);
    cDataBuffer buffer;
    d.Serialise(buffer);
    return {buffer.bytes(), buffer.bytes() + buffer.length()};
}

TEST(ProfileImageCheck, EveryTruncation) {
    std::vector<uint8_t> image = full_image();
    for (size_t length = 0; length < 509; ++length) {
        // Below 8 bytes the header is incomplete and the image is refused; from 8 to 508 it is
        // only cut. In both cases the offset equals the length, the place of the first missing
        // byte.
        const profile_image_check_t c = check_profile_image(image.data(), length);
        EXPECT_EQ(c.status, length < 8 ? profile_image_status::refused : profile_image_status::cut) << length;
        EXPECT_EQ(c.offset, length);
    }
    EXPECT_EQ(check_profile_image(image.data(), 509).status, profile_image_status::whole);
    image.resize(600, 0xFF);
    const profile_image_check_t c = check_profile_image(image.data(), image.size());
    EXPECT_EQ(c.status, profile_image_status::whole);
    EXPECT_EQ(c.offset, 509u);
    EXPECT_EQ(check_profile_image(nullptr, 0).status, profile_image_status::refused);
}

// Each refusal names its field's offset; a block the image does not hold whole is not checked.
TEST(ProfileImageCheck, EachRefusal) {
    const std::vector<uint8_t> good = full_image();
    // The bytes are written at one place, but the refusal names the start of the field. 0x80 at
    // 199 is the top byte of the stage and makes it negative, so 196 is reported. E8 03 at 248 is
    // 1000, one above the credit limit.
    const struct {
        size_t at;
        std::vector<uint8_t> bytes;
        size_t offset;
        size_t shortest; // the length from which the field is checked
    } cases[] = {
        {0, {'k'}, 0, 8},
        {3, {'Q'}, 0, 8},
        {4, {'F', '0', '6'}, 4, 8},
        {7, {' '}, 4, 8},
        {188, {2}, 188, 240},
        {188, {0xFF}, 188, 240},
        {196, {8, 0, 0, 0}, 196, 240},
        {196, {0xFF, 0xFF, 0xFF, 0xFF}, 196, 240},
        {199, {0x80}, 196, 240},
        {200, {4}, 200, 240},
        {201, {3}, 201, 240},
        {248, {0xE8, 0x03}, 248, 252},
        {248, {0xFF, 0xFF}, 248, 252},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image = good;
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + ptrdiff_t(c.at));
        const profile_image_check_t r = check_profile_image(image.data(), image.size());
        EXPECT_EQ(r.status, profile_image_status::refused) << c.at;
        EXPECT_EQ(r.offset, c.offset) << c.at;
        EXPECT_STRNE(r.reason, "");
        // At the shortest length the field's block is complete, so the bad value is found although
        // later blocks are missing. One byte less leaves the block unchecked and the result is
        // cut. Header rows skip that second step, as 7 bytes are refused as well.
        EXPECT_EQ(check_profile_image(image.data(), c.shortest).status, profile_image_status::refused) << c.at;
        if (c.shortest > 8) {
            EXPECT_EQ(check_profile_image(image.data(), c.shortest - 1).status, profile_image_status::cut) << c.at;
        }
    }
    // Without a valid run its fields are not read; credits of 999 are whole.
    std::vector<uint8_t> image = good;
    // Stage 99 and difficulty 200 would both be refused if the valid byte were 1.
    image[188] = 0;
    image[196] = 99;
    image[200] = 200;
    image_store_u16(image.data() + 248, 999);
    EXPECT_EQ(check_profile_image(image.data(), image.size()).status, profile_image_status::whole);
}

// The bytes of the checked field at a refusal's offset: magic, version and stage 4, credits 2, else 1.
size_t field_size(size_t offset) {
    switch (offset) {
    case 0: case 4: case 196: return 4;
    case 248: return 2;
    default: return 1;
    }
}

// Under the sanitizers: every byte of a full image flipped in three ways is refused at the field that
// holds it, or accepted with every checked field in range, and an accepted image parses and writes
// back to the same bytes.
TEST(ProfileImageCheck, EveryFlippedByte) {
    const std::vector<uint8_t> good = full_image();
    for (size_t i = 0; i < good.size(); ++i) {
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> image = good;
            // The outcome depends on the mask: stage 6 becomes 7 with 0x01 and passes, but 0x86
            // with 0x80 and is refused.
            image[i] ^= mask;
            const profile_image_check_t c = check_profile_image(image.data(), image.size());
            if (!c.accepted()) {
                // Flipping the top bit of byte 249 pushes the credits over 999; the refusal names
                // 248, whose two bytes include 249.
                EXPECT_TRUE(c.offset <= i && i < c.offset + field_size(c.offset)) << i << " refused at " << c.offset;
                continue;
            }
            // Relative to the run block, the stage is at 8, the difficulty at 12 and the multi
            // mode at 13, which are image bytes 196, 200 and 201.
            const uint8_t* run = image.data() + 188;
            EXPECT_LE(run[0], 1) << i;
            if (run[0] == 1) {
                const int32_t stage = image_load_i32(run + 8);
                EXPECT_TRUE(stage >= 0 && stage <= 7) << i;
                EXPECT_LE(run[12], 3) << i;
                EXPECT_LE(run[13], 2) << i;
            }
            EXPECT_LE(image_load_u16(image.data() + 248), 999) << i;

            cPlayerProfileData d;
            cDataBuffer buffer;
            buffer.assign(image.data(), image.size());
            ASSERT_TRUE(d.Parse(buffer)) << i;
            // Serialise stamps the current clock, so the clock is set to the time just parsed;
            // otherwise bytes 253 to 260 would differ.
            platform::scoped_wall_clock clock(d.GetSaveTime());
            cDataBuffer out;
            d.Serialise(out);
            ASSERT_EQ(out.length(), 509);
            EXPECT_TRUE(std::equal(image.begin(), image.end(), out.bytes())) << i;
        }
    }
}

TEST(ProfileImageCheck, Descriptions) {
    std::vector<uint8_t> image = full_image();
    EXPECT_EQ(describe_profile_image_check(check_profile_image(image.data(), 509)), "whole");
    // Only the start of the text is compared, so the wording after the colon is left open.
    EXPECT_EQ(describe_profile_image_check(check_profile_image(image.data(), 100)).rfind("cut at byte 100: ", 0), 0u);
    image[201] = 7;
    EXPECT_EQ(describe_profile_image_check(check_profile_image(image.data(), 509)),
              "damaged at byte 201: saved run's multi mode is above 2 (7)");
    EXPECT_EQ(describe_profile_image_check(check_profile_image(image.data(), 0)),
              "damaged at byte 0: shorter than the 8-byte header (0)");

    // Another file's header shows the four bytes found, as text where they are printable.
    const struct {
        const char* header;
        const char* description;
    } headers[] = {
        {"XPUPF05", R"(damaged at byte 0: magic is not "KDUP" ("XPUP"))"},
        {"MZ\x90\0F05", R"(damaged at byte 0: magic is not "KDUP" ("MZ\x90\x00"))"},
        {"\"K\\\x7f" "F05", R"(damaged at byte 0: magic is not "KDUP" ("\x22K\x5c\x7f"))"},
        {"KDUPF06", R"(damaged at byte 4: version is not "F05" and a NUL ("F06\x00"))"},
        {"KDUP\xff\x01 ~", R"(damaged at byte 4: version is not "F05" and a NUL ("\xff\x01 ~"))"},
    };
    for (const auto& h : headers) {
        std::vector<uint8_t> other = full_image();
        // Copies exactly eight bytes. In each row but the last, the eighth is the literal's own
        // closing NUL, which stands as the version's last byte.
        std::copy(h.header, h.header + 8, other.begin());
        EXPECT_EQ(describe_profile_image_check(check_profile_image(other.data(), other.size())), h.description);
    }
}

} // namespace
