#pragma once
// The model property kind: a member that names a loaded model and binds an instance of it.
//
//     add_mesh_property(this, "object", &model_t::model);
#include "Core/property_types.h"
#include "Render/model_data.h"

// A model name (its case and slashes kept, the extension dropped) or its hash binds the model; an empty
// name or hash 0 clears the instance.
bool read_mesh_value(const json_value_t& v, model_data_t& out);

class mesh_property_t : public rule_property_t<model_data_t, read_mesh_value> {
public:
    using rule_property_t::rule_property_t;

protected:
    void copy_member(model_data_t& to, const model_data_t& from) const override { to.assign(from); }
};

template <class X>
void add_mesh_property(entity_metaobject_t* m, const char* name, model_data_t X::*member, const file_hint_t* hint = nullptr) {
    add_bound_property<mesh_property_t>(m, name, property_mesh, member, hint);
}
