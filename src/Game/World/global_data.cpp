#include "Game/World/global_data.h"

kdr_global_data_t* kdr_global_data = nullptr;

// Temporary: the run state does not exist yet, so there is nothing to reset.
void kdr_global_data_t::start_new_game(int32_t, int32_t, int32_t) {}
