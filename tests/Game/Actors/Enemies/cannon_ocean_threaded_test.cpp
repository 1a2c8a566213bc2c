// A cannon bobbing on the ocean while the ocean's step runs on a job worker, in the application's
// order: the stage updates (the cannon reads the surface each frame) while last frame's step is still
// running, then the frame's ocean step waits for it, copies its heights and submits the next. Runs
// under ThreadSanitizer with the tests labelled "threaded".
#include <gtest/gtest.h>

#include <cmath>

#include "App/application.h"
#include "Core/job_system.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Render/ocean.h"
#include "enemy_fixture.h"

namespace {

class CannonOceanThreaded : public EnemyTest {
protected:
    void SetUp() override {
        EnemyTest::SetUp();
        load_model("models/cannon", {{"barrel"}});
        make(R"("kdr_cannon_t": {"name": "c", "object": "models/cannon", "manual": true, "autostart": true,
                                 "lifespan": 1e9, "imbolyog": true, "imbszorzo": 1, "imbsmooth": 0.5,
                                 "initial_local_matrix": {"pos": [13, 0, 29], "rot": [0, 0, 0],
                                                          "scale": [1, 1, 1]}})");
        cannon = find<kdr_cannon_t>("c");
        ASSERT_NE(cannon, nullptr);
        application->ocean_grid_density = 0.5f;
        application->ocean.set_gain(1e6f); // waves tall enough to tilt it
        job_system_start();
    }
    void TearDown() override {
        // The job writes the application's ocean: it ends before the application goes.
        job_system_shutdown();
        EnemyTest::TearDown();
    }

    kdr_cannon_t* cannon = nullptr;
};

TEST_F(CannonOceanThreaded, ItReadsTheCopiedHeightsWhileTheNextStepRuns) {
    application_t& app = *application;
    app.ocean_parameters.speed = 1.0f;
    app.ocean_parameters.normal_scale = 1.0f;
    float3 lowest_up{0, 1, 0};
    for (int frame = 0; frame < 90; ++frame) {
        app.game_time += app.step;
        const float3 before = cannon->wobble_up;
        const float3 n = ocean_normal_at(13.0f, 29.0f, 1.0f);
        update(); // last frame's step may still be writing the ocean's own heights
        const float3 expected = (before + (n - before) * 0.5f) / length(before + (n - before) * 0.5f);
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(cannon->wobble_up[k], expected[k], 1e-5f) << "frame " << frame << " axis " << k;
        if (cannon->wobble_up.y < lowest_up.y)
            lowest_up = cannon->wobble_up;
        ocean_frame_step(app);
    }
    EXPECT_LT(lowest_up.y, 0.9999f) << "the waves tilted it";
    EXPECT_EQ(cannon->cannon_state, kdr_cannon_t::active);
    const float4x4& w = cannon->model.nodes[0].local_matrix;
    EXPECT_TRUE(std::isfinite(w.axis(0).x) && std::isfinite(w.axis(1).y) && std::isfinite(w.axis(2).z));
}

} // namespace
