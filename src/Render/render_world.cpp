#include "Render/render_world.h"

void render_world_t::remove_object(qor3d::renderobject_t* o) {
    for (qor3d::renderobject_t*& slot : objects) {
        if (slot == o) {
            slot = objects.back();
            objects.pop_back();
            return;
        }
    }
}
