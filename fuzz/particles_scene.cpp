// Scene documents of particle systems: a .bson document built into an entity tree on a headless device
// that holds "particle.mtl" (a TRANSPARENT pass with two vertex and two pixel variants) and a texture,
// activated under an application and run for frames: each frame updates the tree, draws every listed
// particle system in TRANSPARENT, in a layer without a pass and in one past the material's, and sends the
// document's messages; then the tree is cloned both ways (reflected fields, and whole systems through
// their factory), the clones run beside it, and everything is deactivated and deleted. A root of class
// kelodrav_scene_t is the stage being played, so attractors and collision receivers are found in it.
// The root's property object may steer the run: "fuzz_frames" (0 to 64), "fuzz_stage" (the enemy time
// scale; an empty stage of the harness when the root is no stage), "fuzz_player" (the player time scale),
// "fuzz_camera" (a current camera of the harness, with a virtual3d space of its own), "fuzz_language"
// (0 to 9), "fuzz_cinematic", "fuzz_hits" (the harness stage's player covers
// a circle of 1e6 / n around the playfield's centre, so collision queries with a camera reach it), "fuzz_force" and
// "fuzz_messages", an array of objects with "message" and optionally "to" (an entity name).
// After every frame: a system is in the render world once while active and not at all otherwise, and
// holds at most 65,536 particles; deleted, nothing of it stays listed; the device refuses nothing.
// To keep every input quick the harness builds at most 16 systems, runs at most 64 preemission steps
// (the hour-long bound on preemission has a unit test) and ends a run early after 400,000 particle steps.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Core/startup_values.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Json/json_bson.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Window/window.h"
#include "Render/camera_state.h"
#include "Render/device.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/particles.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "fuzz_target.h"
#include "support/fuzz_entries.h"
#include "support/fuzz_files.h"

namespace {

constexpr int max_frames = 64;
constexpr size_t max_systems = 16;
constexpr int32_t max_preemit = 64;
constexpr const char* particle_source = "float4 main() : COLOR { return 1; } // fuzz particles";

intptr_t procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

// Ids and classes before the first entity of the harness.
struct entity_model_start_t {
    entity_model_start_t() {
        entity_id_map_reserve_zero();
        link_class_tree();
    }
};

struct fuzz_world_t {
    entity_model_start_t start;
    std::unique_ptr<application_t> app;
    kelodrav_scene_t stage;
    kelodrav_player_t ship; // the harness stage's only player, when the document asks for hits
    kelodrav_camera_t camera;
    kdr_global_data_t global;
    uint32_t transparent = 0;

    fuzz_world_t() {
        platform::register_window_class({"fuzz particles", procedure});
        platform::window_t* window = platform::create_window({"fuzz particles", "fuzz", 0, 0, 0, 64, 64});
        startup_values.videomode = 1;
        // The start-up writes its settings file into the working folder.
        const std::filesystem::path started_in = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(fuzz_scratch_path("particles")).parent_path());
        const bool started = qorrender::device_init(window);
        std::filesystem::current_path(started_in);
        if (!started)
            __builtin_trap();
        qor3d::resources_init("render");
        // The declaration cache is made now, so that it outlives this world at exit.
        qorrender::clear_vertex_declarations();
        app = std::make_unique<application_t>();
        transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));

        load_text_entry("fuzz_particles.hlsl", particle_source, qor3d::load_hlsl);
        for (uint32_t n = 0; n < 2; ++n) {
            platform::shader_code_layout_t vs;
            vs.inputs = {{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::texcoord, 0, 1},
                         {platform::gpu_declusage::texcoord, 1, 2}, {platform::gpu_declusage::texcoord, 2, 3},
                         {platform::gpu_declusage::color, 0, 4}};
            if (n == 1)
                vs.inputs.push_back({platform::gpu_declusage::texcoord, 3, 5});
            serve(qor3d::shader_cache_file_name("vs_3_0", particle_source, "vs_particle", n), platform::shader_code_write(vs));
            platform::shader_code_layout_t ps;
            ps.vertex = false;
            ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                                    platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
            serve(qor3d::shader_cache_file_name("ps_3_0", particle_source, "ps_particle", n), platform::shader_code_write(ps));
        }
        load_text_entry("fuzz_particles.rsb", R"({"RS_ALPHABLENDENABLE": "TRUE"})", qor3d::load_renderstate_block);
        load_text_entry("particle.mtl", R"({"TRANSPARENT": {"RENDERSTATEBLOCK": "fuzz_particles.rsb",
                                                      "VERTEXSHADER": ["fuzz_particles.hlsl", "vs_particle", 2],
                                                      "PIXELSHADER": ["fuzz_particles.hlsl", "ps_particle", 2]}})",
                  qor3d::load_material);
        const qor3d::material_t* m = qor3d::find_material("particle.mtl");
        if (!m || !m->passes[transparent].complete())
            __builtin_trap();
        platform::dds_image_t image;
        image.width = image.height = 4;
        const std::vector<uint8_t> bytes = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash texture("textures/fuzz/smoke");
        qor3d::load_texture(texture, stream, 0);

        float4x4 v = float4x4::identity_matrix();
        v.axis(0) = {2, 0, 0};
        v.translation() = {10, -5, 300};
        camera.set_virtual3d_to_world(v);
    }
    // Before the graphics stand-in's own state goes at exit.
    ~fuzz_world_t() {
        current_stage = nullptr;
        current_camera = nullptr;
        kdr_global_data = nullptr;
        app.reset();
        application = nullptr;
        qor3d::resources_shutdown();
        qorrender::device_shutdown();
    }
};

