#include "Game/Scene/kelodrav_scene.h"

kelodrav_scene_t* current_stage = nullptr;

KD_ENTITY_FACTORY(kelodrav_scene_t, scene_t, "Icons\\scene.png") {}
