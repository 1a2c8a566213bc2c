/*
 * Feeds cut, bit-flipped and miscounted BSON to the global data loader and checks that a refused
 * document leaves the singleton at its defaults. The fixture turns one rich text document into
 * bytes and keeps two reference results, the defaults and the full load. Each case damages a copy
 * of those bytes, resets the singleton, loads the copy and compares.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "global_data_fixture.h"

namespace {

// A document with values of every kind the table reads, and children the loaded tree deletes.
const char* const document = R"({"kdr_global_data_t": {"name": "global_data",
    "game_mode": 0, "multi_mode": 1, "arcade_mode_gunner_index": 2, "arcade_mode_player_plane_index": 1,
    "continue_count_easy": 6, "stages": ["scenes/prologue", "scenes/one", "scenes/two"],
    "boss_checkpoints": [[0, 1], [2, 5.7]], "gyenge_e_a_weaponod_multiplier": [1.5, 2],
    "rank_system_properties.point_limits": [100, 200], "grade_system.hit_ratios": [],
    "kipotyogo_primary_speed.hard.max": 50, "piano_params.more_pianos_on_screen": true,
    "font_materials": ["fonts/a:materials/b", "plain"], "gunner_highlight_textures": ["own"],
    "control_bindings_b.gunner_button": 9, "control_bindings_keyboard_a.move_up_button": 17,
    "control_bindings_mouse_c.primary_weapon_button": 1, "mouse_max_move": 25.5,
    "alternative_story_finish_stage": "scenes/end", "logo_screen.display_time_esrb": 6,
    "child": {"entity_t": {"name": "c"}, "folder_t": {}}}})";

using fields_t = kdr_global_data_fields_t;

// Returns the offset of the first match, or bytes.size() when there is none, so a caller must
// check the result before indexing with it.
size_t find_bytes(const std::vector<uint8_t>& bytes, const void* what, size_t n) {
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, what, n) == 0)
            return i;
    return bytes.size();
}

// Overwrites four bytes in place without a bounds check; the caller makes sure that at + 4 fits.
void put_u32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

} // namespace

class DamagedGlobalData : public GlobalDataTest {
protected:
    // Loads the bytes over a singleton at its defaults: whether they were read, and the result.
    const fields_t& load_over_defaults(const std::vector<uint8_t>& bytes, bool& read) {
        // The singleton outlives each load, so an empty document first clears what the previous
        // case left. The returned reference is to that same singleton and changes with the next
        // load.
        load("");
        read = load_global_data_bytes(bytes);
        return ensure_global_data();
    }

    void SetUp() override {
        GlobalDataTest::SetUp();
        defaults_ = load("");
        full_ = bson_bytes(document);
        ASSERT_TRUE(load_global_data_bytes(full_));
        whole_ = ensure_global_data();
        // If the full document loaded as the defaults, the later comparisons with defaults_ could
        // not tell a refusal from a successful read.
        ASSERT_NE(whole_, defaults_);
        ASSERT_EQ(whole_.boss_checkpoints, (std::vector<int2>{{0, 1}, {2, 5}}));
    }

    // Nothing grew past what the bytes could describe.
    void expect_bounded(const fields_t& f, const std::string& at) {
        // An element takes at least one byte, so the document's size is a generous upper limit for
        // a list's length.
        for (const auto* list : {&f.stages, &f.font_materials, &f.gunner_highlight_textures, &f.chaptertexts,
                                 &f.arcade_mode_player_plane_list})
            EXPECT_LE(list->size(), full_.size()) << at;
        EXPECT_LE(f.boss_checkpoints.size(), full_.size()) << at;
        EXPECT_LE(f.rank_system_properties.point_limits.size(), full_.size()) << at;
        EXPECT_EQ(kdr_global_data->game_options.size(), 11u) << at;
    }

    fields_t defaults_, whole_;
    std::vector<uint8_t> full_;
};

TEST_F(DamagedGlobalData, TruncatedAtEveryLengthKeepsTheDefaults) {
    for (size_t n = 0; n < full_.size(); ++n) {
        bool read = true;
        const fields_t& f = load_over_defaults({full_.begin(), full_.begin() + ptrdiff_t(n)}, read);
        EXPECT_FALSE(read) << n;
        EXPECT_EQ(f, defaults_) << n;
    }
}

TEST_F(DamagedGlobalData, FlippedBytesGiveASoundDocument) {
    // The masks invert all bits, the lowest or the highest: a byte of 0x07 becomes 0xF8, 0x06 or
    // 0x87.
    for (uint8_t mask : {0xFF, 0x01, 0x80}) {
        for (size_t i = 0; i < full_.size(); ++i) {
            std::vector<uint8_t> bytes = full_;
            bytes[i] ^= mask;
            bool read = false;
            const fields_t& f = load_over_defaults(bytes, read);
            const std::string at = std::to_string(i) + " ^ " + std::to_string(mask);
            expect_bounded(f, at);
            // A flip may only alter a value and still leave a readable document, so exact fields
            // are required only after a refusal.
            if (!read) {
                EXPECT_EQ(f, defaults_) << at;
            }
        }
    }
}

TEST_F(DamagedGlobalData, LyingCountsAreRefused) {
    // Keys are stored as four-byte hashes, followed by a type byte at +4 and the array's count at
    // +5 to +8.
    const uint32_t stages_key = stringhash("stages").value;
    const size_t stages = find_bytes(full_, &stages_key, 4);
    ASSERT_LT(stages + 9, full_.size());
    ASSERT_EQ(full_[stages + 4], 7); // an array
    const uint32_t root_count = 1;
    const struct {
        size_t at;
        uint32_t count;
    } rows[] = {
        {0, 0xFFFFFFFFu}, {0, root_count + 1}, {stages + 5, 0x7FFFFFFFu}, {stages + 5, 1000000},
    };
    for (const auto& row : rows) {
        std::vector<uint8_t> bytes = full_;
        put_u32(bytes, row.at, row.count);
        bool read = true;
        const fields_t& f = load_over_defaults(bytes, read);
        EXPECT_FALSE(read) << row.at << " " << row.count;
        EXPECT_EQ(f, defaults_) << row.at << " " << row.count;
    }

    // A root count of 0 is an empty document: no root, the defaults stay.
    std::vector<uint8_t> fewer = full_;
    put_u32(fewer, 0, 0);
    bool read = true;
    EXPECT_EQ(load_over_defaults(fewer, read), defaults_);
    EXPECT_FALSE(read); // no root at all
}
