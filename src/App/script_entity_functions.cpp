// The script group "entity": finding entities by name, walking the tree, activation, messages, and
// the current placement of GUI elements and GUI textures. Scripts hold entities as handles, which are
// entity ids: every handle is looked up in the id map and checked for the class a function needs, so
// 0, a deleted entity or one of another class makes the call do nothing and return 0.
#include <cstring>
#include <new>
#include <string>

#include "App/application.h"
#include "App/json_script.h"
#include "App/ortho_transform.h"
#include "App/script_registration.h"
#include "Core/Math/matrix.h"
#include "Core/entity.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_texture.h"

using namespace AngelScript;

namespace {

// Script values sit in the engine's memory at 4-byte alignment: read and written by copy.
template <class T>
T load(const void* address) {
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}
template <class T>
void result(asIScriptGeneric* g, const T& value) {
    new (g->GetAddressOfReturnLocation()) T(value);
}

entity_t* entity_arg(asIScriptGeneric* g, asUINT i) { return entity_id_map_lookup(uint32_t(g->GetArgDWord(i))); }
gui_elem_t* gui_arg(asIScriptGeneric* g, asUINT i) { return as_gui_elem(entity_arg(g, i)); }
gui_texture_t* texture_arg(asIScriptGeneric* g, asUINT i) {
    entity_t* e = entity_arg(g, i);
    return e && e->is_kind_of(gui_texture_t::static_class_index()) ? static_cast<gui_texture_t*>(e) : nullptr;
}
void return_handle(asIScriptGeneric* g, const entity_t* e) { g->SetReturnDWord(e ? e->id : 0); }
// The run-time hash of a script string, up to its first NUL.
stringhash name_arg(asIScriptGeneric* g, asUINT i) { return hash_string(std::string(script_string_arg(g, i))); }
entity_t* root_scene() { return application ? application->root_scene : nullptr; }

void make_ortho(asIScriptGeneric* g) { result(g, make_ortho_transform(load<float4x4>(g->GetArgAddress(0)))); }

// The script log and the debug text are silent in this program.
void script_log(asIScriptGeneric*) {}
void print_debug_text(asIScriptGeneric*) {}

void get_entity_from(asIScriptGeneric* g) {
    const uint32_t root_id = uint32_t(g->GetArgDWord(0));
    entity_t* root = root_id == 0 ? root_scene() : entity_id_map_lookup(root_id);
    return_handle(g, root ? root->find_by_name_hash(name_arg(g, 1)) : nullptr);
}

void get_entity(asIScriptGeneric* g) {
    entity_t* root = root_scene();
    return_handle(g, root ? root->find_by_name_hash(name_arg(g, 0)) : nullptr);
}

void activate(asIScriptGeneric* g) {
    if (entity_t* e = entity_arg(g, 0))
        e->activate_now(false);
}

void deactivate(asIScriptGeneric* g) {
    if (entity_t* e = entity_arg(g, 0))
        e->deactivate();
}

void is_entity_active(asIScriptGeneric* g) {
    const entity_t* e = entity_arg(g, 0);
    g->SetReturnByte(e && e->is_active() ? 1 : 0);
}

// Entities keep only the hash of their name.
void get_entity_name(asIScriptGeneric* g) { script_return_string(g, "sukka"); }

void get_child(asIScriptGeneric* g) {
    const entity_t* e = entity_arg(g, 0);
    return_handle(g, e ? e->first_child : nullptr);
}

void get_next(asIScriptGeneric* g) {
    const entity_t* e = entity_arg(g, 0);
    return_handle(g, e ? e->next_sibling : nullptr);
}

void get_prev(asIScriptGeneric* g) {
    const entity_t* e = entity_arg(g, 0);
    return_handle(g, e ? e->prev_sibling : nullptr);
}

void get_parent(asIScriptGeneric* g) {
    const entity_t* e = entity_arg(g, 0);
    return_handle(g, e ? e->parent : nullptr);
}

// The pre-order successor of act within root's subtree; from outside it the walk ends at the top.
void get_next_po(asIScriptGeneric* g) {
    const entity_t* act = entity_arg(g, 0);
    const entity_t* root = entity_arg(g, 1);
    return_handle(g, act && root ? act->next_in_tree(root) : nullptr);
}

// Delivered at once, with the script's map as the parameters.
void send_message(asIScriptGeneric* g) {
    entity_t* receiver = entity_arg(g, 0);
    if (!receiver)
        return;
    const stringhash message(uint32_t(g->GetArgDWord(1)));
    const script_map_t map = load<script_map_t>(g->GetArgAddress(2));
    receiver->handle_message(message, map.get());
}

void set_guielem_pos(asIScriptGeneric* g) {
    if (gui_elem_t* e = gui_arg(g, 0))
        e->set_position(load<float3>(g->GetArgAddress(1)));
}

void set_guielem_visibility(asIScriptGeneric* g) {
    if (gui_elem_t* e = gui_arg(g, 0))
        e->set_visible(g->GetArgByte(1) != 0);
}

void get_guielem_color(asIScriptGeneric* g) {
    const gui_elem_t* e = gui_arg(g, 0);
    result(g, e ? e->get_color() : float4{0, 0, 0, 0});
}

void set_guielem_color(asIScriptGeneric* g) {
    if (gui_elem_t* e = gui_arg(g, 0))
        e->set_color(load<float4>(g->GetArgAddress(1)));
}

void set_texture_width(asIScriptGeneric* g) {
    if (gui_texture_t* t = texture_arg(g, 0))
        t->set_width(g->GetArgFloat(1));
}

void set_texture_texture(asIScriptGeneric* g) {
    if (gui_texture_t* t = texture_arg(g, 0))
        t->set_texture(name_arg(g, 1));
}

void set_texture_height(asIScriptGeneric* g) {
    if (gui_texture_t* t = texture_arg(g, 0))
        t->set_height(g->GetArgFloat(1));
}

[[maybe_unused]] const bool entity_functions_queued = (queue_entity_script_functions(), true);

} // namespace

