// The mouse cursor and touch pointers: the lookup after a switch, the strips' frames, the fade, the
// animation, where the sprite lands and what a finger does after it lifts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "App/application.h"
#include "App/cursor.h"
#include "Gui/gui_fixture.h"
#include "Gui/input.h"

namespace {

// Each test runs the same path: strip() loads textures at level 1, setup_cursor() caches them in
// cursor_values, draw_at() or draw_touch_pointers() issues quads, and drawn() reads those back
// from the recording device. The cache, its done flag, the input record and the application
// pointer are globals, so SetUp builds them fresh and TearDown empties them. A test that loads
// strips after a lookup has to call forget_cursor() first, since setup_cursor() does nothing while
// the flag stands.
class Cursor : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The application publishes its records over the fixture's, in the same 16:9 shape.
        application_ = std::make_unique<application_t>();
        // The helpers below and the tests reach the application through this global, so it has to
        // point at the fixture's own object before the fields are filled in.
        application = application_.get();
        application_->cinematic = false;
        application_->gui_width = 1280.0f;
        application_->gui_height = 720.0f;
        application_->gui_aspect = application_->gui_width / application_->gui_height;
        // Both outlive a test. A done flag left at 1 would make setup_cursor() keep the previous
        // test's lookups instead of finding this test's strips.
        cursor_values = {};
        cursor_setup_done = 0;
        // draw_at() writes the mouse position into this record, so it must exist before the first
        // draw.
        create_input(window, false);
        application->touch_pointers_front.clear();
        application->touch_pointers_back.clear();
    }
    void TearDown() override {
        destroy_input();
        cursor_values = {};
        cursor_setup_done = 0;
        application_.reset();
        GuiTest::TearDown();
    }

    // A strip texture of that size at level 1; garbage bytes leave a record without a device texture.
    static void strip(const char* name, uint32_t width, uint32_t height, bool readable = true) {
        platform::dds_image_t image;
        image.width = width;
        image.height = height;
        // Sixteen bytes are shorter than a DDS header, so the loader can't read an image from
        // them; the name is still registered.
        const std::vector<uint8_t> bytes = readable ? platform::dds_write(image) : std::vector<uint8_t>(16, 7);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h(name);
        // Level 1 is the one the tests hand to release_resources() to take the strips away again.
        qor3d::load_texture(h, stream, 1);
    }
    static void both_strips() {
        // The widths are whole multiples of the heights: eight frames of 32 pixels here and two of
        // 64 for the finger.
        strip("textures/gui/mouse/cursor", 256, 32);
        strip("textures/gui/mouse/finger_cursor", 128, 64);
    }

    // The cursor at (x, y) with alpha; one overlay-like draw.
    void draw_at(int32_t x, int32_t y, float alpha) {
        input->mouse.cursor_x = x;
        input->mouse.cursor_y = y;
        // The alpha is set directly, so these tests don't depend on the fade that the frame
        // applies while a user is active.
        application->cursor_alpha = alpha;
        application->draw_cursor(opaque);
    }

    application_t& app() { return *application; }

    std::unique_ptr<application_t> application_;
};

TEST_F(Cursor, LooksUpTheStripsAndTheMaterialOncePerSwitch) {
    both_strips();
    app().setup_cursor();
    EXPECT_EQ(cursor_setup_done, 1);
    EXPECT_EQ(cursor_values.cursor_texture.get(), qor3d::find_texture("textures/gui/mouse/cursor"));
    EXPECT_EQ(cursor_values.finger_texture.get(), qor3d::find_texture("textures/gui/mouse/finger_cursor"));
    EXPECT_EQ(cursor_values.material, material);
    ASSERT_NE(app().cursor_sprite, nullptr);
    EXPECT_EQ(app().cursor_sprite->format, sprite_vertex_format);
    EXPECT_EQ(app().cursor_sprite->vertex_count, 0u);
    // Frames are square and as tall as the strip, so the count is width over height: 256 / 32 = 8,
    // and 128 / 64 = 2 for the finger.
    EXPECT_EQ(cursor_values.cursor_frame_size, 32);
    EXPECT_EQ(cursor_values.cursor_frame_count, 8);
    EXPECT_EQ(cursor_values.finger_frame_size, 64);
    EXPECT_EQ(cursor_values.finger_frame_count, 2);
    EXPECT_EQ(cursor_values.countdown, 4);

    // Done until the next switch forgets it; the animation's place survives.
    cursor_values.frame = 5;
    strip("textures/gui/mouse/other", 64, 64);
    // With the cached reference emptied by hand, a second lookup would show up as a texture found
    // again. It stays null because the done flag is still 1.
    cursor_values.cursor_texture.clear();
    app().setup_cursor();
    EXPECT_EQ(cursor_values.cursor_texture.get(), nullptr);
    // Forgetting drops the textures and the flag but not the frame number, which is why 5 is still
    // there after the next lookup.
    forget_cursor();
    EXPECT_EQ(cursor_setup_done, 0);
    EXPECT_EQ(cursor_values.finger_texture.get(), nullptr);
    app().setup_cursor();
    EXPECT_NE(cursor_values.cursor_texture.get(), nullptr);
    EXPECT_EQ(cursor_values.frame, 5);
}

