#pragma once
// The camera state that the frame and the game share: camera (the camera's world transform), view
// (its inverse), projection and view-projection matrices with their shader constants, a per-frame
// snapshot for placing screen-space markers, and the view frustum with its box test.
#include <cstdint>

#include "Core/Math/aabb.h"
#include "Core/Math/matrix.h"

namespace qor3d {

// Six planes {a, b, c, d}, points inside on the positive side, not normalised: near, far, left,
// right, bottom, top. The mask holds two bits per plane (plane i at bits 2i and 2i+1): 11 test the
// plane, 01 the box is known to be inside it.
struct frustum_t {
    float4 planes[6];
    uint32_t mask = 0;
};

struct camera_snapshot_t {
    float4x4 view_projection = float4x4::identity_matrix();
    float4x4 camera = float4x4::identity_matrix();
    float4x4 view = float4x4::identity_matrix();
};

extern float4x4 camera_matrix;
extern float4x4 view_matrix;
extern float4x4 projection_matrix;
extern float4x4 view_projection_matrix;
extern camera_snapshot_t camera_snapshot;
extern frustum_t view_frustum;

// Identity matrices and snapshot; the frustum is left as it is.
void reset_camera_state();

// Sets what is given (null leaves it): a view or a camera alone derives the other as its affine
// inverse; view-projection is view x projection unless given. Then writes "viewMtx", "eye_pos" (the
// camera's translation row), "cameraMtx", "projMtx" and "viewProjMtx", and derives the frustum from
// the view-projection with every plane to test.
void set_camera(const float4x4* camera, const float4x4* view, const float4x4* projection,
                const float4x4* view_projection);
// Keeps view-projection, camera and view for project_to_screen; once per frame after the main camera.
void store_camera_snapshot();

// The frustum of a view-projection matrix, from its columns; mask 0xFFF.
frustum_t frustum_from_matrix(const float4x4& view_projection);

// 0 when the box lies wholly outside a plane still to test; otherwise the mask with each tested
// plane's bits 01 (wholly inside: a child box need not test it) or 11 (crossing it), and 01 for a
// plane known to be inside. Only planes set in the frustum's mask count. A mask without a plane to
// test, and an empty box, give the mask back.
uint32_t frustum_test(const aabb_t& box, uint32_t mask, const frustum_t& frustum);

// The world point through the snapshot's view-projection into a viewport of size.x by size.y
// pixels, y down; z is size.z times the projected depth, negated when the clip depth is negative.
float3& project_to_screen(float3& out, const float3& point, const float3& size);

} // namespace qor3d
