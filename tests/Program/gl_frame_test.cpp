// Whole frames of the default content drawn through OpenGL off screen (llvmpipe under the test command),
// in the test process at 640 x 360: each text of the main menu has its ink inside its box, the GUI lies
// over the scene, the post effects (the player's gamma among them) change the frame as their constants
// say, a stage frame's bullets lie where the camera projects them, and known frames match their
// reference pictures.
//
// A frame is drawn again without an update in between to see what one element adds: what differs
// between the frame with it and without it, among the pixels the frame draws the same each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/entity.h"
#include "Core/random.h"
#include "Core/file_fixture.h"
#include "Core/Math/vector.h"
#include "Core/job_system.h"
#include "Frontend/online_session.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/font.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "Gui/gui_texture.h"
#include "Gui/input.h"
#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/png_file.h"
#include "Platform/Input/pads.h"
#include "Program/main_loop.h"
#include "Program/profile_services.h"
#include "Program/scripted_clocks.h"
#include "Render/camera_state.h"
#include "Render/device.h"
#include "Render/gamma_values.h"
#include "Render/model_data.h"
#include "Render/ocean.h"
#include "Render/render_state.h"
#include "gl_content_fixture.h"
#include "support/default_content_engine.h"
#include "support/gui_label_box.h"
#include "support/png_read.h"
#include "support/scoped_env.h"

namespace {

constexpr uint32_t width = 640, height = 360;
constexpr float gui_scale = float(width) / 1280.0f; // virtual GUI pixels to frame pixels

using frame_t = std::vector<uint32_t>; // 0xAARRGGBB, the top row first

uint32_t rgb(uint32_t argb) { return argb & 0xFFFFFF; }
int channel(uint32_t c, int shift) { return int(c >> shift & 0xFF); }
constexpr uint16_t start_button = 0x0010;
constexpr uint16_t a_button = 0x1000;
constexpr uint16_t fire_button = a_button; // the pad preset's primary weapon

struct box_t {
    int left, top, right, bottom; // frame pixels, right and bottom outside
    bool contains(int x, int y, int margin) const {
        return x >= left - margin && x < right + margin && y >= top - margin && y < bottom + margin;
    }
};

box_t frame_box(float left, float top, float right, float bottom) {
    return {int(std::floor(left * gui_scale)), int(std::floor(top * gui_scale)), int(std::ceil(right * gui_scale)),
            int(std::ceil(bottom * gui_scale))};
}

// A picture's own rectangle in frame pixels, without its children (the panel holds the start screen,
// whose fade covers the whole frame).
box_t texture_box(gui_texture_t& e) {
    float2 at;
    float angle;
    e.get_absolute_position(at, angle);
    return frame_box(at.x, at.y, at.x + e.get_width(), at.y + e.get_height());
}

// Where a text's layout puts its glyphs, in frame pixels. A formatter's box is its own; a label's runs
// from its pen over its measured width (left of the pen as it is aligned) and down from the pen over
// its glyphs' rows as the font's table places them (from the line's top), the quads' padding included.
box_t box_of(gui_elem_t& e) {
    if (e.is_kind_of(gui_textformatter_t::static_class_index())) {
        float min_x, max_x, min_y, max_y;
        e.measure_bounds(min_x, max_x, min_y, max_y, true, false);
        return frame_box(min_x, min_y, max_x, max_y);
    }
    gui_label_box_t b;
    if (!gui_label_box(static_cast<gui_text_t&>(e), b))
        return {};
    return frame_box(b.left, b.top, b.right, b.bottom);
}

// The pixels an element adds: different between the frame with it and without it, the same in the two
// frames drawn with it.
std::vector<size_t> ink(const frame_t& with, const frame_t& without, const frame_t& with_again) {
    std::vector<size_t> at;
    for (size_t i = 0; i < with.size(); ++i)
        if (rgb(with[i]) == rgb(with_again[i]) && rgb(with[i]) != rgb(without[i]))
            at.push_back(i);
    return at;
}

class GlFrame : public GlContentTest {
protected:
    GlFrame() : GlContentTest("gl_frame", width, height) { gl_options_.debug_output = true; }