// The count is the width divided by the height, rounded down and held to at least 1: 100 x 32
// gives 3, and 16 x 64 would give 0 but gives 1. A strip that can't be read, or isn't there,
// counts as one frame of 32 pixels, so later divisions by size or count have no zero to meet.
TEST_F(Cursor, StripFramesAreNeverZero) {
    struct {
        uint32_t width, height;
        bool readable;
        int32_t size, count;
    } rows[] = {{256, 32, true, 32, 8}, {32, 32, true, 32, 1}, {100, 32, true, 32, 3},
                {16, 64, true, 64, 1},  {64, 64, false, 32, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
        // Each row needs both steps: forgetting lets setup_cursor() look again, and releasing
        // level 1 drops the previous row's strip of the same name.
        forget_cursor();
        qor3d::release_resources(1);
        strip("textures/gui/mouse/cursor", r.width, r.height, r.readable);
        app().setup_cursor();
        EXPECT_EQ(cursor_values.cursor_frame_size, r.size);
        EXPECT_EQ(cursor_values.cursor_frame_count, r.count);
        EXPECT_EQ(cursor_values.finger_frame_size, 32); // no finger strip
        EXPECT_EQ(cursor_values.finger_frame_count, 1);
    }
}

// The bytes fit the curve a * a * (3 - 2a): alpha 0.25 gives 0.15625, about 39.8 of 255, hence 40,
// where a straight fade would give about 64. At 0.5 both would agree, so the 0.25 row is the one
// that tells them apart.
TEST_F(Cursor, DrawsTheArrowTipAtTheMouseWithASmoothFade) {
    both_strips();
    app().setup_cursor();
    struct {
        float alpha;
        uint8_t alpha_byte;
    } rows[] = {{0.5f, 127}, {0.25f, 40}, {1.0f, 255}};
    for (const auto& r : rows) {
        draw_at(100, 200, r.alpha);
        const std::vector<drawn_quads_t> d = drawn();
        ASSERT_FALSE(d.empty());
        // The recording runs on through the rows, so the newest draw is the last one in the list.
        const drawn_quads_t& q = d.back();
        ASSERT_EQ(q.quads, 1u);
        EXPECT_EQ(q.texture, texture_id("textures/gui/mouse/cursor"));
        EXPECT_EQ(q.pixel_shader, gui_pixel_shader());
        for (const auto& c : q.colors)
            EXPECT_EQ(c, (std::array<uint8_t, 4>{255, 255, 255, r.alpha_byte})) << r.alpha;
    }
    // 32 pixels at scale 0.2 around the pivot (0.296875, 0.0625).
    const drawn_quads_t q = drawn().back();
    // 32 * 0.2 = 6.4 pixels. The pivot lies 1.9 right of and 0.4 below the corner, so the quad
    // starts at (98.1, 199.6) and the arrow's tip falls exactly on (100, 200).
    const float s = 6.4f, left = 100.0f - s * 0.296875f, top = 200.0f - s * 0.0625f;
    const float2 corners[4] = {{left, top}, {left + s, top}, {left + s, top + s}, {left, top + s}};
    for (int i = 0; i < 4; ++i) {
        // GUI pixels become clip space: 0 to 1280 maps to -1 to 1, and y is flipped because it
        // grows downwards on the screen.
        EXPECT_FLOAT_EQ(q.raw[i].x, 2.0f * corners[i].x / 1280.0f - 1.0f) << i;
        EXPECT_FLOAT_EQ(q.raw[i].y, 1.0f - 2.0f * corners[i].y / 720.0f) << i;
        EXPECT_EQ(q.raw[i].w, 0.0f);
    }
    // A frame is an eighth of the strip, 0.125 wide. Only three draws have been made, so the
    // animation is still on frame 0.
    EXPECT_EQ(q.uv, (std::vector<float2>{{0, 0}, {0.125f, 0}, {0.125f, 1}, {0, 1}}));

    // A touch on the front panel turns it red.
    touch_record_t touch;
    touch.touch_id = 1;
    touch.active = true;
    input->front_touch.touches.push_back(touch);
    // This is the fourth draw, which moves the strip on to frame 1; only the colour is compared
    // here, so that doesn't matter.
    draw_at(100, 200, 1.0f);
    const drawn_quads_t red = drawn().back();
    for (const auto& c : red.colors)
        EXPECT_EQ(c, (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(Cursor, AnimatesOneFrameInEveryFourDrawn) {
    both_strips();
    app().setup_cursor();
    for (int n = 1; n <= 36; ++n) {
        draw_at(0, 0, 1.0f);
        // Draws 1 to 3 show frame 0 and the fourth already shows frame 1. Draw 32 wraps to frame 0
        // again, and running to 36 checks that counting goes on normally after the wrap.
        const int frame = (n / 4) % 8;
        EXPECT_FLOAT_EQ(drawn().back().uv[0].x, float(frame) / 8.0f) << n;
        EXPECT_FLOAT_EQ(drawn().back().uv[1].x, float(frame) / 8.0f + 0.125f) << n;
    }
    // Not drawn, not counted.
    const int32_t countdown = cursor_values.countdown;
    // At alpha 0 the draw is left before the countdown is touched, so a hidden cursor resumes its
    // animation where it stopped.
    draw_at(0, 0, 0.0f);
    EXPECT_EQ(cursor_values.countdown, countdown);
}

TEST_F(Cursor, InvisibleWithoutItsTextureOrMaterialOrAlpha) {
    // No strips at all.
    app().setup_cursor();
    draw_at(10, 10, 1.0f);
    app().set_touch_pointer(false, 0, 10, 10, true);
    app().draw_touch_pointers(opaque);
    EXPECT_TRUE(drawn().empty());

    // Strips but no material.
    forget_cursor();
    both_strips();
    app().setup_cursor();
    // The material has to be put back by hand below, because the done flag stops setup_cursor()
    // from looking it up again.
    qor3d::material_t* kept = cursor_values.material;
    cursor_values.material = nullptr;
    draw_at(10, 10, 1.0f);
    // The touch pointer set at the start is still held down, so this checks the fingers without a
    // material as well as the arrow.
    app().draw_touch_pointers(opaque);
    EXPECT_TRUE(drawn().empty());

    // Everything, but faded out, or a pass the material does not have.
    cursor_values.material = kept;
    // Of the next three attempts only the second may draw: the first has alpha 0 and the last
    // names a pass the material lacks. That leaves one recorded quad.
    draw_at(10, 10, 0.0f);
    draw_at(10, 10, 1.0f);
    app().cursor_alpha = 1.0f;
    app().draw_cursor(opaque + 1);
    EXPECT_EQ(drawn().size(), 1u);
}

// Strips of a level released without a switch: the cursor and the fingers draw nothing until the next
// lookup finds textures again.
TEST_F(Cursor, StripsWhoseLevelIsReleasedDrawNothing) {
    both_strips();
    app().setup_cursor();
    app().set_touch_pointer(false, 0, 10, 10, true);
    draw_at(10, 10, 1.0f);
    app().draw_touch_pointers(opaque);
    EXPECT_EQ(drawn().size(), 2u);

    // The done flag and cached references are left alone on purpose; drawing must cope with a
    // cached record whose device texture has gone.
    qor3d::release_resources(1);
    // Starting again drops the two draws already recorded, so an empty list speaks for the
    // released strips alone.
    gpu().start_recording();
    draw_at(10, 10, 1.0f);
    app().draw_touch_pointers(opaque);
    EXPECT_TRUE(drawn().empty());

    both_strips();
    // Loading the strips is not enough for setup_cursor(), which returns early until the flag is
    // cleared.
    forget_cursor();
    app().setup_cursor();
    draw_at(10, 10, 1.0f);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].texture, texture_id("textures/gui/mouse/cursor"));
}

TEST_F(Cursor, ALiftedFingerHoldsSixteenFramesThenFadesOverTwenty) {
    both_strips();
    app().setup_cursor();
    app().set_touch_pointer(true, 2, 300, 400, true);
    // Index 2 grows the list to three records. Records 0 and 1 were never touched, so they must
    // not draw.
    ASSERT_EQ(app().touch_pointers_back.size(), 3u);
    EXPECT_TRUE(app().touch_pointers_front.empty());
    app().draw_touch_pointers(opaque);
    // Only the touching record draws: 64 pixels at scale 0.6 centred, blue off on the back panel.
    std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].texture, texture_id("textures/gui/mouse/finger_cursor"));
    EXPECT_EQ(d[0].colors[0], (std::array<uint8_t, 4>{255, 255, 0, 255}));
    // 64 * 0.6 = 38.4 pixels, centred: the left edge is 300 - 19.2 = 280.8 and the bottom edge 400
    // + 19.2 = 419.2.
    const float s = 64.0f * 0.6f;
    EXPECT_FLOAT_EQ(d[0].raw[0].x, 2.0f * (300.0f - s / 2) / 1280.0f - 1.0f);
    EXPECT_FLOAT_EQ(d[0].raw[2].y, 1.0f - 2.0f * (400.0f + s / 2) / 720.0f);

    // The lift passes (0, 0), and the check at the end shows that this position is not taken over.
    app().set_touch_pointer(true, 2, 0, 0, false);
    gpu().start_recording();
    std::vector<uint8_t> alphas;
    for (int frame = 0; frame < 40; ++frame) {
        // A frame that adds no draw is noted as alpha 0, so invisible frames keep their place and
        // the index stays the frame number.
        const size_t before = gpu().recorded_draws().size();
        app().draw_touch_pointers(opaque);
        d = drawn();
        alphas.push_back(d.size() > before ? d.back().colors[0][3] : 0);
    }
    for (int frame = 0; frame < 16; ++frame)
        EXPECT_EQ(alphas[size_t(frame)], 255) << frame;
    // Each step takes off 0.05: frame 16 has 0.95, which is 242.25 + 0.49 and so byte 242; frame
    // 34 has 0.05 and byte 13; frame 35 reaches 0.
    for (int frame = 16; frame < 36; ++frame)
        EXPECT_EQ(alphas[size_t(frame)], uint8_t((1.0f - 0.05f * float(frame - 15)) * 255.0f + 0.49f)) << frame;
    for (int frame = 36; frame < 40; ++frame)
        EXPECT_EQ(alphas[size_t(frame)], 0) << frame;
    EXPECT_EQ(app().touch_pointers_back[2].alpha, 0.0f);
    EXPECT_EQ(app().touch_pointers_back[2].x, 300); // where it lifted
}

