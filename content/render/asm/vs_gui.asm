// The GUI's vertex shader (content/render/code/gui.hlsl, vs_gui) as the platform's compiler would
// write it: the position already in device coordinates, the colour and texture coordinates passed on.
vs_3_0
dcl_position v0
dcl_color v1
dcl_texcoord v2
dcl_position o0
dcl_color o1
dcl_texcoord o2.xy
def c0, 0, 1, 0, 0
mov o0.xy, v0
mov o0.zw, c0.xy
mov o1, v1
mov o2.xy, v2
