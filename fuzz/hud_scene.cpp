// HUD documents: a .bson document whose root is a GUI scene holding the HUD screen's root "game_screen"
// (its nodes present or not, with any children and widths), attached to the frontend manager on a
// headless application; the manager starts on it and the HUD screen opens. The root's "fuzz_ops" (at
// most 256 integers, each an operation in its low four bits and an argument above them) then drive it:
// updates with Esc, Start, Enter, Space, the arrows and the mouse pressed or not, the stage's ends,
// pick-ups, the prologue's widgets and instructions, boss-bar lists (enemy names, empty names and
// non-strings, through the stage's handler or straight) with the enemies damaged, destroyed or gone, the in-game menu, the run's values (modes, stages, score, pools, time changes,
// positions), a stage made with a ship and deleted under the screen (with the HUD it owns, or apart),
// focus changes, and elements of the HUD deleted while bound. After the run the manager shuts down.
#include <algorithm>
#include <memory>
#include <vector>

#include "App/application.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Frontend/frontend_manager.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"
#include "Json/json_bson.h"
#include "Platform/Window/window.h"
#include "Sound/sound.h"
#include "fuzz_target.h"
#include "support/fuzz_gui.h"

namespace {

constexpr size_t max_ops = 256;
constexpr int max_updates_per_op = 16;

struct hud_world_t {
    hud_world_t() {
        entity_id_map_reserve_zero();
        link_class_tree();
        sound_system_init(nullptr);
        platform::register_window_class({"kd_fuzz_hud", platform::default_window_procedure});
        create_input(platform::create_window({"kd_fuzz_hud", "fuzz", 0, 0, 0, 1280, 720}), false);
        app = std::make_unique<application_t>();
        application = app.get();
        kdr_global_data = &global;
        current_locale = &global;
    }
    std::unique_ptr<application_t> app;
    kdr_global_data_t global;
};

// The next update's keys and buttons: Esc, Start, Enter, Space, the left button, Up, Down, the pad's
// confirm, and a mouse move.
void feed_input(uint32_t arg) {
    fuzz_next_input();
    pad_state_t& pad = *get_pad(-1);
    pad.connected = true;
    pad.buttons = uint16_t((arg & 2) ? 1u << 4 : 0);
    input->keyboard.keys[1] = (arg & 1) ? 0x80 : 0;
    input->keyboard.keys[28] = (arg & 4) ? 0x80 : 0;
    input->keyboard.keys[57] = (arg & 8) ? 0x80 : 0;
    input->mouse.current.buttons[0] = (arg & 16) ? 1 : 0;
    input->keyboard.keys[200] = (arg & 32) ? 0x80 : 0;
    input->keyboard.keys[208] = (arg & 64) ? 0x80 : 0;
    if (arg & 128)
        pad.buttons = uint16_t(pad.buttons | 1u << 12);
    input->mouse.current.x = int32_t(arg >> 8 & 15);
}

// A boss-bar list from the bits: per two bits an enemy name, the name of something else or of nothing,
// an empty name or a non-string.
message_params_t boss_list(uint32_t arg) {
    static const char* const names[] = {"e0", "e1", "e2", "player0", "missing", ""};
    message_params_t p;
    const uint32_t n = arg & 15;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t k = (arg >> (4 + 3 * (i % 9))) & 7;
        json_member_t m;
        m.key = stringhash("name");
        if (k < 6)
            m.value.set_string(names[k]);
        else
            m.value.set_float(float(k));
        p.members.push_back(std::move(m));
    }
    return p;
}