    // Past the start screen into the main menu, as a player on pad 0 presses start.
    void to_main_menu() {
        // The start screen waits for the profile system to take the player.
        env_.set("APPDATA", folder_.path("appdata"));
        startup_profile_services(1, true);
        profiles_ = true;
        app_->set_scene_list({"scenes/guiscene_mainmenu"}, false);
        active_user_pad = 0;
        platform::pad_source(0).connected = true;
        run(60);
        platform::pad_source(0).gamepad.buttons = start_button;
        run(2);
        platform::pad_source(0).gamepad.buttons = 0;
        run(60);
        // A fresh profile's first start shows a notice; A closes it.
        platform::pad_source(0).gamepad.buttons = a_button;
        run(2);
        platform::pad_source(0).gamepad.buttons = 0;
        run(120);
    }

    // The arcade run's stage, played from its start with fire held and the ship weaving, updated
    // without drawing until both pools hold bullets on screen.
    void to_stage_with_bullets() {
        active_user_pad = 0;
        platform::pad_source(0).connected = true;
        kdr_global_data_t& g = *kdr_global_data;
        g.game_mode = 0;
        g.start_new_game(1, -1, -1);
        g.start_play();
        ASSERT_TRUE(main_loop_step(*app_, loop_));
        ASSERT_NE(current_stage, nullptr);
        for (int n = 0; n < 3000; ++n) {
            platform::pad_gamepad_t& pad = platform::pad_source(0).gamepad;
            pad = {};
            pad.buttons = fire_button;
            pad.thumb_ly = int16_t(n % 240 < 120 ? 12000 : -12000);
            ASSERT_TRUE(app_->update());
            const kdr_bullet_controller_t* c = current_stage->get_bullet_controller();
            if (n > 600 && c && c->pools[kdr_bullet_controller_t::enemy_pool].bullets.size() >= 8 &&
                c->pools[kdr_bullet_controller_t::player_pool].bullets.size() >= 8)
                break;
        }
    }

    void run(int passes) {
        for (int i = 0; i < passes; ++i)
            ASSERT_TRUE(main_loop_step(*app_, loop_));
    }
    // The frame drawn again, nothing updated.
    frame_t draw() {
        EXPECT_TRUE(app_->render_frame());
        return executor_->read_pixels(*qorrender::device()->back_buffer());
    }

    // Every visible text of the GUI under `root` with something to show.
    static std::vector<gui_elem_t*> texts_under(entity_t* root) {
        std::vector<gui_elem_t*> found;
        for (entity_t* e = root; e; e = e->next_in_tree(root)) {
            if (!e->is_active())
                continue;
            if (e->is_kind_of(gui_text_t::static_class_index())) {
                auto* t = static_cast<gui_text_t*>(e);
                if (t->get_glyph_count() > 0)
                    found.push_back(t);
            } else if (e->is_kind_of(gui_textformatter_t::static_class_index())) {
                auto* t = static_cast<gui_textformatter_t*>(e);
                if (t->get_text_width() > 0.0f)
                    found.push_back(t);
            }
        }
        return found;
    }

    // What the GUI of the root scene shows (its pictures and texts) and the cursor, in frame pixels.
    std::vector<box_t> gui_boxes() const {
        std::vector<box_t> gui;
        for (entity_t* e = app_->root_scene; e; e = e->next_in_tree(app_->root_scene)) {
            const bool drawn = e->is_kind_of(gui_texture_t::static_class_index()) ||
                               e->is_kind_of(gui_text_t::static_class_index()) ||
                               e->is_kind_of(gui_textformatter_t::static_class_index());
            if (!e->is_active() || !drawn || !shown(static_cast<gui_elem_t*>(e)))
                continue;
            if (!e->is_kind_of(gui_texture_t::static_class_index())) {
                gui.push_back(box_of(*static_cast<gui_elem_t*>(e)));
                continue;
            }
            gui.push_back(texture_box(*static_cast<gui_texture_t*>(e)));
        }
        // The cursor: a sprite of at most 64 GUI pixels from the mouse's point.
        const float mouse_x = float(input->mouse.cursor_x), mouse_y = float(input->mouse.cursor_y);
        gui.push_back(frame_box(mouse_x - 64, mouse_y - 64, mouse_x + 64, mouse_y + 64));
        return gui;
    }

