// bullet.hlsl, vs_bullet: the quad's corner placed along the bullet's flight in the playfield, then
// through the world and view-projection matrices. The angle is brought into -pi..pi first, the range
// sincos takes.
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
def c8, -0.5, 1, 0, 0
def c9, 0.159154937, 0.5, 6.28318548, -3.14159274
dcl_position v0
dcl_texcoord v1
dcl_texcoord1 v2
dcl_texcoord2 v3
dcl_color v4
dcl_position o0
dcl_color o1
dcl_texcoord o2
dcl_texcoord1 o3.xy
add r0.xy, v3, c8.x
mul r0.xy, r0, v1.x
mad r1.x, v0.w, c9.x, c9.y
frc r1.x, r1.x
mad r1.x, r1.x, c9.z, c9.w
sincos r1.xy, r1.x
mul r2.x, r0.y, r1.y
mad r2.x, r0.x, r1.x, -r2.x
mul r2.y, r0.y, r1.x
mad r2.y, r0.x, r1.y, r2.y
add r2.xy, r2, v0
mov r2.z, v0.z
mul r3, r2.y, c1
mad r3, r2.x, c0, r3
mad r3, r2.z, c2, r3
add r3, r3, c3
mul r4, r3.y, c5
mad r4, r3.x, c4, r4
mad r4, r3.z, c6, r4
mad o0, r3.w, c7, r4
mov o1, v4
mov o2, v2
mov o3.xy, v1.zw
