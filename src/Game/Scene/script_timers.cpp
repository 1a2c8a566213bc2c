// The stage's script timers.
#include "Game/Scene/kelodrav_scene.h"

void kelodrav_scene_t::add_script_timer(entity_t* owner, const char* function, float delay) {
    script_timers.push_back({delay, function ? function : "", entity_ref_t<entity_t>(owner)});
}
