/*
 * Both gamma inputs start neutral, until the settings write them.
 */
#include "Render/gamma_values.h"

float gamma_values[2] = {1.0f, 1.0f};
