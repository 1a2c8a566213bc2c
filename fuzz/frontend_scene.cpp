// Frontend GUI documents: a .bson document whose root is a GUI scene (the screens' roots, the dialog's
// elements, the covers, the menu music and sound nodes present or not) built and activated, so that it
// attaches itself to the frontend manager, which starts on it; then driven by the root's "fuzz_ops", an
// array of integers (at most 256), each an operation in its low four bits and an argument above them:
// pushes (in place of the top or not), pops, closes, dialogs of every type, closing and dismissing the
// dialog, input (keys, pad buttons, clicks at a place; held directions, page keys, the wheel and the
// mouse held or moving), updates, focus changes, the scene unloaded and loaded again or deleted under
// the bound screens, the stack trimmed or closed, menu sounds and music (or the chronome's mark key,
// Tab and the pad's X, for one update, or its "UIMessage/Chronome/Changed" event), audio pause bits,
// and elements of the scene deleted while bound (menu entries, tiles and big pictures among them). The
// menus and choice screens are the registry's, on whatever grid and with whatever elements the
// document gives (missing selectors, skins or texts, any number of chronome cells, fewer big pictures),
// with nothing unlocked beyond the defaults (no profile); when the root gives "fuzz_entries",
// "boss_menu" is instead a carousel of that many entries (up to 70, every third refused). The root's
// "fuzz_mode" sets the run the result and story screens read (mode, continues, stages, timings of 0
// and below, the frontend state they open in). After the run the manager shuts down and must hold
// nothing: no screen, no stack or overlay entry, no dialog, no bound node.
// A leaderboard service keeps every query pending until an update operation with bit 3 of its argument
// answers it from the bits above: a failure, or a board of hostile entries (counts that disagree with
// the total, starts outside the window, names longer than a row, detail values and platform numbers
// outside their tables, the player's own index anywhere).
// The settings and control screens edit the settings record that stands in for the absent user,
// made afresh for each run; without a graphics device there are no display modes to choose.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/leaderboard.h"
#include "Frontend/ui_side_scroll_menu.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/Widgets/ui_screen.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"
#include "Json/json_bson.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/mp3_writer.h"
#include "Platform/Window/window.h"
#include "Sound/sound.h"
#include "fuzz_target.h"
#include "support/fuzz_gui.h"

namespace {

constexpr size_t max_ops = 256;
constexpr int max_updates_per_op = 8;
constexpr int32_t max_carousel_entries = 70;

// A carousel of the document's number of entries, starting wherever the document says (in range or
// not); every third entry refuses.
class fuzz_carousel_t : public cUISideScrollMenuScreen {
public:
    using cUISideScrollMenuScreen::cUISideScrollMenuScreen;
    void FillEntries() override {
        entry_count = entries;
        textures.assign(size_t(entries), stringhash("white"));
        current = start;
    }
    bool IsEntrySelectable(int32_t index) override { return index % 3 != 2; }

