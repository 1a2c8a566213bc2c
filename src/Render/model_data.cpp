#include "Render/model_data.h"

#include "Render/resources.h"

void model_data_t::assign(const model_data_t& other) {
    if (&other == this)
        return;
    nodes = other.nodes;
    bounds = other.bounds;
    model = other.model;
}

void model_data_t::clear() {
    nodes.clear();
    bounds = aabb_t();
    model = stringhash();
    render_list = nullptr;
    render_index = 0;
}

void model_data_t::read(binary_stream_t&) { clear(); }

void model_data_t::set_render_list(model_render_list_t* list) {
    if (list == render_list)
        return;
    // A list emptied behind the instance's back has nothing of it left to remove.
    if (render_list && render_index < render_list->size() && (*render_list)[render_index] == this) {
        model_render_list_t& old = *render_list;
        model_data_t* last = old.back();
        old[render_index] = last;
        last->render_index = render_index;
        old.pop_back();
    }
    if (list) {
        list->push_back(this);
        render_index = uint32_t(list->size() - 1);
    } else {
        render_index = 0;
    }
    render_list = list;
}

void model_data_t::destroy_shared() {}

namespace qor3d {

bool bind_model(model_data_t& instance, stringhash name) {
    model_render_list_t* list = instance.render_list;
    instance.set_render_list(nullptr);
    if (const model_data_t* loaded = find_model(name)) {
        instance.assign(*loaded);
        instance.model = name;
        instance.set_render_list(list);
        return true;
    }
    instance.clear();
    instance.model = name;
    return false;
}

} // namespace qor3d
