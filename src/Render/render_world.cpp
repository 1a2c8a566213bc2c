#include "Render/render_world.h"

#include "Core/binary_stream.h"

namespace qor3d {

bool renderobject_t::read(binary_stream_t& stream) {
    float corners[6];
    if (stream.read(corners, sizeof corners, 2) != sizeof corners)
        return false;
    bounds.min = {corners[0], corners[1], corners[2]};
    bounds.max = {corners[3], corners[4], corners[5]};
    return true;
}

} // namespace qor3d

void render_world_t::remove_object(qor3d::renderobject_t* o) {
    for (qor3d::renderobject_t*& slot : objects) {
        if (slot == o) {
            slot = objects.back();
            objects.pop_back();
            return;
        }
    }
}
