/*
 * Checks what activating a scene resets, which depends on whether the global render_state points
 * to a record. Without one, activation writes defaults to the bloom, paint and postcolor
 * constants. With one, it resets the record's fog and bloom settings and writes only the paint
 * constant. The constants are zeroed before each half, so a nonzero value afterwards must come
 * from activate.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Core/scene.h"
#include "Render/render_state.h"
#include "Render/shader_constants.h"

namespace {

TEST(SceneActivation, RenderSettingsWithAndWithoutTheApplication) {
    const stringhash bloom = name_hash("qor_constant_bloom"), paint = name_hash("qor_constant_paint"),
                     post = name_hash("qor_constant_postcolor");
    // The first half is only meaningful while no record is installed.
    ASSERT_EQ(render_state, nullptr);
    qorrender::set_constant_float4(paint, {0, 0, 0, 0});
    qorrender::set_constant_float4(bloom, {0, 0, 0, 0});
    qorrender::set_constant_float4(post, {0, 0, 0, 0});
    {
        scene_t s;
        s.activate(false);
        EXPECT_EQ(*qorrender::constant_by_name(bloom), float4(1, 0, 0, 1));
        EXPECT_EQ(*qorrender::constant_by_name(paint), float4(4, 4, 0, 0));
        EXPECT_EQ(*qorrender::constant_by_name(post), float4(1, 1, 1, 1));
    }

    qorrender::set_constant_float4(paint, {0, 0, 0, 0});
    qorrender::set_constant_float4(bloom, {0, 0, 0, 0});
    qorrender::set_constant_float4(post, {0, 0, 0, 0});
    // The application's record: its view settings are reset instead of the constants.
    auto app = std::make_unique<render_state_t>();
    render_state = app.get();
    app->fog_color = {0.2f, 0.3f, 0.4f, 1};
    app->bloom_exposure = app->bloom_intensity = 7;
    scene_t s;
    s.activate(false);
    EXPECT_EQ(app->fog_color, float4(1, 1, 1, 0));
    EXPECT_EQ(app->bloom_exposure, 1.0f);
    EXPECT_EQ(app->bloom_intensity, 1.0f);
    EXPECT_EQ(*qorrender::constant_by_name(paint), float4(4, 4, 0, 0));
    EXPECT_EQ(*qorrender::constant_by_name(bloom), float4(0, 0, 0, 0)); // the frame passes the application's
    EXPECT_EQ(*qorrender::constant_by_name(post), float4(0, 0, 0, 0));
    // The global only borrows the record, so it is cleared before app destroys it.
    render_state = nullptr;
}

} // namespace
