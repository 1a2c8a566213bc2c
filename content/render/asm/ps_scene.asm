// scene.hlsl, ps_scene: the texel lit by the ambient colour and the light's, as the normal faces the
// light's direction.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_DIFFUSE;
//   float4 ambient_color;
//   float4 light_color;
//
// Registers:
//
//   Name                Reg   Size
//   ------------------- ----- ----
//   light_color         c0       1
//   ambient_color       c1       1
//   QOR_TEXTURE_DIFFUSE s0       1
ps_3_0
def c2, 0.3, 0.8, -0.5, 0
dcl_texcoord v0.xyz
dcl_texcoord1 v1.xy
dcl_2d s0
nrm r0.xyz, v0
dp3_sat r0.x, r0, c2
mov r1, c1
mad r1, c0, r0.x, r1
texld r2, v1, s0
mul oC0, r2, r1
