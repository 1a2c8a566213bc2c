/*
 * Starts the script engine, binds types and functions to it, makes one script module the default
 * and runs that module's functions on a small pool of contexts. Start-up tries saved bytecode
 * first and falls back to compiling the sources. Both ways create a module under a working name
 * and end in adopt_module, which gives it the empty name that function lookup uses. The contexts
 * must exist before a module is adopted, because adoption already runs a script function.
 */
#include "App/script_host.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptmath.h>
#include <angelscript/scriptstdstring.h>

#include <cstdio>
#include <cstring>

#include "App/json_script.h"
#include "App/math_script.h"
#include "App/script_bytecode.h"
#include "App/script_registration.h"
#include "Core/binary_stream.h"
#include "Core/memfile.h"
#include "Core/utility.h"

using namespace AngelScript;

void (*script_message_observer)(const char* line);

void script_message_callback(const asSMessageInfo* message, void*) {
    const char* line = format_to_temp("%s [%d:%d] : %s\n", message->section, message->row, message->col,
                                      message->message);
    debug_print(line);
    if (script_message_observer)
        script_message_observer(line);
}

// Returns false in every case, so that init can record the reason and leave in one statement. An
// engine already created stays alive until shutdown.
bool script_host_t::fail(const std::string& reason) {
    startup_error = reason;
    std::fprintf(stderr, "script host: %s\n", reason.c_str());
    return false;
}

bool script_host_t::init() {
    startup_error.clear();
    engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (!engine)
        return fail("the script engine could not be created");
    engine->SetMessageCallback(asFUNCTION(script_message_callback), nullptr, asCALL_CDECL);
    // get_ and set_ methods are property accessors without the property keyword, as the game's
    // scripts expect ("m.axisX", "map[i]").
    engine->SetEngineProperty(asEP_PROPERTY_ACCESSOR_MODE, 2);

    RegisterStdString(engine);
    RegisterScriptMath_Generic(engine);
    // refused keeps the first declaration the engine turned down; the later registration steps are
    // skipped once it is set, so the report names the first cause.
    const char* refused = register_float4_script_type(engine);
    if (!refused)
        refused = register_float3_script_type(engine);
    if (!refused)
        refused = register_float4x4_script_type(engine);
    if (!refused)
        RegisterScriptArray(engine, true);
    if (!refused)
        refused = register_json_script_types(engine);
    // The global functions come last because a declaration can name only types the engine already
    // knows.
    if (!refused)
        refused = register_queued_functions();
    // One refused declaration leaves the engine's configuration invalid and every later build
    // fails, so it ends the start-up here.
    if (refused)
        return fail(std::string("refused script declaration: ") + refused);
    // With the capacity of 1024, queueing 1027 rows leaves an overflow of 3, and start-up stops
    // with 3 declarations dropped.
    if (script_function_overflow > 0)
        return fail("script registration table full: " + std::to_string(script_function_overflow) +
                    " declarations dropped");

    // Created before the module, since adopting it runs init_global on one of these. A slot left
    // null is skipped by get_free_context.
    for (asIScriptContext*& context : contexts)
        context = engine->CreateContext();
    // Without either there is no default module; lookups then find nothing and calls run nothing.
    if (!load_precompiled_module())
        build_module();
    return true;
}

bool script_host_t::load_precompiled_module() {
    binary_stream_t stream;
    if (!stream.open(script_bytecode_path, "rb"))
        return false;
    if (stream.size() > script_bytecode_max_size)
        return false;
    std::vector<uint8_t> file(stream.size());
    if (stream.read(file.data(), stream.size()) != stream.size())
        return false;
    return load_module_bytecode(file);
}

std::string read_script_source(stringhash name, stringhash extension) {
    binary_stream_t stream;
    if (!stream.open_package(name, extension))
        return {};
    std::string text(stream.size(), '\0');
    text.resize(stream.read(text.data(), stream.size()));
    text.resize(std::strlen(text.c_str())); // up to the first NUL
    return text;
}

