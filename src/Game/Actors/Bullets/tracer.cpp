#include "Game/Actors/Bullets/tracer.h"

#include "App/application.h"
#include "Render/material.h"

kdr_tracer_t::kdr_tracer_t() = default;

kdr_tracer_t::~kdr_tracer_t() { remove_from_render_world(); }

void kdr_tracer_t::init(const kdr_tracer_params_t& block) {
    params = block;
    if (params.mode == 3)
        params.mode = params.screen_relative ? 1 : 0;
    ring.head = 0;
    ring.count = 0;
    ring.anim_time = 0.0f;
    ring.fade = params.initial_fade;
    attached = 1;
    stream.create(0, tracer_vertex_format);
    set_material(params.material_3d ? stringhash("tracer.mtl") : stringhash("tracer2d.mtl"));
    texture.bind(params.texture);
}

void kdr_tracer_t::add_point(const float3&) {}
void kdr_tracer_t::set_line(const float3&, const float3&) {}
void kdr_tracer_t::update(float) {}
void kdr_tracer_t::draw(uint32_t) {}

void kdr_tracer_t::set_material(stringhash name) {
    material = qor3d::find_material(name);
    layer_mask = material ? material->layer_mask : 0;
}

void kdr_tracer_t::add_to_render_world() {
    if (application)
        application->render_world.add_object(this);
}

void kdr_tracer_t::remove_from_render_world() {
    if (application)
        application->render_world.remove_object(this);
}
