#pragma once
// The global game data's test fixture: no singleton at the start, the default profile records, a
// fresh progress block and trackers, the shared generator at 1, and global-data documents given as
// text, written to .bson and built as start-up builds them (the loaded tree is deleted at once, as the
// program entry does). The singleton a test's loads make is deleted after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Json/json_text.h"

// The .bson bytes of a text document.
inline std::vector<uint8_t> bson_bytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    auto doc = json_parse_text(text);
    EXPECT_TRUE(doc) << text;
    if (doc) {
        EXPECT_TRUE(json_write_bson(*doc, bytes));
    }
    return bytes;
}

// Builds the bytes as a scene document and deletes the tree; whether a root was built.
inline bool load_global_data_bytes(const std::vector<uint8_t>& bytes) {
    auto doc = json_read_bson(bytes.data(), bytes.size());
    if (!doc)
        return false;
    entity_t* root = create_from_document(*doc);
    destroy_tree(root);
    return root != nullptr;
}

// A document whose root is the global data with these members ("" for none).
inline std::string global_data_document(const std::string& members) {
    return R"({"kdr_global_data_t": {)" + members + "}}";
}

class GlobalDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kdr_global_data, nullptr) << "a test left its singleton";
        reset_records();
    }

    void TearDown() override {
        delete kdr_global_data;
        kdr_global_data = nullptr;
        reset_records();
    }

    static void reset_records() {
        *GetActiveSettings() = cProfileSettings{};
        *GetActiveUnlockState() = cUnlockState{};
        *GetActiveSavedRun() = cSavedRun{};
        progress_data() = kdr_progress_data_t{};
        run_tracker() = kdr_run_tracker_t{};
        stage_tracker() = kdr_stage_tracker_t{};
        stage_swapped = false;
        random_seed = 1;
    }

    // Loads a global-data document with these members; the singleton it fills.
    static kdr_global_data_t& load(const std::string& members) {
        EXPECT_TRUE(load_global_data_bytes(bson_bytes(global_data_document(members)))) << members;
        return ensure_global_data();
    }

    // The singleton as plain data, made with its defaults when no load has made it.
    static kdr_global_data_t& data() { return ensure_global_data(); }
};
