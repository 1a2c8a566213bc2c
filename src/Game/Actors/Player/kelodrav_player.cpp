#include "Game/Actors/Player/kelodrav_player.h"

KD_ENTITY_FACTORY(kelodrav_player_t, model_t, "Icons\\player.png") {}
