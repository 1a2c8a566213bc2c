// scene.hlsl, ps_depth: no colour (the depth passes write none), only the depth the rasteriser keeps.
ps_3_0
def c0, 0, 0, 0, 0
mov oC0, c0.x