    // Whether the element and its parents are visible with some alpha.
    static bool shown(gui_elem_t* e) {
        for (entity_t* p = e; p; p = p->parent) {
            if (!p->is_kind_of(gui_elem_t::static_class_index()))
                continue;
            auto* g = static_cast<gui_elem_t*>(p);
            if (!g->is_visible() || g->get_color().w < 1.0f / 255.0f)
                return false;
        }
        return true;
    }

    main_loop_state_t loop_;
};

TEST_F(GlFrame, EachTextOfTheMainMenuHasItsInkInsideItsBox) {
    to_main_menu();
    // The panel's welcome text and the menu's entries must show; any other text shown (a dialog's,
    // the start screen's behind the menu) may be covered, but what it draws lies in its box too.
    const std::set<std::string> entries = {"Play", "Leaderboards", "Achievements", "Settings", "Controls", "Help", "Exit"};
    std::set<std::string> inked;
    size_t formatters_inked = 0;
    for (gui_elem_t* t : texts_under(app_->root_scene)) {
        if (!shown(t))
            continue;
        const bool label = t->is_kind_of(gui_text_t::static_class_index());
        const std::string text = label ? static_cast<gui_text_t*>(t)->get_display_text() : "(formatted text)";
        const frame_t with = draw();
        t->set_visible(false);
        const frame_t without = draw();
        t->set_visible(true);
        const frame_t again = draw();
        const box_t box = box_of(*t);
        const std::vector<size_t> drawn = ink(with, without, again);
        if (!drawn.empty())
            label ? void(inked.insert(text)) : void(++formatters_inked);
        size_t outside = 0;
        int ink_left = int(width), ink_top = int(height), ink_right = -1, ink_bottom = -1;
        for (size_t i : drawn) {
            const int x = int(i % width), y = int(i / width);
            outside += !box.contains(x, y, 1);
            ink_left = std::min(ink_left, x);
            ink_top = std::min(ink_top, y);
            ink_right = std::max(ink_right, x + 1);
            ink_bottom = std::max(ink_bottom, y + 1);
        }
        EXPECT_EQ(outside, 0u) << text << ": " << outside << " of " << drawn.size() << " pixels of ink outside ("
                               << box.left << ", " << box.top << ") - (" << box.right << ", " << box.bottom
                               << "); the ink (" << ink_left << ", " << ink_top << ") - (" << ink_right << ", "
                               << ink_bottom << ")";
    }
    for (const std::string& entry : entries)
        EXPECT_TRUE(inked.count(entry)) << entry << ": no ink";
    EXPECT_GE(formatters_inked, 1u) << "the welcome text: no ink";
}


// The panel (its texels 85% opaque inside a border) lies over the scene: where the scene's background
// changes, the frame outside the panel changes by as much, under the panel by 15% of it, under its
// border, its texts and the main menu's opaque card not at all.
TEST_F(GlFrame, TheGuiLiesOverTheScene) {
    to_main_menu();
    const auto bounds = [](entity_t* e) {
        EXPECT_NE(e, nullptr);
        EXPECT_TRUE(e && e->is_kind_of(gui_texture_t::static_class_index()));
        if (!e || !e->is_kind_of(gui_texture_t::static_class_index()))
            return box_t{};
        return texture_box(*static_cast<gui_texture_t*>(e));
    };
    entity_t* menu = app_->root_scene->find_by_name("main_menu");
    ASSERT_NE(menu, nullptr);
    const box_t box = bounds(app_->root_scene->find_by_name("panel"));
    const box_t card = bounds(menu->find_by_name("background"));
    const float4 fog = render_state->fog_color;
    ASSERT_EQ(fog.x + fog.y + fog.z, 3.0f) << "the menu's white background";
    const frame_t before = draw();
    render_state->fog_color = {0.2f, 0.4f, 0.6f, 0.0f};
    const frame_t changed = draw();
    render_state->fog_color = fog;
    const frame_t again = draw();
    const int scene_change[3] = {255 - 51, 255 - 102, 255 - 153};
    size_t inside = 0, blended = 0, outside = 0, outside_changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const int x = int(i % width), y = int(i / width);
        if (rgb(before[i]) != rgb(again[i]))
            continue; // drawn otherwise each time (the cursor fading)
        int change[3];
        for (int c = 0; c < 3; ++c)
            change[c] = channel(before[i], 16 - 8 * c) - channel(changed[i], 16 - 8 * c);
        if (card.contains(x, y, 1)) { // its edge a filtered mix of the card and the panel
            if (card.contains(x, y, -1)) {
                EXPECT_EQ(rgb(before[i]), rgb(changed[i])) << "under the main menu's card at " << x << ", " << y;
            }
        } else if (box.contains(x, y, -1)) {
            ++inside;
            bool between = true, fifteen = true;
            for (int c = 0; c < 3; ++c) {
                between = between && change[c] >= 0 && change[c] <= int(0.15f * float(scene_change[c])) + 2;
                fifteen = fifteen && std::abs(change[c] - int(std::lround(0.15f * float(scene_change[c])))) <= 2;
            }
            EXPECT_TRUE(between) << "under the panel at " << x << ", " << y;
            blended += fifteen;
        } else if (x > box.right + 40 && y < 40) { // the sky above the cube, right of the panel
            ++outside;
            outside_changed += std::abs(change[0] - scene_change[0]) <= 1 && std::abs(change[1] - scene_change[1]) <= 1 &&
                               std::abs(change[2] - scene_change[2]) <= 1;
        }
    }
    ASSERT_GT(inside, 10000u);
    // The rest lies under the border, the texts and the glyphs' filtered edges.
    EXPECT_GT(blended * 2, inside) << blended << " of " << inside;
    ASSERT_GT(outside, 1000u);
    EXPECT_EQ(outside_changed, outside);
}

