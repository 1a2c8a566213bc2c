// The "kelodrav_scene" script functions, called from a module built in the test: their declarations,
// what each does to the stage, and their guards against what a script may hand them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "App/script_registration.h"
#include "Game/World/GlobalData/global_data.h"
#include "Sound/sound_entity.h"
#include "support/stage_fixture.h"

namespace {

// Arguments come in through the globals a and f; results go out through hit, volume and fired.
constexpr const char* module = R"script(
int a = 0;
float f = 0;
int hit = -1;
float volume = -1;
int fired = 0;
int owner = -1;
void call_print() { print_screen(a, 2, "text"); }
void call_damage() { add_player_damage(); }
void call_kill() { kill_player(); }
void call_kill_index() { kill_player(a); }
void call_is_hit() { hit = is_player_hit(a) ? 1 : 0; }
void call_sfx() { play_sfx("boom"); }
void call_sfx_at() { play_sfx("boom", float3(1, 2, 3)); }
void call_stop_sfx() { stop_sfx("boom"); }
void call_play_entity() { play_sound_entity(a); }
void call_stop_entity() { stop_sound_entity(a); }
void call_set_volume() { set_sound_entity_volume(a, f); }
void call_get_volume() { volume = get_sound_entity_default_volume(a); }
void later(int o) { fired++; owner = o; }
void call_timer() { add_script_timer(a, "void later(int)", f); }
int rearmed = 0;
void again(int o) { rearmed++; if (rearmed < 1000) add_script_timer(o, "void again(int)", f); }
void call_again() { add_script_timer(a, "void again(int)", f); }
)script";

// Each test gets a live stage built from a small document, with a sound entity "boom" at volume
// 0.7, a folder "plain" and the script module above. A test writes arguments into the module's
// globals, runs a script function by name and reads the result back from the globals or from the
// stage. Sound requests end up in `requests` in the order they were made.
class SceneScripts : public ::testing::Test {
protected:
    // The order matters: the global data is filled in before the stage is built, and the clock is
    // set to 50 after activation, which is the value the damage test compares with.
    void SetUp() override {
        ensure_global_data().game_mode = 0;
        kdr_global_data->difficulty = 1;
        fixture = std::make_unique<stage_fixture_t>(
            R"("sound_entity_t": {"name": "boom", "volume": 0.7}, "folder_t": {"name": "plain"})", module);
        stage = fixture->stage;
        ASSERT_NE(stage, nullptr);
        fixture->activate();
        fixture->hold_ships();
        fixture->arm_hits(50.0f);
        // The observer captures this test object, so it must not be called after the test object
        // is gone; TearDown drops the fixture first.
        stage->sound_observer = [this](kelodrav_scene_t::sound_request_t r, const stringhash& name, const float3& p) {
            requests.push_back({r, name, p});
        };
    }
    // The fixture goes first, while the global data is still there. The pointer is then cleared so
    // that nothing is left pointing at the freed block.
    void TearDown() override {
        fixture.reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }
    // The returned reference points straight into the script module's memory, so a write is seen
    // by the next script call. The cast is unchecked: `name` must be a global of the module, and T
    // must match its script type, int32_t for int and float for float.
    template <class T>
    T& global(const char* name) {
        asIScriptModule* m = application->script_host.engine->GetModule(nullptr);
        return *static_cast<T*>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)));
    }
    // Both arguments are written on every call, so one left out is 0 and not the value of an
    // earlier call. A nonzero result from the script host fails the test, which means the guarded
    // calls below must also finish normally. The ASSERT leaves this helper, not the test that
    // called it.
    void call(const char* function, int32_t a = 0, float f = 0.0f) {
        global<int32_t>("a") = a;
        global<float>("f") = f;
        ASSERT_EQ(application->script_host.call_function(function), 0) << function;
    }
    // The name must exist in the stage, as the result is dereferenced at once. Ids go to scripts
    // as signed ints, hence the cast.
    int32_t id_of(const char* name) { return int32_t(stage->find_by_name(name)->id); }

    struct request_t {
        kelodrav_scene_t::sound_request_t request;
        stringhash name;
        float3 position;
    };
    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
    std::vector<request_t> requests;
};

