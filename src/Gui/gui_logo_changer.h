#pragma once
// The element that plays the logo sequence of the logo scene (named "logo_screen"); it clears
// logos_running when the sequence ends. Temporary: the sequence itself comes with the GUI, so
// only the speed that the logo screen's caller sets exists yet.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class gui_logo_changer_t : public entity_t {
    KD_ENTITY_CLASS(gui_logo_changer_t)
public:
    float speed = 1.0f;
};
