// Every row of the settings screen, driven as a player drives it (the main menu's "Settings", Down to
// the row, Left or Right, Enter to keep it), and its effect seen where it acts: the picture drawn
// through OpenGL off screen (llvmpipe under the test command) for brightness (on the page itself too),
// the 21:9 picture and the internal resolution; the WAV the run writes for the three volumes; frames of
// the stage drawn where the game's state shows a subtitle, a lit health bar or a pick-up label, for the
// pixels of their words and of the bar over its enemy; the stage's camera for screen shake; and the
// voice the mixer plays for the monologue for the voice-over. Rows the screen does not offer on this
// platform or with this profile are named with the reason, so that every row is either seen to act or
// accounted for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App/application.h"
#include "App/run_summary.h"
#include "Core/entity.h"
#include "Core/Math/matrix.h"
#include "Frontend/Screens/settings_screen.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/online_session.h"
#include "Frontend/profile_data.h"
#include "Game/Scene/game_screen.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_text.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Program/online_startup.h"
#include "Program/profile_services.h"
#include "Render/camera_state.h"
#include "Render/device.h"
#include "Render/gamma_values.h"
#include "Render/particles.h"
#include "Render/render_targets.h"
#include "Sound/sound.h"
#include "gl_content_fixture.h"
#include "support/wav_capture.h"

namespace {

constexpr uint32_t width = 320, height = 180;
constexpr int esc = 1, enter = 28, down = 208, left_key = 203, right_key = 205;
constexpr uint16_t fire_button = 0x1000; // A: the pad preset's primary weapon
constexpr size_t frames_per_update = 800; // the mix follows the updates, 48000 frames a second

using frame_t = std::vector<uint32_t>; // 0xAARRGGBB, the top row first

// Every row of the screen, and where it acts, or why the screen does not offer it here.
struct row_t {
    const char* name;
    const char* acts; // null: not offered
    const char* not_offered = nullptr;
};
const row_t rows[] = {
    {"subtitle_selector", "the stage's subtitles"},
    {"screenshake_selector", "the stage's camera"},
    {"enemyhp_selector", "the stage's health bars"},
    {"powerup_selector", "the ship's pick-up labels"},
    {"gfx_resolution_selector", nullptr, "the display mode: offered in full screen only (this window is not)"},
    {"gfx_quality_selector", "the size of the picture drawn"},
    {"twentyonenine_selector", "the picture's shape"},
    {"original_voiceover_selector", "the monologues' voice"},
    {"bgm_volume_slider", "the music in the WAV"},
    {"se_volume_slider", "the effects in the WAV"},
    {"voice_volume_slider", "the voices in the WAV"},
    {"brightness_slider", "the picture's brightness"},
    {"stereoscopic_selector", nullptr, "two views: this platform draws none"},
    {"3dbrightness_slider", nullptr, "the two views' brightness: this platform draws none"},
    {"art_filter_selector", nullptr, "offered once a rule unlocks filter 2 or 3: no rule of this game does"},
};

int channel(uint32_t c, int shift) { return int(c >> shift & 0xFF); }

// The mean of red, green and blue over the picture.
double mean_level(const frame_t& f) {
    double sum = 0;
    for (uint32_t p : f)
        sum += channel(p, 16) + channel(p, 8) + channel(p, 0);
    return sum / (3.0 * double(f.size()));
}

class SettingsRows : public GlContentTest {
protected:
    SettingsRows() : GlContentTest("settings_rows", width, height) {}

    void SetUp() override {
        wav_ = std::make_unique<wav_capture_t>("settings_rows");
        ASSERT_TRUE(wav_->opened());
        GlContentTest::SetUp();
        use_update_clock_for_sound();
        env_.set("APPDATA", folder_.path("appdata"));
        start_online_platform({});
        startup_profile_services(1, true);
        profiles_ = true;
        app_->set_scene_list({"scenes/guiscene_mainmenu"}, false);
        active_user_pad = 0;
        platform::pad_source(0).connected = true;
        ASSERT_TRUE(until([] { return is_open("start_screen"); }, 600));
        update(120);
        key(enter, 120);
        while (frontend_manager.IsDialogOpen())
            key(enter, 60);
        ASSERT_EQ(top_name(), "main_menu");
    }
    void TearDown() override {
        GlContentTest::TearDown();
        wav_.reset();
    }