// The boss fight: the handler's messages, a list straight to the bar, the enemies hit, destroyed or
// deleted.
void boss_op(cUIGameScreen* screen, kelodrav_scene_t* stage, uint32_t arg) {
    const uint32_t list_bits = arg >> 3;
    switch (arg & 7) {
    case 0:
    case 1:
        if (entity_t* handler = stage ? stage->find_by_name("handler") : nullptr) {
            message_params_t p = boss_list(list_bits);
            handler->handle_message(stringhash((arg & 1) ? "deactivate" : "activate"), &p);
        }
        break;
    case 2:
        if (screen) {
            const message_params_t p = boss_list(list_bits);
            screen->boss_bar.Open(&p);
        }
        break;
    case 3:
        if (screen)
            screen->boss_bar.Open(nullptr);
        break;
    default:
        if (!stage)
            break;
        entity_t* e = stage->find_by_name((arg & 8) ? "e1" : "e2");
        if (e && e->is_kind_of(kelodrav_enemy_t::static_class_index())) {
            auto* enemy = static_cast<kelodrav_enemy_t*>(e);
            if ((arg & 7) == 7) {
                e->parent->remove_child(e);
                destroy_tree(e);
                break;
            }
            enemy->flags |= entity_flag_active;
            enemy->current_hp = float(int32_t(arg >> 4 & 255) - 20);
            enemy->set_flag(kelodrav_enemy_t::dead, (arg & 7) == 6);
        }
        break;
    }
}

struct run_t {
    entity_t* hud = nullptr; // null once deleted (or while the stage owns it)
    kelodrav_scene_t* stage = nullptr;
    bool stage_owns_hud = false;

    void delete_stage() {
        if (!stage)
            return;
        if (stage_owns_hud)
            hud = nullptr;
        stage_owns_hud = false;
        destroy_tree(stage);
        stage = nullptr;
        set_current_stage(nullptr);
    }
    void make_stage(bool own_hud) {
        delete_stage();
        entity_t* root = create_from_text(
            R"({"kelodrav_scene_t": {"name": "stage", "child": {"kelodrav_player_t": {"name": "player0"},
                "kelodrav_enemy_t": {"name": "e0", "hp_easy": 0, "hp_normal": 0, "hp": 0},
                "kelodrav_enemy_t": {"name": "e1", "hp_easy": 100, "hp_normal": -50, "hp": 1e38},
                "kelodrav_enemy_t": {"name": "e2", "hp_easy": 300, "hp_normal": 20, "hp": 7},
                "kdr_boss_hp_bar_handler_t": {"name": "handler"}}}})");
        if (!root)
            return;
        stage = static_cast<kelodrav_scene_t*>(root);
        stage->players[0] = static_cast<kelodrav_player_t*>(stage->find_by_name("player0"));
        stage->player_count = stage->players[0] ? 1 : 0;
        set_current_stage(stage);
        if (own_hud && hud) {
            stage->hud_scene.reset(hud);
            stage_owns_hud = true;
        }
    }
};

void set_value(uint32_t arg) {
    kdr_global_data_t& g = *kdr_global_data;
    const int32_t v = int32_t(arg >> 4) - 8;
    switch (arg & 15) {
    case 0: g.game_mode = v & 1; break;
    case 1: g.multi_mode = v % 3; break;
    case 2: g.story_stage = v; break;
    case 3: g.arcade_stage = v; break;
    case 4: g.challenge_flag = v & 1; break;
    case 5: g.story_route = v & 1; break;
    case 6: g.power_level = int8_t(v); break;
    case 7: g.secondary_pool = int8_t(v); break;
    case 8: g.score = int32_t(arg * 7919u); break;
    case 9: g.rank = float(v) * 300.0f; break;
    case 10: g.boss_index = v; break;
    case 11: g.difficulty = int8_t(v); break;
    case 12: g.power_level_changed = true; g.secondary_pool_changed = true; break;
    case 13: g.arcade_mode_secondary_weapon_index = int8_t(v); g.arcade_mode_gunner_index = int8_t(v / 2); break;
    case 14: g.gunner_pool = float(v) * 13.0f; break;
    default: g.continues = int16_t(v); break;
    }
}

