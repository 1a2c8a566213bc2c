/*
 * Runs a shooter entity on patterns merged from a document on disk and checks in which frames it
 * fires, where its bullets start and what happens when its pattern is deleted under it. SetUp has
 * to write the patterns and load the model before a shooter exists, and the scratch folder has to
 * be the working folder, since the document is found by a relative path. make then builds a stage
 * around one shooter, whose properties choose the pattern and the countdown. The tests advance it
 * frame by frame and read the outcome from the pool and from the shooter's own record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/file_fixture.h"
#include "Game/Actors/Bullets/bullet_test.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "pattern_fixture.h"

namespace {

constexpr uint32_t test_level = 3;

// The document every test shooter merges: its patterns.
constexpr const char* bullet_desc = R"({"folder_t": {"child": {
    "kdr_bullet_action_container_t": {"name": "burst", "child": {"kdr_bullet_fire_t": {"direction_type": 1}}},
    "kdr_bullet_action_container_t": {"name": "wait three", "child": {
        "kdr_bullet_fire_t": {}, "kdr_bullet_wait_t": {"wait_tick_min": 3, "wait_tick_max": 3}}},
    "kdr_bullet_fire_t": {"name": "loose fire"}}}})";

class BulletTestEntity : public ::testing::Test {
protected:
    void SetUp() override {
        std::unique_ptr<json_object_t> doc = json_parse_text(bullet_desc);
        ASSERT_TRUE(doc);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(json_write_bson(*doc, bytes));
        folder_.write("scenes/bullet_desc.bson", bytes);
        // A shooter model whose muzzle "weapon 01" sits half a unit along its x.
        model_file_t file;
        file.nodes.resize(2);
        file.nodes[0].name = "root";
        // Counts the node itself and its one child.
        file.nodes[0].subtree = 2;
        file.nodes[1].name = "weapon 01";
        file.nodes[1].parent = 0;
        file.nodes[1].local.translation() = {0.5f, 0, 0};
        const std::vector<uint8_t> model = model_file_write(file);
        binary_stream_t stream;
        stream.open_memory(model.data(), uint32_t(model.size()));
        qor3d::load_model(stringhash("models/shooter"), stream, test_level);
    }
    void TearDown() override {
        // The stage goes first, so that no shooter is left using the model when the next line
        // releases it.
        s.reset();
        qor3d::release_resources(test_level);
    }
    // Can be called again within a test: the new stage is built while the old one still stands,
    // then replaces it, and shooter is pointed at the new entity.
    void make(const std::string& members) {
        s = std::make_unique<pattern_stage_t>(R"("folder_t": {})",
                                              R"("kdr_bullet_test_t": {"name": "shooter", )" + members + "}");
        shooter = s->find<kdr_bullet_test_t>("shooter");
        ASSERT_NE(shooter, nullptr);
    }
    size_t fired() const { return s->pool().bullets.size(); }

    // Declared before inside_, which needs its path, and therefore destroyed after it.
    scratch_folder_t folder_{"bullet_test_entity"};
    working_folder_t inside_{folder_.path()};
    std::unique_ptr<pattern_stage_t> s;
    kdr_bullet_test_t* shooter = nullptr;
};

TEST_F(BulletTestEntity, APatternDeletedWhileItRunsIsDroppedAndNotRestarted) {
    make(R"("action_name": "wait three", "wait": 1)");
    s->fixture->update(2); // fired, and waiting
    ASSERT_NE(shooter->record.action, nullptr);
    const size_t before = fired();
    entity_t* pattern = shooter->find_by_name("wait three");
    ASSERT_NE(pattern, nullptr);
    pattern->parent->remove_child(pattern);
    destroy_tree(pattern);
    // Five frames are more than the rest of the three-frame wait plus the countdown of 1, so a
    // restarted pattern would have fired by now.
    s->fixture->update(5);
    EXPECT_EQ(shooter->record.action, nullptr);
    EXPECT_EQ(fired(), before);
}

TEST_F(BulletTestEntity, MergesItsPatternsAndRestartsWaitFramesAfterEachRun) {
    make(R"("action_name": "burst", "wait": 5, "bullet_pos": [2, 1])");
    EXPECT_EQ(shooter->scene_file, "scenes/bullet_desc");
    EXPECT_EQ(kdr_bullet_test_t().angle_interval, 30.0f);
    std::vector<int> fired_in;
    for (int f = 1; f <= 16; ++f) {
        const size_t before = fired();
        s->fixture->update();
        if (fired() != before)
            fired_in.push_back(f);
    }
    // burst ends in the frame in which it starts, so each countdown of 5 begins right after a
    // shot; a fourth would come in frame 20, past the loop.
    EXPECT_EQ(fired_in, (std::vector<int>{5, 10, 15}));
    EXPECT_EQ(s->pool().bullets[0].pos, (float2{2, 1})); // no model: the record stays at bullet_pos
    EXPECT_NEAR(s->pool().bullets[0].direction, 3.14159265f, 1e-6f); // relative to the record's pi
}

TEST_F(BulletTestEntity, TheCountdownWaitsForTheRunningPatternAndOnlyAContainerStarts) {
    make(R"("action_name": "wait three", "wait": 2)");
    std::vector<int> fired_in;
    for (int f = 1; f <= 12; ++f) {
        const size_t before = fired();
        s->fixture->update();
        if (fired() != before)
            fired_in.push_back(f);
    }
    // Runs in frames 2 to 5 (the wait blocks three frames), then 2 frames of countdown.
    EXPECT_EQ(fired_in, (std::vector<int>{2, 7, 12}));

    make(R"("action_name": "loose fire", "wait": 1)");
    s->fixture->update(5);
    // With a wait of 1, a container would have fired in the first of these frames; a fire action
    // standing alone is not started, though the name matches.
    EXPECT_EQ(fired(), 0u);
}

TEST_F(BulletTestEntity, TheModelsMuzzlePlacesTheRecordAndTheSwayTurnsIt) {
    make(R"("action_name": "burst", "wait": 1, "bullet_pos": [2, 1], "object": "models/shooter",
            "lissaspeed": 1, "interval": 3, "angle_interval": 10)");
    ASSERT_EQ(shooter->object.nodes.size(), 2u);
    s->fixture->set_frame_time(3.14159265f / 2.0f); // one frame: sin(t x lissaspeed) is 1
    s->fixture->update();
    const float theta = 10.0f / 57.295776f;
    EXPECT_NEAR(shooter->record.direction, 3.14159265f - theta, 1e-6f);
    ASSERT_EQ(fired(), 1u);
    // The sway is at its peak: theta is 10 degrees, or 0.1745, the interval lifts the record from
    // 1 to 4, and the muzzle's half unit turns with theta, which puts the bullet at about (2.492,
    // 4.087).
    EXPECT_NEAR(s->pool().bullets[0].pos.x, 2.0f + 0.5f * std::cos(theta), 1e-5f);
    EXPECT_NEAR(s->pool().bullets[0].pos.y, 1.0f + 3.0f + 0.5f * std::sin(theta), 1e-5f);
    EXPECT_NE(shooter->object.render_list, nullptr);
    shooter->deactivate();
    EXPECT_EQ(shooter->object.render_list, nullptr);
}

} // namespace