    // ---- driving the game
    // One update, and the sound's step as a drawn frame takes it (the mix follows the updates).
    void update(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(app_->update());
            sound_system_update();
            ++updates_;
        }
    }
    void key(int scan, int settle = 30) {
        platform::set_key(scan, true);
        update(2);
        platform::set_key(scan, false);
        update(settle);
    }
    bool until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit && !done(); ++i) {
            if (!app_->update())
                return false;
            sound_system_update();
            ++updates_;
        }
        return done();
    }
    static std::string top_name() {
        if (frontend_manager.IsDialogOpen())
            return "dialog_box";
        cUIScreen* top = frontend_manager.TopScreen();
        return top ? top->name : "";
    }
    static bool is_open(const char* name) {
        cUIScreen* s = frontend_manager.FindScreen(name);
        return s && s->IsOpen() && s->IsBound();
    }
    static cUISettingsScreen* settings_screen() {
        return static_cast<cUISettingsScreen*>(frontend_manager.FindScreen("settings_menu"));
    }

    // Down (and round again) until the menu's cursor is on the entry of that name.
    void cursor_to(const char* screen, const char* entry) {
        auto* menu = static_cast<cUIMenuScreen*>(frontend_manager.FindScreen(screen));
        ASSERT_NE(menu, nullptr);
        const auto on_it = [&] { return menu->ItemAt(menu->cursor) && menu->ItemAt(menu->cursor)->name == stringhash(entry); };
        for (int i = 0; i < 2 * menu->ItemCount() && !on_it(); ++i)
            key(down, 10);
        ASSERT_TRUE(on_it()) << screen << ": " << entry;
    }
    // From the main menu into the settings: its entry and Enter.
    void open_settings() {
        cursor_to("main_menu", "settings");
        key(enter);
        ASSERT_EQ(top_name(), "settings_menu");
    }
    // The settings opened, Down to the row, `presses` times Right (Left when negative), Enter: kept.
    void change_row(const char* name, int presses) {
        open_settings();
        cursor_to("settings_menu", name);
        for (int i = 0; i < std::abs(presses); ++i)
            key(presses > 0 ? right_key : left_key, 10);
        key(enter);
        ASSERT_EQ(top_name(), "main_menu") << name << ": kept, the screen closed";
    }

    // ---- looking
    frame_t draw() {
        EXPECT_TRUE(app_->render_frame());
        return executor_->read_pixels(*qorrender::device()->back_buffer());
    }
    // Loudness of the WAV over the `count` updates before the mark, the mark counted in updates.
    double loudness(const std::vector<int16_t>& wav, int64_t mark, int64_t count) const {
        const size_t total = wav.size() / 2;
        const size_t end = total - size_t(updates_ - mark) * frames_per_update;
        return std::max(wav_rms(wav, 0, end - size_t(count) * frames_per_update, size_t(count) * frames_per_update),
                        wav_rms(wav, 1, end - size_t(count) * frames_per_update, size_t(count) * frames_per_update));
    }

    // ---- the stage
    // The pixels something puts in the drawn frame: those that differ when it is hidden and that the
    // frame drawn again keeps (the water moves from one draw to the next). `show` hides and shows it.
    std::vector<size_t> ink(const std::function<void(bool)>& show) {
        const frame_t with = stage_draw();
        show(false);
        const frame_t without = stage_draw();
        show(true);
        const frame_t again = stage_draw();
        std::vector<size_t> pixels;
        for (size_t i = 0; i < with.size(); ++i)
            if ((with[i] & 0xFFFFFF) == (again[i] & 0xFFFFFF) && (with[i] & 0xFFFFFF) != (without[i] & 0xFFFFFF))
                pixels.push_back(i);
        return pixels;
    }
    // A frame of the stage as it stands (a render may present nothing once, when the game asks).
    frame_t stage_draw() {
        for (int n = 0; n < 4 && !app_->render_frame(); ++n) {
        }
        return executor_->read_pixels(*qorrender::device()->back_buffer());
    }

    // What a stretch of the arcade's stage showed where the stage rows act: how many updates the game's
    // state showed each thing, and what a few frames drawn at such moments showed of it.
    struct stage_seen_t {
        int kills = 0;
        int shaken_updates = 0;   // the camera's view turned off the path's
        int subtitle_updates = 0; // a subtitle line shown
        int hp_bar_updates = 0;   // a health bar in the HUD (drawn lit while its enemy is shot)
        int label_updates = 0;    // a pick-up label shown by the ship
        int pickups = 0;
        // Drawn: the fewest pixels of ink of the subtitles' words, of a health bar at its enemy and of a
        // label's words over the moments looked at, and how many moments (-1 ink: none looked at).
        int subtitle_ink = -1, hp_bar_ink = -1, label_ink = -1;
        int subtitle_looks = 0, hp_bar_looks = 0, label_looks = 0;
        int hp_bar_ink_away = 0; // health-bar ink away from the enemy whose bar it is
    };
    static void least(int& ink, size_t pixels) { ink = ink < 0 ? int(pixels) : std::min(ink, int(pixels)); }
    // Fire held, the ship weaving up and down, or level with an enemy that carries a health bar while
    // one is on screen, so that it is shot; every time pick-up in play is pulled to the ship, as the
    // game pulls what it owes the player, so that the ship takes some.
    static void steer(int update) {
        platform::pad_gamepad_t& pad = platform::pad_source(0).gamepad;
        pad = {};
        pad.buttons = fire_button;
        pad.thumb_ly = int16_t(update % 240 < 120 ? 12000 : -12000);
        entity_t* ship = current_stage->players[0];
        for (entity_t* e = current_stage; e && ship; e = e->next_in_tree(current_stage))
            if (e->is_active() && e->is_kind_of(kelodrav_enemy_t::static_class_index()) &&
                static_cast<kelodrav_enemy_t*>(e)->hp_bar.get()) {
                // Screen y grows downwards; the stick's up is positive.
                float3 enemy_at, ship_at;
                qor3d::project_to_screen(enemy_at, e->get_world_matrix().translation(), {1.0f, 1.0f, 1.0f});
                qor3d::project_to_screen(ship_at, ship->get_world_matrix().translation(), {1.0f, 1.0f, 1.0f});
                const float off = ship_at.y - enemy_at.y;
                pad.thumb_ly = int16_t(std::fabs(off) < 0.01f ? 0 : off > 0 ? 32767 : -32767);
                break;
            }
        for (entity_t* e = current_stage; e; e = e->next_in_tree(current_stage))
            if (e->is_active() && e->is_kind_of(kdr_powerup_t::static_class_index())) {
                auto* p = static_cast<kdr_powerup_t*>(e);
                if (p->type == kdr_powerup_t::kind_time && !p->magnet_target.get())
                    p->start_magnet();
            }
    }

    // The subtitles' words in the drawn frame, while a line shows.
    void look_at_subtitle(gui_elem_t* line1, gui_elem_t* line2, stage_seen_t& seen) {
        least(seen.subtitle_ink, ink([&](bool on) {
                  for (gui_elem_t* t : {line1, line2})
                      if (t)
                          t->set_visible(on);
              }).size());
        ++seen.subtitle_looks;
    }
    // A health bar, while its enemy's hit has it fully lit: its pixels, and those of them away from the
    // enemy (more than 60 GUI units to either side of the enemy's projected centre, or below it, or more
    // than 200 above it).
    void look_at_hp_bar(kelodrav_enemy_t& enemy, gui_elem_t& bar, stage_seen_t& seen) {
        const std::vector<size_t> pixels = ink([&](bool on) { bar.set_visible(on); });
        float3 at;
        qor3d::project_to_screen(at, enemy.get_world_matrix().translation(), {float(width), float(height), 1.0f});
        const float scale = float(width) / app_->gui_width;
        int away = 0;
        for (size_t i : pixels) {
            const float x = float(i % width), y = float(i / width);
            away += std::fabs(x - at.x) > 60.0f * scale || y > at.y || y < at.y - 200.0f * scale;
        }
        least(seen.hp_bar_ink, pixels.size());
        seen.hp_bar_ink_away += away;
        ++seen.hp_bar_looks;
    }
    // A pick-up label's words, drawn by the particles of its system.
    void look_at_label(particle_system_t& label, stage_seen_t& seen) {
        const uint32_t mask = label.object.layer_mask;
        least(seen.label_ink, ink([&](bool on) { label.object.layer_mask = on ? mask : 0; }).size());
        ++seen.label_looks;
    }

    // From the main menu into the arcade as its pad script goes (Play, Arcade, the ship, the pilot, the
    // rewinding gunner, the chronome, Easy), then the stage from its start with fire held and the ship
    // weaving, for `n` updates. A few moments where the state shows a subtitle, a health bar or a label
    // are drawn and looked at, each apart from the last of its kind.
    stage_seen_t play_stage(int n) {
        stage_seen_t seen;
        cursor_to("main_menu", "play");
        for (int scan : {enter, down, enter, enter, enter, down, enter, enter, enter})
            key(scan, 40);
        EXPECT_TRUE(until([] { return current_stage && game_screen && game_screen->phase == cUIGameScreen::Playing; },
                          1200));
        if (!current_stage)
            return seen;
        entity_t* hud = current_stage->hud_scene.get();
        entity_t* bars = hud ? hud->find_by_name("dynamic_hp_bars") : nullptr;
        auto* subtitle = hud ? as_gui_elem(hud->find_by_name("subtitle_items")) : nullptr;
        auto* line1 = hud ? as_gui_elem(hud->find_by_name("subtitle 1")) : nullptr;
        auto* line2 = hud ? as_gui_elem(hud->find_by_name("subtitle 2")) : nullptr;
        EXPECT_TRUE(bars && subtitle && line1) << "the HUD's health bars and subtitles";
        static const stringhash labels[] = {"label_primary", "label_secondary",       "label_gunner", "label_time",
                                            "label_invulnerability", "label_extend", "label_piano"};
        constexpr int looks = 3, apart = 90;
        int last_subtitle = -apart, last_hp_bar = -apart, last_label = -apart;
        std::map<entity_t*, int> label_shown; // updates each label has been shown
        std::set<entity_t*> lit_bars;           // enemies whose bar was lit at the last update
        const float3 path_axis = app_->view.axis(2);
        const int kills = kdr_global_data->enemies_killed;
        for (int i = 0; i < n && current_stage; ++i) {
            steer(i);
            update();
            // Drawn as the loop draws it (every fourth update here): the health bars stand where the
            // drawn frame's camera projects their enemies.
            if (i % 4 == 0)
                app_->render_frame();
            const float3 axis = app_->view.axis(2);
            seen.shaken_updates += std::fabs(axis.x - path_axis.x) + std::fabs(axis.y - path_axis.y) > 1e-4f;
            const bool subtitle_shown = subtitle && subtitle->is_visible();
            seen.subtitle_updates += subtitle_shown;
            if (subtitle_shown && line1->is_visible() && seen.subtitle_looks < looks && i - last_subtitle >= apart) {
                look_at_subtitle(line1, line2, seen);
                last_subtitle = i;
            }
            seen.hp_bar_updates += bars && bars->first_child;
            // A hit lights its enemy's bar from the enemy's next update on, for a second.
            for (entity_t* e = current_stage; e; e = e->next_in_tree(current_stage))
                if (e->is_active() && e->is_kind_of(kelodrav_enemy_t::static_class_index())) {
                    auto* enemy = static_cast<kelodrav_enemy_t*>(e);
                    gui_elem_t* bar = as_gui_elem(enemy->hp_bar.get());
                    const bool lit = bar && enemy->hp_bar_fade >= 1.0f;
                    if (lit && lit_bars.count(enemy) && seen.hp_bar_looks < looks && i - last_hp_bar >= apart) {
                        look_at_hp_bar(*enemy, *bar, seen);
                        last_hp_bar = i;
                    }
                    if (lit)
                        lit_bars.insert(enemy);
                    else
                        lit_bars.erase(enemy);
                }
            if (entity_t* ship = current_stage->players[0])
                for (entity_t* e = ship; e; e = e->next_in_tree(ship)) {
                    if (std::find(std::begin(labels), std::end(labels), e->name) == std::end(labels))
                        continue;
                    if (!e->is_active()) {
                        label_shown.erase(e);
                        continue;
                    }
                    ++seen.label_updates;
                    // Looked at once its words have faded in.
                    if (++label_shown[e] == 12 && seen.label_looks < looks && i - last_label >= apart &&
                        e->is_kind_of(particle_system_t::static_class_index())) {
                        look_at_label(*static_cast<particle_system_t*>(e), seen);
                        last_label = i;
                    }
                }
        }
        seen.kills = kdr_global_data->enemies_killed - kills;
        for (uint32_t c : game_figures.pickups_collected)
            seen.pickups += int(c);
        platform::pad_source(0).gamepad = {};
        return seen;
    }

    std::unique_ptr<wav_capture_t> wav_;
    int64_t updates_ = 0;
};

