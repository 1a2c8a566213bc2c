// The script group "sz": the stage script clears the debris streams it spawned.
#include "App/script_registration.h"
#include "Game/Actors/Paths/debris_stream.h"
#include "Game/Scene/kelodrav_scene.h"

namespace {

// "void kill_trash()": every spawned clone whose first child is a debris stream (exact class) is
// deactivated; the stage's upkeep then deletes it. Streams of the document itself stay.
void kill_trash(asIScriptGeneric*) {
    if (!current_stage)
        return;
    const uint32_t stream_class = kdr_aaramlatos_szemeet_t::static_class_index();
    for (size_t i = 0; i < current_stage->spawned.entries.size(); ++i) {
        entity_t* e = current_stage->spawned.entries[i].entity;
        if (e->first_child && e->first_child->class_index() == stream_class)
            e->deactivate();
    }
}

[[maybe_unused]] const bool sz_functions_queued = (queue_sz_script_functions(), true);

} // namespace

void queue_sz_script_functions() {
    script_function_group = "sz";
    queue_script_function("void kill_trash()", kill_trash);
}
