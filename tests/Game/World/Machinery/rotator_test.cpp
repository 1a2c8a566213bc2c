#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Game/World/Machinery/rotator.h"
#include "Json/json_text.h"
#include "Render/model_entity.h"
#include "machinery_stage.h"

namespace {

constexpr float pi = 3.1415927f;

class Rotator : public MachineryStage {
protected:
    // A parent "p" turned 90 degrees about z (so its x axis is the world's y) with the rotator "r".
    void make_rotator(const std::string& properties, const std::string& parent_class = "entity_t",
                      const std::string& parent_properties = "") {
        make("\"" + parent_class + R"(": {"name": "p", "initial_local_matrix": {"pos": [3, 4, 5], "rot": [0, 0, 90],
                 "scale": [1, 1, 1]})" + parent_properties +
             R"(, "child": {"kdr_rotate_t": {"name": "r", )" + properties + "}}}");
        parent = find<entity_t>("p");
        rotator = find<kdr_rotate_t>("r");
        ASSERT_NE(rotator, nullptr);
        start = parent->get_world_matrix();
    }
    // The start pose turned about the world axis by the angle.
    float4x4 turned(const float3& world_axis, float angle) const {
        float4x4 m = start;
        m.rotate(world_axis, angle);
        return m;
    }
    void expect_pose(const float4x4& expected, float eps = 2e-4f) {
        const float4x4& w = parent->get_world_matrix();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(w.m[i][j], expected.m[i][j], eps) << i << "," << j;
    }

    entity_t* parent = nullptr;
    kdr_rotate_t* rotator = nullptr;
    float4x4 start;
};

TEST_F(Rotator, TurnsItsParentAboutAnAxisOfTheParentsFrame) {
    struct case_t {
        bool adjusted;
        float time_scale;
        float angle_per_second;
    } cases[] = {{true, 1.0f, pi / 2}, {true, 1.0f / 3.0f, pi / 6}, {false, 1.0f / 3.0f, pi / 2}};
    for (const case_t& c : cases) {
        make_rotator(std::string(R"("rotspeed": 90, "adjusted_speed": )") + (c.adjusted ? "true" : "false"));
        // A second of sixtieths; the step factor stays 1 while the world slows.
        set_time_scale(c.time_scale);
        fixture->app->step = 1.0f / 60.0f;
        const float3 world_axis = start.axis(0); // the parent's x
        EXPECT_NEAR(world_axis.y, 1.0f, 1e-6f);
        update(60);
        expect_pose(turned(world_axis, c.angle_per_second));
        EXPECT_EQ(parent->get_world_matrix().translation(), float3(3, 4, 5));
    }
}

TEST_F(Rotator, ChangeSpeedBlendsLinearlyInScaledTime) {
    make_rotator(R"("rotspeed": 90)");
    set_time_scale(0.5f); // two frames a scaled sixty-fourth
    message_params_t params;
    params.get_or_add(stringhash("blend time")).set_float(2.0f);
    params.get_or_add(stringhash("speed mul")).set_int(0);
    rotator->handle_message(stringhash("change speed"), &params);
    EXPECT_EQ(rotator->run.blend_start_speed, rotator->rotspeed);
    EXPECT_EQ(rotator->run.target_speed, 0.0f);
    update(128); // one second of scaled time
    EXPECT_NEAR(rotator->run.current_speed, pi / 4, 1e-5f);
    update(128);
    EXPECT_EQ(rotator->run.current_speed, 0.0f);
    // Each frame turns by the speed it has reached times the frame time: about pi/2 over the ramp.
    float angle = 0.0f;
    for (int k = 1; k <= 256; ++k)
        angle += pi / 2 * (1.0f - float(k) / 256.0f) / 128.0f;
    EXPECT_NEAR(angle, pi / 2, 0.01f);
    expect_pose(turned(start.axis(0), angle));
    const float4x4 stopped = parent->get_world_matrix();
    update(10);
    expect_pose(stopped, 0.0f);
}

TEST_F(Rotator, ChangeSpeedParameters) {
    struct case_t {
        const char* text;
        float target; // radians per second, from 90 degrees
    } cases[] = {
        {R"({"blend time": 1, "target speed": 45})", pi / 4},
        {R"({"blend time": 1, "speed add": 90})", pi},
        {R"({"blend time": 1, "speed mul": 0.5})", pi / 4},
        {R"({"blend time": 1, "speed mul": 2, "speed add": 90, "target speed": 30})", pi / 6}, // target first
        {R"({"blend time": 1, "speed mul": 2, "speed add": 90})", pi},                         // then add
        {R"({"speed mul": 2})", pi / 2},                                                      // no blend time
        {R"({"blend time": 1})", pi / 2},                                                     // no speed
        {R"({"blend time": "1", "target speed": 45})", pi / 2},                                // not a number
    };
    for (const case_t& c : cases) {
        make_rotator(R"("rotspeed": 90)");
        update();
        std::unique_ptr<json_object_t> params = json_parse_text(c.text);
        ASSERT_NE(params, nullptr) << c.text;
        rotator->handle_message(stringhash("change speed"), params.get());
        EXPECT_NEAR(rotator->run.target_speed, c.target, 1e-6f) << c.text;
        // Another message leaves it alone and still reaches the entity.
        rotator->handle_message(stringhash("pause"), nullptr);
        EXPECT_NE(rotator->flags & entity_flag_paused, 0u);
    }
}

TEST_F(Rotator, BlendTimeZeroSwitchesAtTheNextUpdate) {
    make_rotator(R"("rotspeed": 90)");
    message_params_t params;
    params.get_or_add(stringhash("blend time")).set_int(0);
    params.get_or_add(stringhash("target speed")).set_float(-180.0f);
    rotator->handle_message(stringhash("change speed"), &params);
    EXPECT_EQ(rotator->run.current_speed, pi / 2);
    update();
    EXPECT_NEAR(rotator->run.current_speed, -pi, 1e-6f);
}

// An axis without length (none given, or a parent squashed flat along it) keeps the last one that had
// one; with none yet the parent stays as it is. A blend time that is no number ends the blend at once.
TEST_F(Rotator, AnAxisWithoutLengthOrABlendTimeThatIsNoNumberWritesNoNaN) {
    const auto finite = [](const float4x4& m) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (!std::isfinite(m.m[i][j]))
                    return false;
        return true;
    };
    make_rotator(R"("rotspeed": 90, "axis": [0, 0, 0])");
    update(10);
    expect_pose(start, 0.0f);

