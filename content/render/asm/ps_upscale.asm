// frame.hlsl, ps_upscale: the half-size soft particles' texel, added over the frame.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_HALFSOFT;
//
// Registers:
//
//   Name                 Reg   Size
//   -------------------- ----- ----
//   QOR_TEXTURE_HALFSOFT s0       1
ps_3_0
dcl_texcoord v0.xy
dcl_2d s0
texld r0, v0, s0
mov oC0, r0
