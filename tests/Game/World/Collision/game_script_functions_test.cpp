/*
 * Checks the script functions of the "game" group from the script side: their exact declarations,
 * what they do with proper arguments, and how they behave when a handle or the stage itself is
 * absent. One script module holds a function that calls the whole group, thin wrappers for single
 * calls, and probes that collect the names of functions whose result was not neutral. The fixture
 * compiles it into a fresh stage, and the tests run functions by name and compare the outcome with
 * the C++ objects behind it. Spawning calls do not show up in the tree here but as entries in the
 * stage's pending list, which tests count and inspect. A probe returns one string, so an empty
 * string means that all its checks passed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "App/script_registration.h"
#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/World/Collision/node_handles.h"
#include "Game/World/Collision/script_entity.h"
#include "script_fixture.h"
#include "support/matrix_expect.h"

using namespace AngelScript;

namespace {

// Every function of the group, both overloads included, with handles of the right kinds.
const char* every_function = R"(
void call_all(int e, int enemy, int model, int node, int scripted) {
  float3 p = virtual3d_to_3d(float3(1, 2, 3));
  p = _3d_to_virtual3d(p);
  float t = get_frame_time() + get_global_time();
  bool b = is_enemy(enemy) || is_enemy_dead(enemy) || is_enemy_killed(enemy) || is_enemy_inactive(enemy);
  flash_enemy(enemy);
  set_enemy_shield(enemy, 0.5f);
  set_shield(enemy, 0.25f);
  t = get_enemy_hp(enemy) + get_enemy_max_hp(enemy);
  add_enemy_hp(enemy, 1);
  int h = get_enemy("grunt");
  get_world_position(e, p);
  p = get_world_position(e);
  set_world_position(e, p);
  get_rotation(e, p);
  set_rotation(e, p);
  get_scale(e, p);
  set_scale(e, p);
  float4x4 m = get_local_matrix(e);
  m = get_world_matrix(e);
  set_world_matrix(e, m);
  set_local_position(e, float3(0, 0, 0));
  set_local_matrix(e, m);
  p = get_local_position(e);
  set_model_scale(enemy, 1);
  float yaw, pitch;
  get_cannon_angle(enemy, yaw, pitch);
  set_cannon_angle(enemy, yaw, pitch);
  map s = get_script_entity_state_object(scripted);
  map q = get_script_entity_param_object(scripted);
  set_enemy_hp(enemy, 5);
  h = get_string_id("x");
  h = add_dynamic_entity_ptr(e, m);
  add_dynamic_entity(e, m);
  h = get_dynamic_entity(e);
  h = get_entity_id(e);
  h = get_gui_entity("label");
  t = rand(0, 1);
  h = rand_int(0, 10);
  generate_particle("spark", float3(1, 2, 3));
  generate_particle("spark", m);
  string anim = "open";
  set_animation_frame(model, anim, 0.5f);
  t = get_animation_length(model, anim);
  m = get_node_world_matrix(node);
  set_node_world_matrix(node, m);
  m = get_node_local_matrix(node);
  set_node_local_matrix(node, m);
  string name = "arm";
  h = get_object_node(model, name);
  show_object_node(node);
  hide_object_node(node);
  h = get_main_camera();
  p = get_main_camera_rotoffset();
  script_assert(b, "fine");
}
)";

// Wrappers the tests call, and probes that call every function with one handle and name each result
// that is not the neutral one (0, false, (0, 0, 0), an empty map, the identity).
const char* wrappers = R"as(
float frame_time() { return get_frame_time(); }
float global_time() { return get_global_time(); }
float3 to_world(float x, float y, float z) { return virtual3d_to_3d(float3(x, y, z)); }
float3 to_virtual(float x, float y, float z) { return _3d_to_virtual3d(float3(x, y, z)); }
float3 world_pos(int e) { return get_world_position(e); }
float3 world_pos_out(int e) { float3 p(9, 9, 9); get_world_position(e, p); return p; }
void place(int e, float x, float y, float z) { set_world_position(e, float3(x, y, z)); }
void place_local(int e, float x, float y, float z) { set_local_position(e, float3(x, y, z)); }
float3 local_pos(int e) { return get_local_position(e); }
void turn(int e, float x, float y, float z) { set_rotation(e, float3(x, y, z)); }
float3 angles(int e) { float3 r(9, 9, 9); get_rotation(e, r); return r; }
void rescale(int e, float x, float y, float z) { set_scale(e, float3(x, y, z)); }
float3 scale_of(int e) { float3 s(9, 9, 9); get_scale(e, s); return s; }
float4x4 local_of(int e) { return get_local_matrix(e); }
float4x4 world_of(int e) { return get_world_matrix(e); }
void set_world(int e, const float4x4 &in m) { set_world_matrix(e, m); }
void set_local(int e, const float4x4 &in m) { set_local_matrix(e, m); }
int id_of(const string &in s) { return get_string_id(s); }
int dynamic(int id) { return get_dynamic_entity(id); }
int entity_id(int e) { return get_entity_id(e); }
int gui(const string &in s) { return get_gui_entity(s); }
int spawn_ptr(int proto, const float4x4 &in m) { return add_dynamic_entity_ptr(proto, m); }
void spawn(int proto, const float4x4 &in m) { add_dynamic_entity(proto, m); }
void particle_at(const string &in s, float x, float y, float z) { generate_particle(s, float3(x, y, z)); }
void particle(const string &in s, const float4x4 &in m) { generate_particle(s, m); }
float random(float a, float b) { return rand(a, b); }
int random_int(int a, int b) { return rand_int(a, b); }
int camera() { return get_main_camera(); }
float3 rotoffset() { return get_main_camera_rotoffset(); }

string failed;
void check(bool ok, const string &in what) { if (!ok) failed += what + ";"; }
bool zero3(const float3 &in v) { return v.x == 0 && v.y == 0 && v.z == 0; }
bool same3(const float3 &in a, const float3 &in b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool is_identity(const float4x4 &in m) {
  return same3(m.axisX, float3(1, 0, 0)) && same3(m.axisY, float3(0, 1, 0)) && same3(m.axisZ, float3(0, 0, 1)) &&
         zero3(m.translate);
}

// The enemy, cannon, model and script-entity functions.
void kind_probe(int h) {
  check(!is_enemy(h), "is_enemy");
  check(!is_enemy_dead(h), "is_enemy_dead");
  check(!is_enemy_killed(h), "is_enemy_killed");
  check(!is_enemy_inactive(h), "is_enemy_inactive");
  flash_enemy(h);
  set_enemy_shield(h, 1);
  set_shield(h, 1);
  check(get_enemy_hp(h) == 0, "get_enemy_hp");
  check(get_enemy_max_hp(h) == 0, "get_enemy_max_hp");
  add_enemy_hp(h, 5);
  add_enemy_hp(h, -5);
  set_enemy_hp(h, 3);
  set_model_scale(h, 4);
  float yaw = 9, pitch = 9;
  get_cannon_angle(h, yaw, pitch);
  check(yaw == 0 && pitch == 0, "get_cannon_angle");
  set_cannon_angle(h, 1, 1);
  get_script_entity_state_object(h).at("x").set_i(1);
  check(get_script_entity_state_object(h).size() == 0, "get_script_entity_state_object");
  get_script_entity_param_object(h).at("x").set_i(1);
  check(get_script_entity_param_object(h).size() == 0, "get_script_entity_param_object");
  string anim = "open";
  set_animation_frame(h, anim, 1);
  check(get_animation_length(h, anim) == 0, "get_animation_length");
  string node = "arm";
  check(get_object_node(h, node) == 0, "get_object_node");
}

string wrong_kind_failures(int h) {
  failed = "";
  kind_probe(h);
  return failed;
}

// Every function that takes an entity.
string entity_failures(int h) {
  failed = "";
  kind_probe(h);
  float3 p(9, 9, 9);
  get_world_position(h, p);
  check(zero3(p), "get_world_position(out)");
  check(zero3(get_world_position(h)), "get_world_position");
  set_world_position(h, float3(5, 5, 5));
  p = float3(9, 9, 9);
  get_rotation(h, p);
  check(zero3(p), "get_rotation");
  set_rotation(h, float3(1, 1, 1));
  p = float3(9, 9, 9);
  get_scale(h, p);
  check(zero3(p), "get_scale");
  set_scale(h, float3(2, 2, 2));
  check(is_identity(get_local_matrix(h)), "get_local_matrix");
  check(is_identity(get_world_matrix(h)), "get_world_matrix");
  float4x4 m;
  m.identity();
  m.translate = float3(7, 7, 7);
  set_world_matrix(h, m);
  set_local_position(h, float3(6, 6, 6));
  set_local_matrix(h, m);
  check(zero3(get_local_position(h)), "get_local_position");
  check(add_dynamic_entity_ptr(h, m) == 0, "add_dynamic_entity_ptr");
  add_dynamic_entity(h, m);
  check(get_dynamic_entity(h) == 0, "get_dynamic_entity");
  check(get_entity_id(h) == 0, "get_entity_id");
  return failed;
}

// Every function that takes a node.
string node_failures(int n) {
  failed = "";
  check(is_identity(get_node_world_matrix(n)), "get_node_world_matrix");
  check(is_identity(get_node_local_matrix(n)), "get_node_local_matrix");
  float4x4 m;
  m.identity();
  m.translate = float3(7, 7, 7);
  set_node_world_matrix(n, m);
  set_node_local_matrix(n, m);
  show_object_node(n);
  hide_object_node(n);
  return failed;
}

// What needs a stage or a camera, without them.
string stageless_failures(int proto) {
  failed = "";
  check(get_frame_time() == 0, "get_frame_time");
  check(get_global_time() == 0, "get_global_time");
  check(zero3(virtual3d_to_3d(float3(1, 2, 3))), "virtual3d_to_3d");
  check(zero3(_3d_to_virtual3d(float3(1, 2, 3))), "_3d_to_virtual3d");
  check(get_enemy("grunt") == 0, "get_enemy");
  float4x4 m;
  m.identity();
  check(add_dynamic_entity_ptr(proto, m) == 0, "add_dynamic_entity_ptr");
  add_dynamic_entity(proto, m);
  generate_particle("spark", float3(1, 2, 3));
  generate_particle("spark", m);
  check(get_gui_entity("label") == 0, "get_gui_entity");
  check(get_main_camera() == 0, "get_main_camera");
  check(zero3(get_main_camera_rotoffset()), "get_main_camera_rotoffset");
  return failed;
}
)as";

// The stage's children for these tests: a parent with a child, an enemy, a model, a script entity and an
// effect prototype.
const char* children = R"("folder_t": {"name": "parent", "child": {"folder_t": {"name": "child"}}},
    "kelodrav_enemy_t": {"name": "grunt"}, "model_t": {"name": "prop"}, "folder_t": {"name": "spark"},
    "kdr_script_entity_t": {"name": "scripted", "param": {"speed": 3}})";

// Every test has its own stage and compiles the whole module anew, so one declaration that a
// script line no longer matches breaks all the tests and not just one. The pointers refer to
// entities owned by the stage in `s`.
class GameScripts : public ::testing::Test {
protected:
    // The two script texts become one module, so the probes and `call_all` see the same registered
    // functions. The first is made a `std::string` because two `const char*` cannot be added.
    GameScripts() : s(children, std::string(every_function) + wrappers) {}

    void SetUp() override {
        ASSERT_NE(s.stage, nullptr);
        parent = s.find<entity_t>("parent");
        child = s.find<entity_t>("child");
        prop = s.find<model_t>("prop");
        ASSERT_TRUE(parent && child && prop);
        // Nodes come after activation: an activation binds the model by name, and this one is not loaded.
        model_node_t root, arm;
        // A two-node model: the root's subtree of 2 counts itself and the arm, and the arm names
        // index 0 as its parent. Tests use index 1, the arm, when they need a node handle.
        root.name = stringhash("root");
        root.subtree = 2;
        arm.name = stringhash("arm");
        arm.subtree = 1;
        arm.parent = 0;
        prop->model.nodes = {root, arm};
    }

    // Runs a probe on one handle and returns the names it collected, each followed by a semicolon;
    // "" means that nothing stood out.
    std::string text(const char* function, uint32_t handle) { return s.run_text(function, handle); }
    float3 vector_of(const char* function, uint32_t handle) {
        return s.run_value<float3>(function, [&](asIScriptContext* c) { c->SetArgDWord(0, handle); });
    }
    float4x4 matrix_of(const char* function, uint32_t handle) {
        return s.run_value<float4x4>(function, [&](asIScriptContext* c) { c->SetArgDWord(0, handle); });
    }
    // The wrappers behind this take three floats and build the float3 in the script, so no object
    // has to be passed in.
    void with_vector(const char* function, uint32_t handle, const float3& v) {
        s.run(function, [&](asIScriptContext* c) {
            c->SetArgDWord(0, handle);
            c->SetArgFloat(1, v.x);
            c->SetArgFloat(2, v.y);
            c->SetArgFloat(3, v.z);
        });
    }
    // By value, as `SetArgObject` needs a non-const address; the copy outlives the run, which ends
    // inside this method.
    void with_matrix(const char* function, uint32_t handle, float4x4 m) {
        s.run(function, [&](asIScriptContext* c) {
            c->SetArgDWord(0, handle);
            c->SetArgObject(1, &m);
        });
    }

    script_stage_t s;
    entity_t* parent = nullptr;
    entity_t* child = nullptr;
    model_t* prop = nullptr;
};

float4x4 translation(const float3& t) {
    float4x4 m = float4x4::identity_matrix();
    m.translation() = t;
    return m;
}

// Compares component by component, so a failure shows which one is off. Callers pass a larger
// `eps` where the values have gone through a conversion and back.
void near3(const float3& a, const float3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(GameScripts, FiftySixRowsInOrderEveryOneCallable) {
    std::vector<std::string> declarations;
    // The table holds rows of other groups as well, so only those marked "game" are gathered, in
    // table order.
    for (int32_t i = 0; i < script_function_count; ++i)
        if (std::strcmp(script_function_table[i].group, "game") == 0)
            declarations.push_back(script_function_table[i].declaration);
    // The two lists are compared whole, so a row that is absent, added, moved or spelled
    // differently fails, down to the space after a comma. Anyone who changes a declaration in the
    // table has to change it here in the same place.
    const std::vector<std::string> expected = {
        "float3 virtual3d_to_3d(const float3& in)",
        "float3 _3d_to_virtual3d(const float3& in)",
        "float get_frame_time()",
        "float get_global_time()",
        "bool is_enemy(int)",
        "bool is_enemy_dead(int)",
        "bool is_enemy_killed(int)",
        "bool is_enemy_inactive(int)",
        "void flash_enemy(int)",
        "void set_enemy_shield(int,float)",
        "void set_shield(int,float)",
        "float get_enemy_hp(int)",
        "float get_enemy_max_hp(int)",
        "void add_enemy_hp(int,float)",
        "int get_enemy(const string& in)",
        "void get_world_position(int,float3& out)",
        "float3 get_world_position(int)",
        "void set_world_position(int,const float3& in)",
        "void get_rotation(int,float3& out)",
        "void set_rotation(int,const float3& in)",
        "void get_scale(int,float3& out)",
        "void set_scale(int,const float3& in)",
        "float4x4 get_local_matrix(int)",
        "float4x4 get_world_matrix(int)",
        "void set_world_matrix(int,const float4x4& in)",
        "void set_local_position(int,const float3& in)",
        "void set_local_matrix(int,const float4x4& in)",
        "float3 get_local_position(int)",
        "void set_model_scale(int,float)",
        "void get_cannon_angle(int, float& out yaw, float& out pitch)",
        "void set_cannon_angle(int, float yaw, float pitch)",
        "map get_script_entity_state_object(int)",
        "map get_script_entity_param_object(int)",
        "void set_enemy_hp(int, int)",
        "int get_string_id(const string& in)",
        "int add_dynamic_entity_ptr(int,const float4x4& in)",
        "void add_dynamic_entity(int,const float4x4& in)",
        "int get_dynamic_entity(int)",
        "int get_entity_id(int)",
        "int get_gui_entity(const string& in)",
        "float rand(float,float)",
        "int rand_int(int,int)",
        "void generate_particle(const string& in,const float3& in)",
        "void generate_particle(const string& in,const float4x4& in)",
        "void set_animation_frame(int, string& in, float)",
        "float get_animation_length(int, string& in)",
        "float4x4 get_node_world_matrix(int)",
        "void set_node_world_matrix(int,float4x4& in)",
        "float4x4 get_node_local_matrix(int)",
        "void set_node_local_matrix(int,float4x4& in)",
        "int get_object_node(int, string& in)",
        "void show_object_node(int)",
        "void hide_object_node(int)",
        "int get_main_camera()",
        "float3 get_main_camera_rotoffset()",
        "void script_assert(bool,const string& in)",
    };
    EXPECT_EQ(declarations, expected);

    // The module that calls all of them was accepted; it runs with handles of the right kinds.
    const uint32_t node = node_handle_of(*prop, 1);
    // A handle of 0 would make the node calls in `call_all` do nothing, and the run below would
    // prove less than it seems to.
    ASSERT_NE(node, 0u);
    // The order follows the parameters of `call_all`: plain entity, enemy, model, node, script
    // entity. Each call then gets a handle of the kind it expects.
    s.run("call_all", [&](asIScriptContext* c) {
        c->SetArgDWord(0, child->id);
        c->SetArgDWord(1, s.find<entity_t>("grunt")->id);
        c->SetArgDWord(2, prop->id);
        c->SetArgDWord(3, node);
        c->SetArgDWord(4, s.find<entity_t>("scripted")->id);
    });
    // The four entries come from `add_dynamic_entity_ptr`, `add_dynamic_entity` and the two
    // overloads of `generate_particle`; no other call in the run may queue a spawn.
    EXPECT_EQ(s.stage->pending_spawns.entries.size(), 4u);
}

TEST_F(GameScripts, StageClockAndCameraSpace) {
    // Written straight into the stage, with no update in between that could move the clock, so the
    // script must return these very fields.
    s.stage->scaled_dt = 0.05f;
    s.stage->stage_time = 12.5f;
    EXPECT_FLOAT_EQ(s.run_value<float>("frame_time"), 0.05f);
    EXPECT_FLOAT_EQ(s.run_value<float>("global_time"), 12.5f);

    auto convert = [&](const char* f, const float3& v) {
        return s.run_value<float3>(f, [&](asIScriptContext* c) {
            c->SetArgFloat(0, v.x);
            c->SetArgFloat(1, v.y);
            c->SetArgFloat(2, v.z);
        });
    };
    const float3 v{1.5f, -2.0f, 3.0f};
    // The script result is held against the camera's own conversion, so the test does not depend
    // on the camera's settings. The way back is tested by a round trip and allows 1e-3, as two
    // conversions add up their rounding.
    near3(convert("to_world", v), s.camera->virtual3d_to_world(v));
    near3(convert("to_virtual", s.camera->virtual3d_to_world(v)), v, 1e-3f);

    EXPECT_EQ(uint32_t(s.run_int("camera")), s.camera->id);
    s.camera->state.rotation_offset = {0.1f, -0.2f, 0.3f};
    EXPECT_EQ(s.run_value<float3>("rotoffset"), (float3{0.1f, -0.2f, 0.3f}));
}

TEST_F(GameScripts, WithoutStageOrCameraEverythingIsNeutral) {
    // Looked up while the stage is still current. The id names a live entity, so when the spawn
    // calls return 0 it is for want of a stage and not because of a bad prototype.
    entity_t* spark = s.find<entity_t>("spark");
    current_stage = nullptr;
    current_camera = nullptr;
    EXPECT_EQ(text("stageless_failures", spark->id), "");
    current_stage = s.stage;
    // The stage object lived on while it was not the current one, so its list can show that the
    // spawn and particle calls queued nothing in it.
    EXPECT_TRUE(s.stage->pending_spawns.entries.empty());
}

TEST_F(GameScripts, RandomNumbersShareTheGenerator) {
    // `draw` and `draw_int` each run one script call, which takes one step of the global generator
    // that C++ uses too. That is what lets the test set `random_seed` beforehand and predict the
    // result.
    auto draw = [&](float a, float b) {
        return s.run_value<float>("random", [&](asIScriptContext* c) {
            c->SetArgFloat(0, a);
            c->SetArgFloat(1, b);
        });
    };
    // Bounds and result pass through unsigned slots with their bits unchanged, so negative numbers
    // come out as they went in.
    auto draw_int = [&](int32_t a, int32_t b) {
        return int32_t(s.run_value<uint32_t>("random_int", [&](asIScriptContext* c) {
            c->SetArgDWord(0, uint32_t(a));
            c->SetArgDWord(1, uint32_t(b));
        }));
    };

    random_seed = 1;
    // From state 1 a step gives 16807. The result uses the low 16 bits over 65535, so the draw is
    // 16807 / 65535, about 0.256.
    EXPECT_FLOAT_EQ(draw(0, 1), float(16807 % 65536) / 65535.0f);
    EXPECT_EQ(random_seed.load(), 16807u);

    // The same sequence as random_float, from any state.
    random_seed = 123456789;
    const float scripted = draw(2, 5);
    // The seed is set back so that both calls start from the same state. Equality is exact: the
    // script function has to do the same arithmetic as `random_float`, not merely land near it.
    random_seed = 123456789;
    EXPECT_EQ(scripted, random_float(2, 5));

    EXPECT_EQ(draw(4.5f, 4.5f), 4.5f);
    for (int i = 0; i < 50; ++i) {
        // `random_step` works on the value it is given and leaves the global state alone, so this
        // foretells the step that the draw below will take.
        const uint32_t next = random_step(random_seed.load());
        // The bounds are the wrong way round on purpose. They are not swapped: the value starts at
        // 1 and moves towards 0, so a fraction of 0.25 gives 0.75.
        const float v = draw(1, 0);
        EXPECT_FLOAT_EQ(v, 1.0f - float(next & 0xFFFF) / 65535.0f);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    }

    struct case_t {
        int32_t a, b;
    };
    // Equal bounds, bounds reversed by one and by far, a plain range, one across zero, the full
    // int range, and the two highest ints, where a 32-bit sum could overflow.
    for (const case_t c : {case_t{7, 7}, case_t{7, 6}, case_t{7, -100}, case_t{0, 9}, case_t{-3, 3},
                           case_t{INT_MIN, INT_MAX}, case_t{INT_MAX - 1, INT_MAX}}) {
        const uint32_t before = random_seed.load();
        const uint32_t next = random_step(before);
        const int32_t v = draw_int(c.a, c.b);
        // Holds for equal and reversed bounds too. Skipping the step when the answer is already
        // known would shift every later number in the sequence.
        EXPECT_EQ(random_seed.load(), next) << c.a << ".." << c.b << ": one step";
        // With an upper bound not above the lower one, the first argument comes back. Otherwise
        // both ends are included: -3..3 has a span of 7, so the remainder 0 to 6 gives -3 to 3.
        // The span of INT_MIN..INT_MAX is 4294967296, which fits only in 64 bits.
        const int32_t expected =
            c.b <= c.a ? c.a : int32_t(int64_t(c.a) + int64_t(next) % (int64_t(c.b) - int64_t(c.a) + 1));
        EXPECT_EQ(v, expected) << c.a << ".." << c.b;
        EXPECT_TRUE(v >= c.a && (c.b <= c.a || v <= c.b));
    }
}

TEST_F(GameScripts, PositionsLocalAndWorld) {
    // The parent is only moved, not turned or scaled, so world and local positions differ by plain
    // addition: (10, 20, 30) + (1, 2, 3) = (11, 22, 33).
    parent->set_local_matrix(translation({10, 20, 30}));
    with_vector("place_local", child->id, {1, 2, 3});
    near3(vector_of("world_pos", child->id), {11, 22, 33});
    near3(vector_of("world_pos_out", child->id), {11, 22, 33});
    near3(vector_of("local_pos", child->id), {1, 2, 3});

    // A world position derives the local matrix from the parent: a later move of the parent carries it.
    with_vector("place", child->id, {0, 0, 0});
    // World 0 below a parent at (10, 20, 30) needs the local position (-10, -20, -30). Moving the
    // parent to x = 15 then takes the child to 15 - 10 = 5.
    near3(vector_of("local_pos", child->id), {-10, -20, -30});
    parent->set_local_matrix(translation({15, 20, 30}));
    near3(vector_of("world_pos", child->id), {5, 0, 0});

    float4x4 m = float4x4::identity_matrix();
    // A quarter turn about Z with X and Y doubled and Z left at 1, so swapped rows or a lost scale
    // would show in the exact comparisons below.
    m.axis(0) = {0, 2, 0};
    m.axis(1) = {-2, 0, 0};
    m.translation() = {1, 1, 1};
    with_matrix("set_local", child->id, m);
    EXPECT_EQ(matrix_of("local_of", child->id), m);
    // The same matrix now goes in as a world matrix. It reads back unchanged as the world matrix,
    // while the local position becomes (1, 1, 1) less the parent's (15, 20, 30), that is (-14,
    // -19, -29).
    with_matrix("set_world", child->id, m);
    EXPECT_EQ(matrix_of("world_of", child->id), m);
    near3(vector_of("local_pos", child->id), {-14, -19, -29});
}

TEST_F(GameScripts, RotationAnglesComeBackAwayFromThePole) {
    // A scaled, moved entity: the rotation replaces the axes, keeps the translation and loses the scale.
    float4x4 start = float4x4::identity_matrix();
    start.axis(0) = {2, 0, 0};
    start.axis(1) = {0, 3, 0};
    start.translation() = {4, 5, 6};
    // The second angle stays inside ±π/2 in all five cases, with 1.5 the closest, while the first
    // and third go nearly to ±π. At ±π/2 the other two angles would turn about the same axis, and
    // the original three could not be told apart when read back.
    for (const float3 a : {float3{0, 0, 0}, float3{0.3f, 0.2f, 0.1f}, float3{-1.2f, 0.7f, 2.5f},
                           float3{3.0f, -1.4f, -3.0f}, float3{-3.1f, 1.5f, 0.4f}}) {
        // Set anew in each round: the rotation removes the scale, so without this only the first
        // round would show that it does.
        child->set_world_matrix(start);
        with_vector("turn", child->id, a);
        near3(vector_of("angles", child->id), a, 1e-4f);
        near3(vector_of("scale_of", child->id), {1, 1, 1});
        near3(child->get_world_matrix().translation(), {4, 5, 6});
    }
    // The rows are those of the angle convention: (x, 0, 0) turns about Y.
    with_vector("turn", child->id, {0.5f, 0, 0});
    // Pins the meaning of the first angle, which the round trips cannot do, as they would also
    // pass with a different axis or sign used both ways. For 0.5 the X axis is about (0.878, 0,
    // -0.479).
    near3(child->get_world_matrix().axis(0), {std::cos(0.5f), 0, -std::sin(0.5f)});
    near3(child->get_world_matrix().axis(2), {std::sin(0.5f), 0, std::cos(0.5f)});
}

TEST_F(GameScripts, ScaleKeepsZAndTheYZPlaneAndRemovesShear) {
    float4x4 sheared = float4x4::identity_matrix();
    // The three axes are neither of unit length nor at right angles, so scaling each row by a
    // factor would keep the shear and fail the checks below.
    sheared.axis(0) = {2, 1, 0};
    sheared.axis(1) = {0.5f, 3, 1};
    sheared.axis(2) = {0, 0.5f, 4};
    sheared.translation() = {1, 2, 3};
    child->set_world_matrix(sheared);
    // The scale read is the length of each axis even under shear: about 2.236, 3.202 and 4.031.
    near3(vector_of("scale_of", child->id), {length(sheared.axis(0)), length(sheared.axis(1)), length(sheared.axis(2))});

    with_vector("rescale", child->id, {1, 2, 3});
    const float4x4& m = child->get_world_matrix();
    near3(vector_of("scale_of", child->id), {1, 2, 3});
    // All three pairs are at right angles afterwards, which means that the axes were rebuilt and
    // not just stretched.
    EXPECT_NEAR(dot(m.axis(0), m.axis(1)), 0, 1e-5f);
    EXPECT_NEAR(dot(m.axis(1), m.axis(2)), 0, 1e-5f);
    EXPECT_NEAR(dot(m.axis(0), m.axis(2)), 0, 1e-5f);
    // Dividing the new Z axis by its new length of 3 gives the old direction. Z is the fixed axis,
    // and the other two are set up from it.
    near3(m.axis(2) / 3.0f, sheared.axis(2) / length(sheared.axis(2)));
    // The cross product is the normal of the old Y-Z plane, so a zero dot product means that the
    // new Y still lies in that plane. The next check makes sure that Y was not flipped to the
    // opposite side.
    EXPECT_NEAR(dot(m.axis(1), cross(sheared.axis(1), sheared.axis(2))), 0, 1e-4f) << "Y stays in the old Y-Z plane";
    EXPECT_GT(dot(m.axis(1), sheared.axis(1)), 0.0f);
    near3(m.translation(), {1, 2, 3});

    // No Z, or a Y along Z: no axes to scale, the matrix stays.
    for (const float3 y : {float3{0, 0, 4}, float3{0, 1, 0}}) {
        float4x4 flat = sheared;
        flat.axis(1) = y;
        // For y = (0, 0, 4) the Z axis is set to the same vector, so Y lies along Z. For y = (0,
        // 1, 0) the Z axis is zero.
        flat.axis(2) = y.y != 0 ? float3{} : y;
        child->set_world_matrix(flat);
        with_vector("rescale", child->id, {1, 1, 1});
        // An exact match of the whole matrix: in these two cases nothing may be written, not even
        // a partly rebuilt axis or the lengths of 1 that were asked for.
        EXPECT_EQ(child->get_world_matrix(), flat);
    }
}

TEST_F(GameScripts, IdsNamesAndTheHud) {
    EXPECT_EQ(uint32_t(s.run_int("entity_id", child->id)), child->id);
    EXPECT_EQ(uint32_t(s.run_int("dynamic", child->id)), child->id);
    // Made outside the stage's tree, so the test destroys it itself. The id is saved first, as the
    // entity cannot be asked once it is gone, and it must then resolve to 0.
    entity_t* gone = create_from_text(R"({"folder_t": {"name": "gone"}})");
    const uint32_t gone_id = gone->id;
    destroy_tree(gone);
    EXPECT_EQ(s.run_int("dynamic", gone_id), 0);

    auto id_of = [&](const std::string& text) {
        return uint32_t(s.run_value<uint32_t>("id_of", [&](asIScriptContext* c) {
            c->SetArgObject(0, const_cast<std::string*>(&text));
        }));
    };
    EXPECT_EQ(id_of("powerup_time"), stringhash("powerup_time").value);
    // The explicit length of 9 is needed, or the string would already end at the NUL when it is
    // built. The id must equal that of "kelo", so the tail has no part in it.
    EXPECT_EQ(id_of(std::string("kelo\0drav", 9)), stringhash("kelo").value) << "up to a NUL";
    EXPECT_EQ(id_of(""), 0u);

    auto gui = [&](const std::string& name) {
        return uint32_t(s.run_value<uint32_t>("gui", [&](asIScriptContext* c) {
            c->SetArgObject(0, const_cast<std::string*>(&name));
        }));
    };
    EXPECT_EQ(gui("label"), 0u) << "no HUD yet";
    // The HUD is a scene tree of its own beside the stage's. "label" is found once that tree
    // exists, and "parent", which is present only in the stage, stays unknown to the function.
    s.stage->hud_scene.reset(create_from_text(R"({"folder_t": {"name": "hud", "child": {"folder_t": {"name": "label"}}}})"));
    EXPECT_EQ(gui("label"), s.stage->hud_scene.get()->find_by_name("label")->id);
    EXPECT_EQ(gui("parent"), 0u) << "the stage's own tree is not searched";
}

TEST_F(GameScripts, SpawningClonesPrototypes) {
    entity_t* spark = s.find<entity_t>("spark");
    // Turned as well as moved, so the comparison with the clone's initial matrix covers the axes
    // and not only the position.
    float4x4 m = float4x4::identity_matrix();
    m.axis(0) = {0, 1, 0};
    m.axis(1) = {-1, 0, 0};
    m.translation() = {7, 8, 9};
    const uint32_t clone_id = uint32_t(s.run_value<uint32_t>("spawn_ptr", [&](asIScriptContext* c) {
        c->SetArgDWord(0, parent->id);
        c->SetArgObject(1, &m);
    }));
    ASSERT_EQ(s.stage->pending_spawns.entries.size(), 1u);
    // The clone is reached through the pending entry, where it waits together with its prototype.
    // The id returned to the script is already that of the clone, not of the prototype it was made
    // from.
    entity_t* clone = s.stage->pending_spawns.entries[0].entity;
    EXPECT_EQ(clone->id, clone_id);
    EXPECT_NE(clone_id, parent->id);
    EXPECT_EQ(s.stage->pending_spawns.entries[0].prototype.get(), parent);
    EXPECT_EQ(clone->initial_local_matrix, m);
    ASSERT_NE(clone->first_child, nullptr) << "the prototype's subtree";
    // An entity spawned this way is not told to stop; this is where it differs from the particles
    // further down.
    EXPECT_FALSE(clone->flags & entity_flag_stop_requested);

    // This version returns nothing, so the longer list is the only sign that it spawned.
    with_matrix("spawn", parent->id, m);
    EXPECT_EQ(s.stage->pending_spawns.entries.size(), 2u);

    // Particles: found by name in the stage, stopped at once so the stage retires them when finished.
    const std::string name = "spark";
    s.run("particle_at", [&](asIScriptContext* c) {
        c->SetArgObject(0, const_cast<std::string*>(&name));
        c->SetArgFloat(1, 1);
        c->SetArgFloat(2, 2);
        c->SetArgFloat(3, 3);
    });
    s.run("particle", [&](asIScriptContext* c) {
        c->SetArgObject(0, const_cast<std::string*>(&name));
        c->SetArgObject(1, &m);
    });
    ASSERT_EQ(s.stage->pending_spawns.entries.size(), 4u);
    // Entries 0 and 1 are the two clones of the parent from above; 2 and 3 are the particles, in
    // the order of the calls.
    for (int i : {2, 3}) {
        EXPECT_EQ(s.stage->pending_spawns.entries[i].prototype.get(), spark);
        EXPECT_TRUE(s.stage->pending_spawns.entries[i].entity->flags & entity_flag_stop_requested);
    }
    // The position overload places the effect with a pure translation, while the matrix overload
    // hands its matrix on whole.
    EXPECT_EQ(s.stage->pending_spawns.entries[2].entity->initial_local_matrix, translation({1, 2, 3}));
    EXPECT_EQ(s.stage->pending_spawns.entries[3].entity->initial_local_matrix, m);

    // A name or handle that names nothing spawns nothing.
    const std::string unknown = "no_such_effect";
    s.run("particle", [&](asIScriptContext* c) {
        c->SetArgObject(0, const_cast<std::string*>(&unknown));
        c->SetArgObject(1, &m);
    });
    // The count is still 4, so the unknown name was dropped without an entry.
    EXPECT_EQ(s.stage->pending_spawns.entries.size(), 4u);
}

// Handles that name nothing, or something of the wrong kind, do nothing and give the neutral result.
TEST_F(GameScripts, HandlesThatNameNothingOrTheWrongKind) {
    auto* grunt = s.find<kelodrav_enemy_t>("grunt");
    auto* scripted = s.find<kdr_script_entity_t>("scripted");
    ASSERT_TRUE(grunt && scripted);
    // A known starting value, so that a stray `set_enemy_hp` or `add_enemy_hp` from the probes
    // would show at the end.
    grunt->current_hp = 5;
    entity_t* gone = create_from_text(R"({"model_t": {"name": "gone"}})");
    const uint32_t gone_id = gone->id;
    // The doomed model needs nodes of its own, or there would be no node to take a handle of. The
    // handle is taken while the model is alive, and only then is the model destroyed, which leaves
    // a handle that was once good.
    static_cast<model_t*>(gone)->model.nodes = prop->model.nodes;
    const uint32_t gone_node = node_handle_of(*static_cast<model_t*>(gone), 1);
    destroy_tree(gone);
    const uint32_t live_node = node_handle_of(*prop, 1);
    ASSERT_NE(live_node, 0u);

    // Copies taken before the probes run. The probes try to write positions such as (5, 5, 5) and
    // (7, 7, 7), so anything that got through would differ from these at the end.
    const float4x4 child_world = child->get_world_matrix();
    const std::vector<model_node_t> nodes = prop->model.nodes;

    struct case_t {
        const char* probe;
        uint32_t handle;
        const char* what;
    };
    // Entities and nodes both reach the script as plain ints, so each probe also gets a handle of
    // the other sort, and each function has to tell them apart by itself. `entity_failures`
    // includes the checks for enemies, models and script entities; `wrong_kind_failures` runs
    // those alone, for entities that do exist and would answer the position calls.
    const case_t cases[] = {
        {"entity_failures", 0, "0"},
        {"entity_failures", gone_id, "a deleted entity"},
        {"entity_failures", live_node, "a node handle as an entity"},
        {"node_failures", 0, "0"},
        {"node_failures", prop->id, "an entity id as a node"},
        {"node_failures", gone_node, "a node of a deleted model"},
        {"node_failures", live_node + 1, "a node handle never given"},
        {"wrong_kind_failures", child->id, "a plain entity as enemy, model and script entity"},
        {"wrong_kind_failures", s.camera->id, "the camera"},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(text(c.probe, c.handle), "") << c.what;

    // A model that is not an enemy nor a script entity: only the node lookup answers.
    EXPECT_EQ(text("wrong_kind_failures", prop->id), "get_object_node;");

    // Nothing changed.
    EXPECT_EQ(child->get_world_matrix(), child_world);
    EXPECT_EQ(grunt->current_hp, 5.0f);
    EXPECT_EQ(grunt->flash, 0.0f) << "no damage";
    // The probes write an "x" into the map they get back for a bad handle. That map must belong to
    // nobody, so the one script entity in the stage still has an empty state and only its "speed"
    // parameter.
    EXPECT_TRUE(scripted->state.members.empty());
    EXPECT_EQ(scripted->param.size(), 1u);
    EXPECT_TRUE(s.stage->pending_spawns.entries.empty());
    // Fatal on purpose, since the loop below indexes both lists up to the same size.
    ASSERT_EQ(prop->model.nodes.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(prop->model.nodes[i].local_matrix, nodes[i].local_matrix);
        EXPECT_EQ(prop->model.nodes[i].world_matrix, nodes[i].world_matrix);
        EXPECT_EQ(prop->model.nodes[i].subtree, nodes[i].subtree);
    }
}

} // namespace