// The table is shared with other groups, so its rows are filtered by group name first. The text is
// compared exactly, spaces included, and so is the order within the group.
TEST(SceneScriptTable, TheThirteenDeclarationsInOrder) {
    const char* const expected[] = {"void print_screen(int,int, const string& in)",
                                    "void add_player_damage()",
                                    "void kill_player()",
                                    "void kill_player(int player_index)",
                                    "bool is_player_hit(int player_index)",
                                    "void play_sfx(const string& in)",
                                    "void play_sfx(const string& in,const float3& in)",
                                    "void stop_sfx(const string& in)",
                                    "void play_sound_entity(int)",
                                    "void stop_sound_entity(int)",
                                    "void set_sound_entity_volume(int,float)",
                                    "float get_sound_entity_default_volume(int)",
                                    "void add_script_timer(int,const string& in, float)"};
    std::vector<std::string> rows;
    for (int32_t i = 0; i < script_function_count; ++i)
        if (std::strcmp(script_function_table[i].group, "kelodrav_scene") == 0)
            rows.push_back(script_function_table[i].declaration);
    // This has to be an ASSERT: the loop below indexes `expected`, which has 13 entries, by the
    // row number.
    ASSERT_EQ(rows.size(), 13u);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], expected[i]) << i;
}

// The query comes before the update in each round. The hit is seen at once and again after one
// update, and is gone after the second.
TEST_F(SceneScripts, IsPlayerHitHoldsInTheHitsUpdateAndTheNextOnly) {
    stage->hit_player(0, 1.0f, false);
    const bool expected[] = {true, true, false};
    for (bool e : expected) {
        call("call_is_hit", 0);
        EXPECT_EQ(global<int32_t>("hit"), e ? 1 : 0);
        fixture->update();
    }
}

TEST_F(SceneScripts, KillingThePlayerEndsTheRunEvenWithAnExtension) {
    kdr_global_data->extra_time = 10.0f;
    call("call_kill");
    EXPECT_EQ(stage->time_left, 0.0f);
    // The stored extension must be cleared along with the clock, since an extension left over
    // would keep the run alive past zero.
    EXPECT_EQ(kdr_global_data->extra_time, 0.0f);
    fixture->update();
    EXPECT_EQ(stage->game_over, 1);

    fixture->activate();
    // The overload with an index stops play and records the player within the call itself;
    // game_over follows in the next update.
    call("call_kill_index", 1);
    EXPECT_FALSE(stage->play_active);
    EXPECT_EQ(stage->killed_player, 1);
    fixture->update();
    EXPECT_EQ(stage->game_over, 1);
}

TEST_F(SceneScripts, DamageWithoutAnArgumentCostsALifeInVersusAndNothingElsewhere) {
    call("call_damage");
    EXPECT_EQ(stage->time_left, 50.0f);
    EXPECT_FALSE(fixture->was_hit(0));
    // With multi_mode at 2 the same call takes one life, 3 to 2, and marks the hit, while the
    // clock stays at 50.
    kdr_global_data->multi_mode = 2;
    fixture->player(0)->versus_lives = 3;
    call("call_damage");
    EXPECT_EQ(fixture->player(0)->versus_lives, 2);
    EXPECT_TRUE(fixture->was_hit(0));
    EXPECT_EQ(stage->time_left, 50.0f);
}

TEST_F(SceneScripts, SoundsByNameAndByHandle) {
    call("call_sfx");
    call("call_sfx_at");
    call("call_stop_sfx");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].request, kelodrav_scene_t::sound_request_t::play);
    EXPECT_EQ(requests[0].name, stringhash("boom"));
    // The overload without a position reports the origin.
    EXPECT_EQ(requests[0].position, (float3{0, 0, 0}));
    EXPECT_EQ(requests[1].position, (float3{1, 2, 3}));
    EXPECT_EQ(requests[2].request, kelodrav_scene_t::sound_request_t::stop);

    const int32_t boom = id_of("boom");
    call("call_get_volume", boom);
    EXPECT_FLOAT_EQ(global<float>("volume"), 0.7f);
    call("call_set_volume", boom, 0.2f);
    call("call_get_volume", boom);
    EXPECT_FLOAT_EQ(global<float>("volume"), 0.7f) << "the configured volume, not the current one";
    // The stage's state is not compared after these last calls; they pass when the script
    // functions return without an error.
    call("call_play_entity", boom);
    call("call_stop_entity", boom);
    call("call_print", 1);
}

TEST_F(SceneScripts, ATimerRunsItsFunctionWithItsOwner) {
    const int32_t owner = id_of("plain");
    call("call_timer", owner, 0.0f);
    // A delay of 0 still queues the timer. The function runs in the update that follows, not
    // inside the call.
    ASSERT_EQ(stage->script_timers.size(), 1u);
    fixture->update();
    EXPECT_EQ(global<int32_t>("fired"), 1);
    EXPECT_EQ(global<int32_t>("owner"), owner);
}

