/*
 * Registers material documents as JSON text, each an object of named passes that refer to state
 * blocks, shader entries and sampler pairs by name. The early seeds are ordinary materials, and
 * the later ones each bend one part of that form. All but the forty-layer document are fixed
 * literals.
 */
#include "seeds/seed_registry.h"

// Material documents as the data writes them, over the fuzz target's blocks, source and entries, and a
// few that test the edges: passes left incomplete, sampler pairs past eight, counts of every kind,
// layers past the 32 passes, and damage.
KD_FUZZ_SEEDS(material) {
    // SAMPLERSTATE appears twice in one object on purpose: a reader that keeps one value per key
    // would lose a binding. The shader arrays also come with and without the third element, the
    // count.
    sink.add("lit.mtl", R"({
    "OPAQUE": {
        "RENDERSTATEBLOCK": "opaque.rsb",
        "VERTEXSHADER": ["lit.hlsl", "vs_main", 4],
        "PIXELSHADER": ["lit.hlsl", "ps_main", 2],
        "SAMPLERSTATE": ["QOR_TEXTURE_DIFFUSE", "clamp.ssb"],
        "SAMPLERSTATE": ["QOR_TEXTURE_NORMAL", "point.ssb"],
        "UVREQUIRED": true
    },
    "SHADOWMAP": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"],
                   "NULLPIXELSHADER": ["lit.hlsl", "ps_opacity"] },
    "TRANSPARENT": { "RENDERSTATEBLOCK": "blend.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 2],
                     "PIXELSHADER": ["lit.hlsl", "ps_opacity", 1], "SAMPLERSTATE": ["QOR_TEXTURE_OPACITY", "clamp.ssb"] }
})");
    sink.add("fsquad.mtl", R"({ "GUI": { "RENDERSTATEBLOCK": "blend.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"],
    "PIXELSHADER": ["lit.hlsl", "ps_main"], "SAMPLERSTATE": ["QOR_TEXTURE_DIFFUSE", "point.ssb"] } })");
    // Each pass fails differently: OPAQUE has no pixel shader, ALPHATEST names missing.rsb and
    // SOFT names other.hlsl. DEPTH has every part but asks for counts 5 and 3.
    sink.add("incomplete.mtl", R"({ "OPAQUE": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"] },
    "ALPHATEST": { "RENDERSTATEBLOCK": "missing.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"], "PIXELSHADER": ["lit.hlsl", "ps_main"] },
    "SOFT": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["other.hlsl", "vs_main"], "PIXELSHADER": ["lit.hlsl", "ps_main"] },
    "DEPTH": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 5], "PIXELSHADER": ["lit.hlsl", "ps_main", 3] } })");
    // Thirteen values share one key. Nine are plain pairs of strings (a, b, c and g to l), so l is
    // the ninth. Between c and g stand an array with a third element, one too short, one of
    // numbers and a bare string.
    sink.add("samplers.mtl", R"({ "OPAQUE": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"],
    "PIXELSHADER": ["lit.hlsl", "ps_main"],
    "SAMPLERSTATE": ["a", "clamp.ssb"], "SAMPLERSTATE": ["b", "nowhere.ssb"], "SAMPLERSTATE": ["c", "point.ssb"],
    "SAMPLERSTATE": ["d", "clamp.ssb", "x"], "SAMPLERSTATE": ["e"], "SAMPLERSTATE": [1, 2], "SAMPLERSTATE": 'f',
    "SAMPLERSTATE": ["g", "clamp.ssb"], "SAMPLERSTATE": ["h", "clamp.ssb"], "SAMPLERSTATE": ["i", "clamp.ssb"],
    "SAMPLERSTATE": ["j", "clamp.ssb"], "SAMPLERSTATE": ["k", "clamp.ssb"], "SAMPLERSTATE": ["l", "clamp.ssb"] } })");
    // The counts cover a fraction, a string, zero, a negative, the largest 32-bit int and null.
    // 4294967296 is 2^32, which would become 0 if cut to 32 bits.
    sink.add("counts.mtl", R"({
    "OPAQUE": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 2.5], "PIXELSHADER": ["lit.hlsl", "ps_main", "2"] },
    "ALPHATEST": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 0], "PIXELSHADER": ["lit.hlsl", "ps_main", -1] },
    "POSTOPAQUE": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 64], "PIXELSHADER": ["lit.hlsl", "ps_main", 2147483647] },
    "HIGHLIGHT": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 4294967296], "PIXELSHADER": ["lit.hlsl", "ps_main", null] }
})");
    // The names LAYER0 to LAYER39 are distinct, so no layer repeats another's key. The comma is
    // left out before the first, and the closing brace is added only when the seed is stored.
    std::string many = "{";
    for (int i = 0; i < 40; ++i)
        many += std::string(i ? ", " : "") + "\"LAYER" + std::to_string(i) +
                R"(": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"], "PIXELSHADER": ["lit.hlsl", "ps_main"] })";
    sink.add("forty_layers.mtl", many + "}");
    sink.add("not_objects.mtl", R"({ "OPAQUE": 1, "ALPHATEST": [ { "RENDERSTATEBLOCK": "opaque.rsb" } ], "SOFT": "x", "GUI": null })");
    sink.add("empty.mtl", "{}");
    // The text ends inside a string, with an array and two objects still open.
    sink.add("truncated.mtl", R"({ "OPAQUE": { "RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hl)");
    sink.add("not_an_object.mtl", R"([ "OPAQUE" ])");
}
