/*
 * Two assembly listings kept as compile-time strings, one for each shader stage, with no code of
 * their own. Each starts with its version line, which the assembler wants before any instruction,
 * and ends with a newline. The lines are picked for their spelling and not for a useful result:
 * the vertex listing reads r24, which nothing in it writes. Added lines must keep blocks closed
 * and labels defined.
 */
#pragma once
// Every instruction form of shader model 3 in a vertex and a pixel program, each line as the printer
// writes it (the shortest swizzles, modifiers in their order): every usage, register kind, modifier,
// comparison, relative address, predicate and flow-control form the assembler takes.

namespace sm3_forms {

// Outputs o1 and o4 each hold two usages split by mask, so the writes near the end repeat those
// masks. The c201 literals try the sign of zero and the ends of float32's normal range. i0 is
// count 3, start 1, step 2: c[aL + 3] names c4, c6 and c8 unless a break comes first.
constexpr const char* vertex = R"(vs_3_0
dcl_position v0
dcl_blendweight v1
dcl_blendindices v2
dcl_normal v3
dcl_psize v4
dcl_texcoord v5
dcl_tangent v6
dcl_binormal v7
dcl_tessfactor v8
dcl_color1 v9
dcl_fog v10
dcl_depth v11
dcl_sample v12
dcl_texcoord3_pp v13
dcl_position o0
dcl_texcoord o1.xy
dcl_texcoord1 o1.zw
dcl_color o2
dcl_fog o3
dcl_psize o4.x
dcl_normal o4.yzw
dcl_2d s0
dcl_cube s1
dcl_volume s2
def c200, 1, -0.5, 3.25, 1e+10
def c201, -0, 0.100000001, 1.17549435e-38, -3.40282347e+38
defi i0, 3, 1, 2, -1
defi i1, 2, 0, 1, 0
defb b0, true
defb b1, false
nop
mov r0, v0
mova a0.xy, c1
add r1, r0, -c[a0.x + 2]
sub r1.z, r0_abs.x, -r1_abs.zyxw
mad_sat r2, r1, c3.wzyx, c[a0.y]
mul r2.w, r2.x, c4.y
rcp r3.x, c[a0.w + 5].y
rsq r3.y, r3.x
dp3 r3.z, r1, r2
dp4 r3.w, r1, r2
min r4, r1, r2
max r4.xy, r1, r2.yx
slt r5, r1, r2
sge r5.w, r1.x, r2.y
exp r6.x, r1.w
log r6.y, r1.z
lit r7, r1
dst r7, r1, r2
lrp r8, r1.x, r2, r3
frc r8.yz, r1
m4x4 r9, v0, c10
m4x3 r9.xyz, v0, c[a0.x + 10]
m3x4 r10, v0, c14
m3x3 r10.xyz, v0, c14
m3x2 r10.xy, v0, c14
m4x4 r23, v0, r24
pow r11.x, r1.x, r2.y
crs r11.xyz, r1, r2
sgn r12, r1, r13, r14
abs r12.xy, -r1
nrm r15.xyw, r1
sincos r15.xy, r1.w
expp r16.x, r1.y
logp r16.y, r1.y
texldl r17, r1, s1
setp_gt p0, r1, r2
setp_eq p0.x, r1.x, r2.y
setp_ge p0.y, r1.x, r2.y
setp_lt p0.z, r1.x, r2.y
setp_ne p0.w, r1.x, r2.y
setp_le p0.xy, r1, r2
(p0) mov r18, r1
(!p0.y) add r18.x, r18.y, c5.z
(p0.zwxy) mova a0, r18
mov_sat_pp r19, r1
call l1
callnz l2, b0
callnz l2, !b1
callnz l2, p0.x
callnz l2, !p0.z
if b0
mov r20, c200
else
mov r20, c201
endif
if !p0.y
mov r20.x, c6.x
endif
if_lt r1.x, r2.y
if_gt r1.x, r2.y
if_eq r1.x, r2.y
if_ge r1.x, r2.y
if_ne r1.x, r2.y
if_le r1.x, r2.y
mov r20.y, c6.y
endif
endif
endif
endif
endif
endif
loop aL, i0
mov o[aL + 5], r1
add r20, r20, c[aL + 3]
add r20, r20, v[aL]
break_ge r20.x, c5.x
breakp !p0.w
loop aL, i1
add r20, r20, c[aL]
break
endloop
endloop
rep i1
add r20, r20, c7
endrep
mov o0, r0
mov o1.xy, r1
mov o1.zw, r2
mov o2, r20
mov o3, r19
mov o4.x, r12.x
mov o4.yzw, r11
ret
label l1
mov r21, c8
ret
label l2
mov r22, c9
ret
)";

// Here i0 is count 2, start 0, step 1, so v[aL + 1] reads v1 and then v2, both declared. vPos and
// vFace are declared by register alone, without a usage.
constexpr const char* pixel = R"(ps_3_0
dcl_texcoord v0.xy
dcl_texcoord1 v0.zw
dcl_color_centroid v1
dcl_texcoord2_pp v2
dcl_fog v3.x
dcl_texcoord3 v3.yz
dcl vPos.xy
dcl vFace
dcl_2d s0
dcl_cube s1
dcl_volume s2
def c0, 0, 0.5, 1, 2
defi i0, 2, 0, 1, 0
texld r0, v0, s0
texldp r1, v0, s0
texldb r2, v1, s1
texldl r3, v1, s2
texldd r4, v0, s0, v1, v2
texld_pp r5, v1, s1.yxwz
dsx r6, v0
dsy r6.xy, v2
texkill r0.xyz
texkill v0
cmp r7, r0, r1, -r2
dp2add r7.x, r0, r1, r2.z
loop aL, i0
add r8, r8, v[aL + 1]
add r8, r8, c[aL + 1]
endloop
mov r9.xy, vPos
mov r9.z, vFace
setp_ne p0, r0, r1
(p0.x) texkill r9
(!p0) mov_sat r9, r8
mov oC0, r0
mov oC1, r1
mov oC2, r2
mov_pp oC3, r3
mov oDepth, r0.x
)";

} // namespace sm3_forms
