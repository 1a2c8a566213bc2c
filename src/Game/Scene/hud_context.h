#pragma once
// What the HUD reads of the game around it, with the neutral answers it takes when a part is missing:
// the global game data (its defaults when there is none) and the frontend's record.
#include <cstdint>

#include "Game/World/GlobalData/global_data.h"
#include "Gui/frontend_state.h"

// The global game data, or a record of its defaults while there is none.
const kdr_global_data_fields_t& hud_game_data();
// The frontend's audio pause mask (0 without the frontend).
inline uint32_t hud_audio_pause_mask() { return frontend_state ? frontend_state->audio_pause_mask : 0; }
inline bool hud_focus_lost() { return frontend_state && frontend_state->focus_lost; }
// The last input device: 0 a pad, 1 the mouse, 2 the keyboard (the keyboard without the frontend).
inline int32_t hud_last_input_device() { return frontend_state ? frontend_state->last_input_device : 2; }
