#pragma once
// The script host: the one script engine of the program, its pool of four contexts for nested
// calls, and the one module, loaded from saved bytecode or built from the script sources of the
// in-memory file table. Main thread only.
#include <angelscript.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Json/stringhash.h"

using AngelScript::asIScriptContext;
using AngelScript::asIScriptEngine;
using AngelScript::asIScriptFunction;
using AngelScript::asIScriptModule;

constexpr int script_context_count = 4;

// Where the saved bytecode is looked for: the in-memory file table first, then the disk.
constexpr const char* script_bytecode_path = "scripts/precompiled_scripts32.scb";

// One script section: its name (as compiler messages print it) and its text.
struct script_source_t {
    std::string section;
    std::string text;
};

struct script_host_t {
    asIScriptEngine* engine = nullptr;
    asIScriptContext* contexts[script_context_count] = {};
    // Empty, or the reason init failed ("refused script declaration: ...").
    std::string startup_error;

    script_host_t() = default;
    script_host_t(const script_host_t&) = delete;
    script_host_t& operator=(const script_host_t&) = delete;
    ~script_host_t() { shutdown(); }

    // Creates the engine, binds every type and queued function, creates the contexts and makes the
    // module ready: from the saved bytecode when there is a sound one, else built from the "cpp"
    // entries of the in-memory file table. False on a start-up error (engine not created, a
    // declaration refused, a full registration table); startup_error names it and it is written to
    // stderr. A missing module is not a start-up error: lookups then find nothing.
    bool init();
    // Releases the contexts, then the engine; a second call does nothing.
    void shutdown();

    // Registers every queued row in queue order; the first refused declaration, or null.
    const char* register_queued_functions();

    // Loads script_bytecode_path; false when it is missing, damaged or rejected.
    bool load_precompiled_module();
    // Loads the module from a saved bytecode file (script_bytecode.h). On success the module becomes
    // the default module and "init_global" runs once; a damaged or foreign file is not handed to
    // the engine.
    bool load_module_bytecode(std::span<const uint8_t> file);
    // The saved bytecode file of the default module; empty when there is none.
    std::vector<uint8_t> save_module_bytecode() const;
    // Builds the module from every "cpp" entry of the in-memory file table; false when there is
    // none or the build fails.
    bool build_module();
    // Builds the module from the given sections. On success the module becomes the default module
    // (the empty name) and "init_global" runs once.
    bool build_module_from(const std::vector<script_source_t>& sources);

    // The function of that name in the default module; null when there is no default module, no
    // such function or several overloads of it.
    asIScriptFunction* find_function(const char* name) const;
    // The first context, in slot order, that is not executing; null when all four are.
    asIScriptContext* get_free_context() const;

    // Runs the function without arguments on a free context and returns the execution result:
    // 0 when it finished, a positive state such as an exception, or a negative code when nothing
    // ran (asNO_FUNCTION for an unknown name, asCONTEXT_ACTIVE when all four contexts are busy).
    int call_function(const char* name);
    int call_function(asIScriptFunction* function);

private:
    bool fail(const std::string& reason);
    // Makes the freshly built or loaded module the default module and runs "init_global".
    void adopt_module(asIScriptModule* module);
};

// The text of an in-memory file table entry up to its first NUL; empty when there is no such entry.
std::string read_script_source(stringhash name, stringhash extension);

// The engine's message callback: formats "%s [%d:%d] : %s\n" (section, row, column, text) and
// hands it to the silent debug output, and to script_message_observer when one is set.
void script_message_callback(const AngelScript::asSMessageInfo* message, void* unused);
extern void (*script_message_observer)(const char* line);
