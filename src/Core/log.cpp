/*
 * Gives the console_log declared in the header its single shared definition.
 */
#include "Core/log.h"

console_log_t console_log;