// The composite's constants: saturation 0 makes the scene grey by (0.3, 0.59, 0.11), brightness 0.5
// halves it and the post colour tints it, bloom aside; the GUI drawn after them keeps its colours.
TEST_F(GlFrame, ThePostEffectsChangeTheFrameAsTheirConstantsSay) {
    to_main_menu();
    render_state->bloom_intensity = 0.0f;
    const frame_t plain = draw();
    app_->image_saturation = 0.0f;
    app_->image_brightness = 0.5f;
    app_->post_color = {1.0f, 0.5f, 1.0f, 1.0f};
    const frame_t changed = draw();
    app_->image_saturation = 1.0f;
    app_->image_brightness = 1.0f;
    app_->post_color = {1, 1, 1, 1};
    const frame_t again = draw();

    const std::vector<box_t> gui = gui_boxes();
    size_t checked = 0, grey_scene = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const int x = int(i % width), y = int(i / width);
        if (rgb(plain[i]) != rgb(again[i]) ||
            std::any_of(gui.begin(), gui.end(), [&](const box_t& b) { return b.contains(x, y, 2); }))
            continue;
        ++checked;
        const float grey = 0.3f * float(channel(plain[i], 16)) + 0.59f * float(channel(plain[i], 8)) +
                           0.11f * float(channel(plain[i], 0));
        const float want[3] = {grey * 0.5f, grey * 0.25f, grey * 0.5f};
        const int got[3] = {channel(changed[i], 16), channel(changed[i], 8), channel(changed[i], 0)};
        bool near = true;
        for (int c = 0; c < 3; ++c)
            near = near && std::fabs(float(got[c]) - want[c]) <= 2.0f;
        EXPECT_TRUE(near) << "pixel " << x << ", " << y << ": 0x" << std::hex << plain[i] << " became 0x" << changed[i];
        if (!near)
            return;
        grey_scene += channel(plain[i], 16) != channel(plain[i], 8) || channel(plain[i], 8) != channel(plain[i], 0);
    }
    EXPECT_GT(checked, 100000u);
    EXPECT_GT(grey_scene, 0u) << "some of the scene was coloured before";
}

