/*
 * Takes a matrix into camera space, tilts its depth axis onto the ray towards its position and
 * brings it back.
 */
#include "App/ortho_transform.h"

#include "App/application.h"

float4x4 make_ortho_transform(const float4x4& m) {
    const float4x4 camera = application ? application->view : float4x4::identity_matrix();
    float4x4 to_camera;
    to_camera.invert_affine(camera);
    const float3 p = transform_point(m.translation(), to_camera);
    const float3 d = p / length(p);
    float4x4 facing = float4x4::identity_matrix();
    facing.row(2) = float4(d, 0.0f);

    float4x4 result;
    result.mul(m, to_camera);
    result.mul(result, facing);
    result.mul(result, camera);
    // The facing step also shifts the position, so m's own is restored.
    result.translation() = m.translation();
    return result;
}