void queue_entity_script_functions() {
    script_function_group = "entity";
    queue_script_function("float4x4 make_ortho(const float4x4& in)", make_ortho);
    queue_script_function("void script_log(const string& in)", script_log);
    queue_script_function("void print_debug_text(int x,int y,const string& in)", print_debug_text);
    queue_script_function("int get_entity(int root, const string& in)", get_entity_from);
    queue_script_function("int get_entity(const string& in)", get_entity);
    queue_script_function("void activate(int)", activate);
    queue_script_function("void deactivate(int)", deactivate);
    queue_script_function("bool is_entity_active(int)", is_entity_active);
    queue_script_function("string get_entity_name(int e)", get_entity_name);
    queue_script_function("int get_child(int parent)", get_child);
    queue_script_function("int get_next(int sibling)", get_next);
    queue_script_function("int get_next_po(int act,int root)", get_next_po);
    queue_script_function("int get_prev(int sibling)", get_prev);
    queue_script_function("int get_parent(int child)", get_parent);
    queue_script_function("void send_message(int receiver,int message,map& in param)", send_message);
    queue_script_function("void set_guielem_pos(int entity_id,float3 &in)", set_guielem_pos);
    queue_script_function("void set_guielem_visibility(int entity_id,bool on)", set_guielem_visibility);
    queue_script_function("float4 get_guielem_color(int eid)", get_guielem_color);
    queue_script_function("void set_guielem_color(int eid, float4 &in)", set_guielem_color);
    queue_script_function("void set_texture_width(int entity_id,float width)", set_texture_width);
    queue_script_function("void set_texture_texture(int entity_id,const string& in)", set_texture_texture);
    queue_script_function("void set_texture_height(int entity_id,float height)", set_texture_height);
}