// The player's gamma raises the scene's colours to its power in the composite (the brightness setting's
// 0 and 100 give about 2.38 and 0.42); the GUI drawn after it keeps its colours.
TEST_F(GlFrame, ThePlayersGammaRaisesTheScenesColoursToItsPower) {
    to_main_menu();
    render_state->bloom_intensity = 0.0f;
    const frame_t plain = draw();
    const std::vector<box_t> gui = gui_boxes();
    entity_t* menu = app_->root_scene->find_by_name("main_menu");
    ASSERT_NE(menu, nullptr);
    entity_t* background = menu->find_by_name("background");
    ASSERT_TRUE(background && background->is_kind_of(gui_texture_t::static_class_index()));
    const box_t card = texture_box(*static_cast<gui_texture_t*>(background)); // opaque over the scene
    for (const float gamma : {2.38f, 0.42f}) {
        gamma_values[0] = gamma;
        const frame_t changed = draw();
        gamma_values[0] = 1.0f;
        const frame_t again = draw();
        size_t checked = 0, moved = 0, gui_kept = 0, gui_pixels = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            const int x = int(i % width), y = int(i / width);
            if (rgb(plain[i]) != rgb(again[i]))
                continue;
            if (card.contains(x, y, -1)) {
                ++gui_pixels;
                gui_kept += rgb(plain[i]) == rgb(changed[i]);
            }
            if (std::any_of(gui.begin(), gui.end(), [&](const box_t& b) { return b.contains(x, y, 2); }))
                continue;
            ++checked;
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8) {
                const float want = 255.0f * std::pow(float(channel(plain[i], shift)) / 255.0f, gamma);
                near = near && std::fabs(float(channel(changed[i], shift)) - want) <= 2.0f;
            }
            EXPECT_TRUE(near) << "gamma " << gamma << ", pixel " << x << ", " << y << ": 0x" << std::hex << plain[i]
                              << " became 0x" << changed[i];
            if (!near)
                return;
            moved += rgb(plain[i]) != rgb(changed[i]);
        }
        EXPECT_GT(checked, 100000u);
        // The white sky stays white: the cube's faces are what moves.
        EXPECT_GT(moved, 400u) << "gamma " << gamma << ": " << moved << " of " << checked << " moved";
        EXPECT_GT(gui_pixels, 10000u);
        EXPECT_EQ(gui_kept, gui_pixels) << "gamma " << gamma << ": the menu's card keeps its colours";
    }
}

// Each bullet of both pools draws around the point the camera projects its world position to, and
// nothing of the pools is drawn far from one.
TEST_F(GlFrame, AStageFramesBulletsLieWhereTheCameraProjectsThem) {
    to_stage_with_bullets();
    kdr_bullet_controller_t* c = current_stage->get_bullet_controller();
    ASSERT_NE(c, nullptr);
    const frame_t with = draw();
    uint32_t masks[2];
    for (int pool = 0; pool < 2; ++pool) {
        masks[pool] = c->pools[pool].layer_mask;
        c->pools[pool].layer_mask = 0;
    }
    const frame_t without = draw();
    for (int pool = 0; pool < 2; ++pool)
        c->pools[pool].layer_mask = masks[pool];
    const frame_t again = draw();
    const std::vector<size_t> drawn = ink(with, without, again);
    ASSERT_FALSE(drawn.empty());

    std::vector<float2> centres;
    for (const kdr_bullet_system_t& pool : c->pools)
        for (const kdr_bullet_t& b : pool.bullets) {
            float3 at;
            qor3d::project_to_screen(at, b.world, {float(width), float(height), 1.0f});
            if (b.vanish == 0 && at.x >= 8 && at.x < width - 8 && at.y >= 8 && at.y < height - 8)
                centres.push_back({at.x, at.y});
        }
    ASSERT_GE(centres.size(), 6u);
    std::vector<bool> is_ink(with.size(), false);
    for (size_t i : drawn)
        is_ink[i] = true;
    size_t near_ink = 0;
    for (const float2& p : centres) {
        bool found = false;
        for (int dy = -3; dy <= 3 && !found; ++dy)
            for (int dx = -3; dx <= 3 && !found; ++dx)
                found = is_ink[size_t(int(p.y) + dy) * width + size_t(int(p.x) + dx)];
        near_ink += found;
    }
    // A bullet may hide behind the stage's geometry (the 3D pool tests depth) or another bullet.
    EXPECT_GE(near_ink * 4, centres.size() * 3) << near_ink << " of " << centres.size() << " bullets drawn";
    size_t stray = 0;
    for (size_t i : drawn) {
        const float x = float(i % width) + 0.5f, y = float(i / width) + 0.5f;
        stray += std::none_of(centres.begin(), centres.end(), [&](const float2& p) {
            return std::fabs(p.x - x) <= 24.0f && std::fabs(p.y - y) <= 24.0f;
        });
    }
    // Bullets just off the frame's edge reach into it.
    EXPECT_LE(stray * 100, drawn.size()) << stray << " of " << drawn.size() << " pixels far from every bullet";
}