// The screen offers each row the table says it offers, and no other; each offered row is tested below.
TEST_F(SettingsRows, EveryRowIsOfferedOrAccountedFor) {
    open_settings();
    cUISettingsScreen* s = settings_screen();
    std::set<uint32_t> offered;
    for (int32_t i = 0; i < s->ItemCount(); ++i)
        offered.insert(s->ItemAt(i)->name.value);
    for (int32_t id = 0; id < cUISettingsScreen::item_count; ++id) {
        const gui_menuitem_t* item = s->Item(cUISettingsScreen::item_t(id));
        ASSERT_NE(item, nullptr) << "row " << id << " is in the screen's document";
        const row_t* row = nullptr;
        for (const row_t& r : rows)
            if (stringhash(r.name) == item->name)
                row = &r;
        ASSERT_NE(row, nullptr) << "row " << id << " is in the table";
        EXPECT_EQ(offered.count(item->name.value) != 0, row->acts != nullptr)
            << row->name << ": " << (row->acts ? row->acts : row->not_offered);
    }
    EXPECT_EQ(offered.size(), std::count_if(std::begin(rows), std::end(rows), [](const row_t& r) { return r.acts; }));
}

// Brightness at 0, 50 and 100 darkens and lightens the scene (the menu's card keeps its colours); 21:9
// draws the picture between black bars; the internal resolution's next choice draws it twice as wide.
TEST_F(SettingsRows, ThePicturesRowsChangeThePicture) {
    // Brightness is judged where it is set: with the slider at either end, before it is kept, the scene
    // beside the page is drawn lighter at 100 than at 0 (the same moment drawn at both, so only the
    // brightness differs), and nothing darker.
    open_settings();
    cursor_to("settings_menu", "brightness_slider");
    for (int i = 0; i < 10; ++i)
        key(left_key, 10);
    const float at_0_gamma = gamma_values[0];
    for (int i = 0; i < 20; ++i)
        key(right_key, 10);
    const float at_100_gamma = gamma_values[0];
    ASSERT_LT(at_100_gamma, at_0_gamma);
    const frame_t at_100 = draw();
    gamma_values[0] = at_0_gamma;
    const frame_t at_0 = draw();
    gamma_values[0] = at_100_gamma;
    size_t lighter = 0, darker = 0;
    for (size_t i = 0; i < at_100.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = channel(at_100[i], shift) - channel(at_0[i], shift);
            lighter += d > 2;
            darker += d < 0;
        }
    EXPECT_GT(lighter, 100u) << "the scene beside the settings page";
    EXPECT_EQ(darker, 0u);
    key(esc);
    ASSERT_EQ(top_name(), "dialog_box");
    key(enter); // dropped
    ASSERT_EQ(top_name(), "main_menu");
    EXPECT_EQ(GetActiveSettings()->brightness, 50);

    // Each brightness drawn beside the picture at 50 of the same moment (the scene moves between
    // updates): the scene's mid-tones move one way, the white sky and the GUI stay.
    const auto compare_with_50 = [&](int presses, uint8_t brightness, bool darker) {
        change_row("brightness_slider", presses);
        EXPECT_EQ(GetActiveSettings()->brightness, brightness);
        const float written = gamma_values[0];
        const frame_t changed = draw();
        gamma_values[0] = 1.0f; // as 50 writes it
        const frame_t at_50 = draw();
        gamma_values[0] = written;
        size_t toward = 0, away = 0;
        for (size_t i = 0; i < changed.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = channel(changed[i], shift) - channel(at_50[i], shift);
                toward += darker ? d < -2 : d > 2;
                away += darker ? d > 0 : d < 0;
            }
        EXPECT_GT(toward, 200u) << "brightness " << int(brightness);
        EXPECT_EQ(away, 0u) << "brightness " << int(brightness);
        EXPECT_EQ(mean_level(changed) < mean_level(at_50), darker) << "brightness " << int(brightness);
    };
    compare_with_50(-10, 0, true);
    compare_with_50(20, 100, false);
    change_row("brightness_slider", -10);
    EXPECT_EQ(gamma_values[0], 1.0f) << "50 changes nothing";

    // The main pass's colour target is the internal resolution's size.
    const auto drawn_width = [&] {
        return app_->render_targets[render_target_role::main_colour].surface->desc().width;
    };
    const uint32_t normal_width = drawn_width();
    change_row("gfx_quality_selector", 1);
    draw();
    EXPECT_EQ(drawn_width(), 2 * normal_width);
    change_row("gfx_quality_selector", -1);
    EXPECT_EQ(drawn_width(), normal_width);

    const frame_t wide = draw();
    change_row("twentyonenine_selector", 1);
    const frame_t narrow = draw();
    const uint32_t bar = (height - width * 544 / 1280) / 2;
    size_t black_rows = 0, black_rows_before = 0;
    for (uint32_t y = 0; y < bar; ++y) {
        bool black = true, black_before = true;
        for (uint32_t x = 0; x < width; ++x) {
            black = black && (narrow[y * width + x] & 0xFFFFFF) == 0;
            black_before = black_before && (wide[y * width + x] & 0xFFFFFF) == 0;
        }
        black_rows += black;
        black_rows_before += black_before;
    }
    EXPECT_EQ(black_rows, bar) << "a black bar above the 7:3 picture";
    EXPECT_EQ(black_rows_before, 0u);
}

