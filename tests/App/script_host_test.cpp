/*
 * Drives the script host by itself: init registers the queued function rows with the engine, a
 * build turns source sections into the default module, and functions are then called by name with
 * the engine's result code coming back. The function table and its counters are global, so rows
 * must be queued before init and the fixture puts the counters back afterwards. Engine messages
 * are caught in a shared list for the build error test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/script_host.h"
#include "App/script_registration.h"

using namespace AngelScript;

namespace {

// Rows queued by a test are dropped again afterwards, so every host of the run sees the same table.
class ScriptHost : public ::testing::Test {
protected:
    void SetUp() override {
        saved_count = script_function_count;
        saved_group = script_function_group;
        script_message_observer = [](const char* line) { messages.push_back(line); };
        messages.clear();
    }
    void TearDown() override {
        // Lowering the count is enough to drop the rows: what lies past it is ignored and
        // overwritten by the next queued row.
        script_function_count = saved_count;
        script_function_group = saved_group;
        script_function_overflow = 0;
        script_message_observer = nullptr;
    }

    int32_t saved_count = 0;
    const char* saved_group = nullptr;
    // Static because the observer lambda captures nothing and so has no fixture object to reach.
    static inline std::vector<std::string> messages;
};

void noop(asIScriptGeneric*) {}

// The engine calls call_script as a plain function without a host, so the test leaves its host
// here.
script_host_t* nesting_host = nullptr;
std::vector<int> nested_results;

// "int call_script(const string &in)": runs a script function by name from inside a script.
void call_script(asIScriptGeneric* g) {
    const std::string& name = *static_cast<const std::string*>(g->GetArgObject(0));
    const int r = nesting_host->call_function(name.c_str());
    // Stored only after the nested call has returned, so the innermost result comes first in the
    // list.
    nested_results.push_back(r);
    g->SetReturnDWord(asDWORD(r));
}

std::vector<std::string> texts_taken;
// The text is copied into a string of the test's own, since the argument may be a temporary that
// is gone after the call.
void take_text(asIScriptGeneric* g) { texts_taken.emplace_back(script_string_arg(g, 0)); }

int global_int(script_host_t& host, const char* name) {
    asIScriptModule* module = host.engine->GetModule(nullptr);
    // The module must exist and the name must be one of its int globals; neither is checked here.
    return *static_cast<int*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName(name)));
}

TEST_F(ScriptHost, QueuedRowsOfSeveralGroupsRegisterInQueueOrder) {
    const char* const decls[] = {"void alpha_one()", "int alpha_two(int, float)", "void beta_one(const string &in)",
                                 "float3 beta_two(const float3 &in)"};
    script_function_group = "alpha";
    queue_script_function(decls[0], noop);
    queue_script_function(decls[1], noop);
    script_function_group = "beta";
    queue_script_function(decls[2], noop);
    queue_script_function(decls[3], noop);
    // A row takes the group that is current when it is queued. The second alpha row sits at offset
    // 1 and the first beta row at offset 2, so the later change to "beta" did not reach back.
    EXPECT_STREQ(script_function_table[saved_count + 1].group, "alpha");
    EXPECT_STREQ(script_function_table[saved_count + 2].group, "beta");

    script_host_t host;
    ASSERT_TRUE(host.init()) << host.startup_error;
    std::vector<std::string> registered;
    for (asUINT i = 0; i < host.engine->GetGlobalFunctionCount(); ++i)
        registered.push_back(host.engine->GetGlobalFunctionByIndex(i)->GetDeclaration());
    ASSERT_GE(registered.size(), 4u);
    // Functions from rows queued earlier come first in the engine, so only the last four are
    // compared. The engine prints its own form, "const string&in", without the space of the queued
    // text.
    const std::vector<std::string> tail(registered.end() - 4, registered.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"void alpha_one()", "int alpha_two(int, float)",
                                              "void beta_one(const string&in)", "float3 beta_two(const float3&in)"}));
}

TEST_F(ScriptHost, RefusedDeclarationIsAStartUpErrorNamingIt) {
    script_function_group = "broken";
    // A valid row goes first, so the error has to pick out the refused one.
    queue_script_function("void fine()", noop);
    queue_script_function("void broken(no_such_type)", noop);
    script_host_t host;
    EXPECT_FALSE(host.init());
    EXPECT_NE(host.startup_error.find("void broken(no_such_type)"), std::string::npos) << host.startup_error;
    // A host that failed to start hands out no context, and a call reports a negative code instead
    // of running.
    EXPECT_EQ(host.get_free_context(), nullptr);
    EXPECT_LT(host.call_function("anything"), 0);
}

TEST_F(ScriptHost, FullTableDropsRowsAndReportsThem) {
    // Pretends that all slots but one are taken: the first row fills the last slot, and the second
    // is only counted as overflow.
    script_function_count = script_function_capacity - 1;
    // This slot is overwritten below and may hold a real row. TearDown restores only the counters,
    // so the row is put back by hand.
    const script_function_entry_t last = script_function_table[script_function_capacity - 1];
    queue_script_function("void fits()", noop);
    queue_script_function("void does_not_fit()", noop);
    EXPECT_EQ(script_function_count, script_function_capacity);
    EXPECT_EQ(script_function_overflow, 1);
    EXPECT_STREQ(script_function_table[script_function_capacity - 1].declaration, "void fits()");
    script_function_table[script_function_capacity - 1] = last;

    // The count is normal again but the overflow is still 1, so init fails because of the dropped
    // row alone.
    script_function_count = saved_count;
    script_host_t host;
    EXPECT_FALSE(host.init());
    EXPECT_NE(host.startup_error.find("1 declarations dropped"), std::string::npos) << host.startup_error;
}

TEST_F(ScriptHost, FourNestedCallsRunAndAFifthIsRefused) {
    script_function_group = "test";
    queue_script_function("int call_script(const string &in)", call_script);
    script_host_t host;
    ASSERT_TRUE(host.init()) << host.startup_error;
    nesting_host = &host;
    nested_results.clear();
    // level calls itself through the host without any limit of its own; only the host's refusal
    // ends the recursion. The counter deepest keeps the highest depth reached, since depth is back
    // at 0 by the end.
    ASSERT_TRUE(host.build_module_from({{"nest", "int depth = 0; int deepest = 0;\n"
                                                 "void level() {\n"
                                                 "  depth++; if (depth > deepest) deepest = depth;\n"
                                                 "  call_script('level');\n"
                                                 "  depth--;\n"
                                                 "}\n"}}));
    EXPECT_EQ(host.call_function("level"), asEXECUTION_FINISHED);
    // The call from C++ is level one and three nested ones follow; the fourth level's own call is
    // the fifth and is refused.
    EXPECT_EQ(global_int(host, "deepest"), 4);
    // Zero shows that each outer level went on after its nested call and reached its depth--, so
    // the nesting did not disturb the suspended scripts.
    EXPECT_EQ(global_int(host, "depth"), 0);
    // The innermost call was refused, the three others finished.
    EXPECT_EQ(nested_results, (std::vector<int>{asCONTEXT_ACTIVE, asEXECUTION_FINISHED, asEXECUTION_FINISHED,
                                                asEXECUTION_FINISHED}));
    // The host is local to this test, so the pointer must not outlive it.
    nesting_host = nullptr;
}

// String arguments of every length, from locals, globals, literals and temporaries, by reference and by value.
TEST_F(ScriptHost, StringArgumentsAreReadInPlace) {
    script_function_group = "test";
    // Both declarations share one native function, so it must read a reference and a value in the
    // same way.
    queue_script_function("void take_ref(const string &in)", take_text);
    queue_script_function("void take_value(string)", take_text);
    script_host_t host;
    ASSERT_TRUE(host.init()) << host.startup_error;
    texts_taken.clear();
    // In common std::string layouts 15 characters still fit inside the object, while the added 'p'
    // makes 16 and moves the text to the heap, so both layouts are read.
    ASSERT_TRUE(host.build_module_from({{"s", "string global_text = 'a global text longer than fifteen';\n"
                                              "void run() {\n"
                                              "  int pad = 1; string empty; string fifteen = 'abcdefghijklmno';\n"
                                              "  take_ref(empty); take_ref('x'); take_value(fifteen);\n"
                                              "  take_ref(fifteen + 'p'); take_value(global_text); take_ref(global_text);\n"
                                              "}\n"}}));
    EXPECT_EQ(host.call_function("run"), asEXECUTION_FINISHED);
    EXPECT_EQ(texts_taken, (std::vector<std::string>{"", "x", "abcdefghijklmno", "abcdefghijklmnop",
                                                     "a global text longer than fifteen",
                                                     "a global text longer than fifteen"}));
}

TEST_F(ScriptHost, BuildMakesTheDefaultModuleAndRunsInitGlobalOnce) {
    script_host_t host;
    ASSERT_TRUE(host.init());
    ASSERT_TRUE(host.build_module_from({{"a", "int runs = 0; void init_global() { runs++; }"},
                                        {"b", "int twice(int x) { return 2 * x; }"}}));
    // The two sections form one module, so init_global runs once for the whole build and not once
    // per section.
    EXPECT_EQ(global_int(host, "runs"), 1);
    EXPECT_NE(host.find_function("twice"), nullptr);
    EXPECT_EQ(host.engine->GetModule("first_try"), nullptr);
    EXPECT_EQ(host.engine->GetModuleCount(), 1u);
}

TEST_F(ScriptHost, UnknownOverloadedOrMissingFunctionsRunNothing) {
    script_host_t never_started;
    // Without init there is no engine, and the call still answers with a code.
    EXPECT_EQ(never_started.call_function("init_global"), asNO_FUNCTION);

    script_host_t host;
    ASSERT_TRUE(host.init());
    EXPECT_EQ(host.call_function("init_global"), asNO_FUNCTION); // no module yet
    ASSERT_TRUE(host.build_module_from({{"a", "int runs = 0; void f() { runs++; } void g(int) {} void g(float) {}"}}));
    EXPECT_EQ(host.call_function("missing"), asNO_FUNCTION);
    // g has two overloads, so the name alone does not pick one and neither runs.
    EXPECT_EQ(host.call_function("g"), asNO_FUNCTION);
    EXPECT_EQ(global_int(host, "runs"), 0);
    EXPECT_EQ(host.call_function("f"), asEXECUTION_FINISHED);
    EXPECT_EQ(global_int(host, "runs"), 1);
}

TEST_F(ScriptHost, ScriptExceptionEndsOnlyThatCall) {
    script_host_t host;
    ASSERT_TRUE(host.init());
    // The array is empty, so index 3 is out of bounds and raises a script exception, not a C++
    // one.
    ASSERT_TRUE(host.build_module_from({{"a", "int[] a; int ok = 0; void bad() { a[3] = 1; } void good() { ok = 1; }"}}));
    EXPECT_EQ(host.call_function("bad"), asEXECUTION_EXCEPTION);
    // The exception must not stick to the context or the host: the next call runs normally.
    EXPECT_EQ(host.call_function("good"), asEXECUTION_FINISHED);
    EXPECT_EQ(global_int(host, "ok"), 1);
}

TEST_F(ScriptHost, BuildErrorIsFormattedWithSectionRowAndColumn) {
    script_host_t host;
    ASSERT_TRUE(host.init());
    EXPECT_FALSE(host.build_module_from({{"-1234567", "void f()\n{\n  int x = ;\n}\n"}}));
    // A failed build leaves no half-built default module to be called by accident.
    EXPECT_EQ(host.engine->GetModule(nullptr), nullptr);
    ASSERT_FALSE(messages.empty());
    // The last message is taken because the engine may first send a line saying which function it
    // is compiling.
    const std::string& error = messages.back();
    // Row 3 is "  int x = ;" and its semicolon is the 11th character. rfind from position 0
    // matches only at the start of the line.
    EXPECT_EQ(error.rfind("-1234567 [3:11] : ", 0), 0u) << error;
    EXPECT_EQ(error.back(), '\n');
}

TEST_F(ScriptHost, ShutdownTwiceReleasesOnce) {
    script_host_t host;
    ASSERT_TRUE(host.init());
    host.shutdown();
    EXPECT_EQ(host.engine, nullptr);
    EXPECT_EQ(host.get_free_context(), nullptr);
    host.shutdown();
}

} // namespace
