/*
 * Checks where a host gets its module from while it starts, using an in-memory file table that
 * each test fills first. Saved bytecode is used when it loads; if it is missing, damaged or
 * rejected by the engine, the .cpp entries are compiled instead. If that build fails too, the host
 * still starts but has no module. Which route was taken shows in the functions found, the counter
 * raised by init_global and the messages caught.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "App/script_bytecode.h"
#include "App/script_host.h"
#include "App/script_registration.h"
#include "Core/file_fixture.h"
#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Core/utility.h"

using namespace AngelScript;

namespace {

const char* const good_a = "int runs = 0;\nvoid init_global() { runs++; }\n";
const char* const good_b = "int from_b() { return 2; }\n";

// Fills the in-memory file table from {path, text} entries, the way "memfile.bin" is read.
class ScriptModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is global, so entries of an earlier test would otherwise be found by this one.
        memfile_clear();
        script_message_observer = [](const char* line) { messages.push_back(line); };
        messages.clear();
    }
    void TearDown() override {
        memfile_clear();
        script_message_observer = nullptr;
    }

    std::string path() const { return scratch_.path("memfile.bin"); }

    // Goes through a real package on disk so that the normal loader is exercised. It must be
    // called before the host's init, which is when the scripts are looked up.
    void table(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::vector<uint8_t> package;
        for (const auto& [name, bytes] : entries)
            ASSERT_TRUE(package_entry_write(package, name, bytes.data(), bytes.size()));
        FILE* f = std::fopen(path().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(package.data(), 1, package.size(), f);
        // Closing writes out the buffered bytes; the loader opens the same path next and has to
        // see all of them.
        std::fclose(f);
        ASSERT_TRUE(memfile_load(path().c_str()));
    }

    // The tests call this before table, so the saving host starts with an empty file table and the
    // module saved is the one built from text.
    static std::string saved_bytecode(const char* text) {
        script_host_t host;
        EXPECT_TRUE(host.init());
        EXPECT_TRUE(host.build_module_from({{"saved", text}}));
        const std::vector<uint8_t> file = host.save_module_bytecode();
        // Built from a byte range and not from a C string, because bytecode may contain zero
        // bytes.
        return std::string(file.begin(), file.end());
    }

    static int global_int(script_host_t& host, const char* name) {
        asIScriptModule* module = host.engine->GetModule(nullptr);
        return *static_cast<int*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName(name)));
    }

    static inline std::vector<std::string> messages;
    scratch_folder_t scratch_{"script_module"};
};

TEST_F(ScriptModule, BuiltFromTheCppEntriesWhenThereIsNoBytecode) {
    // notes.txt lies in the same folder but would not compile, so the build can only succeed if it
    // is left out.
    table({{"scripts/a.cpp", good_a}, {"scripts/notes.txt", "not a script"}, {"scripts/b.cpp", good_b}});
    script_host_t host;
    ASSERT_TRUE(host.init());
    EXPECT_EQ(global_int(host, "runs"), 1);
    EXPECT_NE(host.find_function("from_b"), nullptr);
    EXPECT_EQ(host.engine->GetModule("first_try"), nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScriptModule, SavedBytecodeIsLoadedAndNoSourceIsRead) {
    const std::string bytecode = saved_bytecode("int runs = 0; void init_global() { runs++; } int saved() { return 1; }");
    // The source would not even compile, so a build would show in the messages.
    table({{"scripts/broken.cpp", "void broken( {"}, {"Scripts\\Precompiled_Scripts32.scb", bytecode}});
    script_host_t host;
    ASSERT_TRUE(host.init());
    // The entry was written with capitals and a backslash and is still found, so names match
    // regardless of case and slash direction.
    EXPECT_NE(host.find_function("saved"), nullptr);
    // Loading bytecode runs init_global as a build does, and the count from the saving host is not
    // carried over.
    EXPECT_EQ(global_int(host, "runs"), 1);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(host.engine->GetModule("first_try"), nullptr);
}

TEST_F(ScriptModule, DamagedBytecodeFallsBackToTheBuild) {
    std::string bytecode = saved_bytecode("int saved() { return 1; }");
    // Five bytes are missing at the end, so the file no longer holds what its header announces and
    // the sources are used.
    bytecode.resize(bytecode.size() - 5);
    table({{"scripts/precompiled_scripts32.scb", bytecode}, {"scripts/a.cpp", good_a}});
    script_host_t host;
    ASSERT_TRUE(host.init());
    EXPECT_EQ(host.find_function("saved"), nullptr);
    EXPECT_EQ(global_int(host, "runs"), 1);
    EXPECT_EQ(host.engine->GetModuleCount(), 1u);
}

TEST_F(ScriptModule, BytecodeTheEngineRejectsFallsBackToTheBuild) {
    // Sound file, foreign interface: the saved module calls a function this program does not offer.
    const int32_t count = script_function_count;
    const char* group = script_function_group;
    script_function_group = "gone";
    // The row exists only while the module is saved. The count is put back below, so the host
    // under test never registers gone_function and the engine cannot resolve the call.
    queue_script_function("int gone_function()", [](asIScriptGeneric* g) { g->SetReturnDWord(7); });
    const std::string bytecode = saved_bytecode("int saved() { return gone_function(); }");
    script_function_count = count;
    script_function_group = group;
    // Makes sure something was saved; an empty file would also lead to the build, but for another
    // reason.
    ASSERT_GT(bytecode.size(), script_bytecode_header_size);

    table({{"scripts/precompiled_scripts32.scb", bytecode}, {"scripts/a.cpp", good_a}});
    script_host_t host;
    ASSERT_TRUE(host.init());
    EXPECT_EQ(host.find_function("saved"), nullptr);
    EXPECT_EQ(global_int(host, "runs"), 1);
    // The half-loaded module was replaced by the build and then took the empty name.
    EXPECT_EQ(host.engine->GetModuleCount(), 1u);
    EXPECT_EQ(host.engine->GetModule("first_try"), nullptr);
}

TEST_F(ScriptModule, BuildErrorNamesTheEntryByItsSignedNameHash) {
    // One broken entry is enough: a.cpp compiles, yet neither file's functions become available.
    table({{"scripts/a.cpp", good_a}, {"scripts/zz_bad.cpp", "void f()\n{\n  int x = ;\n}\n"}});
    script_host_t host;
    ASSERT_TRUE(host.init()); // no module is not a start-up error
    EXPECT_EQ(host.engine->GetModule(nullptr), nullptr);
    EXPECT_EQ(host.call_function("init_global"), asNO_FUNCTION);
    // The section name is the entry's name hash printed as a signed number, so the test computes
    // the same hash to know what to expect.
    const int32_t section = int32_t(package_entry_hashes("scripts/zz_bad.cpp").name_hash);
    // This entry name has a hash with the top bit set; with a positive one, signed and unsigned
    // printing would look alike and prove nothing.
    ASSERT_LT(section, 0); // the signed form is the one printed
    const std::string expected = std::to_string(section) + " [3:11] : ";
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind(expected, 0), 0u) << messages.back();
}

TEST_F(ScriptModule, SourceReadsUpToItsFirstNul) {
    // The length is given because the text would otherwise end at the NUL: 6 characters, the NUL
    // and 7 more make 14.
    table({{"scripts/a.cpp", std::string("int x;\0garbage", 14)}});
    EXPECT_EQ(read_script_source(stringhash("scripts/a"), stringhash("cpp")), "int x;");
    // A missing entry reads as an empty text, the same as an empty file would.
    EXPECT_EQ(read_script_source(stringhash("scripts/missing"), stringhash("cpp")), "");
}

} // namespace