bool script_host_t::build_module() {
    constexpr stringhash cpp = name_hash("cpp");
    // Pins the hash at compile time: if name_hash changed its result, the build would stop here
    // instead of the lookup finding no sources.
    static_assert(cpp.value == 901357021u);
    std::vector<uint32_t> names;
    memfile_collect_by_extension(names, cpp);
    if (names.empty())
        return false;
    std::vector<script_source_t> sources;
    // The section name is the hash printed as a signed number, so 4294967295 appears as -1 in
    // compiler messages. An entry that cannot be opened still adds a section, with empty text.
    for (uint32_t name : names)
        sources.push_back({format_to_temp("%i", int32_t(name)), read_script_source(stringhash(name), cpp)});
    return build_module_from(sources);
}

const char* script_host_t::register_queued_functions() {
    // The table is kept: every host of the process (tests, tools) registers the same interface.
    for (int32_t i = 0; i < script_function_count; ++i) {
        const script_function_entry_t& row = script_function_table[i];
        if (engine->RegisterGlobalFunction(row.declaration, asFUNCTION(row.function), asCALL_GENERIC) < 0)
            return row.declaration;
    }
    return nullptr;
}

void script_host_t::shutdown() {
    for (asIScriptContext*& context : contexts) {
        if (context)
            context->Release();
        context = nullptr;
    }
    if (engine)
        engine->ShutDownAndRelease();
    engine = nullptr;
}

// The order matters: the old default module goes first to free the empty name, the new one takes
// it, and then call_function can find init_global there. The result of that call is ignored, so a
// module without the function is adopted as well.
void script_host_t::adopt_module(asIScriptModule* module) {
    engine->DiscardModule(""); // none at start-up; the error is of no interest
    module->SetName("");
    call_function("init_global");
}

bool script_host_t::build_module_from(const std::vector<script_source_t>& sources) {
    if (!engine)
        return false;
    // Building under a separate name keeps the current default module intact when the build fails;
    // a module left under this name by an earlier failure is replaced.
    asIScriptModule* module = engine->GetModule("first_try", asGM_ALWAYS_CREATE);
    for (const script_source_t& source : sources)
        module->AddScriptSection(source.section.c_str(), source.text.c_str(), source.text.size(), 0);
    if (module->Build() < 0)
        return false;
    adopt_module(module);
    return true;
}

bool script_host_t::load_module_bytecode(std::span<const uint8_t> file) {
    const std::span<const uint8_t> bytecode = script_bytecode_payload(file);
    if (!engine || bytecode.empty())
        return false;
    asIScriptModule* module = engine->GetModule("first_try", asGM_ALWAYS_CREATE);
    // Past the header check the bytes are trusted as program content: the engine does not validate them.
    script_bytecode_reader_t reader(bytecode);
    if (module->LoadByteCode(&reader) < 0)
        return false;
    adopt_module(module);
    return true;
}

std::vector<uint8_t> script_host_t::save_module_bytecode() const {
    asIScriptModule* module = engine ? engine->GetModule(nullptr) : nullptr;
    script_bytecode_writer_t writer;
    if (!module || module->SaveByteCode(&writer) < 0)
        return {};
    return script_bytecode_file(writer.bytes);
}

asIScriptFunction* script_host_t::find_function(const char* name) const {
    if (!engine)
        return nullptr;
    asIScriptModule* module = engine->GetModule(nullptr, asGM_ONLY_IF_EXISTS);
    return module ? module->GetFunctionByName(name) : nullptr;
}

// A context counts as busy only while it executes, so a finished one is reused. If a script
// running on slot 0 leads back into call_function, the inner call gets slot 1; a fifth nested call
// finds none.
asIScriptContext* script_host_t::get_free_context() const {
    for (asIScriptContext* context : contexts)
        if (context && context->GetState() != asEXECUTION_ACTIVE)
            return context;
    return nullptr;
}

int script_host_t::call_function(const char* name) { return call_function(find_function(name)); }

int script_host_t::call_function(asIScriptFunction* function) {
    if (!function)
        return asNO_FUNCTION;
    asIScriptContext* context = get_free_context();
    if (!context)
        return asCONTEXT_ACTIVE;
    const int r = context->Prepare(function);
    if (r < 0)
        return r;
    return context->Execute();
}