TEST_F(Cursor, TouchPointersOutsideTheSixteenAreIgnored) {
    // One below the range, one past its end, and an index so large that growing the list to it
    // would take a huge amount of memory.
    for (int32_t index : {-1, 16, 1 << 30})
        app().set_touch_pointer(false, index, 1, 1, true);
    EXPECT_TRUE(app().touch_pointers_front.empty());
    app().set_touch_pointer(false, 15, 1, 1, true);
    EXPECT_EQ(app().touch_pointers_front.size(), 16u);
    for (const touch_pointer_t& p : app().touch_pointers_front) {
        ASSERT_NE(p.sprite, nullptr);
        EXPECT_EQ(p.sprite->format, sprite_vertex_format);
    }
    // Touching again keeps its alpha and frame; a new touch starts them over.
    touch_pointer_t& p = app().touch_pointers_front[15];
    // The reference p stays valid through the calls below because index 15 is already in the list
    // and nothing makes it grow.
    p.alpha = 0.5f;
    p.frame = 3;
    app().set_touch_pointer(false, 15, 7, 8, true);
    EXPECT_EQ(p.alpha, 0.5f);
    EXPECT_EQ(p.frame, 3);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.hold, 16);
    // No frame is drawn between lift and touch, so alpha is still 0.5 and the finger still
    // visible; the new touch starts over all the same.
    app().set_touch_pointer(false, 15, 7, 8, false);
    app().set_touch_pointer(false, 15, 9, 9, true);
    EXPECT_EQ(p.alpha, 1.0f);
    EXPECT_EQ(p.frame, 0);
}

} // namespace
