// frame.hlsl, ps_fsquad: the final composite: the frame's saturation and brightness, the bloom added,
// the post colour over both, raised to the player's gamma.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_BLOOM;
//   sampler2D QOR_TEXTURE_FRAMEBUFFER;
//   float4 qor_constant_bloom;
//   float4 qor_constant_gamma;
//   float4 qor_constant_post;
//   float4 qor_constant_postcolor;
//
// Registers:
//
//   Name                    Reg   Size
//   ----------------------- ----- ----
//   qor_constant_post       c0       1
//   qor_constant_postcolor  c1       1
//   qor_constant_bloom      c2       1
//   qor_constant_gamma      c3       1
//   QOR_TEXTURE_FRAMEBUFFER s0       1
//   QOR_TEXTURE_BLOOM       s1       1
ps_3_0
def c4, 0.300000012, 0.589999974, 0.109999999, 1
dcl_texcoord v0.xy
dcl_2d s0
dcl_2d s1
texld r0, v0, s0
texld r1, v0, s1
dp3 r2.x, r0, c4
lrp r3.xyz, c0.y, r0, r2.x
mul r1.xyz, r1, c2.y
mad r3.xyz, r3, c0.x, r1
mul_sat r3.xyz, r3, c1
pow r4.x, r3.x, c3.x
pow r4.y, r3.y, c3.y
pow r4.z, r3.z, c3.z
mov r4.w, c4.w
mov oC0, r4
