#pragma once
// Checks that every whole-program run of a mode makes: the program ended by its script with nothing
// left on the device or in the audio system, its stage frames allocating nothing but where clones are
// made; and the saved profile read back as the game reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_image_check.h"
#include "mode_run.h"

namespace mode_checks {

inline bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The run ended by its script's last line, cleanly: status 0, nothing on standard error, every device
// object and sound given back, no refused call or misuse, no stage frame without clones allocating,
// and no dialog or notice without its texts.
inline void expect_clean_run(const mode_run_t& r) {
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(r.result.err, "");
    ASSERT_TRUE(r.gpu && r.audio && r.frame && r.frontend);
    EXPECT_LT(report_member(*r.gpu, "frames_presented"), mode_runner_t::frame_limit);
    EXPECT_EQ(report_member(*r.gpu, "objects_alive"), 0);
    EXPECT_EQ(report_member(*r.gpu, "refused_calls"), 0);
    EXPECT_EQ(report_member(*r.gpu, "misuses"), 0);
    EXPECT_EQ(report_member(*r.audio, "sounds_alive"), 0);
    EXPECT_GT(report_member(*r.frame, "frames_without_clones"), 100);
    EXPECT_EQ(report_member(*r.frame, "allocating_frames"), 0) << report_member(*r.frame, "allocations")
                                                               << " allocations";
    expect_texts_shown(*r.frontend);
}

// The local copy, whole, equal to the cloud copy, read back into `profile`.
inline void read_profile(const mode_run_t& r, cPlayerProfileData& profile) {
    ASSERT_FALSE(r.local_profile.empty());
    EXPECT_EQ(r.cloud_profile, r.local_profile);
    const auto* image = reinterpret_cast<const uint8_t*>(r.local_profile.data());
    EXPECT_EQ(check_profile_image(image, r.local_profile.size()).status, profile_image_status::whole);
    ASSERT_TRUE(profile.Parse(image, r.local_profile.size()));
}

// The image without the time of its save.
inline std::string without_save_time(std::string image) {
    // The save time is the tail's first field.
    if (image.size() >= profile_image::tail_offset + profile_image::save_time_size)
        std::memset(image.data() + profile_image::tail_offset, 0, profile_image::save_time_size);
    return image;
}

// The presence kinds stored, in order.
inline std::vector<int64_t> presence_kinds(const json_object_t& frontend) { return report_column(frontend, "presence", 1); }

// The context pairs {id, value} of the first presence of that kind stored; empty when there is none.
inline std::vector<std::pair<int64_t, int64_t>> presence_pairs(const json_object_t& frontend, int64_t kind) {
    std::vector<std::pair<int64_t, int64_t>> out;
    const json_value_t* v = frontend.find(stringhash("presence"));
    if (!v || !v->array())
        return out;
    for (const json_value_t& row : v->array()->elements) {
        const json_array_t* r = row.array();
        if (!r || r->elements.size() < 3 || r->elements[1].as_int() != kind || !r->elements[2].array())
            continue;
        for (const json_value_t& pair : r->elements[2].array()->elements)
            if (const json_array_t* p = pair.array(); p && p->elements.size() == 2)
                out.emplace_back(p->elements[0].as_int(), p->elements[1].as_int());
        break;
    }
    return out;
}

} // namespace mode_checks
