// scene.hlsl, vs_depth: the position through the world and view-projection matrices (their rows in
// consecutive registers, multiplied as row vectors), for the shadow map and the depth texture.
//
// Parameters:
//
//   row_major float4x4 viewProjMtx;
//   row_major float4x4 worldMtx;
//
// Registers:
//
//   Name        Reg   Size
//   ----------- ----- ----
//   worldMtx    c0       4
//   viewProjMtx c4       4
vs_3_0
dcl_position v0
dcl_position o0
mul r0, v0.y, c1
mad r0, v0.x, c0, r0
mad r0, v0.z, c2, r0
add r0, r0, c3
mul r1, r0.y, c5
mad r1, r0.x, c4, r1
mad r1, r0.z, c6, r1
mad o0, r0.w, c7, r1
