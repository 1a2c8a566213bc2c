// scene.hlsl, vs_scene: the position through the world and view-projection matrices (their rows in
// consecutive registers, multiplied as row vectors), the normal through the world's 3 x 3.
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
dcl_normal v1
dcl_texcoord v2
dcl_position o0
dcl_texcoord o1.xyz
dcl_texcoord1 o2.xy
mul r0, v0.y, c1
mad r0, v0.x, c0, r0
mad r0, v0.z, c2, r0
add r0, r0, c3
mul r1, r0.y, c5
mad r1, r0.x, c4, r1
mad r1, r0.z, c6, r1
mad o0, r0.w, c7, r1
mul r2.xyz, v1.y, c1
mad r2.xyz, v1.x, c0, r2
mad o1.xyz, v1.z, c2, r2
mov o2.xy, v2
