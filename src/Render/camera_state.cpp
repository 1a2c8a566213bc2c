/*
 * Keeps the current camera's matrices as globals and derives from them what drawing and culling
 * need. set_camera fills in the missing half of the camera and view pair, builds the
 * view-projection, uploads the shader constants and refreshes view_frustum, so these change
 * together. frustum_test narrows a plane mask that can be handed on to child boxes.
 * project_to_screen reads camera_snapshot alone, so it depends on the last store_camera_snapshot
 * and not on the latest set_camera.
 */
#include "Render/camera_state.h"

#include "Render/shader_constants.h"

namespace qor3d {

float4x4 camera_matrix = float4x4::identity_matrix();
float4x4 view_matrix = float4x4::identity_matrix();
float4x4 projection_matrix = float4x4::identity_matrix();
float4x4 view_projection_matrix = float4x4::identity_matrix();
camera_snapshot_t camera_snapshot;
frustum_t view_frustum;

namespace {

uint32_t constant(stringhash name, uint32_t count) { return qorrender::register_constant(name, count); }

void write_matrix(uint32_t reg, const float4x4& m) { qorrender::set_constants(reg, &m.m[0][0], 4); }

// Points are row vectors, so a clip coordinate is the dot product of the point with one column:
// column 0 gives x, column 3 gives w.
float4 column(const float4x4& m, int j) { return {m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]}; }

} // namespace

// The shader constants are not written here; they keep their values until the next set_camera.
void reset_camera_state() {
    camera_matrix = view_matrix = projection_matrix = view_projection_matrix = float4x4::identity_matrix();
    camera_snapshot = {};
}

void set_camera(const float4x4* camera, const float4x4* view, const float4x4* projection,
                const float4x4* view_projection) {
    if (view)
        view_matrix = *view;
    if (camera)
        camera_matrix = *camera;
    // With both given, each is kept as passed and nothing is inverted.
    if (view && !camera)
        camera_matrix.invert_affine(view_matrix);
    else if (camera && !view)
        view_matrix.invert_affine(camera_matrix);
    if (projection)
        projection_matrix = *projection;
    if (view_projection)
        view_projection_matrix = *view_projection;
    else
        view_projection_matrix.mul(view_matrix, projection_matrix);

    static const uint32_t view_reg = constant("viewMtx", 4), eye_reg = constant("eye_pos", 1),
                          camera_reg = constant("cameraMtx", 4), projection_reg = constant("projMtx", 4),
                          view_projection_reg = constant("viewProjMtx", 4);
    write_matrix(view_reg, view_matrix);
    qorrender::set_constants(eye_reg, camera_matrix.m[3], 1);
    write_matrix(camera_reg, camera_matrix);
    write_matrix(projection_reg, projection_matrix);
    write_matrix(view_projection_reg, view_projection_matrix);

    view_frustum = frustum_from_matrix(view_projection_matrix);
}

void store_camera_snapshot() { camera_snapshot = {view_projection_matrix, camera_matrix, view_matrix}; }

frustum_t frustum_from_matrix(const float4x4& m) {
    const float4 c0 = column(m, 0), c1 = column(m, 1), c2 = column(m, 2), c3 = column(m, 3);
    frustum_t f;
    // Clip space holds 0 <= z <= w and -w <= x, y <= w. Each inequality, moved to one side, is a
    // plane: x <= w becomes c3 - c0.
    f.planes[0] = c2;
    f.planes[1] = c3 - c2;
    f.planes[2] = c3 + c0;
    f.planes[3] = c3 - c0;
    f.planes[4] = c3 + c1;
    f.planes[5] = c3 - c1;
    f.mask = 0xFFF;
    return f;
}

uint32_t frustum_test(const aabb_t& box, uint32_t mask, const frustum_t& frustum) {
    mask &= frustum.mask;
    if ((mask & 0xAAAAAAAAu) == 0 || box.max.x < box.min.x)
        return mask;
    uint32_t result = 0;
    // Two bits leave per plane. From 0xFFF, a box crossing only the near plane gives 3 for plane 0
    // and 1 for the others, so 0x557, and a child then tests plane 0 alone.
    uint32_t bits = mask;
    for (int i = 0; i < 6 && bits != 0; ++i, bits >>= 2) {
        uint32_t code = 1;
        if (bits & 2) {
            const float4& p = frustum.planes[i];
            // The corner furthest along the normal decides outside, the nearest one inside.
            const float far_x = p.x >= 0 ? box.max.x : box.min.x, near_x = p.x >= 0 ? box.min.x : box.max.x;
            const float far_y = p.y >= 0 ? box.max.y : box.min.y, near_y = p.y >= 0 ? box.min.y : box.max.y;
            const float far_z = p.z >= 0 ? box.max.z : box.min.z, near_z = p.z >= 0 ? box.min.z : box.max.z;
            if (p.x * far_x + p.y * far_y + p.z * far_z + p.w < 0)
                return 0;
            // A nearest corner exactly on the plane counts as crossing, so the plane stays to be
            // tested.
            code = p.x * near_x + p.y * near_y + p.z * near_z + p.w > 0 ? 1 : 3;
        }
        result |= code << (2 * i);
    }
    return result;
}

float3& project_to_screen(float3& out, const float3& point, const float3& size) {
    const float4 clip = transform(float4(point, 1.0f), camera_snapshot.view_projection);
    out.x = (clip.x / clip.w * 0.5f + 0.5f) * size.x;
    out.y = (0.5f - clip.y / clip.w * 0.5f) * size.y;
    out.z = size.z * (clip.z / clip.w);
    // When clip.z and clip.w are both negative their quotient is positive; the negation keeps such
    // a point apart from one in front.
    if (clip.z < 0)
        out.z = -out.z;
    return out;
}

} // namespace qor3d
