/*
 * Runs script entities inside a small stage and checks what their script functions did. Each test
 * gives the stage a document and a script; loading it resolves the function names and activates
 * entities that don't opt out, so init has usually run before the first check. Updates and
 * messages then drive the entity, and results come back through its state object or through script
 * globals read by calling script functions. Those globals build up over a test, so the order of
 * the calls and reads matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/World/Collision/script_entity.h"
#include "script_fixture.h"
#include "support/allocation_counter.h"

using namespace AngelScript;

namespace {

// The module shared by the tests. "init" logs the size of the state before it writes to it, so
// "init(0);" proves the state was empty on entry. "read_trace" clears the log as it returns it, so
// each read shows only what ran since the last one. "self_value" gives -1 when the handle passed
// in differs from the one looked up by name.
const char* script = R"(
string trace;
int seen_self = 0;
bool self_found = false;
void init(int self, map &in state, map &in param) {
  seen_self = self;
  self_found = self == get_entity(get_parent(self), "scripted");
  trace += "init(" + state.size() + ");";
  state.at("ticks").set_i(0);
  state.at("inits").set_i(state.at("inits").get_i() + 1);
}
void tick(int self, map &in state, map &in param) {
  state.at("ticks").set_i(state.at("ticks").get_i() + param.at("speed").get_i());
}
void leave(int self, map &in state, map &in param) { trace += "exit;"; }
void on_message(int self, map &in state, map &in param, int message, map &in params) {
  string name = message == get_string_id("deactivate") ? "deactivate" : message == get_string_id("poke") ? "poke" : "?";
  trace += name + "(" + params.size() + "," + (params.exist_at("value") ? params.at("value").get_i() : -1) + ");";
}
string read_trace() { string s = trace; trace = ""; return s; }
int self_value() { return self_found ? seen_self : -1; }

int relayed = 0;
void relay(int self, map &in state, map &in param, int message, map &in params) {
  relayed++;
  int next = get_entity(get_parent(self), param.at("next").get_str());
  if (next != 0) send_message(next, message, params);
}
int relay_count() { return relayed; }

void explode(int self, map &in state, map &in param) {
  state.at("before").set_i(1);
  array<int> a;
  a[3] = 1;
  state.at("after").set_i(1);
}
void by_value(int self, map state, map param) { state.at("v").set_i(param.at("speed").get_i()); }
void twice() {}
void twice(int x) {}
void quiet(int self, map &in state, map &in param) {}
)";

// A script entity with all four functions and parameters from the document.
const char* scripted = R"("kdr_script_entity_t": {"name": "scripted", "init_function": "init", "update_function": "tick",
    "exit_function": "leave", "message_handler_function": "on_message",
    "param": {"speed": 3, "label": "fast", "nested": {"depth": 2, "tags": ["a", "b"]}}})";

// Builds five sibling entities whose handlers pass a message along: relay1 has "next" set to
// relay2, and so on up to relay4, which names relay5. The names must match what "relay" looks up
// under the shared parent.
std::string relay_chain() {
    std::string s;
    for (int i = 1; i <= 5; ++i) {
        s += R"("kdr_script_entity_t": {"name": "relay)" + std::to_string(i) +
             R"(", "message_handler_function": "relay", "param": {"next": ")" +
             (i < 5 ? "relay" + std::to_string(i + 1) : std::string()) + R"("}})";
        // A separator goes between entities only; one after relay5 would leave a trailing comma in
        // the document.
        if (i < 5)
            s += ", ";
    }
    return s;
}

// Reads a number from the entity's state. A missing key gives -1000, which no test expects, so it
// can't be mistaken for a real count such as 0.
int state_int(const kdr_script_entity_t* e, const char* key) {
    const json_value_t* v = e->state.find(stringhash(key));
    return v ? v->as_int() : -1000;
}

} // namespace

TEST(ScriptEntity, DocumentParametersHandleStateAndParamReachTheFunctions) {
    script_stage_t s(scripted, script);
    auto* e = s.find<kdr_script_entity_t>("scripted");
    ASSERT_NE(e, nullptr);
    // The param object is a deep copy of the document's.
    const json_value_t* nested = e->param.find(stringhash("nested"));
    // Stops the test here, since the next line dereferences the nested object.
    ASSERT_TRUE(nested && nested->object());
    EXPECT_EQ(nested->object()->find(stringhash("depth"))->as_int(), 2);
    EXPECT_STREQ(e->param.find(stringhash("label"))->c_str(), "fast");

    // Argument 0 is the handle "get_entity" gives for the entity.
    EXPECT_EQ(uint32_t(s.run_int("self_value")), e->id);
    EXPECT_EQ(s.run_text("read_trace"), "init(0);");
    // "init" set ticks to 0 and each update adds the speed of 3, so two updates give 0 + 3 + 3 =
    // 6.
    s.update(2);
    EXPECT_EQ(state_int(e, "ticks"), 6) << "the update reads param and keeps its state between calls";
}

// A stage's script entities wake during play (a trigger activates them): the first call must not take
// memory then, since a steady stage frame allocates nothing.
TEST(ScriptEntity, TheFirstActivationDuringPlayAllocatesNothing) {
    // Neither entity wakes at load, so both activations happen under the test's control. "quiet"
    // writes nothing to the state, which keeps the script's own data out of the count.
    script_stage_t s(R"("kdr_script_entity_t": {"name": "first", "activate_at_startup": false,
                         "init_function": "quiet", "param": {"speed": 3}},
                       "kdr_script_entity_t": {"name": "second", "activate_at_startup": false,
                         "init_function": "quiet", "param": {"speed": 4}})",
                     script);
    auto* first = s.find<kdr_script_entity_t>("first");
    auto* second = s.find<kdr_script_entity_t>("second");
    ASSERT_TRUE(first && second);
    s.update();
    first->activate_now(false); // the script engine's own first call
    ASSERT_TRUE(first->is_active());

    // Created only after the first entity is awake, so whatever that activation allocated is not
    // counted.
    allocation_counter_t counter;
    second->activate_now(false);
    // Without this check, a count of zero could also come from an activation that did nothing.
    EXPECT_TRUE(second->is_active());
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(ScriptEntity, ActivationEmptiesTheStateDeactivationKeepsIt) {
    script_stage_t s(scripted, script);
    auto* e = s.find<kdr_script_entity_t>("scripted");
    ASSERT_NE(e, nullptr);
    s.update();
    // No script function writes this key, so only a clearing of the state can remove it.
    e->state.get_or_add(stringhash("extra")).set_string("left over");
    EXPECT_EQ(s.run_text("read_trace"), "init(0);");

    e->deactivate();
    EXPECT_EQ(s.run_text("read_trace"), "exit;");
    EXPECT_EQ(state_int(e, "ticks"), 3) << "deactivation keeps the state";
    EXPECT_NE(e->state.find(stringhash("extra")), nullptr);

    e->activate_now(false);
    EXPECT_EQ(s.run_text("read_trace"), "init(0);") << "the state is empty when init runs again";
    // "init" adds 1 to the count it finds; a state that had survived would give 2.
    EXPECT_EQ(state_int(e, "inits"), 1);
    EXPECT_EQ(e->state.find(stringhash("extra")), nullptr);
}

TEST(ScriptEntity, UpdatesOnlyWhileActiveAndNotPaused) {
    script_stage_t s(scripted, script);
    auto* e = s.find<kdr_script_entity_t>("scripted");
    ASSERT_NE(e, nullptr);
    e->handle_message(stringhash("pause"), nullptr);
    // Three updates that ran would have made ticks 9; it stays at the 0 that "init" wrote.
    s.update(3);
    EXPECT_EQ(state_int(e, "ticks"), 0);
    e->handle_message(stringhash("resume"), nullptr);
    s.update();
    EXPECT_EQ(state_int(e, "ticks"), 3);
    e->deactivate();
    s.update();
    EXPECT_EQ(state_int(e, "ticks"), 3);
}

TEST(ScriptEntity, TheHandlerSeesAMessageBeforeTheEngineHandlesIt) {
    script_stage_t s(scripted, script);
    auto* e = s.find<kdr_script_entity_t>("scripted");
    ASSERT_NE(e, nullptr);
    // Discards the "init(0);" logged at load, so the next read holds only the message and what
    // follows from it.
    s.run_text("read_trace");

    // Without parameters the handler gets a null map, which reads as empty.
    e->handle_message(stringhash("deactivate"), nullptr);
    // The order is the point: the handler's entry comes before "exit;", which the engine's
    // deactivation causes. The -1 is what the handler logs when there is no "value" parameter.
    EXPECT_EQ(s.run_text("read_trace"), "deactivate(0,-1);exit;");
    EXPECT_FALSE(e->is_active());

    message_params_t params;
    params.get_or_add(stringhash("value")).set_int(42);
    e->handle_message(stringhash("poke"), &params);
    EXPECT_EQ(s.run_text("read_trace"), "poke(1,42);") << "an inactive entity still hears its messages";
}

TEST(ScriptEntity, WithOnlyAHandlerItReactsToMessagesAndNothingPerFrame) {
    script_stage_t s(R"("kdr_script_entity_t": {"name": "listener", "message_handler_function": "on_message"})", script);
    auto* e = s.find<kdr_script_entity_t>("listener");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->message_id);
    EXPECT_FALSE(e->init_id || e->update_id || e->exit_id);
    s.update(2);
    e->handle_message(stringhash("poke"), nullptr);
    EXPECT_EQ(s.run_text("read_trace"), "poke(0,-1);");
    EXPECT_TRUE(e->state.members.empty());
}

// Each name fails in its own way: "twice" has two overloads, "nowhere" is not declared, the exit
// name is empty, and "Init" differs from "init" in case.
TEST(ScriptEntity, UnknownDuplicatedAndEmptyNamesRunNothing) {
    script_stage_t s(R"("kdr_script_entity_t": {"name": "odd", "init_function": "twice", "update_function": "nowhere",
                       "exit_function": "", "message_handler_function": "Init"})",
                     script);
    auto* e = s.find<kdr_script_entity_t>("odd");
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->init_id || e->update_id || e->exit_id || e->message_id);
    s.update();
    e->handle_message(stringhash("poke"), nullptr);
    e->deactivate();
    EXPECT_EQ(s.run_text("read_trace"), "");
    EXPECT_TRUE(e->state.members.empty());
}

// Each relay sends from inside its own handler, so every call stays open while the next entity
// handles the message, and the depth grows by one per entity.
TEST(ScriptEntity, FourNestedCallsRunTheFifthIsSkipped) {
    script_stage_t s(relay_chain(), script);
    auto* first = s.find<kdr_script_entity_t>("relay1");
    auto* fifth = s.find<kdr_script_entity_t>("relay5");
    ASSERT_TRUE(first && fifth);
    // relay1 to relay4 take the four contexts; relay5's handler finds none free and is skipped, while the
    // engine's handling of the message still pauses it.
    first->handle_message(stringhash("pause"), nullptr);
    // The counter rises on entry to "relay", so 4 means that the fifth handler never started.
    EXPECT_EQ(s.run_int("relay_count"), 4);
    EXPECT_TRUE(fifth->flags & entity_flag_paused);
    // The entity goes on: the next call runs.
    fifth->handle_message(stringhash("resume"), nullptr);
    // The earlier calls have returned and freed their contexts, so relay5's handler now runs and
    // takes the count from 4 to 5.
    EXPECT_EQ(s.run_int("relay_count"), 5);
}

// "explode" writes "before", then indexes an empty array, which raises a script exception, so
// "after" is never written.
TEST(ScriptEntity, AnExceptionEndsOnlyThatCall) {
    script_stage_t s(R"("kdr_script_entity_t": {"name": "fragile", "init_function": "explode", "update_function": "tick",
                       "param": {"speed": 2}})",
                     script);
    auto* e = s.find<kdr_script_entity_t>("fragile");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->is_active());
    EXPECT_EQ(state_int(e, "before"), 1);
    EXPECT_EQ(e->state.find(stringhash("after")), nullptr);
    s.update();
    // The failed init never set ticks; the missing value reads as 0, and one update adds the speed
    // of 2.
    EXPECT_EQ(state_int(e, "ticks"), 2);
}

// "by_value" takes its maps without a reference, yet its write of "v" must land in the entity's
// own state, not in a temporary copy.
TEST(ScriptEntity, AMapTakenByValueStillNamesTheEntitysObject) {
    script_stage_t s(R"("kdr_script_entity_t": {"name": "copy", "init_function": "by_value", "param": {"speed": 7}})",
                     script);
    auto* e = s.find<kdr_script_entity_t>("copy");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(state_int(e, "v"), 7);
}

TEST(ScriptEntity, ACopyOwnsItsOwnStateAndParam) {
    script_stage_t s(scripted, script);
    auto* e = s.find<kdr_script_entity_t>("scripted");
    ASSERT_NE(e, nullptr);
    e->state.get_or_add(stringhash("text")).set_string("kept");
    e->state.get_or_add(stringhash("inner")).make_object().get_or_add(stringhash("n")).set_int(9);
    // Copies the entity directly, state included, unlike the clone from the tree further down. The
    // owner is declared after the stage, so the copy is destroyed before the stage is.
    std::unique_ptr<entity_t> copy_owner(e->get_metaobject()->clone(*e));
    auto* copy = static_cast<kdr_script_entity_t*>(copy_owner.get());
    ASSERT_NE(copy, nullptr);
    // The original is active, but that does not carry over to the copy.
    EXPECT_FALSE(copy->is_active());
    EXPECT_TRUE(copy->update_id);

    // Emptying the original frees its values, not the copy's.
    e->state.members.clear();
    e->param.members.clear();
    ASSERT_NE(copy->state.find(stringhash("text")), nullptr);
    EXPECT_STREQ(copy->state.find(stringhash("text"))->c_str(), "kept");
    EXPECT_EQ(copy->state.find(stringhash("inner"))->object()->find(stringhash("n"))->as_int(), 9);
    EXPECT_STREQ(copy->param.find(stringhash("label"))->c_str(), "fast");

    // A clone from the tree takes param (reflected) and resolves its functions; its state starts empty.
    std::unique_ptr<entity_t> clone_owner(copy->clone());
    auto* clone = static_cast<kdr_script_entity_t*>(clone_owner.get());
    // The copy it was made from still holds "text" and "inner", so an empty state shows that the
    // clone did not take them.
    EXPECT_TRUE(clone->state.members.empty());
    EXPECT_STREQ(clone->param.find(stringhash("label"))->c_str(), "fast");
    EXPECT_TRUE(clone->init_id && clone->update_id && clone->exit_id && clone->message_id);
}

TEST(ScriptEntity, AFunctionOfAnEarlierModuleStaysCallable) {
    script_stage_t s(scripted, script);
    auto* e = s.find<kdr_script_entity_t>("scripted");
    ASSERT_NE(e, nullptr);
    // The module is built again without "tick": the entity keeps the function it resolved.
    ASSERT_TRUE(s.host().build_module_from({{"other", "void unrelated() {}"}}));
    // The name no longer resolves in the new module, so the update below can only work through the
    // function held since load.
    EXPECT_EQ(s.host().find_function("tick"), nullptr);
    s.update();
    EXPECT_EQ(state_int(e, "ticks"), 3);
    // The host goes before the entity: its calls are skipped, and its release comes after the engine's.
    s.host().shutdown();
    s.update();
    e->deactivate();
    // Still 3 from the one update before the shutdown; a tick that had run afterwards would have
    // made it 6.
    EXPECT_EQ(state_int(e, "ticks"), 3);
}
