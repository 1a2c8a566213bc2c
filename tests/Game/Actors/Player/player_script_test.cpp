/*
 * Runs the player functions offered to AngelScript through small script wrappers and checks their
 * results and their effect on the stage and ships. A test names a wrapper, run() prepares and
 * executes it, and the returned context yields the result. The fixture needs the ships and the
 * script host with its built module before a test starts. One test compares the registration table
 * alone, and the last takes the current stage away to check the empty answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "App/application.h"
#include "App/script_host.h"
#include "App/script_registration.h"
#include "player_fixture.h"

using namespace AngelScript;

namespace {

// Wrappers with plain arguments and results, so the tests need not pass or read a float3 through a
// context. The component index c selects x for 0, y for 1 and z for any other value. The tests
// find these functions by name, so a renamed wrapper needs its callers changed too.
const char* script = R"(
void reverse(int i) { set_player_reverse_direction(i); }
int num() { return player_num(); }
bool dead() { return is_player_dead(); }
bool versus_dead(int i) { return is_versus_player_dead(i); }
void move(float x, float y, float z) { move_player(float3(x, y, z)); }
uint handle(int i) { return get_player(i); }
float time_left() { return get_time_left(); }
float path_pos(int c) { float3 p = get_path_pos(); return c == 0 ? p.x : c == 1 ? p.y : p.z; }
float path_dir(int c) { float3 d = get_path_dir(); return c == 0 ? d.x : c == 1 ? d.y : d.z; }
float rotor() { return get_player_rotor_speed(); }
void set_rotor(float v) { set_player_rotor_speed(v); }
void panel(int i, bool on) { set_player_panel(i, on); }
)";

class PlayerScripts : public PlayerTest {
protected:
    // Two ships (the second with panels) on the still camera, and the script host with the test module.
    void SetUp() override {
        PlayerTest::SetUp();
        make("", R"("child": {"folder_t": {"name": "panels"}})", "", 2);
        // The host has to be initialised before it can build the module. A failed ASSERT in SetUp
        // keeps the test body from running, so no test calls into a module that was not built.
        ASSERT_TRUE(host().init()) << host().startup_error;
        ASSERT_TRUE(host().build_module_from({{"player", script}}));
    }
    void TearDown() override {
        // The host belongs to the application, so it is shut down before the base fixture takes
        // its own setup apart.
        host().shutdown();
        PlayerTest::TearDown();
    }

    static script_host_t& host() { return application->script_host; }
    // The order is fixed by AngelScript: arguments can be set only after Prepare, and a result is
    // valid only after Execute has finished. Failures are recorded with EXPECT and name the
    // wrapper, and the context is returned either way so the caller can read the result from it.
    asIScriptContext* run(const char* name, const std::function<void(asIScriptContext*)>& args = {}) {
        asIScriptContext* c = host().get_free_context();
        EXPECT_GE(c->Prepare(host().find_function(name)), 0) << name;
        if (args)
            args(c);
        EXPECT_EQ(c->Execute(), asEXECUTION_FINISHED) << name;
        return c;
    }
    asIScriptContext* run_int(const char* name, int32_t v) {
        // The cast keeps the bit pattern, so -1 travels as 0xFFFFFFFF and the script's int
        // parameter reads -1 again.
        return run(name, [v](asIScriptContext* c) { c->SetArgDWord(0, uint32_t(v)); });
    }
    uint32_t dword(const char* name) { return run(name)->GetReturnDWord(); }
    float number(const char* name, int32_t arg) { return run_int(name, arg)->GetReturnFloat(); }
};

// Picks the rows of the "player" group from the whole table and compares the declarations as exact
// text, so a changed name, parameter, count or order fails.
TEST_F(PlayerScripts, TwelveRowsInOrder) {
    std::vector<std::string> declarations;
    for (int32_t i = 0; i < script_function_count; ++i)
        if (std::strcmp(script_function_table[i].group, "player") == 0)
            declarations.push_back(script_function_table[i].declaration);
    const std::vector<std::string> expected = {
        "void set_player_reverse_direction(int player_index)",
        "int player_num()",
        "bool is_player_dead()",
        "bool is_versus_player_dead(int player_index)",
        "void move_player(const float3& in offset)",
        "uint get_player(int index)",
        "float get_time_left()",
        "float3 get_path_pos()",
        "float3 get_path_dir()",
        "float get_player_rotor_speed()",
        "void set_player_rotor_speed(float)",
        "void set_player_panel(int player_index, bool on)",
    };
    EXPECT_EQ(declarations, expected);
}

TEST_F(PlayerScripts, TheStageAndItsShips) {
    EXPECT_EQ(dword("num"), 2u);
    // get_player hands out the entity id, with 0 for an index that has no player.
    EXPECT_EQ(run_int("handle", 1)->GetReturnDWord(), ship(1)->id);
    EXPECT_EQ(run_int("handle", 2)->GetReturnDWord(), 0u) << "outside the players";
    EXPECT_EQ(run_int("handle", -1)->GetReturnDWord(), 0u);
    stage->time_left = 42.5f;
    EXPECT_EQ(run("time_left")->GetReturnFloat(), 42.5f);

    // A script bool is one byte wide, so it is read with GetReturnByte rather than as a whole
    // word.
    EXPECT_EQ(run("dead")->GetReturnByte(), 0u);
    stage->game_over = 1;
    EXPECT_EQ(run("dead")->GetReturnByte(), 1u);

    ship(1)->versus_lives = 1;
    EXPECT_EQ(run_int("versus_dead", 1)->GetReturnByte(), 0u);
    ship(1)->versus_lives = 0;
    EXPECT_EQ(run_int("versus_dead", 1)->GetReturnByte(), 1u) << "true at exactly 0";
    // An index without a ship reads as not dead, the same answer as for a ship with lives left.
    EXPECT_EQ(run_int("versus_dead", 5)->GetReturnByte(), 0u);

    // Turns only the addressed ship, by pi, half a turn.
    run_int("reverse", 1);
    EXPECT_EQ(ship(1)->facing_yaw, std::numbers::pi_v<float>);
    EXPECT_EQ(ship(0)->facing_yaw, 0.0f);
    run_int("reverse", 7); // nothing

    // The rotor functions take no player index and work on the first ship; the second keeps its
    // starting speed of 1.
    run("set_rotor", [](asIScriptContext* c) { c->SetArgFloat(0, 2.5f); });
    EXPECT_EQ(ship(0)->rotor_speed, 2.5f);
    EXPECT_EQ(ship(1)->rotor_speed, 1.0f);
    EXPECT_EQ(run("rotor")->GetReturnFloat(), 2.5f);

    auto panel = [this](int32_t i, bool on) {
        run("panel", [i, on](asIScriptContext* c) {
            c->SetArgDWord(0, uint32_t(i));
            c->SetArgByte(1, on ? 1 : 0);
        });
    };
    panel(1, true);
    EXPECT_TRUE(ship(1)->find_by_name("panels")->is_active());
    panel(1, false);
    EXPECT_FALSE(ship(1)->find_by_name("panels")->is_active());
    panel(3, true); // nothing
}

// Shows that the offset is in world units, 50 to one playfield unit: 5 adds 0.1 to x and 10 adds
// 0.2 to y. The first ship goes from 0.1 to 0.2 and the second from -0.1 to 0.
TEST_F(PlayerScripts, MovePlayerMovesBothShipsOfATwoPlayerStage) {
    frame();
    ship(0)->playfield_pos = {0.1f, 0.0f};
    ship(1)->playfield_pos = {-0.1f, 0.0f};
    // Brings the world positions in line with the playfield positions just written, because
    // move_player starts from the world position.
    ship(0)->place(0.0f);
    ship(1)->place(0.0f);
    run("move", [](asIScriptContext* c) {
        c->SetArgFloat(0, 5.0f);
        c->SetArgFloat(1, 10.0f);
        c->SetArgFloat(2, 0.0f);
    });
    EXPECT_NEAR(ship(0)->playfield_pos.x, 0.2f, 1e-6f);
    EXPECT_NEAR(ship(0)->playfield_pos.y, 0.2f, 1e-6f);
    EXPECT_NEAR(ship(1)->playfield_pos.x, 0.0f, 1e-6f);
    // With one player only the first ship moves. Its world position is still (5, 0) from the
    // placement above, so adding 5 gives 10, or 0.2, not 0.3, and y returns to 0.
    stage->player_count = 1;
    run("move", [](asIScriptContext* c) {
        c->SetArgFloat(0, 5.0f);
        c->SetArgFloat(1, 0.0f);
        c->SetArgFloat(2, 0.0f);
    });
    EXPECT_NEAR(ship(0)->playfield_pos.x, 0.2f, 1e-6f) << "from its world position, which the next placement moves";
    EXPECT_NEAR(ship(0)->playfield_pos.y, 0.0f, 1e-6f);
    EXPECT_NEAR(ship(1)->playfield_pos.x, 0.0f, 1e-6f);
}

TEST_F(PlayerScripts, ThePathPointAndDirectionOfTheCamera) {
    camera->state.path_time = 5.0f;
    // No frame runs in this test, so the view is updated by hand after the path time changes. At
    // time 5 the point lies 500 along x and the direction is the x axis.
    camera->update_view();
    EXPECT_NEAR(number("path_pos", 0), 500.0f, 1e-3f);
    EXPECT_NEAR(number("path_pos", 1), 0.0f, 1e-4f);
    EXPECT_NEAR(number("path_dir", 0), 1.0f, 1e-6f);
    EXPECT_NEAR(number("path_dir", 2), 0.0f, 1e-6f);
}

TEST_F(PlayerScripts, WithoutAStageEverythingReadsNothing) {
    // The stage pointer is put back before the ships are read again. An ASSERT placed in between
    // would leave the test with the pointer still null.
    kelodrav_scene_t* saved = current_stage;
    current_stage = nullptr;
    EXPECT_EQ(dword("num"), 0u);
    EXPECT_EQ(run_int("handle", 0)->GetReturnDWord(), 0u);
    EXPECT_EQ(run("dead")->GetReturnByte(), 0u);
    EXPECT_EQ(run_int("versus_dead", 0)->GetReturnByte(), 0u);
    EXPECT_EQ(run("time_left")->GetReturnFloat(), 0.0f);
    EXPECT_EQ(number("path_pos", 0), 0.0f);
    EXPECT_EQ(number("path_dir", 0), 0.0f);
    EXPECT_EQ(run("rotor")->GetReturnFloat(), 0.0f);
    // The setters return nothing, so their lack of effect is checked on the ships once the stage
    // is back: rotor speed still 1 and yaw still 0.
    run("set_rotor", [](asIScriptContext* c) { c->SetArgFloat(0, 3.0f); });
    run_int("reverse", 0);
    run("move", [](asIScriptContext* c) { c->SetArgFloat(0, 5.0f); });
    current_stage = saved;
    EXPECT_EQ(ship(0)->rotor_speed, 1.0f);
    EXPECT_EQ(ship(0)->facing_yaw, 0.0f);
}

} // namespace
