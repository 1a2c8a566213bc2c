/*
 * Holds the single hook table, with every hook null at first.
 */
#include "Game/frontend_link.h"

frontend_hooks_t frontend_hooks;
