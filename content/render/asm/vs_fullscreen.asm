// frame.hlsl, vs_fullscreen: the full-screen triangle moved by the target's half-texel offset, its
// texture coordinates by the pass's texel offset.
//
// Parameters:
//
//   float4 fsquad_transform;
//   float4 fsquad_uv_transform;
//
// Registers:
//
//   Name                Reg   Size
//   ------------------- ----- ----
//   fsquad_transform    c0       1
//   fsquad_uv_transform c1       1
vs_3_0
def c2, 0, 1, 0, 0
dcl_position v0
dcl_texcoord v1
dcl_position o0
dcl_texcoord o1.xy
add o0.xy, v0, c0
mov o0.zw, c2.xy
add o1.xy, v1, c1.zwzw
