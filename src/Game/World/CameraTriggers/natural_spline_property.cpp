/*
 * Turns one document object into key arrays and passes them to set_keys. The spline is not touched
 * until every key read has parsed, so an early return leaves it as it was.
 */
#include "Game/World/CameraTriggers/natural_spline_property.h"

#include <algorithm>

bool read_natural_spline_value(const json_value_t& v, natural_spline_t& out) {
    const json_object_t* o = v.object();
    const json_value_t* keys = o ? o->find(name_hash("keys")) : nullptr;
    const json_array_t* list = keys ? keys->array() : nullptr;
    if (!list)
        return false;
    const size_t n = std::min(list->size(), natural_spline_max_keys);
    std::vector<float3> positions(n), rotations(n);
    std::vector<float> times(n);
    for (size_t i = 0; i < n; ++i) {
        const json_object_t* key = list->elements[i].object();
        if (!key)
            return false;
        const json_value_t* pos = key->find(name_hash("pos"));
        const json_value_t* time = key->find(name_hash("time"));
        if (!pos || !time || !read_float3_value(*pos, positions[i]) || !read_float_value(*time, times[i]))
            return false;
        // "rot" is optional and is read first, so that the single angles below can each replace
        // one component of it.
        if (const json_value_t* rot = key->find(name_hash("rot")); rot && !read_float3_value(*rot, rotations[i]))
            return false;
        float angle;
        if (const json_value_t* yaw = key->find(name_hash("yaw"))) {
            if (!read_float_value(*yaw, angle))
                return false;
            // The single angles are stored negated, and yaw is also turned by a quarter: yaw 0 is
            // stored as -90, yaw 90 as -180.
            rotations[i].x = -angle - 90.0f;
        }
        if (const json_value_t* pitch = key->find(name_hash("pitch"))) {
            if (!read_float_value(*pitch, angle))
                return false;
            rotations[i].y = -angle;
        }
        if (const json_value_t* roll = key->find(name_hash("roll"))) {
            if (!read_float_value(*roll, angle))
                return false;
            rotations[i].z = -angle;
        }
    }
    uint8_t closed = 0;
    if (const json_value_t* c = o->find(name_hash("closed")))
        read_bool_value(*c, closed);
    // set_keys can still refuse an empty list or times that do not increase; the spline then keeps
    // its old keys, while the result is true because the document itself was readable.
    out.set_keys(uint32_t(n), positions.data(), rotations.data(), times.data(), closed != 0);
    return true;
}
