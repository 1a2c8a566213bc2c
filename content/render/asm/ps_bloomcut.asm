// frame.hlsl, ps_bloomcut: what the exposure lifts past 1 is what blooms.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_FRAMEBUFFER;
//   float4 qor_constant_bloom;
//
// Registers:
//
//   Name                    Reg   Size
//   ----------------------- ----- ----
//   qor_constant_bloom      c0       1
//   QOR_TEXTURE_FRAMEBUFFER s0       1
ps_3_0
def c1, -1, 0, 0, 0
dcl_texcoord v0.xy
dcl_2d s0
texld r0, v0, s0
mad_sat oC0, r0, c0.x, c1.x
