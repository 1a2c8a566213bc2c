/*
 * Runs small AngelScript wrappers against a live stage and checks from C++ what the enemy, cannon,
 * node, animation and script-entity functions did to the entities. The fixture builds the stage
 * from scene text, compiles the wrappers into it and looks up the entities by name. Each test then
 * sets C++ fields directly, calls a wrapper through a helper that fills in the arguments by
 * position, and reads the entity or the returned value back. Entities and nodes cross into the
 * script as plain integers, with 0 standing for none. The game data is a process-wide pointer that
 * starts out null, so a test that needs a difficulty or a score creates it and the teardown
 * removes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Core/entity_metaobject.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/World/Collision/node_handles.h"
#include "Game/World/Collision/script_entity.h"
#include "Game/World/GlobalData/global_data.h"
#include "script_fixture.h"

using namespace AngelScript;

// An enemy class of its own, as the game's enemy kinds are.
class script_test_boss_t : public kelodrav_enemy_t {
    KD_ENTITY_CLASS(script_test_boss_t)
};
// Registers the class under its own name, which lets the scene text in `children` create one by
// the key "script_test_boss_t".
KD_ENTITY_FACTORY(script_test_boss_t, kelodrav_enemy_t, nullptr) {}

namespace {

// One wrapper per call, so that a test can run each by name. `aim_of` starts both angles at 9, so
// a 0 coming back was written by the function and is no leftover. `enemy_named` ignores its first
// argument; it is there to give the same argument layout as `node`, so `by_name` can call both.
// Names and matrices that arrive as `const &in` are copied to locals before they go on to
// functions that take a non-const `& in`.
const char* script = R"(
bool enemy(int e) { return is_enemy(e); }
bool dead(int e) { return is_enemy_dead(e); }
bool killed(int e) { return is_enemy_killed(e); }
bool inactive(int e) { return is_enemy_inactive(e); }
void flash(int e) { flash_enemy(e); }
void shield(int e, float v) { set_enemy_shield(e, v); }
void shield_too(int e, float v) { set_shield(e, v); }
float hp(int e) { return get_enemy_hp(e); }
float max_hp(int e) { return get_enemy_max_hp(e); }
void add_hp(int e, float a) { add_enemy_hp(e, a); }
void set_hp(int e, int n) { set_enemy_hp(e, n); }
int enemy_named(int unused, const string &in name) { return get_enemy(name); }
void scale(int e, float s) { set_model_scale(e, s); }
void aim(int e, float yaw, float pitch) { set_cannon_angle(e, yaw, pitch); }
float3 aim_of(int e) { float yaw = 9, pitch = 9; get_cannon_angle(e, yaw, pitch); return float3(yaw, pitch, 0); }
int node(int m, const string &in name) { string n = name; return get_object_node(m, n); }
void show(int n) { show_object_node(n); }
void hide(int n) { hide_object_node(n); }
float4x4 node_world(int n) { return get_node_world_matrix(n); }
float4x4 node_local(int n) { return get_node_local_matrix(n); }
void set_node_world(int n, const float4x4 &in m) { float4x4 c = m; set_node_world_matrix(n, c); }
void set_node_local(int n, const float4x4 &in m) { float4x4 c = m; set_node_local_matrix(n, c); }
void pose(int m, const string &in anim, float t) { string a = anim; set_animation_frame(m, a, t); }
float anim_length(int m, const string &in anim) { string a = anim; return get_animation_length(m, a); }
void remember(int e, int v) { map state = get_script_entity_state_object(e); state.at("v").set_i(v); }
int speed_of(int e) { return get_script_entity_param_object(e).at("speed").get_i(); }
void set_speed(int e, int v) { get_script_entity_param_object(e).at("speed").set_i(v); }
)";

// The grunt has a different number for each difficulty field (10, 20, 30), so a result tells which
// one was read. The crate is a plain folder and the prop a bare model: both are real entities that
// the enemy functions must turn down.
const char* children = R"("kelodrav_enemy_t": {"name": "grunt", "hp": 30, "hp_easy": 10, "hp_normal": 20},
    "script_test_boss_t": {"name": "boss"}, "model_t": {"name": "prop"}, "folder_t": {"name": "crate"},
    "kdr_script_entity_t": {"name": "scripted", "param": {"speed": 3}})";

// Receives the float3 that `aim_of` returns: yaw comes in x and pitch in y. The third float must
// stay, as it makes the struct as large as the value being read.
struct angles_t {
    float yaw, pitch, unused;
};

// Every test gets a fresh stage and script module from `s`. The raw pointers refer to entities of
// that stage and are not owned here.
class GameEnemyScripts : public ::testing::Test {
protected:
    GameEnemyScripts() : s(children, script) {}

    // A fatal failure here makes googletest skip the test body, so the tests use the four pointers
    // without checking them. The boss is looked up as a `kelodrav_enemy_t` although its own class
    // is a derived one, so the lookup has to accept derived classes.
    void SetUp() override {
        ASSERT_NE(s.stage, nullptr);
        grunt = s.find<kelodrav_enemy_t>("grunt");
        boss = s.find<kelodrav_enemy_t>("boss");
        prop = s.find<model_t>("prop");
        crate = s.find<entity_t>("crate");
        ASSERT_TRUE(grunt && boss && prop && crate);
    }
    // The null matters as much as the delete: the next test in this process would otherwise start
    // with a dangling pointer, and the difficulty test expects to begin with no game data.
    // Deleting null is harmless for tests that never made any.
    void TearDown() override {
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }

    bool flag(const char* f, const entity_t* e) { return s.run_int(f, e->id) != 0; }
    float number(const char* f, const entity_t* e) {
        return s.run_value<float>(f, [&](asIScriptContext* c) { c->SetArgDWord(0, e->id); });
    }
    void with_float(const char* f, const entity_t* e, float v) {
        s.run(f, [&](asIScriptContext* c) {
            c->SetArgDWord(0, e->id);
            c->SetArgFloat(1, v);
        });
    }
    // The cast keeps the bits, so a negative count survives the unsigned argument slot: -7 travels
    // as 0xFFFFFFF9 and the script's int reads it as -7 again.
    void set_hp(const entity_t* e, int32_t n) {
        s.run("set_hp", [&](asIScriptContext* c) {
            c->SetArgDWord(0, e->id);
            c->SetArgDWord(1, uint32_t(n));
        });
    }
    // Fills an (int, string) wrapper. `SetArgObject` takes a non-const pointer, hence the cast;
    // the wrappers declare the parameter `const`, so the caller's string is not written.
    uint32_t by_name(const char* f, uint32_t handle, const std::string& name) {
        return s.run_value<uint32_t>(f, [&](asIScriptContext* c) {
            c->SetArgDWord(0, handle);
            c->SetArgObject(1, const_cast<std::string*>(&name));
        });
    }
    uint32_t node(const model_t* m, const std::string& name) { return by_name("node", m->id, name); }
    float4x4 node_matrix(const char* f, uint32_t n) {
        return s.run_value<float4x4>(f, [&](asIScriptContext* c) { c->SetArgDWord(0, n); });
    }
    // The matrix is taken by value because `SetArgObject` wants a non-const address. The copy
    // lives until this method returns, which is after the script has run.
    void set_node_matrix(const char* f, uint32_t n, float4x4 m) {
        s.run(f, [&](asIScriptContext* c) {
            c->SetArgDWord(0, n);
            c->SetArgObject(1, &m);
        });
    }
    void aim(const entity_t* e, float yaw, float pitch) {
        s.run("aim", [&](asIScriptContext* c) {
            c->SetArgDWord(0, e->id);
            c->SetArgFloat(1, yaw);
            c->SetArgFloat(2, pitch);
        });
    }
    angles_t aim_of(const entity_t* e) {
        return s.run_value<angles_t>("aim_of", [&](asIScriptContext* c) { c->SetArgDWord(0, e->id); });
    }

    // Nodes are listed parent first. `parent` is an index into that list, -1 for a root, and
    // `subtree` counts the node itself plus everything below it, so node i covers the indexes from
    // i up to but not including i + subtree. A wrong count would make hiding and showing reach the
    // wrong nodes.
    static model_node_t make_node(const char* name, uint32_t subtree, int32_t parent, const float3& at = {}) {
        model_node_t n;
        n.name = stringhash(name);
        n.subtree = subtree;
        n.parent = parent;
        n.local_matrix.translation() = at;
        return n;
    }

    script_stage_t s;
    kelodrav_enemy_t* grunt = nullptr;
    kelodrav_enemy_t* boss = nullptr;
    model_t* prop = nullptr;
    entity_t* crate = nullptr;
};

TEST_F(GameEnemyScripts, EnemyQueriesAndFlags) {
    struct case_t {
        const entity_t* e;
        bool enemy;
    };
    // The boss is there to show that the check goes by kind and not by the exact class.
    for (const case_t c : {case_t{grunt, true}, case_t{boss, true}, case_t{prop, false}, case_t{crate, false}})
        EXPECT_EQ(flag("enemy", c.e), c.enemy);

    struct flags_t {
        uint16_t flags;
        bool dead, killed, inactive;
    };
    // Each query must read its own bit: `dead` alone does not count as killed, and `inactive`
    // alone does not count as dead.
    for (const flags_t f : {flags_t{0, false, false, false}, flags_t{kelodrav_enemy_t::dead, true, false, false},
                            flags_t{kelodrav_enemy_t::dead | kelodrav_enemy_t::killed | kelodrav_enemy_t::inactive, true,
                                    true, true},
                            flags_t{kelodrav_enemy_t::inactive, false, false, true}}) {
        boss->enemy_flags = f.flags;
        EXPECT_EQ(flag("dead", boss), f.dead) << f.flags;
        EXPECT_EQ(flag("killed", boss), f.killed) << f.flags;
        EXPECT_EQ(flag("inactive", boss), f.inactive) << f.flags;
    }

    s.run_int("flash", grunt->id);
    EXPECT_EQ(grunt->flash, 1.0f);
    // Both script names write the same field: 0.3 through the first, then 0.7 through the second
    // replaces it.
    with_float("shield", grunt, 0.3f);
    EXPECT_EQ(grunt->shield_glow, 0.3f);
    with_float("shield_too", grunt, 0.7f);
    EXPECT_EQ(grunt->shield_glow, 0.7f);
    with_float("scale", grunt, 2.5f);
    EXPECT_EQ(grunt->model_scale, 2.5f);

    EXPECT_EQ(by_name("enemy_named", 0, "boss"), boss->id);
    // The crate does exist in the stage, so this 0 comes from its kind, while the 0 for "nobody"
    // comes from a name that matches nothing.
    EXPECT_EQ(by_name("enemy_named", 0, "crate"), 0u) << "not an enemy";
    EXPECT_EQ(by_name("enemy_named", 0, "nobody"), 0u);
}

TEST_F(GameEnemyScripts, FullHitPointsFollowTheDifficulty) {
    // Has to come before the game data is created: without it the full hit points are 1, whatever
    // the scene text says.
    EXPECT_EQ(number("max_hp", grunt), 1.0f) << "no game data";
    kdr_global_data = new kdr_global_data_t();
    // Difficulty 0 reads `hp_easy`, 1 reads `hp_normal`, and 2 and 3 both read `hp`.
    const float expected[4] = {10, 20, 30, 30};
    for (int8_t d = 0; d < 4; ++d) {
        kdr_global_data->difficulty = d;
        EXPECT_EQ(number("max_hp", grunt), expected[d]) << int(d);
    }
}

TEST_F(GameEnemyScripts, HitPointsBySetAndAdd) {
    kdr_global_data = new kdr_global_data_t();
    kdr_global_data->difficulty = 1; // full: 20
    grunt->current_hp = 12;
    EXPECT_EQ(number("hp", grunt), 12.0f);

    // Set: no clamping, no death, no damage.
    set_hp(grunt, 0);
    EXPECT_EQ(grunt->current_hp, 0.0f);
    set_hp(grunt, -7);
    EXPECT_EQ(grunt->current_hp, -7.0f);
    EXPECT_FALSE(grunt->has_flag(kelodrav_enemy_t::dead));
    EXPECT_EQ(grunt->flash, 0.0f) << "no damage";

    // Add: healing clamps to [0, full]; zero or less is damage of cause 7.
    struct heal_t {
        float hp, add, expected;
    };
    // With a full count of 20: 5 + 3 gives 8; 15 + 50 is 65 and is cut to 20; -10 + 3 is -7 and is
    // raised to 0; 20 + 1 stays at 20.
    for (const heal_t h : {heal_t{5, 3, 8}, heal_t{15, 50, 20}, heal_t{-10, 3, 0}, heal_t{20, 1, 20}}) {
        grunt->current_hp = h.hp;
        with_float("add_hp", grunt, h.add);
        EXPECT_EQ(grunt->current_hp, h.expected) << h.hp << " + " << h.add;
    }
    EXPECT_EQ(grunt->flash, 0.0f) << "healing is no damage";
    // Zero is the border case: the hit points stay at 9, yet the call goes down the damage path,
    // which only the flash reveals.
    grunt->current_hp = 9;
    with_float("add_hp", grunt, 0);
    EXPECT_EQ(grunt->current_hp, 9.0f);
    EXPECT_GT(grunt->flash, 0.0f) << "0 is damage: the enemy flashes";
    with_float("add_hp", grunt, -4);
    EXPECT_EQ(grunt->current_hp, 5.0f);
    // 9 - 4 leaves 5, so the enemy lives and must not be counted yet; the next hit takes exactly
    // 5, and reaching 0 is enough to kill.
    EXPECT_FALSE(grunt->has_flag(kelodrav_enemy_t::counted));
    // Damage of cause 7 that kills: counted and scored, no drop (the kill bits are 0).
    const int32_t score = kdr_global_data->score;
    with_float("add_hp", grunt, -5);
    EXPECT_EQ(grunt->current_hp, 0.0f);
    EXPECT_TRUE(grunt->has_flag(kelodrav_enemy_t::killed));
    EXPECT_TRUE(grunt->has_flag(kelodrav_enemy_t::counted));
    EXPECT_GT(kdr_global_data->score, score);
    EXPECT_EQ(s.stage->last_kill_hit_flags, 0);

    // A dead enemy, or one that is not active, takes nothing.
    grunt->current_hp = 9;
    // The damage above left a flash, so it is cleared first. In the hit points, +5 and -5 would
    // cancel out to 9 again, which is why the flash is checked too: it would show damage that got
    // through.
    grunt->flash = 0.0f;
    // A plain assignment drops the bits left by the kill, so `dead` alone has to block the calls.
    grunt->enemy_flags = kelodrav_enemy_t::dead;
    with_float("add_hp", grunt, 5);
    with_float("add_hp", grunt, -5);
    // Cleared again so that the second pair of calls is turned down for the deactivation and not
    // for the flag.
    grunt->enemy_flags = 0;
    grunt->deactivate();
    with_float("add_hp", grunt, 5);
    with_float("add_hp", grunt, -5);
    EXPECT_EQ(grunt->current_hp, 9.0f);
    EXPECT_EQ(grunt->flash, 0.0f);
}

TEST_F(GameEnemyScripts, CannonAnglesComeBackAndKeepTranslations) {
    // Nodes come after activation: an activation binds the model by name, and this one is not loaded.
    grunt->model.nodes = {make_node("root", 3, -1), make_node("turret01", 2, 0, {1, 2, 3}),
                          make_node("gun01", 1, 1, {0, 1, 0})};
    // Both lists hold indexes into `model.nodes`: 1 is the turret, which carries the yaw, and 2 is
    // the gun below it, which carries the pitch.
    grunt->turrets = {1};
    grunt->guns = {2};
    aim(grunt, 0.4f, -0.3f);
    const angles_t a = aim_of(grunt);
    EXPECT_NEAR(a.yaw, 0.4f, 1e-5f);
    EXPECT_NEAR(a.pitch, -0.3f, 1e-5f);
    const float4x4& turret = grunt->model.nodes[1].local_matrix;
    const float4x4& gun = grunt->model.nodes[2].local_matrix;
    EXPECT_EQ(turret.translation(), (float3{1, 2, 3}));
    EXPECT_EQ(gun.translation(), (float3{0, 1, 0}));
    // Yaw turns the turret about Y: for 0.4 its X axis becomes about (0.921, 0, -0.389) and its Y
    // axis stays. Pitch turns the gun about X, so for -0.3 its Y axis becomes about (0, 0.955,
    // 0.296). The comparison is exact.
    EXPECT_EQ(turret.axis(0), (float3{std::cos(0.4f), 0, -std::sin(0.4f)}));
    EXPECT_EQ(turret.axis(1), (float3{0, 1, 0}));
    EXPECT_EQ(gun.axis(1), (float3{0, std::cos(-0.3f), -std::sin(-0.3f)}));
    EXPECT_EQ(gun.axis(2), (float3{0, std::sin(-0.3f), std::cos(-0.3f)}));

    // Without a gun only the yaw is read and written; without either, 0 and nothing written.
    grunt->guns.clear();
    aim(grunt, -0.2f, 0.9f);
    EXPECT_NEAR(aim_of(grunt).yaw, -0.2f, 1e-5f);
    EXPECT_EQ(aim_of(grunt).pitch, 0.0f);
    EXPECT_EQ(grunt->model.nodes[2].local_matrix, gun);
    grunt->turrets = {7}; // a node the model no longer has
    // Taken by value, so a later write to the node would show up in the comparison.
    const float4x4 turret_before = grunt->model.nodes[1].local_matrix;
    aim(grunt, 1.0f, 1.0f);
    EXPECT_EQ(aim_of(grunt).yaw, 0.0f);
    EXPECT_EQ(aim_of(grunt).pitch, 0.0f);
    EXPECT_EQ(grunt->model.nodes[1].local_matrix, turret_before);
}

TEST_F(GameEnemyScripts, NodesHideShowAndMatrices) {
    // A single chain, each node one unit along a different axis from its parent, so a world
    // translation tells which parents went into it.
    prop->model.nodes = {make_node("root", 4, -1), make_node("arm", 3, 0, {1, 0, 0}),
                         make_node("hand", 2, 1, {0, 1, 0}), make_node("finger", 1, 2, {0, 0, 1})};
    // World matrices are computed from the local ones only here, so this has to come before the
    // world reads below.
    prop->model.update_transforms(false);
    const uint32_t arm = node(prop, "arm"), hand = node(prop, "hand");
    EXPECT_TRUE(is_node_handle(arm) && is_node_handle(hand));
    EXPECT_NE(arm, hand);
    EXPECT_EQ(node(prop, "arm"), arm) << "the same node, the same handle";
    EXPECT_EQ(node(prop, "elbow"), 0u);

    // The arm has a subtree of 3, so nodes 1 to 3 are hidden and the root is not. Showing the
    // hand, with a subtree of 2, brings back nodes 2 and 3 and leaves the arm above them hidden.
    s.run_int("hide", arm);
    EXPECT_FALSE(prop->model.nodes[0].hidden());
    for (int i : {1, 2, 3})
        EXPECT_TRUE(prop->model.nodes[i].hidden()) << i;
    s.run_int("show", hand);
    EXPECT_TRUE(prop->model.nodes[1].hidden());
    EXPECT_FALSE(prop->model.nodes[2].hidden());
    EXPECT_FALSE(prop->model.nodes[3].hidden());

    EXPECT_EQ(node_matrix("node_world", 0), float4x4::identity_matrix());
    EXPECT_EQ(node_matrix("node_local", 0), float4x4::identity_matrix());
    // Arm (1, 0, 0) plus hand (0, 1, 0) gives the world place; the local matrix holds the hand's
    // own step alone.
    EXPECT_EQ(node_matrix("node_world", hand).translation(), (float3{1, 1, 0}));
    EXPECT_EQ(node_matrix("node_local", hand).translation(), (float3{0, 1, 0}));

    // A world matrix set from a script holds until the model computes its transforms again.
    float4x4 placed = float4x4::identity_matrix();
    placed.translation() = {5, 5, 5};
    set_node_matrix("set_node_world", hand, placed);
    EXPECT_EQ(node_matrix("node_world", hand), placed);
    prop->model.update_transforms(false);
    EXPECT_EQ(node_matrix("node_world", hand).translation(), (float3{1, 1, 0}));
    set_node_matrix("set_node_local", hand, placed);
    EXPECT_EQ(prop->model.nodes[2].local_matrix, placed);
    prop->model.update_transforms(false);
    // A local matrix lasts through the update: the arm's (1, 0, 0) plus the new (5, 5, 5) gives
    // (6, 5, 5).
    EXPECT_EQ(node_matrix("node_world", hand).translation(), (float3{6, 5, 5}));
}

TEST_F(GameEnemyScripts, AnimationFrameAndLength) {
    prop->model.nodes = {make_node("root", 2, -1), make_node("lid", 1, 0)};
    auto set = std::make_shared<animation_set_t>();
    animation_t open;
    // Two keys a second, so time 0.5 falls exactly on key 1, (0, 10, 0). The three keys end at 1
    // second while `length` says 2.5, so the length check below shows that the field is returned
    // and not a value worked out from the keys.
    open.rate = 2;
    open.length = 2.5f;
    animation_track_t track;
    track.node = 1;
    track.positions = {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}};
    track.rotations = {{0, 0, 0, 1}};
    track.scales = {{1, 1, 1}};
    open.tracks.push_back(track);
    set->animations[stringhash("open")] = open;
    prop->model.animations = set;

    s.run("pose", [&](asIScriptContext* c) {
        // Static because this callback only sets the arguments and has returned by the time the
        // script reads the string; a plain local would be gone by then.
        static const std::string anim = "open";
        c->SetArgDWord(0, prop->id);
        c->SetArgObject(1, const_cast<std::string*>(&anim));
        c->SetArgFloat(2, 0.5f);
    });
    EXPECT_EQ(prop->model.nodes[1].local_matrix.translation(), (float3{0, 10, 0}));
    EXPECT_EQ(s.run_value<float>("anim_length",
                                 [&](asIScriptContext* c) {
                                     static const std::string anim = "open";
                                     c->SetArgDWord(0, prop->id);
                                     c->SetArgObject(1, const_cast<std::string*>(&anim));
                                 }),
              2.5f);
    EXPECT_EQ(s.run_value<float>("anim_length",
                                 [&](asIScriptContext* c) {
                                     static const std::string anim = "close";
                                     c->SetArgDWord(0, prop->id);
                                     c->SetArgObject(1, const_cast<std::string*>(&anim));
                                 }),
              0.0f);
}

TEST_F(GameEnemyScripts, ScriptEntityMapsAreTheEntitysOwn) {
    auto* scripted = s.find<kdr_script_entity_t>("scripted");
    ASSERT_NE(scripted, nullptr);
    // The script writes through a local `map` variable, and the value still turns up in the
    // entity's own `state`: the variable shares the entity's map and is no separate copy. The same
    // holds for `param` below, where 3 from the scene text is read and then replaced by 8.
    s.run("remember", [&](asIScriptContext* c) {
        c->SetArgDWord(0, scripted->id);
        c->SetArgDWord(1, 41);
    });
    ASSERT_NE(scripted->state.find(stringhash("v")), nullptr);
    EXPECT_EQ(scripted->state.find(stringhash("v"))->as_int(), 41);
    EXPECT_EQ(s.run_int("speed_of", scripted->id), 3);
    s.run("set_speed", [&](asIScriptContext* c) {
        c->SetArgDWord(0, scripted->id);
        c->SetArgDWord(1, 8);
    });
    EXPECT_EQ(scripted->param.find(stringhash("speed"))->as_int(), 8);
}

} // namespace
