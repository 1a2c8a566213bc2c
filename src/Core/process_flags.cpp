/*
 * Defines both flags, constant-initialised to false before any dynamic initialiser runs.
 */
#include "Core/process_flags.h"

std::atomic<bool> quit_requested{false};
std::atomic<bool> app_inactive{false};