// Each volume at 0 silences its group in the WAV: the menu's music, an effect and a voice-over played
// into their groups as the stage and the monologues play them.
TEST_F(SettingsRows, TheVolumesRowsSilenceTheirSoundsInTheWav) {
    struct volume_row_t {
        const char* name;
        int32_t category; // the category the sound plays on; -1: the menu's music, already playing
        const char* sound;
    } volume_rows[] = {{"bgm_volume_slider", -1, nullptr},
                       {"se_volume_slider", 0, "sounds/stage/explosion"},
                       {"voice_volume_slider", 2, "sounds/voiceover_english/story/reef_in"}};
    std::vector<std::pair<int64_t, int64_t>> marks; // the update after each heard and each silenced stretch
    for (const volume_row_t& r : volume_rows) {
        for (int silenced = 0; silenced < 2; ++silenced) {
            if (silenced)
                change_row(r.name, -12);
            update(30);
            if (r.category >= 0) {
                const platform::audio_sound_t sound = sound_find(stringhash(r.sound));
                ASSERT_TRUE(sound) << r.sound;
                sound_play(r.category, sound, 1.0f, 128, false, false, false, sound_mix_own);
            }
            update(40);
            marks.emplace_back(updates_, silenced);
        }
    }
    const std::vector<int16_t> wav = wav_->frames();
    ASSERT_FALSE(wav.empty());
    for (size_t i = 0; i < marks.size(); i += 2) {
        const double heard = loudness(wav, marks[i].first, 40), silenced = loudness(wav, marks[i + 1].first, 40);
        EXPECT_GT(heard, 0.01) << volume_rows[i / 2].name;
        EXPECT_LT(silenced, heard * 0.05) << volume_rows[i / 2].name;
    }
}

