// frame.hlsl, ps_depthtolinear: the depth texture's value made a linear distance by the inverse
// projection's two terms.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_MSAADEPTH;
//   float4 depth_to_linear;
//
// Registers:
//
//   Name                  Reg   Size
//   --------------------- ----- ----
//   depth_to_linear       c0       1
//   QOR_TEXTURE_MSAADEPTH s0       1
ps_3_0
dcl_texcoord v0.xy
dcl_2d s0
texld r0, v0, s0
add r0.x, -r0.x, c0.y
rcp r0.x, r0.x
mul oC0, r0.x, c0.x
