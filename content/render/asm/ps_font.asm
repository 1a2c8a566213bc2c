// gui.hlsl, ps_font: the colour, its alpha times the glyph's coverage.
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
mul r1.w, r0.w, v0.w
mov r1.xyz, v0
mov oC0, r1
