#pragma once
// A stage for the pattern tests: the bullet controller with three bullet kinds ("d0", "d1" and "d2",
// with other children between them), the patterns the test gives (members of a folder "patterns"),
// further children, the global data in arcade mode at rank level 1, and the ships held still with
// player 0 at (10, 0) on the playfield. Bullets of every kind stay when they leave the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/Actors/Bullets/bullet.h"
#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_system.h"
#include "Game/World/GlobalData/global_data.h"
#include "pattern_probes.h"
#include "support/stage_fixture.h"

class pattern_stage_t {
public:
    explicit pattern_stage_t(const std::string& patterns, const std::string& more = "") {
        probe_action_t::log().clear();
        std::string children = R"("kdr_bullet_controller_t": {"name": "bullets", "child": {
            "kdr_bullet_descriptor_t": {"name": "d0", "kepernyo_szeletol_nem_megijedo": true},
            "folder_t": {"name": "between"},
            "kdr_bullet_descriptor_t": {"name": "d1", "damage": 5, "kepernyo_szeletol_nem_megijedo": true},
            "kdr_bullet_action_t": {"name": "not a kind"},
            "kdr_bullet_descriptor_t": {"name": "d2", "hp": 300, "damage": 7, "kepernyo_szeletol_nem_megijedo": true}}})";
        children += R"(, "folder_t": {"name": "patterns", "child": {)" + patterns + "}}";
        if (!more.empty())
            children += ", " + more;
        fixture = std::make_unique<stage_fixture_t>(children);
        fixture->hold_ships();
        data = &ensure_global_data();
        data->game_mode = 0;
        data->rank = 0;
        data->rank_system_properties.point_limits = {1000, 2000, 3000, 4000};
        if (fixture->stage)
            fixture->stage->players[0]->screen_pos = {10.0f, 0.0f};
        fixture->activate();
        random_seed = 1;
    }
    ~pattern_stage_t() {
        fixture.reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }
    pattern_stage_t(const pattern_stage_t&) = delete;
    pattern_stage_t& operator=(const pattern_stage_t&) = delete;

    // The rank level L, from 1 to 5.
    void set_rank_level(int level) { data->rank = level <= 1 ? 0.0f : 1000.0f * float(level - 1) + 500.0f; }

    kdr_bullet_controller_t* controller() const { return fixture->find<kdr_bullet_controller_t>("bullets"); }
    kdr_bullet_system_t& pool(int i = kdr_bullet_controller_t::enemy_pool) const { return controller()->pools[i]; }
    const kdr_bullet_action_t* action(const char* name) const { return fixture->find<kdr_bullet_action_t>(name); }
    template <class T>
    T* find(const char* name) const {
        return fixture->find<T>(name);
    }

    // A fresh record at pos facing `direction`, firing into the enemy pool.
    kdr_bullet_t record(float2 pos = {0, 0}, float direction = 0.0f) const {
        kdr_bullet_t r{};
        r.init();
        r.pos = r.prev_pos = pos;
        r.direction = direction;
        r.pool = &pool();
        return r;
    }
    // Starts the action on the record with arg, as a root does, and binds it.
    void start(kdr_bullet_t& r, const char* name, float arg = 1.0f) const {
        const kdr_bullet_action_t* a = action(name);
        ASSERT_NE(a, nullptr) << name;
        r.action = a;
        a->start(r, arg);
    }
    // One step of the record's action alone (no motion); false once it has ended (action dropped).
    static bool step_action(kdr_bullet_t& r, float dt = 1.0f) {
        if (r.action && !r.action->step(r, dt))
            r.action = nullptr;
        return r.action != nullptr;
    }

    std::unique_ptr<stage_fixture_t> fixture;
    kdr_global_data_t* data = nullptr;
};

// The shared generator's states from seed 1: the k-th draw's state (k from 1), and a range draw with it.
inline uint32_t draw_state(int k) {
    uint32_t s = 1;
    for (int i = 0; i < k; ++i)
        s = random_step(s);
    return s;
}
inline float draw_range(int k, float min, float max) { return (float(draw_state(k) & 0xFFFF) / 65535.0f) * (max - min) + min; }
// The draws made since seed 1.
inline int draws_made() {
    uint32_t s = 1;
    for (int k = 0; k < 1000; ++k, s = random_step(s))
        if (s == random_seed.load())
            return k;
    return -1;
}
