/*
 * Resolves a JSON string or number to one hash, then binds or clears the instance by it; an object
 * or array is refused with `out` untouched.
 */
#include "Render/model_property.h"

#include "Core/string_utils.h"

bool read_mesh_value(const json_value_t& v, model_data_t& out) {
    stringhash h;
    if (const std::string* text = v.string())
        h = hash_string(path_strip_extension(*text));
    else if (v.kind() == json_kind_object || v.kind() == json_kind_array)
        return false;
    else
        h = stringhash(v.as_uint());
    if (h.value != 0)
        qor3d::bind_model(out, h);
    else
        out.clear();
    return true;
}