// The sea of the stage is drawn from the ocean's own textures: the frame step's heights raise it and
// its normals shade it. The sea's pixels are those that go when its model is hidden; with the ocean's
// buffers replaced before the frame step uploads them, a flat sea is even where the simulated one has
// waves, a normal map that leans one way or the other shades it otherwise, and heights that lift it
// move it.
// Only the ocean's two textures are sampled, each for the first time in the frame by this draw.
TEST_F(GlFrame, TheSeaIsDrawnFromTheOceansTextures) {
    to_stage_with_bullets();
    entity_t* sea_entity = current_stage->find_by_name("sea");
    ASSERT_NE(sea_entity, nullptr);
    model_data_t* sea = sea_entity->get_model_nodes();
    ASSERT_TRUE(sea && !sea->nodes.empty());
    ocean_spectrum_t& ocean = app_->ocean;
    const uint32_t ocean_group = job_group_slot("ocean");
    // The ocean's buffers as the next frame step uploads them: the step waits for the job, so what is
    // written after that wait is what the frame draws with.
    const auto next_ocean = [&](float height, uint8_t red, uint8_t green, uint8_t blue) {
        job_group_wait(ocean_group);
        std::fill(std::begin(ocean.heights), std::end(ocean.heights), height);
        for (size_t i = 0; i < ocean_spectrum_t::cells; ++i) {
            uint8_t* texel = &ocean.normal_map[i * 4];
            texel[0] = blue;
            texel[1] = green;
            texel[2] = red;
            texel[3] = 255;
        }
    };

    // The stage updated without drawing: the first frames start the ocean's steps at this time.
    draw();
    draw();
    const frame_t waves = draw();
    const frame_t waves_again = draw();
    sea->hide_subtree(0);
    const frame_t without = draw();
    sea->show_subtree(0);
    const std::vector<size_t> sea_pixels = ink(waves, without, waves_again);
    // The lower half of the frame is mostly sea.
    size_t lower = 0;
    for (size_t i : sea_pixels)
        lower += i / width >= height / 2;
    EXPECT_GT(lower * 2, size_t(width) * (height / 2)) << lower << " sea pixels in the lower half";

    std::vector<bool> is_sea(waves.size(), false);
    for (size_t i : sea_pixels)
        is_sea[i] = true;
    // How much neighbouring sea pixels differ, on average over the channels.
    const auto roughness = [&](const frame_t& f) {
        double sum = 0;
        size_t n = 0;
        for (size_t i : sea_pixels)
            if (i % width + 1 < width && is_sea[i + 1])
                for (int shift = 0; shift < 24; shift += 8, ++n)
                    sum += std::abs(channel(f[i], shift) - channel(f[i + 1], shift));
        return n ? sum / double(n) : 0.0;
    };
    const auto brightness = [&](const frame_t& f) {
        double sum = 0;
        for (size_t i : sea_pixels)
            sum += channel(f[i], 16) + channel(f[i], 8) + channel(f[i], 0);
        return sea_pixels.empty() ? 0.0 : sum / double(sea_pixels.size());
    };

    next_ocean(0.0f, 127, 255, 127); // flat: the normal straight up
    const frame_t flat = draw();
    EXPECT_GT(roughness(waves), 1.5 * roughness(flat)) << "the waves' normals shade the sea";

    // Leaning towards the eye and the light (-z), the sea shows its own lit colour; leaning away, it
    // mirrors the sky at a glance.
    next_ocean(0.0f, 127, 218, 52); // (0, 0.7, -0.6)
    const frame_t towards = draw();
    next_ocean(0.0f, 127, 218, 203); // (0, 0.7, 0.6)
    const frame_t away = draw();
    EXPECT_GT(std::fabs(brightness(towards) - brightness(away)), 10.0) << "the normal map shades the sea";

    // Raised by ten units, the water climbs the reef's face.
    next_ocean(10.0f, 127, 255, 127);
    const frame_t raised = draw();
    next_ocean(0.0f, 127, 255, 127);
    const frame_t level = draw();
    size_t changed = 0;
    for (size_t i = 0; i < raised.size(); ++i)
        changed += rgb(raised[i]) != rgb(level[i]);
    EXPECT_GT(changed, size_t(width) * 4) << "the heights raise the sea";
}