    int32_t entries = 0;
    int32_t start = -1;
};

// Queries stay pending until the harness answers them.
class fuzz_leaderboard_t : public cLeaderboard {
public:
    // bit 0 a failure; bits 1-8 the entries (at most the count asked, 255); bits 9-10 the total: the
    // entries, far more, negative or zero; bits 11-12 the start: as asked, shifted back, huge or
    // negative; bits 13-18 the detail value; bits 19-21 the platform; bits 22-23 the own index: none,
    // the first, the last, past the entries; every fourth entry's name 300 bytes long.
    void answer(uint32_t bits) {
        if (query.type == leaderboard_no_query)
            return;
        if (bits & 1) {
            NotifyQuery(leaderboard_failed);
            return;
        }
        const int32_t asked = query.count < 0 ? 0 : query.count;
        int32_t n = int32_t((bits >> 1) & 0xFF);
        if (n > asked && query.type != leaderboard_friends)
            n = asked;
        const int32_t totals[4] = {n, 1000000, -7, 0};
        query.total = totals[(bits >> 9) & 3];
        const int32_t starts[4] = {query.start, query.start - 3, 0x7FFFFFF0, -100};
        query.start = starts[(bits >> 11) & 3];
        const uint64_t details = uint64_t((bits >> 13) & 0x3F) * 3 + ((bits >> 13) & 1 ? 0xFFFFFFFF00000000ull : 0);
        const int32_t platforms[8] = {0, 1, 5, 6, 8, -1, 0x7FFFFFFF, 3};
        query.entries.clear();
        for (int32_t i = 0; i < n; ++i) {
            cLeaderboardEntry e;
            e.name = i % 4 == 3 ? std::string(300, 'w') : "p";
            e.rank = i + 1;
            e.columns = {cLeaderboardRow::UInt64(0, ~uint64_t(i)), cLeaderboardRow::UInt64(1, details)};
            e.platform = platforms[(bits >> 19) & 7];
            query.entries.push_back(std::move(e));
        }
        const int32_t owns[4] = {-1, 0, n - 1, n + 5};
        query.own_index = owns[(bits >> 22) & 3];
        NotifyQuery(leaderboard_ok);
    }

protected:
    int32_t SubmitPost() override { return leaderboard_failed; }
    void PollPost() override {}
    int32_t ClosePost() override { return 0; }
    int32_t ReadEntry(int32_t) override { return leaderboard_unavailable; }
    int32_t RequestEntries() override { return leaderboard_pending; }
    void PollQuery() override {}
    int32_t CloseQuery() override { return 0; }
    int32_t SubmitCancel() override { return 0; }
};

// What lives for the whole run: ids, classes, the sound system with the menu sounds, the input
// object and the global game data.
struct frontend_world_t {
    frontend_world_t() {
        entity_id_map_reserve_zero();
        link_class_tree();
        platform::audio_output_config().drivers.clear();
        platform::audio_output_config().drivers.push_back({48000, platform::audio_speaker_mode::five_one, 2});
        sound_system_init(nullptr);
        const std::vector<uint8_t> bytes = platform::mp3_write_silence(20, 48000, 1);
        for (const char* name : {"sounds/menu_click", "sounds/menu_click_2", "sounds/menu_access_denied",
                                 "sounds/menu_start_game_surround_c", "sounds/menu_start_game_surround_rs",
                                 "sounds/fuzz"}) {
            binary_stream_t stream;
            stream.open_memory(bytes.data(), uint32_t(bytes.size()));
            sound_load_from_package(stringhash(name), stream, 1);
        }
        platform::register_window_class({"kd_fuzz_frontend", platform::default_window_procedure});
        create_input(platform::create_window({"kd_fuzz_frontend", "fuzz", 0, 0, 0, 1280, 720}), false);
        kdr_global_data = &global;
        current_locale = &global;
    }
    kdr_global_data_t global;
};

// The run from the bits of "fuzz_mode": 0 story, 1-2 the multi mode, 3 score attack, 4 challenge, 5 boss
// training, 6-8 continues + 2, 9-11 the arcade stage, 12-14 the story stage, 15 the evaluation's
// times at 0 and below, 16-19 the frontend state held, 20 no attract texts, 21 the other narration.
void set_run(kdr_global_data_t& g, uint32_t bits) {
    g.game_mode = bits & 1;
    g.multi_mode = int32_t((bits >> 1) & 3);
    g.score_attack_flag = (bits >> 3) & 1;
    g.challenge_flag = (bits >> 4) & 1;
    g.boss_index = (bits >> 5) & 1 ? 1 : -1;
    g.continues = int16_t(int32_t((bits >> 6) & 7) - 2);
    g.arcade_stage = int32_t((bits >> 9) & 7);
    g.story_stage = int32_t((bits >> 12) & 7);
    const bool bad_times = (bits >> 15) & 1;
    g.evalscreen_label_fadetime = bad_times ? 0.0f : 0.05f;
    g.evalscreen_element_fadetime = bad_times ? -1.0f : 0.05f;
    g.evalscreen_element_time = bad_times ? 0.0f : 0.05f;
    g.attracttexts.clear();
    if (!((bits >> 20) & 1))
        g.attracttexts = {"a", "b", "c"};
    g.story_route = (bits >> 21) & 1;
    g.score = int32_t(bits * 2654435761u);
}

// The input of the next update from the argument's bits; this update's becomes the previous.
void feed_input(uint32_t arg) {
    fuzz_next_input();
    pad_state_t& pad = *get_pad(-1);
    pad.buttons = uint16_t(((arg & 1) ? 1u << 12 : 0) | ((arg & 2) ? 1u << 13 : 0));
    pad.connected = (arg & 3) != 0;
    input->keyboard.keys[28] = (arg & 4) ? 0x80 : 0;  // Enter
    input->keyboard.keys[1] = (arg & 8) ? 0x80 : 0;   // Esc
    input->keyboard.keys[57] = (arg & 16) ? 0x80 : 0; // Space
    input->mouse.current.buttons[0] = (arg & 32) ? 1 : 0;
    input->mouse.current.buttons[1] = (arg & 64) ? 1 : 0;
    input->mouse.current.x = (arg & 128) ? 1 : 0;
    input->mouse.cursor_x = int32_t((arg >> 8) % 1280);
    input->mouse.cursor_y = int32_t((arg >> 8) / 1280 % 720);
}

// Held directions for the next update: the arrow and page keys (bits 0-5: up, down, left, right, page
// up, page down), the wheel (bits 6-7: none, one forward, one back, three forward), the left button
// held (bit 8), the mouse moving (bit 9), its place (bits 10-17 x / 5, bits 18-25 y / 3).
void feed_directions(uint32_t arg) {
    fuzz_next_input();
    const int keys[6] = {200, 208, 203, 205, 201, 209};
    for (int i = 0; i < 6; ++i)
        input->keyboard.keys[keys[i]] = (arg >> i) & 1 ? 0x80 : 0;
    const int32_t wheel[4] = {0, 1, -1, 3};
    input->mouse.wheel = wheel[(arg >> 6) & 3];
    input->mouse.current.buttons[0] = (arg >> 8) & 1;
    input->mouse.current.x = (arg >> 9) & 1;
    input->mouse.cursor_x = int32_t((arg >> 10) & 0xFF) * 5;
    input->mouse.cursor_y = int32_t((arg >> 18) & 0xFF) * 3;
}

void run_op(gui_scene_t*& scene, uint32_t op, uint32_t arg) {
    cUI& ui = frontend_manager;
    const size_t screens = ui.registry.size();
    cUIScreen* named = screens ? ui.registry[arg % screens].get() : nullptr;
    switch (op) {
    case 0:
        if (named)
            ui.PushScreen(named->name.c_str(), (arg / 64) & 1);
        break;
    case 1:
        ui.PopScreen();
        break;
    case 2:
        ui.CloseScreen(named);
        break;
    case 3:
        ui.ShowDialog(int32_t(arg % 6), "dialog:fuzz:label", "<k/dialog:fuzz:text>", "fuzz", int32_t(arg));
        break;
    case 4:
        ui.CloseDialog();
        break;
    case 5:
        ui.DismissDialog();
        break;
    case 6:
        feed_input(arg);
        ui.Update();
        break;
    case 7:
        for (int i = 0, n = int(arg % max_updates_per_op) + 1; i < n; ++i)
            ui.Update();
        if ((arg & 8) && leaderboard_service)
            static_cast<fuzz_leaderboard_t*>(leaderboard_service)->answer(arg >> 4);
        break;
    case 8:
        if (arg & 2) {
            feed_directions(arg >> 2);
            ui.Update();
        } else {
            ui.OnFocusChanged(arg & 1);
        }
        break;
    case 9:
        if (!scene)
            break;
        if (arg % 3 == 0) {
            scene->deactivate();
        } else if (arg % 3 == 1) {
            scene->activate(false);
        } else {
            // Deleted under whatever is bound to it.
            destroy_tree(scene);
            scene = nullptr;
        }
        break;
    case 10:
        ui.PopToRoot();
        break;
    case 11:
        ui.TrimStackToRoot();
        break;
    case 12:
        ui.CloseAllScreens(arg & 1);
        break;
    case 13:
        if (arg & 32) {
            fuzz_next_input();
            input->keyboard.keys[15] = 0x80; // Tab
            get_pad(-1)->buttons = uint16_t(1u << 14);
            get_pad(-1)->connected = true;
            ui.Update();
            input->keyboard.keys[15] = 0;
            get_pad(-1)->buttons = 0;
        } else if (arg & 16) {
            ui.BroadcastEvent(name_hash("UIMessage/Chronome/Changed"), "", 0);
        } else if (arg % 8 == 6) {
            ui.RestartMenuMusic();
        } else if (arg % 8 == 7) {
            ui.SetMenuMusicWanted(arg & 8);
        } else {
            ui.PlayMenuSound(int32_t(arg % 8));
        }
        break;
    case 14:
        if (arg & 1)
            ui.AllocAudioPauseBit(arg & 2);
        else
            ui.SetAudioPause(1u << ((arg >> 2) % 32), arg & 2);
        break;
    case 15:
        if (scene)
            fuzz_delete_nth_entity(scene, arg);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static frontend_world_t world;
    auto doc = json_read_bson(data, size);
    if (!doc)
        return 0;
    gui_scene_t* scene = fuzz_build_gui_scene(*doc);
    if (!scene)
        return 0;

    const std::vector<int32_t> ops = fuzz_read_ops(*doc, max_ops);
    int32_t carousel = 0;
    bool fuzz_carousel = false;
    int32_t mode = 0;
    if (const json_object_t* controls = doc->members.front().value.object()) {
        if (const json_value_t* v = controls->find(name_hash("fuzz_mode")))
            read_int_value(*v, mode);
        if (const json_value_t* v = controls->find(name_hash("fuzz_entries")))
            fuzz_carousel = read_int_value(*v, carousel);
    }

    frontend_manager = cUI{};
    // The settings screens write the default record that stands in for a user: each run starts afresh.
    *GetActiveSettings() = cProfileSettings{};
    Leaderboard_Destroy();
    leaderboard_service = new fuzz_leaderboard_t();
    feed_input(0);
    scene->activate(false);
    frontend_manager.Start();
    for (auto& screen : frontend_manager.registry)
        if (fuzz_carousel && screen->name == "boss_menu") {
            auto c = std::make_unique<fuzz_carousel_t>("boss_menu", 0x100, 0);
            const uint32_t bits = uint32_t(carousel);
            c->entries = int32_t(bits % uint32_t(max_carousel_entries + 1));
            c->start = int32_t((bits / uint32_t(max_carousel_entries + 1)) % 100) - 5;
            screen = std::move(c);
        }
    frontend_manager.Update();
    set_run(world.global, uint32_t(mode));
    if (const int32_t state = int32_t((uint32_t(mode) >> 16) & 15))
        frontend_manager.current_state = frontend_manager.requested_state = state;
    for (int32_t v : ops)
        run_op(scene, uint32_t(v) & 15, uint32_t(v) >> 4);

    frontend_manager.Shutdown();
    cUI& ui = frontend_manager;
    if (ui.current_state != cUI::None)
        __builtin_trap();
    if (!ui.registry.empty() || ui.dialog || !ui.stack.empty() || !ui.overlays.empty())
        __builtin_trap();
    if (ui.left_cover.id() || ui.right_cover.id() || ui.menu_music.id() || ui.move_sound_node.id() ||
        ui.confirm_sound_node.id() || ui.refused_sound_node.id())
        __builtin_trap();
    if (scene)
        destroy_tree(scene);
    frontend_manager = cUI{};
    Leaderboard_Destroy();
    sound_stop_all();
    return 0;
}
