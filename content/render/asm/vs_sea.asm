// ocean.hlsl, vs_sea: the grid's point in the world, raised by the ocean's height there (the four
// texels around it read unfiltered and blended by hand), the waves flattened out between 200 and 300
// units from the eye; then through the view-projection matrix. The world point and the height share
// one output register, as the compiler packs them.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_OCEAN;
//   float4 eye_pos;
//   float4 qor_ocean;
//   row_major float4x4 viewProjMtx;
//   row_major float4x4 worldMtx;
//
// Registers:
//
//   Name              Reg   Size
//   ----------------- ----- ----
//   worldMtx          c0       4
//   viewProjMtx       c4       4
//   eye_pos           c8       1
//   qor_ocean         c9       1
//   QOR_TEXTURE_OCEAN s0       1
vs_3_0
def c10, -200, 0.00999999978, -2, 3
def c11, 64, -0.5, 0.015625, 0.0078125
def c12, 1, 0, 0.015625, 0
dcl_position v0
dcl_2d s0
dcl_position o0
dcl_texcoord o1.xyz
dcl_texcoord1 o1.w
mul r0.xyz, v0.y, c1
mad r0.xyz, v0.x, c0, r0
mad r0.xyz, v0.z, c2, r0
add r0.xyz, r0, c3
add r1.xyz, r0, -c8
dp3 r1.x, r1, r1
rsq r1.x, r1.x
rcp r1.x, r1.x
add r1.x, r1.x, c10.x
mul_sat r1.x, r1.x, c10.y
mad r1.y, r1.x, c10.z, c10.w
mul r1.x, r1.x, r1.x
mad r1.x, -r1.y, r1.x, c12.x
mul r2.xy, r0.xzzw, c9.x
mad r2.xy, r2, c11.x, c11.y
frc r2.zw, r2.xyxy
add r2.xy, r2, -r2.zwzw
mad r3.xy, r2, c11.z, c11.w
mov r3.zw, c12.y
texldl r4, r3, s0
add r5.xy, r3, c12.zy
mov r5.zw, c12.y
texldl r5, r5, s0
add r6.xy, r3, c12.yz
mov r6.zw, c12.y
texldl r6, r6, s0
add r7.xy, r3, c12.z
mov r7.zw, c12.y
texldl r7, r7, s0
lrp r8.x, r2.z, r5.x, r4.x
lrp r8.y, r2.z, r7.x, r6.x
lrp r8.z, r2.w, r8.y, r8.x
mul r8.z, r8.z, r1.x
add r0.y, r0.y, r8.z
mul r9, r0.y, c5
mad r9, r0.x, c4, r9
mad r9, r0.z, c6, r9
add o0, r9, c7
mov o1.xyz, r0
mov o1.w, r8.z
