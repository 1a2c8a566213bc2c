// particle.hlsl, ps_particle: the sprite's texel times the particle's colour and the constant colour.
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
dcl_color v0
dcl_texcoord v1.xy
dcl_2d s0
texld r0, v1, s0
mul r0, r0, v0
mul oC0, r0, c0
