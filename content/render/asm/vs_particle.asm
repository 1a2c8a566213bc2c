// particle.hlsl, vs_particle: the corner's offset from the particle's centre (the quad's size, turned
// by the particle's rotation) spread in the camera's plane around the centre in the world, then
// through the view-projection matrix; the colour faded, the sprite's two frames blended.
//
// Parameters:
//
//   row_major float4x4 cameraMtx;
//   row_major float4x4 viewProjMtx;
//   row_major float4x4 worldMtx;
//
// Registers:
//
//   Name        Reg   Size
//   ----------- ----- ----
//   worldMtx    c0       4
//   viewProjMtx c4       4
//   cameraMtx   c8       4
vs_3_0
def c12, 2, -1, 0.5, 0
def c13, 0.159154937, 0.5, 6.28318548, -3.14159274
dcl_position v0
dcl_texcoord v1
dcl_texcoord1 v2
dcl_texcoord2 v3
dcl_color v4
dcl_position o0
dcl_color o1
dcl_texcoord o2.xy
mad r0.xy, v3, c12.x, c12.y
mul r0.xy, r0, v1
mul r0.xy, r0, c12.z
mad r0.z, v0.w, c13.x, c13.y
frc r0.z, r0.z
mad r0.z, r0.z, c13.z, c13.w
sincos r1.xy, r0.z
mul r2.x, r0.y, r1.y
mad r2.x, r0.x, r1.x, -r2.x
mul r2.y, r0.y, r1.x
mad r2.y, r0.x, r1.y, r2.y
mul r3.xyz, v0.y, c1
mad r3.xyz, v0.x, c0, r3
mad r3.xyz, v0.z, c2, r3
add r3.xyz, r3, c3
mad r3.xyz, r2.x, c8, r3
mad r3.xyz, r2.y, c9, r3
mul r4, r3.y, c5
mad r4, r3.x, c4, r4
mad r4, r3.z, c6, r4
add o0, r4, c7
mov o1.xyz, v4
mul o1.w, v4.w, v1.z
lrp o2.xy, v1.w, v2.zwzw, v2
