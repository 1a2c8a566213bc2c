// The stage's script timers: a module function run with its owner's handle once its delay has passed in
// scaled stage time.
#include <algorithm>
#include <cstring>

#include "App/application.h"
#include "Game/Scene/kelodrav_scene.h"

namespace {

// The function of the default module by its declaration ("void f(int)"), or by its name alone.
asIScriptFunction* find_timer_function(const char* function) {
    if (!application || !application->script_host.engine || !function || !*function)
        return nullptr;
    asIScriptModule* module = application->script_host.engine->GetModule(nullptr, AngelScript::asGM_ONLY_IF_EXISTS);
    if (!module)
        return nullptr;
    if (std::strchr(function, '('))
        return module->GetFunctionByDecl(function);
    return module->GetFunctionByName(function);
}

// The owner's handle is its one argument.
bool takes_one_handle(asIScriptFunction* f) {
    if (!f || f->GetParamCount() != 1)
        return false;
    int type = 0;
    f->GetParam(0, &type);
    return type == AngelScript::asTYPEID_INT32 || type == AngelScript::asTYPEID_UINT32;
}

} // namespace

void kelodrav_scene_t::add_script_timer(entity_t* owner, const char* function, float delay) {
    asIScriptFunction* f = find_timer_function(function);
    // Without such a function there is nothing to run: the timer is not kept.
    if (!takes_one_handle(f))
        return;
    script_timers.push_back({delay, f->GetId(), owner ? owner->id : 0u});
}

void kelodrav_scene_t::run_script_timers() {
    // Only the timers held when the pass begins: one that a fired function adds (itself again, with a
    // delay of 0) waits for the next frame instead of firing in this pass for ever. The added ones sit
    // behind the first `count`.
    size_t count = script_timers.size();
    for (size_t i = 0; i < count;) {
        script_timer_t& t = script_timers[i];
        t.time -= scaled_dt;
        if (!(t.time <= 0.0f)) {
            ++i;
            continue;
        }
        const script_timer_t fired = t;
        // The last of the held timers takes its place, and the last added one takes that one's.
        t = script_timers[count - 1];
        script_timers[count - 1] = script_timers.back();
        script_timers.pop_back();
        --count;
        // The module may have been built again since: a function of another kind is not run.
        asIScriptEngine* engine = application ? application->script_host.engine : nullptr;
        asIScriptFunction* f = engine ? engine->GetFunctionById(fired.function) : nullptr;
        asIScriptContext* context = f && takes_one_handle(f) ? application->script_host.get_free_context() : nullptr;
        if (context && context->Prepare(f) >= 0) {
            context->SetArgDWord(0, fired.owner);
            context->Execute();
            context->Unprepare();
        }
        // The function may have started the stage again, which empties the list.
        count = std::min(count, script_timers.size());
    }
}
