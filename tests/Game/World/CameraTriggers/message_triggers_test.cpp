/*
 * Builds small stages from JSON text, makes their message triggers send, and reads the result from
 * probes that record each message hash with its parameters. The first group sets triggers off by a
 * camera step or by calling fire(), and covers receiver lookup, nesting and incomplete triggers.
 * The second places the player or the camera eye around a range and lets update() notice the
 * crossing. The range keeps its last state in `outside`, so the outcome of an update depends on
 * the ones before it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Game/World/CameraTriggers/message_triggers.h"
#include "trigger_stage.h"

namespace {

class MessageTrigger : public TriggerStage {
protected:
    message_probe_t* probe(const char* name) { return find<message_probe_t>(name); }
};

TEST_F(MessageTrigger, SendsToEveryReceiverFoundWithItsParameters) {
    // The camera step from 4 to 6 passes path_time 5, which sets the trigger off.
    make(R"("message_probe_t": {"name": "a"}, "message_probe_t": {"name": "b"}, "message_probe_t": {"name": "scene_entity"},
            "kdr_message_trigger_t": {"name": "m", "path_time": 5, "receivers": ["a", "missing", "b", "a"],
                                      "message": "start wave", "message_param": {"wave": 3}})");
    camera_step(4, 6);
    update();
    auto* m = find<kdr_message_trigger_t>("m");
    // "a" is listed twice and receives twice: duplicates are not merged, and the unknown name
    // between them does not end the send.
    ASSERT_EQ(probe("a")->received.size(), 2u);
    ASSERT_EQ(probe("b")->received.size(), 1u);
    const message_probe_t::received_t& r = probe("b")->received[0];
    EXPECT_EQ(r.message, name_hash("start wave").value);
    // The parameters arrive as a pointer to the trigger's own set, so they can be read only while
    // the trigger exists.
    ASSERT_EQ(r.params, &m->set.message_param);
    const json_value_t* wave = r.params->find(name_hash("wave"));
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->as_int(), 3);
    EXPECT_TRUE(probe("scene_entity")->received.empty());
}

TEST_F(MessageTrigger, SceneEntityIsTheStageItself) {
    // The probe carries the special name as a decoy: if the name were looked up in the tree, the
    // probe would get the message.
    make(R"("message_probe_t": {"name": "scene_entity"},
            "kdr_message_trigger_t": {"name": "m", "receivers": ["scene_entity"], "message": "pause"})");
    find<kdr_message_trigger_t>("m")->fire();
    EXPECT_TRUE(stage->flags & entity_flag_paused);
    EXPECT_TRUE(probe("scene_entity")->received.empty());
}

TEST_F(MessageTrigger, TriggersThatTriggerEachOtherStopAtTheDepthOfNestedSends) {
    // Each send that goes through reaches "count" once, so its tally equals the depth reached.
    // With a limit of 3, ping, pong and ping would send, the fourth send would be refused, and
    // "count" would hold 3.
    make(R"("message_probe_t": {"name": "count"},
            "kdr_message_trigger_t": {"name": "ping", "receivers": ["pong", "count"], "message": "trigger"},
            "kdr_message_trigger_t": {"name": "pong", "receivers": ["ping", "count"], "message": "trigger"},
            "kdr_message_trigger_t": {"name": "self", "receivers": ["self", "count"], "message": "trigger"})");
    for (const char* name : {"ping", "self"}) {
        probe("count")->received.clear();
        find<kdr_message_trigger_t>(name)->fire();
        EXPECT_EQ(probe("count")->received.size(), size_t(message_set_t::max_nested_sends)) << name;
    }
    // The depth is counted while sends are nested only: a later send goes as far again.
    probe("count")->received.clear();
    find<kdr_message_trigger_t>("pong")->fire();
    EXPECT_EQ(probe("count")->received.size(), size_t(message_set_t::max_nested_sends));
}

TEST_F(MessageTrigger, NothingWithoutAMessageOrReceivers) {
    make(R"("message_probe_t": {"name": "a"},
            "kdr_message_trigger_t": {"name": "no_message", "receivers": ["a"]},
            "kdr_message_trigger_t": {"name": "no_receivers", "message": "go"})");
    find<kdr_message_trigger_t>("no_message")->fire();
    find<kdr_message_trigger_t>("no_receivers")->fire();
    EXPECT_TRUE(probe("a")->received.empty());
    // Without a stage nothing is looked up.
    current_stage = nullptr;
    // With its message filled in, this trigger lacks only the stage, so the silence below can have
    // no other cause.
    find<kdr_message_trigger_t>("no_message")->set.message = name_hash("go");
    find<kdr_message_trigger_t>("no_message")->fire();
    EXPECT_TRUE(probe("a")->received.empty());
}

// ---- range triggers

TEST(MessageRange, OutsideIsOnOrBeyondTheUnitSphereOrBelowWithHemisphere) {
    kdr_message_range_trigger_t r;
    struct row_t {
        float3 local;
        bool hemisphere, outside;
    };
    // {0, 0.6, 0.8} has squared length 0.36 + 0.64 = 1 and so lies on the sphere, which counts as
    // outside. With hemisphere set, y = 0 is still inside; only a negative y is below.
    const row_t rows[] = {
        {{0, 0, 0}, false, false},      {{0.99f, 0, 0}, false, false}, {{1, 0, 0}, false, true},
        {{0, 0.6f, 0.8f}, false, true}, {{0, -0.5f, 0}, false, false}, {{0, -0.5f, 0}, true, true},
        {{0, 0.5f, 0}, true, false},    {{0, 0, 0}, true, false},      {{2, 0, 0}, true, true},
    };
    for (const row_t& row : rows) {
        r.hemisphere = row.hemisphere;
        EXPECT_EQ(r.is_outside(row.local), row.outside)
            << row.local.x << "," << row.local.y << "," << row.local.z << " hemisphere " << row.hemisphere;
    }
}

// `more` is pasted in before the closing brace, so it must be empty or begin with a comma. Centre
// 100 and scale 10 put world x = 105 at local 0.5.
std::string range(const std::string& more) {
    return R"("kdr_message_range_trigger_t": {"name": "range", "initial_local_matrix": {"pos": [100, 0, 0], "rot": [0, 0, 0], "scale": [10, 10, 10]},
              "in.receivers": ["probe"], "in.message": "enter",
              "out.receivers": ["probe"], "out.message": "leave", "out.message_param": {"x": 1})" +
           more + "}";
}

class MessageRangeTrigger : public TriggerStage {
protected:
    void make_range(const std::string& more = "") {
        make(R"("message_probe_t": {"name": "probe"}, )" + range(more));
        hold_ships();
        r = find<kdr_message_range_trigger_t>("range");
        p = find<message_probe_t>("probe");
    }
    void place_player(const float3& at) {
        float4x4 m = float4x4::identity_matrix();
        m.translation() = at;
        fixture->player(0)->set_local_matrix(m);
    }
    // Hashes in order of arrival, so comparing the whole list also catches repeated or surplus
    // messages.
    std::vector<uint32_t> messages() const {
        std::vector<uint32_t> out;
        for (const auto& m : p->received)
            out.push_back(m.message);
        return out;
    }

    // Null until make_range() has run; both point into the stage's tree and are not owned here.
    kdr_message_range_trigger_t* r = nullptr;
    message_probe_t* p = nullptr;
};

TEST_F(MessageRangeTrigger, EnteringAndLeavingSendOneMessageEach) {
    make_range();
    const uint32_t enter = name_hash("enter").value, leave = name_hash("leave").value;
    place_player({0, 0, 0});
    update(2);
    EXPECT_TRUE(p->received.empty());
    // Local x is 0.5, so inside. Three updates give one message because only a change of state
    // sends.
    place_player({105, 0, 0});
    update(3);
    EXPECT_EQ(messages(), std::vector<uint32_t>({enter}));
    EXPECT_FALSE(r->outside);
    place_player({110, 0, 0}); // on the sphere: outside
    update();
    EXPECT_EQ(messages(), std::vector<uint32_t>({enter, leave}));
    EXPECT_EQ(p->received[1].params->find(name_hash("x"))->as_int(), 1);
}

TEST_F(MessageRangeTrigger, AlreadyInsideSendsInOnTheFirstUpdate) {
    make_range();
    place_player({100, 0, 0});
    // The state starts as outside wherever the player stands, which makes the first update count
    // as entering.
    EXPECT_TRUE(r->outside);
    update();
    EXPECT_EQ(messages(), std::vector<uint32_t>({name_hash("enter").value}));
}

TEST_F(MessageRangeTrigger, HemisphereLeavingDownwardsSendsOut) {
    make_range(R"(, "hemisphere": true)");
    place_player({100, 5, 0});
    update();
    // Local y is -0.1, well within the sphere, so only the hemisphere rule puts the player
    // outside.
    place_player({100, -1, 0});
    update();
    EXPECT_EQ(messages(), std::vector<uint32_t>({name_hash("enter").value, name_hash("leave").value}));
}

TEST_F(MessageRangeTrigger, OutsideItsModeSilentButTheStateKept) {
    set_mode(true, 0, false);
    make_range(R"(, "type": 1)");
    EXPECT_TRUE(r->is_active()); // no filter on activation
    place_player({100, 0, 0});
    update();
    EXPECT_TRUE(p->received.empty());
    EXPECT_TRUE(r->outside);
    // The state is set to inside by hand while the player moves out: a crossing is now due, yet
    // the wrong mode must neither send it nor update the state.
    r->outside = 0;
    place_player({0, 0, 0});
    update();
    EXPECT_TRUE(p->received.empty());
    EXPECT_FALSE(r->outside);
    // Back in its mode the kept state decides: still inside, so leaving now sends "out".
    set_mode(false, 0, false);
    update();
    EXPECT_EQ(messages(), std::vector<uint32_t>({name_hash("leave").value}));
}

TEST_F(MessageRangeTrigger, CameraModeTestsTheEyePoint) {
    make_range(R"(, "activate_by_camera": true)");
    // The player stays at the centre throughout, so a test of the player instead of the eye would
    // send "enter" too early.
    place_player({100, 0, 0});
    float4x4 v = float4x4::identity_matrix();
    v.translation() = {0, 0, 0};
    camera->set_virtual3d_to_world(v);
    update();
    EXPECT_TRUE(p->received.empty());
    // Locally this is (-0.2, 0.1, 0), inside the sphere.
    v.translation() = {98, 1, 0};
    camera->set_virtual3d_to_world(v);
    update();
    EXPECT_EQ(messages(), std::vector<uint32_t>({name_hash("enter").value}));
}

TEST_F(MessageRangeTrigger, TheTrashCheckersAreWidenedAndTheirClonesAgain) {
    make(R"("kdr_message_range_trigger_t": {"name": "enemy_trash_B_range_checker",
                "initial_local_matrix": {"pos": [5, 0, 0], "rot": [0, 0, 0], "scale": [10, 10, 10]}},
            "kdr_message_range_trigger_t": {"name": "other_checker",
                "initial_local_matrix": {"pos": [0, 0, 0], "rot": [0, 0, 0], "scale": [10, 10, 10]}})");
    auto* b = find<kdr_message_range_trigger_t>("enemy_trash_B_range_checker");
    // Each axis grows by 1.2, from 10 to 12, while the position stays as it was.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(length(b->initial_local_matrix.axis(i)), 12.0f) << i;
    EXPECT_EQ(b->initial_local_matrix.translation(), float3(5, 0, 0));
    EXPECT_FLOAT_EQ(length(find<kdr_message_range_trigger_t>("other_checker")->initial_local_matrix.axis(0)), 10.0f);
    // Kept as authored: a clone widens once more.
    entity_t* clone = b->clone();
    // The clone starts from the widened 12 and is widened again: 12 * 1.2 = 14.4.
    EXPECT_FLOAT_EQ(length(clone->initial_local_matrix.axis(0)), 14.4f);
    destroy_tree(clone);
}

} // namespace
