// Scene documents of lights and model entities: a .bson document built into an entity tree, activated
// under an application that has loaded models, then run for frames on the game clock (optionally inside a
// stage with a time scale), with messages from the document sent to the tree between frames and the light
// layer gathered after each; then cloned, the clone run, and both deactivated and deleted. The root's
// property object may steer the run: "fuzz_frames" (0 to 64), "fuzz_stage" (the enemy time scale; no
// stage without it), "fuzz_force" (activate with force) and "fuzz_messages", an array of parameter objects
// with "message" (the message name) and "to" (an entity name; every entity without it). After every
// frame, lights must be in the render world exactly while active, model_t instances in the model list
// exactly while active and bound, once each and at their index, and the light table must hold at most
// 255 lights of layers 0 to 3 in LIGHTINDEX and nothing from another layer. Deleted, nothing may stay listed.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Json/json_bson.h"
#include "Render/light.h"
#include "Render/light_table.h"
#include "Render/model_entity.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "fuzz_target.h"

namespace {

constexpr int max_frames = 64;

// Node 1 moves along X, node 2 turns; node 1 has a mesh box, so the bounds move with the pose.
model_file_animation_t animation(const char* name, float length, float rate) {
    model_file_animation_t a;
    a.name = name;
    a.length = length;
    a.rate = rate;
    for (uint32_t node : {1u, 2u}) {
        model_file_track_t t;
        t.node = node;
        t.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
        t.rotations = {{0, 0, 0, 1}, {0, 0.7071068f, 0, 0.7071068f}};
        t.scales = {{1, 1, 1}};
        a.tracks.push_back(t);
    }
    return a;
}

void load(const char* name, std::vector<model_file_animation_t> animations) {
    model_file_t file;
    file.nodes.resize(3);
    file.nodes[0].name = "root";
    file.nodes[0].subtree = 3;
    file.nodes[1].name = "body";
    file.nodes[1].parent = 0;
    file.nodes[1].subtree = 2;
    model_file_mesh_t mesh;
    mesh.bounds.min = {-1, -1, -1};
    mesh.bounds.max = {1, 1, 1};
    file.nodes[1].mesh = mesh;
    file.nodes[2].name = "gun";
    file.nodes[2].parent = 1;
    file.has_animations = !animations.empty();
    file.animations = std::move(animations);
    const std::vector<uint8_t> bytes = model_file_write(file);
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    qor3d::load_model(stringhash(name), stream, 0);
    if (!qor3d::find_model(stringhash(name)))
        __builtin_trap();
}

struct fuzz_world_t {
    application_t app;
    kelodrav_scene_t stage;
    std::vector<float4> colours = std::vector<float4>(qor3d::light_table_capacity);
    std::vector<float4> positions = std::vector<float4>(qor3d::light_table_capacity);
    std::vector<int32_t> layers = std::vector<int32_t>(qor3d::light_table_capacity);
    uint32_t count = 0;

