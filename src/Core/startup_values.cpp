/*
 * Defines the process-wide start-up values, all zero until something writes them.
 */
#include "Core/startup_values.h"

startup_values_t startup_values;
uint8_t default_gfx_quality = 0;