    make_rotator(R"("rotspeed": 90)");
    const float3 world_axis = start.axis(0);
    update(32);
    float4x4 flat = parent->local_matrix; // squashed to nothing along its x, the rotator's axis
    flat.axis(0) = float3(0, 0, 0);
    parent->set_local_matrix(flat);
    update(32);
    EXPECT_TRUE(finite(parent->get_world_matrix()));
    float4x4 expected = flat;
    expected.rotate(world_axis, pi / 4); // the half second after the squash, about the last axis
    expect_pose(expected);

    make_rotator(R"("rotspeed": 90)");
    message_params_t params;
    params.get_or_add(stringhash("blend time")).set_float(std::numeric_limits<float>::quiet_NaN());
    params.get_or_add(stringhash("target speed")).set_float(180.0f);
    rotator->handle_message(stringhash("change speed"), &params);
    update();
    EXPECT_EQ(rotator->run.current_speed, pi);
    EXPECT_EQ(rotator->run.blend_time, 0.0f);
    EXPECT_TRUE(finite(parent->get_world_matrix()));
}

TEST_F(Rotator, AModelParentTakesItsPoseAtOnceOnlyWhileRewinding) {
    load_model("models/spinner", {});
    make_rotator(R"("instant_adjust_model_parent": true)", "model_t", R"(, "object": "models/spinner")");
    auto* model = static_cast<model_t*>(parent);
    ASSERT_FALSE(model->model.nodes.empty());
    // The parent's own update runs before its child's, so its root node lags one frame.
    update();
    EXPECT_FALSE(model->model.nodes[0].local_matrix == parent->get_world_matrix());
    fixture->rewind_update();
    EXPECT_TRUE(model->model.nodes[0].local_matrix == parent->get_world_matrix());
}

TEST_F(Rotator, WithoutAParentNothingTurns) {
    make(R"("kdr_rotate_t": {"name": "r", "rotspeed": 90})");
    auto* r = find<kdr_rotate_t>("r");
    r->parent->remove_child(r);
    r->update(); // no parent: only its speed blend runs
    EXPECT_EQ(r->run.current_speed, pi / 2);
    destroy_tree(r);
}

} // namespace