// A timer that sets itself again from its own function waits for the next pass, whatever its delay:
// one at 0 runs once a frame (instead of looping within the frame), one at 0.5 s every 30 frames or so. The
// timers beside it all run in the same pass.
TEST_F(SceneScripts, ATimerArmedDuringThePassWaitsForTheNextFrame) {
    const int32_t owner = id_of("plain");
    // The frame counts keep clear of multiples of 30, so rounding in the summed frame times cannot
    // decide a row. At 0.5 s, 29 frames are too few for a first run, 32 and 58 allow one, and 95
    // allow three.
    struct row_t {
        float delay;
        int frames, expected;
    } rows[] = {{0.0f, 1, 1}, {0.0f, 5, 5}, {0.5f, 29, 0}, {0.5f, 32, 1}, {0.5f, 58, 1}, {0.5f, 95, 3}};
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << r.delay << " s, " << r.frames << " frames");
        // One stage serves every row, so the timer that the previous row left armed has to go
        // first.
        stage->script_timers.clear();
        global<int32_t>("rearmed") = 0;
        global<int32_t>("fired") = 0;
        call("call_again", owner, r.delay);
        // Beside it, timers that run in the first pass.
        for (int i = 0; i < 3; ++i)
            call("call_timer", owner, 0.0f);
        // The call_timer calls above set f to 0, and again() reads f when it arms itself anew.
        // Without this line the 0.5 s rows would repeat every frame.
        global<float>("f") = r.delay;
        fixture->update(r.frames);
        EXPECT_EQ(global<int32_t>("rearmed"), r.expected);
        // The plain timers are used up by their first run, so the count stays at 3 however many
        // frames follow.
        EXPECT_EQ(global<int32_t>("fired"), 3);
        ASSERT_EQ(stage->script_timers.size(), 1u) << "the timer is armed again";
        EXPECT_EQ(stage->script_timers[0].owner, uint32_t(owner));
    }
}

TEST_F(SceneScripts, TheGuards) {
    const int32_t boom = id_of("boom");
    const int32_t plain = id_of("plain");
    // Creating and destroying an entity yields an id that was once valid but no longer finds
    // anything.
    entity_t* gone = new sound_entity_t();
    const int32_t deleted = int32_t(gone->id);
    destroy_tree(gone);
    struct row_t {
        const char* what;
        bool staged;
        int32_t index, handle;
    } rows[] = {
        {"no stage", false, 0, boom},      {"index 2", true, 2, 0},          {"index -1", true, -1, 0},
        {"handle 0", true, -1, 0},         {"a deleted entity", true, -1, deleted},
        {"not a sound entity", true, -1, plain},
    };
    // Both players were just hit: only a stage and an index of its players can say so.
    stage->hit_player(0, 1.0f, false);
    // No update runs inside the loop, so both hits stay fresh for each row and a 0 comes from the
    // guard, not from an expired hit.
    stage->hit_player(1, 1.0f, false);
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        current_stage = r.staged ? stage : nullptr;
        requests.clear();
        const float clock = stage->time_left;
        call("call_is_hit", r.index);
        EXPECT_EQ(global<int32_t>("hit"), 0);
        call("call_get_volume", r.handle);
        EXPECT_EQ(global<float>("volume"), 0.0f);
        call("call_set_volume", r.handle, 0.1f);
        call("call_play_entity", r.handle);
        call("call_stop_entity", r.handle);
        call("call_timer", r.handle, 0.0f);
        // These calls would end the run on a live stage, so they are made just in the row without
        // one. That row comes first because the later rows may queue timers, which would spoil the
        // check for an empty list.
        if (!r.staged) {
            call("call_sfx");
            call("call_stop_sfx");
            call("call_kill");
            call("call_kill_index", 1);
            call("call_damage");
            call("call_print");
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(stage->time_left, clock);
            EXPECT_TRUE(stage->play_active);
            EXPECT_TRUE(stage->script_timers.empty());
        }
    }
    current_stage = stage;
    // The first row passed the real handle of "boom" with volume 0.1, but without a stage, so 0.7
    // must still stand.
    EXPECT_EQ(static_cast<sound_entity_t*>(stage->find_by_name("boom"))->volume, 0.7f);
    // A timer of no owner runs with handle 0.
    stage->script_timers.clear();
    call("call_timer", 0, 0.0f);
    fixture->update();
    // The module starts `owner` at -1 and no timer has run before in this test, so 0 shows that
    // the function was called.
    EXPECT_EQ(global<int32_t>("owner"), 0);
}

} // namespace
