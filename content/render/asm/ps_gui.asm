// gui.hlsl, ps_gui: the texel tinted by the colour.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_DIFFUSE;
//
// Registers:
//
//   Name                Reg   Size
//   ------------------- ----- ----
//   QOR_TEXTURE_DIFFUSE s0       1
ps_3_0
dcl_color v0
dcl_texcoord v1.xy
dcl_2d s0
texld r0, v1, s0
mul oC0, r0, v0
