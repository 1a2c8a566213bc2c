#include "Game/World/Collision/script_entity.h"

#include "App/application.h"
#include "App/json_script.h"
#include "Core/property_types.h"

using namespace AngelScript;

KD_ENTITY_FACTORY(kdr_script_entity_t, entity_t, "Icons\\script.png") {
    add_string_property(this, "init_function", &kdr_script_entity_t::init_function);
    add_string_property(this, "update_function", &kdr_script_entity_t::update_function);
    add_string_property(this, "exit_function", &kdr_script_entity_t::exit_function);
    add_string_property(this, "message_handler_function", &kdr_script_entity_t::message_handler_function);
    add_json_property(this, "param", &kdr_script_entity_t::param);
}

namespace {

script_function_ref_t resolve(const std::string& name) {
    if (name.empty() || !application)
        return {};
    return script_function_ref_t(application->script_host.find_function(name.c_str()));
}

} // namespace

void kdr_script_entity_t::post_load() {
    entity_t::post_load();
    init_id = resolve(init_function);
    update_id = resolve(update_function);
    exit_id = resolve(exit_function);
    message_id = resolve(message_handler_function);
    // The script's maps name these objects by serial; given now, while the stage loads, the first call
    // in play takes no memory.
    json_object_serial(&state);
    json_object_serial(&param);
}

void kdr_script_entity_t::call(const script_function_ref_t& f, const stringhash* message, message_params_t* params) {
    if (!f || !application)
        return;
    // All four contexts busy (a fifth nested call): skipped.
    asIScriptContext* context = application->script_host.get_free_context();
    if (!context || context->Prepare(f.get()) < 0)
        return;
    // The maps are handles on the entity's own objects, so a parameter taken by value still reaches them.
    // A message without parameters comes as a null handle, which reads as empty.
    script_map_t state_map = script_map_t::of(&state);
    script_map_t param_map = script_map_t::of(&param);
    script_map_t params_map = script_map_t::of(params);
    context->SetArgDWord(0, id);
    context->SetArgObject(1, &state_map);
    context->SetArgObject(2, &param_map);
    if (message) {
        context->SetArgDWord(3, message->value);
        context->SetArgObject(4, &params_map);
    }
    // A script error or exception ends this call only.
    context->Execute();
}

void kdr_script_entity_t::on_activated() {
    state.members.clear();
    call(init_id);
}

void kdr_script_entity_t::update() { call(update_id); }

void kdr_script_entity_t::on_deactivated() { call(exit_id); }

int kdr_script_entity_t::handle_message(const stringhash& message, message_params_t* params) {
    call(message_id, &message, params);
    return entity_t::handle_message(message, params);
}
