// frame.hlsl, ps_gaussian: one direction of the bloom's blur, three taps weighted 1, 2, 1 a step
// apart, the step along the pass's direction.
//
// Parameters:
//
//   sampler2D QOR_TEXTURE_BLOOM;
//   float4 fsquad_uv_transform;
//
// Registers:
//
//   Name                Reg   Size
//   ------------------- ----- ----
//   fsquad_uv_transform c0       1
//   QOR_TEXTURE_BLOOM   s0       1
ps_3_0
def c1, 0.00200000009, 0.25, 0.5, 0
dcl_texcoord v0.xy
dcl_2d s0
mul r0.xy, c0, c1.x
add r1.xy, -r0, v0
add r0.xy, r0, v0
texld r1, r1, s0
texld r2, v0, s0
texld r0, r0, s0
mul r2, r2, c1.z
mad r1, r1, c1.y, r2
mad oC0, r0, c1.y, r1
