/*
 * Registers the logo element as an entity with no properties added.
 */
#include "Gui/gui_logo_changer.h"

KD_ENTITY_FACTORY(gui_logo_changer_t, entity_t, "Icons\\gui.png") {}
