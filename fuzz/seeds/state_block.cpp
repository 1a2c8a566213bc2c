/*
 * Adds small JSON-like texts to the sink, named .rsb for render states and .ssb for sampler
 * states. The first ones are mostly well formed; the later ones bend the syntax or the value
 * kinds.
 */
#include "seeds/seed_registry.h"

// Render-state and sampler-state documents as the data writes them, and a few that test the edges:
// repeated keys, words of the wrong kind, numbers out of range, comments and damage.
KD_FUZZ_SEEDS(state_block) {
    sink.add("alpha_blend.rsb", R"({
    "RS_ALPHABLENDENABLE": "TRUE", "RS_SRCBLEND": "BLEND_SRCALPHA", "RS_DESTBLEND": "BLEND_INVSRCALPHA",
    "RS_BLENDOP": "BLENDOP_ADD", "RS_ZENABLE": "TRUE", "RS_ZWRITEENABLE": "FALSE", "RS_CULLMODE": "CULL_NONE"
})");
    // The numbers probe conversion to an integer: a fraction, a negative mask and a plain byte
    // value.
    sink.add("stencil_two_sided.rsb", R"({ "RS_STENCILENABLE": "YES", "RS_STENCILFUNC": "CMP_NOTEQUAL",
    "RS_STENCILREF": 2.9, "RS_STENCILMASK": -1, "RS_STENCILWRITEMASK": 255, "RS_STENCILPASS": "STENCILOP_REPLACE",
    "RS_TWOSIDEDSTENCILMODE": "TRUE", "RS_CCW_STENCILFUNC": "CMP_ALWAYS", "RS_CCW_STENCILPASS": "STENCILOP_DECR" })");
    // 4294967295 is the largest unsigned 32-bit value and does not fit a signed one.
    sink.add("separate_alpha.rsb", R"({ "RS_ALPHABLENDENABLE": "TRUE", "RS_SEPARATEALPHABLENDENABLE": "TRUE",
    "RS_SRCBLENDALPHA": "BLEND_ONE", "RS_DESTBLENDALPHA": "BLEND_ZERO", "RS_BLENDOPALPHA": "BLENDOP_MAX",
    "RS_BLENDFACTOR": 4294967295, "RS_ALPHATESTENABLE": "TRUE", "RS_FILLMODE": "FILL_WIREFRAME" })");
    sink.add("frame_only.rsb", R"({ "RS_COLORWRITEENABLE": "COLORWRITEENABLE_ALLBUTALPHA",
    "RS_SLOPESCALEDEPTHBIAS": 1.5, "RS_DEPTHBIAS": -1e12, "RS_ZFUNC": "CMP_GREATEREQUAL" })");
    // Two keys appear twice with different values, so the result depends on which one the reader
    // keeps. The rest pair a key with a single-quoted word, a word belonging to another state, an
    // array, an object, null or a bool.
    sink.add("repeats_and_kinds.rsb", R"({ "RS_SRCBLEND": "BLEND_SRCALPHA", "RS_SRCBLEND": "NO_SUCH_WORD",
    "RS_CULLMODE": 1, "RS_ZENABLE": 'TRUE', "RS_STENCILREF": "CULL_CW", "RS_FILLMODE": [ "FILL_POINT" ],
    "RS_ZFUNC": { "a": 1 }, "RS_STENCILMASK": null, "RS_BLENDFACTOR": true, "RS_CULLMODE": "UNDEFINED" })");
    sink.add("clamp_point.ssb", R"({ "SAMP_ADDRESSU": "TADDRESS_CLAMP", "SAMP_ADDRESSV": "TADDRESS_CLAMP",
    "SAMP_ADDRESSW": "TADDRESS_CLAMP", "SAMP_MAGFILTER": "TEXF_POINT", "SAMP_MINFILTER": "TEXF_POINT",
    "SAMP_MIPFILTER": "TEXF_NONE" })");
    sink.add("anisotropic.ssb", R"({ "SAMP_MINFILTER": "TEXF_ANISOTROPIC", "SAMP_MAXANISOTROPY": 4,
    "SAMP_BORDERCOLOR": -3.5, "SAMP_MIPMAPLODBIAS": 1e30, "SAMP_MAXMIPLEVEL": 3, "SAMP_SRGBTEXTURE": 1 })");
    // An ordinary literal rather than a raw one, so that \n really ends the line comment. A
    // doubled comma and a trailing comma follow.
    sink.add("comments.rsb", "// blending\n{ /* on */ \"RS_ALPHABLENDENABLE\": \"TRUE\", , \"RS_SRCBLEND\" : 'x', }\n");
    sink.add("empty.rsb", "{}");
    sink.add("not_an_object.rsb", "[\"RS_CULLMODE\", \"CULL_NONE\"]");
    // Stops inside a string, after one complete pair.
    sink.add("truncated.rsb", R"({ "RS_CULLMODE": "CULL_NONE", "RS_ZENABLE": "TR)");
}
