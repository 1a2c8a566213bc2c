#pragma once
// The game camera. Temporary: only what the renderer reads of it exists yet, the process-wide current
// camera and the mapping between world space and the camera's "virtual3d" space, in which one unit is
// one playfield unit at the focus plane. The path, the view and the playfield projection come later.
#include "Core/Math/matrix.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kelodrav_camera_t : public entity_t {
    KD_ENTITY_CLASS(kelodrav_camera_t)
public:
    // Becomes the current camera when there is none.
    kelodrav_camera_t();
    kelodrav_camera_t(const kelodrav_camera_t& other);
    // No longer the current camera.
    ~kelodrav_camera_t() override;

    // Becomes the current camera.
    void on_activated() override;

    // p x W: the world point in virtual3d space.
    float3 world_to_virtual3d(const float3& p) const;
    // Sets V and its inverse W together.
    void set_virtual3d_to_world(const float4x4& v);

    // Row-vector convention: p' = p x M.
    float4x4 virtual3d_to_world_matrix = float4x4::identity_matrix(); // V
    float4x4 world_to_virtual3d_matrix = float4x4::identity_matrix(); // W, the inverse of V
};

// The current camera; null when there is none.
extern kelodrav_camera_t* current_camera;
