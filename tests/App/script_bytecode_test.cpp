/*
 * Compiles a module in one host, saves it as bytes and feeds those bytes, whole or damaged, to a
 * second host. The whole file must load and run init_global, and a damaged copy must be refused
 * with no module left behind. The last test drives the byte reader alone over three bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "App/script_bytecode.h"
#include "App/script_host.h"

using namespace AngelScript;

namespace {

const char* const source = "int runs = 0; void init_global() { runs++; } int answer() { return 42; }";

std::vector<uint8_t> saved_file() {
    script_host_t host;
    EXPECT_TRUE(host.init());
    EXPECT_TRUE(host.build_module_from({{"a", source}}));
    return host.save_module_bytecode();
}

int run_int(script_host_t& host, const char* name) {
    asIScriptContext* context = host.get_free_context();
    context->Prepare(host.find_function(name));
    EXPECT_EQ(context->Execute(), asEXECUTION_FINISHED);
    // The result is read straight after Execute, before another call can take the context again.
    return int(context->GetReturnDWord());
}

} // namespace

TEST(ScriptBytecode, SavedModuleLoadsIntoAnotherHostAndRunsInitGlobalOnce) {
    const std::vector<uint8_t> file = saved_file();
    ASSERT_GT(file.size(), script_bytecode_header_size);

    script_host_t host;
    ASSERT_TRUE(host.init());
    ASSERT_TRUE(host.load_module_bytecode(file));
    EXPECT_EQ(run_int(host, "answer"), 42);
    asIScriptModule* module = host.engine->GetModule(nullptr);
    // The saving host had already raised its own runs to 1, but bytecode carries code and not the
    // values of globals, so the count starts from 0 here and a 2 would mean init_global ran twice.
    EXPECT_EQ(*static_cast<int*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("runs"))), 1);
    EXPECT_EQ(host.engine->GetModule("first_try"), nullptr);
}

TEST(ScriptBytecode, DamagedOrForeignFilesNeverReachTheEngine) {
    const std::vector<uint8_t> good = saved_file();
    const size_t n = good.size();
    struct damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // Each change works on a fresh copy. The flips use XOR because it changes the byte whatever it
    // held.
    const damage cases[] = {
        {"empty", [](auto& f) { f.clear(); }},
        {"header only", [](auto& f) { f.resize(script_bytecode_header_size); }},
        {"short header", [](auto& f) { f.resize(script_bytecode_header_size - 1); }},
        {"last byte cut", [n](auto& f) { f.resize(n - 1); }},
        {"cut in the middle", [n](auto& f) { f.resize(n / 2); }},
        {"byte appended", [](auto& f) { f.push_back(0); }},
        {"payload byte flipped", [n](auto& f) { f[n - 3] ^= 0x40; }},
        {"first payload byte flipped", [](auto& f) { f[script_bytecode_header_size] ^= 1; }},
        {"foreign magic", [](auto& f) { f[0] = 'X'; }},
        {"other engine version", [](auto& f) { f[4] ^= 1; }},
        {"checksum changed", [](auto& f) { f[12] ^= 1; }},
        {"bare engine bytecode", [](auto& f) { f.erase(f.begin(), f.begin() + script_bytecode_header_size); }},
    };
    script_host_t host;
    ASSERT_TRUE(host.init());
    for (const damage& c : cases) {
        std::vector<uint8_t> file = good;
        c.apply(file);
        EXPECT_FALSE(host.load_module_bytecode(file)) << c.name;
        // GetModule only looks up by default and creates nothing, so null proves the refused file
        // left no module.
        EXPECT_EQ(host.engine->GetModule(nullptr), nullptr) << c.name;
    }
    // The same host still loads the good file after twelve refusals, so it was the files that were
    // refused.
    EXPECT_TRUE(host.load_module_bytecode(good));
}

TEST(ScriptBytecode, ReaderFailsPastTheEndInsteadOfReadingLess) {
    const uint8_t bytes[3] = {1, 2, 3};
    script_bytecode_reader_t reader(bytes);
    uint8_t out[4] = {};
    EXPECT_EQ(reader.Read(out, 2), 0);
    // One byte is left and two are asked for: the read fails and consumes nothing, so the next
    // one-byte read still gets the 3.
    EXPECT_EQ(reader.Read(out, 2), -1);
    EXPECT_EQ(reader.Read(out, 1), 0);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(reader.Read(out, 0), 0);
}
