/*
 * Defines the one shared hook table, its pointers initially all null.
 */
#include "Gui/gui_hooks.h"

gui_hooks_t gui_hooks;
