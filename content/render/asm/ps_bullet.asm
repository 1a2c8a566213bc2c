// bullet.hlsl, ps_bullet: the sprite's two frames blended, greyed as the bullet dies, its colour
// premultiplied by its alpha; the constant's alpha chooses blending over or adding.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_DIFFUSE;
//   float4 particle_color;
//
// Registers:
//
//   Name                Reg   Size
//   ------------------- ----- ----
//   particle_color      c0       1
//   QOR_TEXTURE_DIFFUSE s0       1
ps_3_0
def c1, 0.3, 0.59, 0.11, 0
dcl_color v0
dcl_texcoord v1
dcl_texcoord1 v2.xy
dcl_2d s0
texld r0, v1, s0
mov r6.xy, v1.zw
texld r1, r6, s0
lrp r2, v2.y, r1, r0
dp3 r3.x, r2, c1
lrp r4.xyz, v0.w, r3.x, r2
mul r4.xyz, r4, v0
mul r5.w, r2.w, v2.x
mul r7.xyz, r4, r5.w
mul r7.w, r5.w, c0.w
mov oC0, r7