// Known frames against their reference pictures (tests/Program/reference_pictures): every channel within
// 8 of the reference for all but 0.5% of the pixels (edges a rasteriser may place a pixel otherwise).
// KELODRAV_WRITE_REFERENCE_PICTURES=1 writes the frames there instead and fails: a changed picture is
// a deliberate update, with its reason in the commit.
TEST_F(GlFrame, KnownFramesMatchTheirReferencePictures) {
    const auto check = [&](const char* name, const frame_t& frame) {
        const std::string path = std::string(KD_SOURCE_DIR) + "/tests/Program/reference_pictures/" + name + ".png";
        const char* write = std::getenv("KELODRAV_WRITE_REFERENCE_PICTURES");
        if (write && std::string(write) == "1") {
            std::vector<uint8_t> pixels;
            for (uint32_t p : frame)
                pixels.insert(pixels.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
            std::string error;
            ASSERT_TRUE(platform::write_png_rgb(path, width, height, pixels.data(), error)) << error;
            ADD_FAILURE() << "wrote " << path;
            return;
        }
        rgb_picture_t reference;
        ASSERT_TRUE(read_png_rgb(path, reference)) << path;
        ASSERT_EQ(reference.width, width);
        ASSERT_EQ(reference.height, height);
        size_t off = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
            const uint32_t want = reference.at(uint32_t(i % width), uint32_t(i / width));
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8)
                near = near && std::abs(channel(frame[i], shift) - channel(want, shift)) <= 8;
            off += !near;
        }
        EXPECT_LE(off * 200, frame.size()) << name << ": " << off << " pixels differ from " << path;
    };
    to_main_menu();
    check("main_menu", draw());
    to_stage_with_bullets();
    check("stage", draw());
}

// Every shader of the default content drawn from its compiled token stream, translated, the programs
// the content build put beside it passed over (the backend's translated_shaders, which
// KELODRAV_SHADERS=translated sets): the main menu and a stage frame equal the frames the programs
// draw, every channel within 2 for all but 0.1% of the pixels (the translation's arithmetic rounds
// its own way).
TEST_F(GlFrame, FramesDrawnFromTranslatedShadersEqualTheProgramsFrames) {
    to_main_menu();
    const frame_t menu = draw();
    to_stage_with_bullets();
    const frame_t stage = draw();
    EXPECT_EQ(executor_->counters().shaders_translated, 0u);
    EXPECT_GE(executor_->counters().shaders_carried, 10u);

    // The same run again on an engine and a backend of their own, the backend translating.
    shutdown_profile_services(true);
    shutdown_online_platform();
    profiles_ = false;
    engine_.reset();
    EXPECT_EQ(executor_->counters().errors, 0u);
    EXPECT_EQ(executor_->counters().skipped_draws, 0u);
    platform::set_gpu_backend(nullptr);
    gl_options_.translated_shaders = true;
    executor_ = std::make_unique<platform::gl_executor_t>(gl_options_);
    platform::set_gpu_backend(executor_.get());
    std::filesystem::remove_all(folder_.path("appdata"));
    platform::pad_source(0).gamepad = {};
    random_seed.store(1);
    engine_ = std::make_unique<default_content_engine_t>(KELODRAV_CONTENT_DIR, width, height);
    app_ = engine_->app.get();
    loop_ = {};
    use_update_clocks();
    to_main_menu();
    const frame_t translated_menu = draw();
    to_stage_with_bullets();
    const frame_t translated_stage = draw();
    EXPECT_EQ(executor_->counters().shaders_carried, 0u);
    EXPECT_GE(executor_->counters().shaders_translated, 10u);

    const auto compare = [](const char* name, const frame_t& want, const frame_t& got) {
        ASSERT_EQ(want.size(), got.size());
        size_t off = 0;
        int worst = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            int most = 0;
            for (int shift = 0; shift < 24; shift += 8)
                most = std::max(most, std::abs(channel(want[i], shift) - channel(got[i], shift)));
            worst = std::max(worst, most);
            off += most > 2;
        }
        EXPECT_LE(off * 1000, want.size()) << name << ": " << off << " pixels differ by more than 2 (worst " << worst << ")";
    };
    compare("main menu", menu, translated_menu);
    compare("stage", stage, translated_stage);
}

} // namespace