void run_op(run_t& run, uint32_t op, uint32_t arg) {
    cUI& ui = frontend_manager;
    cUIGameScreen* screen = game_screen;
    kelodrav_scene_t* stage = current_stage;
    switch (op) {
    case 0:
        feed_input(arg);
        ui.Update();
        break;
    case 1:
        for (int i = 0, n = int(arg % max_updates_per_op) + 1; i < n; ++i) {
            feed_input(0);
            ui.Update();
        }
        break;
    case 2:
        if (!screen)
            break;
        switch (arg % 7) {
        case 0: screen->RestartStage(arg & 8); break;
        case 1: screen->RestartCampaign(); break;
        case 2: screen->OnStageCompleted(); break;
        case 3: screen->QuitAfterGameOver(); break;
        case 4: screen->ExitToMainMenu(); break;
        case 5: screen->ExitGame(); break;
        default: screen->OpenIngameMenu(); break;
        }
        break;
    case 3:
        if (screen)
            screen->OnPowerupCollected(int32_t(arg % 10), (arg & 16) ? 100000 : int32_t(arg >> 5));
        break;
    case 4:
        if (!screen)
            break;
        if (arg % 4 == 0)
            screen->ShowPrologueRouteSelector(int32_t(arg >> 2));
        else if (arg % 4 == 1)
            screen->ShowPrologueInstruction(int32_t(arg >> 2) % 9 - 1);
        else if (arg % 4 == 2)
            screen->FakePrologueInstruction(int32_t(arg >> 2) % 9 - 1);
        else
            boss_op(screen, stage, arg >> 2);
        break;
    case 5:
        if (screen) {
            screen->route_selector.Close();
            screen->instruction_panel.Close();
        }
        break;
    case 6:
        set_value(arg);
        break;
    case 7:
        if (stage)
            stage->add_time(float(int32_t(arg >> 1) - 2000) * ((arg & 1) ? 0.01f : 10.0f));
        break;
    case 8:
        if (stage) {
            switch (arg % 6) {
            case 0: stage->play_active = !stage->play_active; break;
            case 1: stage->segment_tally_running = !stage->segment_tally_running; break;
            case 2: stage->segment_tally_pending = !stage->segment_tally_pending; break;
            case 3: stage->restart_requested = false; break;
            case 4: stage->swap_fade = float(arg % 100) / 99.0f; break;
            default: stage->time_left = float(int32_t(arg >> 3) - 100) * 0.37f; break;
            }
        }
        break;
    case 9:
        if (stage && stage->players[0])
            stage->players[0]->playfield_pos.y = float(int32_t(arg % 200) - 100) * 0.05f;
        break;
    case 10:
        run.make_stage(arg & 1);
        break;
    case 11:
        run.delete_stage();
        break;
    case 12:
        ui.OnFocusChanged(arg & 1);
        break;
    case 13:
        if (application)
            application->fast_forward_allowed = arg & 1;
        break;
    case 14:
        if (entity_t* hud = stage && run.stage_owns_hud ? stage->hud_scene.get() : run.hud)
            fuzz_delete_nth_entity(hud, arg);
        break;
    default:
        if (arg & 1)
            ui.PopScreen();
        else
            ui.PushScreen("game_screen", false);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static hud_world_t world;
    auto doc = json_read_bson(data, size);
    if (!doc)
        return 0;
    entity_t* root = fuzz_build_gui_scene(*doc);
    if (!root)
        return 0;
    const std::vector<int32_t> ops = fuzz_read_ops(*doc, max_ops);

    static_cast<kdr_global_data_fields_t&>(world.global) = kdr_global_data_fields_t{};
    world.global.game_mode = 0;
    frontend_manager = cUI{};
    feed_input(0);
    run_t run;
    run.hud = root;
    run.make_stage(false);
    root->activate(false);
    frontend_manager.Start();
    frontend_manager.Update();
    frontend_manager.PushScreen("game_screen", false);
    for (int32_t v : ops)
        run_op(run, uint32_t(v) & 15, uint32_t(v) >> 4);

    frontend_manager.Shutdown();
    if (game_screen)
        __builtin_trap();
    run.delete_stage();
    if (run.hud)
        destroy_tree(run.hud);
    destroy_queued_trees();
    frontend_manager = cUI{};
    sound_stop_all();
    skip_next_render = 0;
    return 0;
}
