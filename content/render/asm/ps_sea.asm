// ocean.hlsl, ps_sea: the slope of the ocean's normals at two tilings (each faded out where a pixel
// covers more than a texel or two), the water's colour lit by the scene's light and lightened on the
// crests, the sky's reflection by the Fresnel term with the light's glint, and the fog with distance.
// The world point and the height arrive in one register, as the vertex shader packs them.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_OCEANNORMAL;
//   float4 ambient_color;
//   float4 eye_pos;
//   float4 light_color;
//   float4 qor_fog_color;
//   float4 qor_fog_planes;
//   float4 qor_ocean;
//   float4 qor_ocean_color;
//
// Registers:
//
//   Name                    Reg   Size
//   ----------------------- ----- ----
//   qor_ocean               c0       1
//   qor_ocean_color         c1       1
//   eye_pos                 c2       1
//   qor_fog_color           c3       1
//   qor_fog_planes          c4       1
//   light_color             c5       1
//   ambient_color           c6       1
//   QOR_TEXTURE_OCEANNORMAL s0       1
ps_3_0
def c7, 0.27975144, 0.74600384, -0.4662524, 0
def c8, 2, -1, 64, 0.2
def c9, 0.65, 0.35, 0.8, 1
def c10, 0.98, 0.02, 120, 0
def c11, 0.55, 0.7, 0.95, 0
dcl_texcoord v0.xyz
dcl_texcoord1 v0.w
dcl_2d s0
mul r0.xy, v0.xzzw, c0.x
texld r1, r0, s0
mad r1.xyz, r1, c8.x, c8.y
mul r0.xy, r0, c8.z
dsx r2.xy, r0
dsy r0.xy, r0
dp2add r2.x, r2, r2, c7.w
dp2add r0.x, r0, r0, c7.w
rsq r2.x, r2.x
rcp r2.x, r2.x
rsq r0.x, r0.x
rcp r0.x, r0.x
max r0.x, r2.x, r0.x
add_sat r0.x, -r0.x, c8.x
max r0.y, r1.y, c8.w
rcp r0.y, r0.y
mul r1.xy, r1.xzzw, r0.y
mul r1.xy, r1, -r0.x
mul r0.xy, v0.xzzw, c0.y
texld r3, r0, s0
mad r3.xyz, r3, c8.x, c8.y
mul r0.xy, r0, c8.z
dsx r2.xy, r0
dsy r0.xy, r0
dp2add r2.x, r2, r2, c7.w
dp2add r0.x, r0, r0, c7.w
rsq r2.x, r2.x
rcp r2.x, r2.x
rsq r0.x, r0.x
rcp r0.x, r0.x
max r0.x, r2.x, r0.x
add_sat r0.x, -r0.x, c8.x
max r0.y, r3.y, c8.w
rcp r0.y, r0.y
mul r3.xy, r3.xzzw, r0.y
mul r3.xy, r3, -r0.x
mad r1.xy, r3, c0.w, r1
mov r2.xz, -r1.xxyy
mov r2.y, c9.w
nrm r3.xyz, r2
add r4.xyz, -v0, c2
dp3 r4.w, r4, r4
rsq r4.w, r4.w
mul r5.xyz, r4, r4.w
rcp r4.w, r4.w
dp3_sat r0.w, r3, c7
mad r0.w, r0.w, c9.x, c9.y
mov r6.xyz, c6
mad r6.xyz, c5, r0.w, r6
mul r6.xyz, r6, c1
mul_sat r1.z, v0.w, c1.w
mad r1.z, r1.z, c9.z, c9.w
mul r6.xyz, r6, r1.z
dp3 r1.w, r3, r5
add r2.w, r1.w, r1.w
mad r7.xyz, r2.w, r3, -r5
mov_sat r1.w, r1.w
add r1.w, -r1.w, c9.w
mul r2.w, r1.w, r1.w
mul r2.w, r2.w, r2.w
mul r1.w, r1.w, r2.w
mad r1.w, r1.w, c10.x, c10.y
mul r1.w, r1.w, c0.z
dp3_sat r2.w, r7, c7
pow r2.w, r2.w, c10.z
add r2.w, r2.w, r2.w
mul r2.w, r2.w, c0.z
mov r8.xyz, c3
mul r9.xyz, r8, c11
mov_sat r7.y, r7.y
lrp r10.xyz, r7.y, r9, r8
lrp r11.xyz, r1.w, r10, r6
mad r11.xyz, c5, r2.w, r11
mad_sat r4.w, r4.w, c4.x, c4.y
lrp r0.xyz, r4.w, r8, r11
mov r0.w, c9.w
mov oC0, r0