    fuzz_world_t() {
        entity_id_map_reserve_zero();
        link_class_tree();
        application = &app;
        // "models/fuzz": walk, run, an animation of no length and one that loops from activation in
        // "models/fuzz_loop", none in "models/fuzz_still".
        load("models/fuzz", {animation("walk", 2, 1), animation("run", 0.5f, 4), animation("blink", 0, 0)});
        load("models/fuzz_loop", {animation("autoloop-anim", 1, 2), animation("walk", 2, 1)});
        load("models/fuzz_still", {});
    }
    ~fuzz_world_t() {
        current_stage = nullptr;
        qor3d::release_resources(0);
        application = nullptr;
    }
};

bool listed_once(const std::vector<qor3d::renderobject_t*>& objects, const qor3d::renderobject_t* o) {
    return std::count(objects.begin(), objects.end(), o) == 1;
}

// Every light and model of the tree against the lists.
void check_tree(fuzz_world_t& w, entity_t* root) {
    const render_world_t& world = w.app.render_world;
    for (entity_t* e = root; e; e = e->next_in_tree(root)) {
        if (e->is_kind_of(light_t::static_class_index())) {
            const auto* l = static_cast<light_t*>(e);
            const bool listed = std::find(world.objects.begin(), world.objects.end(), &l->object) != world.objects.end();
            if (listed != e->is_active() || (listed && !listed_once(world.objects, &l->object)))
                __builtin_trap();
        } else if (e->is_kind_of(model_t::static_class_index())) {
            const model_data_t& m = static_cast<model_t*>(e)->model;
            const bool listed = m.render_list == &world.models;
            if (listed != (e->is_active() && !m.nodes.empty()))
                __builtin_trap();
            if (listed && (m.render_index >= world.models.size() || world.models[m.render_index] != &m ||
                           std::count(world.models.begin(), world.models.end(), &m) != 1))
                __builtin_trap();
            if (!listed && std::count(world.models.begin(), world.models.end(), &m) != 0)
                __builtin_trap();
        }
    }
}

// The lights of the trees that are in the render world drawn in LIGHTINDEX, then in two other layers
// that must add nothing. (Only lights: other render objects may need a device to draw.)
void gather(fuzz_world_t& w, std::initializer_list<entity_t*> roots) {
    std::vector<qor3d::light_t*> lights;
    const auto& objects = w.app.render_world.objects;
    for (entity_t* root : roots)
        for (entity_t* e = root; e; e = e->next_in_tree(root))
            if (e->is_kind_of(light_t::static_class_index())) {
                qor3d::light_t* o = &static_cast<light_t*>(e)->object;
                if (std::find(objects.begin(), objects.end(), o) != objects.end())
                    lights.push_back(o);
            }
    qor3d::begin_light_gather(w.colours.data(), w.positions.data(), w.layers.data(), &w.count);
    for (qor3d::light_t* o : lights)
        o->draw(0);
    const uint32_t lit = w.count;
    if (lit > qor3d::light_table_capacity)
        __builtin_trap();
    for (uint32_t i = 0; i < lit; ++i)
        if (w.layers[i] < 0 || w.layers[i] > 3)
            __builtin_trap();
    for (qor3d::light_t* o : lights) {
        o->draw(1);
        o->draw(17);
    }
    if (w.count != lit)
        __builtin_trap();
}

void send(entity_t* root, const json_object_t& params) {
    const json_value_t* message = params.find(name_hash("message"));
    const json_value_t* to = params.find(name_hash("to"));
    if (!message || !message->string())
        return;
    const stringhash name = hash_string(*message->string());
    std::vector<entity_t*> targets;
    for (entity_t* e = root; e; e = e->next_in_tree(root))
        if (!to || !to->string() || e->name == hash_string(*to->string()))
            targets.push_back(e);
    // A copy per entity: a handler may keep nothing of it, but must not see another's changes either.
    for (entity_t* e : targets) {
        json_object_t copy(params);
        e->handle_message(name, &copy);
    }
}

// Frames of the tree; `other`, when given, is drawn with it.
void run(fuzz_world_t& w, entity_t* root, entity_t* other, int frames, const json_array_t* messages) {
    for (int f = 0; f < frames; ++f) {
        w.app.game_time += w.app.step;
        root->update_tree();
        gather(w, {root, other});
        check_tree(w, root);
        if (messages && size_t(f) < messages->size())
            if (const json_object_t* p = messages->elements[size_t(f)].object())
                send(root, *p);
        check_tree(w, root);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_world_t w;
    auto doc = json_read_bson(data, size);
    if (!doc)
        return 0;
    entity_t* root = create_from_document(*doc);
    if (!root)
        return 0;

    const json_object_t* controls = doc->members.front().value.object();
    int32_t frames = 8;
    uint8_t force = 0;
    const json_array_t* messages = nullptr;
    current_stage = nullptr;
    if (controls) {
        if (const json_value_t* v = controls->find(name_hash("fuzz_frames")))
            read_int_value(*v, frames);
        if (const json_value_t* v = controls->find(name_hash("fuzz_stage"));
            v && read_float_value(*v, w.stage.time_scale))
            current_stage = &w.stage;
        if (const json_value_t* v = controls->find(name_hash("fuzz_force")))
            read_bool_value(*v, force);
        if (const json_value_t* v = controls->find(name_hash("fuzz_messages")))
            messages = v->array();
    }
    frames = std::clamp(frames, 0, max_frames);
    w.app.game_time = 0.0f;

    root->activate(force != 0);
    check_tree(w, root);
    run(w, root, nullptr, frames, messages);

    // A clone is outside the lists until it is activated; then it runs beside the original.
    entity_t* copy = root->clone_tree();
    check_tree(w, copy);
    copy->activate(true);
    run(w, copy, root, std::min(frames, 4), nullptr);
    check_tree(w, root);
    destroy_tree(copy);
    check_tree(w, root);

    root->deactivate();
    check_tree(w, root);
    if (!w.app.render_world.objects.empty() || !w.app.render_world.models.empty())
        __builtin_trap();
    root->activate(true);
    destroy_tree(root); // deleted while active: everything leaves
    if (!w.app.render_world.objects.empty() || !w.app.render_world.models.empty())
        __builtin_trap();
    current_stage = nullptr;
    return 0;
}
