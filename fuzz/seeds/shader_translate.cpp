#include <cstring>

#include "Platform/Gpu/sm3_assemble.h"
#include "seeds/seed_registry.h"

using namespace platform;

namespace {

// Assembly covering what the translator rewrites: predicates, loops, relative addressing, subroutines,
// every texture instruction, the vertex shader's outputs by usage.
const char* const sources[][2] = {
    {"vertex.asm", R"(// Registers:
//   Name  Reg Size
//   worldViewProj c0 4
//   table c4 8
vs_3_0
dcl_position v0
dcl_normal v1
dcl_texcoord2 v2
dcl_position o0
dcl_texcoord0 o1
dcl_color1 o2
dcl_fog o3
defi i0, 3, 1, 2, 0
m4x4 o0, v0, c0
mova a0.x, v2.x
mov r0, c4[a0.x]
loop aL, i0
add r0, r0, c4[aL]
endloop
sincos r1.xy, v2.y
nrm r2, v1
mov o1, r0
mov o2, r2
mov o3, r1.x
)"},
    {"pixel.asm", R"(// Registers:
//   Name  Reg Size
//   tint  c0  1
//   base  s0  1
ps_3_0
dcl_texcoord0 v0
dcl_color1 v1
dcl vPos.xy
dcl vFace
dcl_2d s0
dcl_cube s1
dcl_volume s2
def c1, 1, 0.5, 0, 0
defi i0, 4, 0, 0, 0
defb b0, true
texld r0, v0, s0
texldp r1, v0, s0
texldb r2, v0, s0
texldl r3, v0, s1
texldd r4, v0, s2, v1, v1
setp_gt p0, v0, c1.y
(p0) mov r0, c1
(!p0.y) add r0.x, r0.x, c0.x
if p0.z
mul r0, r0, v1
endif
rep i0
add r0, r0, c1.z
breakp p0.w
endrep
if b0
call l0
endif
callnz l0, p0.x
mov r5.xy, vPos
mov r5.z, vFace
dsx r6, v0
dsy r7, v0
log r8.x, c1.x
mov oC0, r0
mov oC1, r5
mov oDepth, r2.x
ret
label l0
add r0, r0, r1
ret
)"},
    {"texel_copy.asm", R"(// Registers:
//
//   Name                 Reg   Size
//   -------------------- ----- ----
//   QOR_TEXTURE_HALFSOFT s2       1
ps_3_0
dcl_texcoord v0.xy
dcl_2d s2
texld r0, v0, s2
mov oC0, r0
)"},
    {"skinning.asm", R"(vs_3_0
dcl_position v0
dcl_blendindices v1
dcl_position o0
dcl_texcoord o1.xy
dcl_texcoord1 o1.zw
mova a0.x, v1.x
m4x3_sat r0.xyz, -v0_abs, c[a0.x + 10]
dp4 r0.w, v0, -c[a0.x + 13]_abs
rcp_sat r1.x, c[a0.x + 2].y
nrm r2, c[a0.x + 4]
crs r3.xy, r0, r2
(p0.y) nrm r4, r3
mov o0, r0
mov o1, r4
)"},
    {"flow.asm", R"(ps_3_0
dcl_texcoord v0.xy
dcl_texcoord1 v0.zw
defi i0, 3, 0, 1, 0
mov r0, v0
call l0
loop aL, i0
call l0
add r0, r0, c[aL + 1]
endloop
cmp r0, r0.yxwz, c1, r0
texkill r0.xyz
mov oC0, r0
ret
ret
label l0
add r0, r0, c0
ret
)"},
    // At the platform's limits: loops four deep through calls four deep, ifs 24 deep through them, an
    // integer register the API sets, and a def in the table read relatively.
    {"limits.asm", R"(ps_3_0
dcl_texcoord v0
defi i0, 255, 0, 1, 0
def c3, 1, 2, 3, 4
mov r0, v0
loop aL, i0
rep i1
call l0
endrep
endloop
mov oC0, r0
ret
label l0
rep i0
call l1
endrep
ret
label l1
rep i0
if b0
if b1
if_gt r0.x, c[aL + 2].x
call l2
endif
endif
endif
endrep
ret
label l2
if b2
call l3
endif
ret
label l3
if b3
mad r0, r0, c1, c[aL + 3]
endif
ret
)"},
    // Past them: loops five deep.
    {"too_deep.asm", R"(ps_3_0
defi i0, 2, 0, 0, 0
mov r0, c0
rep i0
rep i0
rep i0
rep i0
rep i0
add r0, r0, c1
endrep
endrep
endrep
endrep
endrep
mov oC0, r0
)"},
};

// The code seeds, whole and damaged.
void code_seeds(seed_sink_t& sink) {
    for (const auto& source : sources) {
        std::vector<uint8_t> code;
        if (!sm3_assemble(source[1], code))
            continue;
        sink.add(source[0] + std::string(".psc"), code);
        // Damage: cut short, an instruction's length grown, the table's record offset moved.
        sink.add(source[0] + std::string("_cut.psc"), std::vector<uint8_t>(code.begin(), code.begin() + code.size() / 2));
        std::vector<uint8_t> longer = code;
        longer[longer.size() - 9] = 0x0F;
        sink.add(source[0] + std::string("_long.psc"), longer);
        std::vector<uint8_t> table = code;
        const uint32_t far = 0x7FFFFFF0;
        std::memcpy(table.data() + 12 + 16, &far, 4);
        sink.add(source[0] + std::string("_table.psc"), table);
    }
}

} // namespace

KD_FUZZ_SEEDS(shader_translate) {
    code_seeds(sink);
}

// The same code drawn through GL.
KD_FUZZ_SEEDS(shader_draw) {
    code_seeds(sink);
}

KD_FUZZ_SEEDS(shader_assembly) {
    for (const auto& source : sources)
        sink.add(source[0], std::string_view(source[1]));
    sink.add("errors.asm", std::string_view("ps_3_0\n(p0.q) mov r0, c[a0.x + 99999]\ndcl_texcoord16 v0\n"));
}
