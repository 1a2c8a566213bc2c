#include "Game/World/CameraTriggers/kelodrav_camera.h"

kelodrav_camera_t* current_camera = nullptr;

KD_ENTITY_FACTORY(kelodrav_camera_t, entity_t, "Icons\\camera.png") {}

kelodrav_camera_t::kelodrav_camera_t() {
    if (!current_camera)
        current_camera = this;
}

kelodrav_camera_t::kelodrav_camera_t(const kelodrav_camera_t& o)
    : entity_t(o), virtual3d_to_world_matrix(o.virtual3d_to_world_matrix),
      world_to_virtual3d_matrix(o.world_to_virtual3d_matrix) {
    if (!current_camera)
        current_camera = this;
}

kelodrav_camera_t::~kelodrav_camera_t() {
    if (current_camera == this)
        current_camera = nullptr;
}

void kelodrav_camera_t::on_activated() { current_camera = this; }

float3 kelodrav_camera_t::world_to_virtual3d(const float3& p) const { return transform_point(p, world_to_virtual3d_matrix); }

void kelodrav_camera_t::set_virtual3d_to_world(const float4x4& v) {
    virtual3d_to_world_matrix = v;
    world_to_virtual3d_matrix.invert(v);
}