bool is_system(const entity_t* e) { return e->is_kind_of(particle_system_t::static_class_index()); }

std::vector<particle_system_t*> systems_of(entity_t* root) {
    std::vector<particle_system_t*> out;
    for (entity_t* e = root; e; e = e->next_in_tree(root))
        if (is_system(e))
            out.push_back(static_cast<particle_system_t*>(e));
    return out;
}

// Particle-system nodes of the document, counted before anything is built.
size_t system_nodes(const json_object_t& object, int depth = 0) {
    if (depth > 64)
        return max_systems + 1;
    size_t n = 0;
    constexpr stringhash plain("particle_system_t"), localised("particle_system_loc_t");
    for (const json_member_t& m : object.members) {
        if (m.key == plain || m.key == localised)
            ++n;
        if (const json_object_t* o = m.value.object())
            n += system_nodes(*o, depth + 1);
        if (n > max_systems)
            return n;
    }
    return n;
}

size_t listed(const fuzz_world_t& w, const qor3d::renderobject_t* o) {
    const auto& objects = w.app->render_world.objects;
    return size_t(std::count(objects.begin(), objects.end(), o));
}

void check(const fuzz_world_t& w, entity_t* root) {
    for (particle_system_t* s : systems_of(root)) {
        if (listed(w, &s->object) != (s->is_active() ? 1u : 0u))
            __builtin_trap();
        if (s->object.particles.size() > particle_limit || s->object.desc != &s->particle_desc)
            __builtin_trap();
        if (s->is_finished() != (!s->object.emitting && s->object.particles.empty()))
            __builtin_trap();
    }
}

// Every listed system of the trees, in the pass's layer and in two it has no pass for.
void draw(fuzz_world_t& w, std::initializer_list<entity_t*> roots) {
    for (entity_t* root : roots)
        for (particle_system_t* s : systems_of(root))
            if (listed(w, &s->object)) {
                for (uint32_t layer : {w.transparent, 0u, 40u})
                    s->object.draw(layer);
                if (qorrender::vertex_shader_variant_index != 0 || qorrender::pixel_shader_variant_index != 0)
                    __builtin_trap(); // given back
            }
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
    for (entity_t* e : targets) {
        json_object_t copy(params);
        e->handle_message(name, &copy);
    }
}

// Particle steps one input may take: large systems end the run early, so that inputs stay quick.
constexpr size_t work_budget = 400000;

