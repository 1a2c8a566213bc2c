#include "Game/World/global_data.h"

kdr_global_data_t* kdr_global_data = nullptr;
