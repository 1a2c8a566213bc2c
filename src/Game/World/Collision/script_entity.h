#pragma once
// kdr_script_entity_t: an entity whose behaviour is written in the script language. Four properties name
// the script functions run when it activates, every frame while it is active, when it deactivates and for
// every message it receives. Each call gets the entity's handle, its state map (the script's own memory,
// kept between calls and emptied at each activation) and its param map (from the scene document):
//     void init(int self, map &in state, map &in param)
//     void on_message(int self, map &in state, map &in param, int message, map &in params)
// Main thread only. Calls nest on the host's free contexts; a call when all are busy is skipped.
#include <cstdint>
#include <string>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/World/Collision/script_function_ref.h"
#include "Json/json_value.h"

class kdr_script_entity_t : public entity_t {
    KD_ENTITY_CLASS(kdr_script_entity_t)
public:
    // Empties the state, then runs the init function.
    void on_activated() override;
    void update() override;
    void on_deactivated() override;
    // Resolves the four functions by name, once: an empty name, an unknown one or one the module
    // defines more than once leaves its function null and its call is never made. Gives the state and
    // param their serials.
    void post_load() override;
    // The message handler first, then the entity's own handling ("activate", "deactivate", ...).
    int handle_message(const stringhash& message, message_params_t* params) override;

    // Copies (the factory's copy) deep-copy state and param, so neither frees the other's values.
    json_object_t state;
    script_function_ref_t init_id, update_id, exit_id, message_id;

    // Reflected.
    std::string init_function;
    std::string update_function;
    std::string exit_function;
    std::string message_handler_function;
    json_object_t param;

private:
    // Runs f with the handle, state and param, and with the message when one is given.
    void call(const script_function_ref_t& f, const stringhash* message = nullptr, message_params_t* params = nullptr);
};