void run(fuzz_world_t& w, entity_t* root, entity_t* other, int frames, const json_array_t* messages) {
    size_t work = 0;
    for (int f = 0; f < frames && work < work_budget; ++f) {
        w.app->game_time += w.app->step;
        root->update_tree();
        check(w, root);
        for (entity_t* tree : {root, other})
            for (particle_system_t* s : systems_of(tree))
                work += s->object.particles.size();
        draw(w, {root, other});
        if (messages && size_t(f) < messages->size())
            if (const json_object_t* p = messages->elements[size_t(f)].object())
                send(root, *p);
        check(w, root);
        if (f % 8 == 7) { // a presented frame starts the dynamic buffer over
            qorrender::end_frame(true);
            if (!qorrender::begin_frame())
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_world_t w;
    auto doc = json_read_bson(data, size);
    if (!doc || system_nodes(*doc) > max_systems)
        return 0;

    application = w.app.get();
    current_stage = nullptr;
    current_camera = nullptr;
    kdr_global_data = nullptr;
    w.stage.players[0] = nullptr;
    w.stage.player_count = 0;
    qor3d::reset_camera_state();

    entity_t* root = create_from_document(*doc);
    if (!root)
        return 0;

    const json_object_t* controls = doc->members.front().value.object();
    int32_t frames = 8, language = -1, hits = 0;
    uint8_t force = 0, camera = 0, cinematic = 0;
    float enemy = 1.0f, player = 1.0f;
    bool staged = root->is_kind_of(kelodrav_scene_t::static_class_index());
    const json_array_t* messages = nullptr;
    if (controls) {
        if (const json_value_t* v = controls->find(name_hash("fuzz_frames")))
            read_int_value(*v, frames);
        if (const json_value_t* v = controls->find(name_hash("fuzz_stage")))
            staged = read_float_value(*v, enemy) || staged;
        if (const json_value_t* v = controls->find(name_hash("fuzz_player")))
            read_float_value(*v, player);
        if (const json_value_t* v = controls->find(name_hash("fuzz_camera")))
            read_bool_value(*v, camera);
        if (const json_value_t* v = controls->find(name_hash("fuzz_language")))
            read_int_value(*v, language);
        if (const json_value_t* v = controls->find(name_hash("fuzz_cinematic")))
            read_bool_value(*v, cinematic);
        if (const json_value_t* v = controls->find(name_hash("fuzz_hits")))
            read_int_value(*v, hits);
        if (const json_value_t* v = controls->find(name_hash("fuzz_force")))
            read_bool_value(*v, force);
        if (const json_value_t* v = controls->find(name_hash("fuzz_messages")))
            messages = v->array();
    }
    frames = std::clamp(frames, 0, max_frames);
    if (staged) {
        kelodrav_scene_t* stage = root->is_kind_of(kelodrav_scene_t::static_class_index())
                                      ? static_cast<kelodrav_scene_t*>(root)
                                      : &w.stage;
        stage->time_scale = enemy;
        stage->replay_speed = player;
        // The harness's player covers the playfield: every collision query (with a camera) reaches it.
        if (hits > 0 && stage == &w.stage) {
            w.ship.background_circle = {{0.0f, 0.0f}, 1e6f / float(hits)};
            w.ship.invulnerability_left = 0.0f;
            w.stage.players[0] = &w.ship;
            w.stage.player_count = 1;
        }
        current_stage = stage;
    }
    if (camera)
        current_camera = &w.camera;
    if (language >= 0 && language <= 9) {
        w.global.language_index = language;
        kdr_global_data = &w.global;
    }
    w.app->cinematic = cinematic != 0;
    w.app->game_time = 0.0f;
    for (particle_system_t* s : systems_of(root))
        s->preemit_framecount = std::min(s->preemit_framecount, max_preemit);

    if (!qorrender::begin_frame())
        __builtin_trap();
    root->activate(force != 0);
    check(w, root);
    run(w, root, nullptr, frames, messages);

    // Reflected copies are outside the render world until activated; whole copies take the particles.
    entity_t* copy = root->clone_tree();
    check(w, copy);
    copy->activate(true);
    run(w, copy, root, std::min(frames, 4), nullptr);
    std::vector<std::unique_ptr<entity_t>> whole;
    for (particle_system_t* s : systems_of(root)) {
        whole.emplace_back(s->get_metaobject()->clone(*s));
        auto* c = static_cast<particle_system_t*>(whole.back().get());
        if (listed(w, &c->object) != 0 || c->object.desc != &c->particle_desc ||
            c->object.particles.size() != s->object.particles.size())
            __builtin_trap();
        c->update();
        c->object.draw(w.transparent);
    }
    whole.clear();
    destroy_tree(copy);
    check(w, root);

    root->deactivate();
    check(w, root);
    std::vector<const qor3d::renderobject_t*> objects;
    for (particle_system_t* s : systems_of(root))
        objects.push_back(&s->object);
    root->activate(true);
    destroy_tree(root); // deleted while active: everything leaves
    for (const qor3d::renderobject_t* o : objects)
        if (listed(w, o) != 0)
            __builtin_trap();

    qorrender::end_frame(true);
    platform::gpu_device_t& d = *qorrender::device();
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        __builtin_trap();
    w.stage.players[0] = nullptr;
    w.stage.player_count = 0;
    current_stage = nullptr;
    current_camera = nullptr;
    kdr_global_data = nullptr;
    return 0;
}