// The original voice-over: a new story's opening monologue is read in the other voice, which the
// content has, and not in the English one.
TEST_F(SettingsRows, TheVoiceOverRowChoosesTheMonologuesVoice) {
    change_row("original_voiceover_selector", 1);
    cursor_to("main_menu", "play");
    for (int scan : {enter, enter, enter, enter, enter}) // Play, Story, New game, the narrator, Easy
        key(scan, 40);
    ASSERT_TRUE(until([] { return frontend_manager.GetState() == cUI::MonologueText; }, 3000));
    const std::string monologue = kdr_global_data->act_monologue_in;
    ASSERT_FALSE(monologue.empty());
    const platform::audio_sound_t original = sound_find(hash_string("sounds/voiceover/story/" + monologue));
    const platform::audio_sound_t english = sound_find(hash_string("sounds/voiceover_english/story/" + monologue));
    ASSERT_TRUE(original) << "the original voice-over is in the content";
    ASSERT_TRUE(english);
    // The voices the monologue's screen plays, as the mixer holds them.
    const auto playing = [](platform::audio_sound_t sound) {
        platform::audio_system_t& audio = *sound_audio_system();
        for (platform::audio_channel_t ch : audio.live_channels()) {
            platform::audio_channel_info_t info;
            if (audio.channel_info(ch, info) && info.sound == sound)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(until([&] { return playing(original); }, 600)) << monologue;
    EXPECT_FALSE(playing(english));
}

// Subtitles, health bars, pick-up labels and screen shake show in the stage with their rows on (the
// defaults), and not once with them off, over the same stretch of play. Shown, each is seen drawn: the
// subtitle's words inked in the frame, a health bar's pixels over its enemy, a label's words.
constexpr int stage_stretch = 2700; // past the cannon, the first enemy with a health bar

TEST_F(SettingsRows, TheStagesRowsShowInPlay) {
    const stage_seen_t seen = play_stage(stage_stretch);
    std::printf("[ seen     ] subtitle words %d pixels (%d looks), health bar %d (%d), label %d (%d), at the fewest\n",
                seen.subtitle_ink, seen.subtitle_looks, seen.hp_bar_ink, seen.hp_bar_looks, seen.label_ink,
                seen.label_looks);
    EXPECT_GT(seen.kills, 3);
    EXPECT_GT(seen.pickups, 0);
    EXPECT_GT(seen.subtitle_updates, 60);
    EXPECT_GT(seen.hp_bar_updates, 10);
    EXPECT_GT(seen.label_updates, 10);
    EXPECT_GT(seen.shaken_updates, 10);
    EXPECT_GT(seen.subtitle_looks, 0);
    EXPECT_GT(seen.hp_bar_looks, 0);
    EXPECT_GT(seen.label_looks, 0);
    EXPECT_GE(seen.subtitle_ink, 40) << "the subtitle's words, at the fewest";
    EXPECT_GE(seen.hp_bar_ink, 20) << "a health bar, at the fewest";
    EXPECT_EQ(seen.hp_bar_ink_away, 0) << "health-bar pixels away from their enemy";
    EXPECT_GE(seen.label_ink, 20) << "a label's words, at the fewest";
}

TEST_F(SettingsRows, TheStagesRowsTurnedOffShowNothingInPlay) {
    for (const char* name : {"subtitle_selector", "screenshake_selector", "enemyhp_selector", "powerup_selector"})
        change_row(name, -1);
    const stage_seen_t seen = play_stage(stage_stretch);
    EXPECT_GT(seen.kills, 3);
    EXPECT_GT(seen.pickups, 0);
    EXPECT_EQ(seen.subtitle_updates, 0);
    EXPECT_EQ(seen.hp_bar_updates, 0);
    EXPECT_EQ(seen.label_updates, 0);
    EXPECT_EQ(seen.shaken_updates, 0);
}

} // namespace
