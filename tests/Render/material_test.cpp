/*
 * Follows material documents from JSON text to device calls. The fixture fills the registries a
 * document refers to: shader source, cached shader variants, state blocks and layer names. load()
 * parses a text into a registered material_t, whose passes point at shared shader objects and
 * blocks, and apply_material_pass hands one pass to the render layer, where the gpu counters and
 * state show the outcome. The registries are global, so what a document names has to be registered
 * before it is loaded, and materials are cleared before the shaders they point at.
 */
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/package.h"
#include "Core/utility.h"
#include "Json/json_text.h"
#include "Platform/Gpu/gpu_system.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/material_programs.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/vertexbuffer.h"
#include "state_layer_fixture.h"

using namespace platform;

namespace {

// Serves both as the registered source and as an ingredient of the cache file names; the two have
// to agree for a variant to be found.
constexpr const char* lit_source = "float4 main() : COLOR { return 1; } // lit";

// A source file, a vertex entry whose variants 0 to 3 and a pixel entry whose variants 0 and 1 are in
// the cache, two render-state and two sampler-state blocks, and layers "L2" to "L33" numbered 2 to 33.
class Materials : public StateLayerTest {
protected:
    void SetUp() override {
        StateLayerTest::SetUp();
        // Numbering starts over here. Two names are fixed and hold ids 0 and 1, so the first new
        // name, L2, gets 2, and name and number agree from there on.
        qor3d::clear_layer_ids();
        for (int i = 2; i <= 33; ++i)
            ASSERT_EQ(qor3d::layer_id(stringhash(format_to_temp("L%d", i))), i);

        source("lit.hlsl", lit_source);
        // An object asks for the variants 0 to count - 1, so a vertex count of 4 finds all its
        // files, while a count of 5 misses variant 4 and the object stays empty.
        for (uint32_t n = 0; n < 4; ++n)
            cache(true, "vs_main", n, vertex_code());
        // The two sampler names take registers 0 and 1 in this order. The drawing test relies on
        // the second one being register 1.
        for (uint32_t n = 0; n < 2; ++n)
            cache(false, "ps_main", n, pixel_code({"QOR_TEXTURE_DIFFUSE", "mt_draw_sampler"}));
        block("opaque.rsb", R"({"RS_CULLMODE": "CULL_NONE"})");
        block("other.rsb", R"({"RS_CULLMODE": "CULL_CW"})");
        sampler_block("clamp.ssb", R"({"SAMP_MINFILTER": "TEXF_POINT", "SAMP_ADDRESSU": "TADDRESS_CLAMP"})");
        sampler_block("wrap.ssb", R"({"SAMP_ADDRESSU": "TADDRESS_WRAP"})");
    }

    // Materials go first, because their passes point at the shader objects that the next call
    // frees. The base fixture, which was set up first, is torn down last.
    void TearDown() override {
        qor3d::clear_materials();
        qor3d::clear_shader_registries();
        qor3d::clear_shader_sources();
        qor3d::clear_layer_ids();
        StateLayerTest::TearDown();
    }

    static void source(const char* file, const char* text) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash name(file);
        qor3d::load_hlsl(name, stream);
    }
    // Writes the code under the name that is made from profile, source text, entry and variant
    // number. A text that differs from the registered source gives another name, and the loader
    // then finds no file.
    void cache(bool vertex, const char* entry, uint32_t n, const std::vector<uint8_t>& code,
               const char* text = lit_source) {
        folder_.write(qor3d::shader_cache_file_name(vertex ? "vs_3_0" : "ps_3_0", text, entry, n), code);
    }
    static std::vector<uint8_t> vertex_code() {
        shader_code_layout_t code_layout;
        code_layout.inputs = {{gpu_declusage::position, 0, 0}};
        return shader_code_write(code_layout);
    }
    // Registers are handed out in the order of the names, starting at 0, and each sampler takes
    // one.
    static std::vector<uint8_t> pixel_code(const std::vector<std::string>& samplers) {
        shader_code_layout_t code_layout;
        code_layout.vertex = false;
        uint16_t reg = 0;
        for (const std::string& s : samplers)
            code_layout.constants.push_back({s, register_set::sampler, reg++, 1, parameter_class::object,
                                      parameter_type::sampler2d, 1, 1, 1, {}});
        return shader_code_write(code_layout);
    }
    static void block(const char* name, const char* text) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash h(name);
        qor3d::load_renderstate_block(h, stream);
    }
    static void sampler_block(const char* name, const char* text) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash h(name);
        qor3d::load_samplerstate_block(h, stream);
    }

    // Returns what is registered under the name afterwards, not whether this text was accepted.
    // After a text that fails, that is null for a new name and the older record for a name loaded
    // before.
    static qor3d::material_t* load(const char* name, const std::string& text) {
        binary_stream_t stream;
        stream.open_memory(text.data(), uint32_t(text.size()));
        stringhash h(name);
        qor3d::load_material(h, stream);
        return qor3d::find_material(name);
    }

    static const qorrender::renderstate_block_t* rsb(const char* name) { return qor3d::find_renderstate_block(name); }
    static const qorrender::samplerstate_block_t* ssb(const char* name) { return qor3d::find_samplerstate_block(name); }
    // Registering a name again gives the same slot, which is how a test learns the slot that a
    // document's pair received.
    static uint32_t slot(const std::string& name) { return qorrender::register_sampler(hash_string(name), 1); }
    // Only looks the object up: null until a document has asked for this file, entry and count
    // together. The count is part of the key, so vs(1) and vs(4) are two objects although their
    // variants come from the same files.
    static qorrender::vertex_shader_t* vs(int count = 1) {
        return qor3d::find_vertex_shader(qor3d::shader_registry_key("lit.hlsl", "vs_main", count));
    }
    static qorrender::pixel_shader_t* ps(int count = 1) {
        return qor3d::find_pixel_shader(qor3d::shader_registry_key("lit.hlsl", "ps_main", count));
    }

    // A layer object that is complete, with extra members before the closing brace.
    static std::string complete(const std::string& extra = "") {
        // extra has to begin with a comma, because it follows the last member directly. Left
        // empty, it still gives a valid object.
        return R"({"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"],
                   "PIXELSHADER": ["lit.hlsl", "ps_main"])" +
               extra + "}";
    }
};

constexpr uint32_t vs_flags = qorrender::shader_flag::loaded;
// The pixel shader has one flag more, because its samplers include QOR_TEXTURE_DIFFUSE.
constexpr uint32_t ps_flags = qorrender::shader_flag::loaded | qorrender::shader_flag::samples_diffuse;

// Blocks and shaders are compared by address, since passes share registered objects. All sampler
// pairs are compared, unused ones included, so a copy has to agree in its empty places too.
bool same_pass(const qor3d::material_pass_t& a, const qor3d::material_pass_t& b) {
    if (a.block != b.block || a.vertex_shader != b.vertex_shader || a.pixel_shader != b.pixel_shader ||
        a.flags != b.flags)
        return false;
    for (uint32_t i = 0; i < qor3d::material_sampler_pairs; ++i)
        if (a.samplers[i].slot != b.samplers[i].slot || a.samplers[i].block != b.samplers[i].block)
            return false;
    return true;
}

// ---- the loader

TEST_F(Materials, WhatTheLoaderMustHold) {
    // One document with the check of the material it gives. The checks capture the sampler names
    // a, b and c by reference and run in the loop at the end of the test, while those names are
    // still alive.
    struct case_t {
        const char* what;
        std::string document;
        std::function<void(const qor3d::material_t&)> check;
    };
    const std::string a = "mt_pair_a_" + std::to_string(fresh_name("a").value);
    const std::string b = "mt_pair_b_" + std::to_string(fresh_name("b").value);
    const std::string c = "mt_pair_c_" + std::to_string(fresh_name("c").value);
    const case_t cases[] = {
        {"a block and a vertex shader without a pixel shader: the pass is cleared, its flags and pairs stay",
         R"({"L2": {"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"],
                    "SAMPLERSTATE": [")" + a + R"(", "clamp.ssb"]}})",
         [&](const qor3d::material_t& m) {
             const qor3d::material_pass_t& p = m.passes[2];
             EXPECT_FALSE(p.block || p.vertex_shader || p.pixel_shader);
             EXPECT_EQ(p.flags, vs_flags);
             EXPECT_EQ(p.samplers[0].slot, int32_t(slot(a)));
             EXPECT_EQ(p.samplers[0].block, ssb("clamp.ssb"));
             EXPECT_EQ(m.layer_mask, 0u);
             EXPECT_EQ(m.flags, vs_flags) << "incomplete passes still give their flags";
         }},
        {"only pass 3 complete: mask 0x8, pass 19 a copy the mask does not show; pass 20 keeps its own",
         R"({"L2": {"VERTEXSHADER": ["lit.hlsl", "vs_main"]}, "L3": )" + complete(R"(, "SAMPLERSTATE": [")" + a +
             R"(", "wrap.ssb"])") + R"(, "L20": {"RENDERSTATEBLOCK": "other.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 4],
             "PIXELSHADER": ["lit.hlsl", "ps_main", 2]}})",
         [&](const qor3d::material_t& m) {
             // Only bit 3 is set, 1 << 3 = 0x8. The passes 19 and 20 are complete as well, but the
             // mask covers passes 0 to 15.
             EXPECT_EQ(m.layer_mask, 0x8u);
             EXPECT_TRUE(m.passes[3].complete());
             // 19 is 3 + 16: an upper pass that the document leaves out takes over the pass
             // sixteen below it.
             EXPECT_TRUE(same_pass(m.passes[19], m.passes[3]));
             EXPECT_TRUE(same_pass(m.passes[18], m.passes[2])) << "an incomplete pass is copied too";
             EXPECT_EQ(m.passes[18].flags, vs_flags);
             // The document gives L20 itself, so pass 20 is not overwritten with a copy of pass 4,
             // which is empty.
             EXPECT_EQ(m.passes[20].block, rsb("other.rsb"));
             EXPECT_EQ(m.passes[20].vertex_shader, vs(4));
             EXPECT_EQ(m.flags, vs_flags | ps_flags) << "only passes 0 to 15 count";
         }},
        {"three pairs, the second block not registered: all three kept in order",
         R"({"L2": )" + complete(R"(, "SAMPLERSTATE": [")" + a + R"(", "clamp.ssb"], "SAMPLERSTATE": [")" + b +
                                 R"(", "nowhere.ssb"], "SAMPLERSTATE": [")" + c + R"(", "wrap.ssb"])") + "}",
         [&](const qor3d::material_t& m) {
             const auto& s = m.passes[2].samplers;
             EXPECT_EQ(s[0].slot, int32_t(slot(a)));
             EXPECT_EQ(s[0].block, ssb("clamp.ssb"));
             // The slot is kept even though the block was not found. The pair holds its place with
             // a null block, and the third pair stays at index 2 instead of moving up.
             EXPECT_EQ(s[1].slot, int32_t(slot(b)));
             EXPECT_EQ(s[1].block, nullptr);
             EXPECT_EQ(s[2].slot, int32_t(slot(c)));
             EXPECT_EQ(s[2].block, ssb("wrap.ssb"));
         }},
        {"\"UVREQUIRED\": false sets 0x20000",
         R"({"L2": {"UVREQUIRED": false}, "L4": )" + complete(R"(, "UVREQUIRED": null)") + "}",
         [&](const qor3d::material_t& m) {
             // The value is not looked at: false here and null in L4 both set the flag, so the
             // presence of the member is what counts. Pass 2 has nothing else and is incomplete,
             // yet its flag reaches the material.
             EXPECT_EQ(m.passes[2].flags, qor3d::material_flag_uv_required);
             EXPECT_EQ(m.passes[4].flags, vs_flags | ps_flags | qor3d::material_flag_uv_required);
             EXPECT_EQ(m.flags, vs_flags | ps_flags | qor3d::material_flag_uv_required);
             EXPECT_EQ(m.layer_mask, 0x10u);
         }},
        {"\"NULLPIXELSHADER\" as \"PIXELSHADER\"",
         R"({"L5": {"NULLPIXELSHADER": ["lit.hlsl", "ps_main"], "RENDERSTATEBLOCK": "opaque.rsb",
                    "VERTEXSHADER": ["lit.hlsl", "vs_main"]}})",
         [&](const qor3d::material_t& m) {
             EXPECT_EQ(m.layer_mask, 0x20u);
             EXPECT_EQ(m.passes[5].pixel_shader, ps());
             EXPECT_EQ(m.passes[5].flags, vs_flags | ps_flags);
         }},
        {"a ninth pair is ignored, and so are pairs of other than two strings",
         [&] {
             // Five malformed pairs come before the good ones: three elements, one element, a
             // number in second place, no array, and text in single quotes, which does not count
             // as a string. None of them may use up one of the eight places.
             std::string extra = R"(, "SAMPLERSTATE": ["mt_x", "clamp.ssb", "more"], "SAMPLERSTATE": ["mt_x"],
                                    "SAMPLERSTATE": ["mt_x", 3], "SAMPLERSTATE": "mt_x", "SAMPLERSTATE": ['mt_x', 'clamp.ssb'])";
             for (int i = 1; i <= 9; ++i)
                 extra += R"(, "SAMPLERSTATE": [")" + a + std::to_string(i) + R"(", "clamp.ssb"])";
             return R"({"L2": )" + complete(extra) + "}";
         }(),
         [&](const qor3d::material_t& m) {
             // The first good pair sits at index 0, so the malformed ones took no place. The
             // eighth fills index 7, and nothing is left for the ninth.
             for (int i = 1; i <= 8; ++i) {
                 EXPECT_EQ(m.passes[2].samplers[i - 1].slot, int32_t(slot(a + std::to_string(i)))) << i;
                 EXPECT_EQ(m.passes[2].samplers[i - 1].block, ssb("clamp.ssb")) << i;
             }
         }},
        {"a count that is not an integer is 1",
         R"({"L2": {"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 2.5],
                    "PIXELSHADER": ["lit.hlsl", "ps_main", "2"]},
             "L3": {"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", true],
                    "PIXELSHADER": ["lit.hlsl", "ps_main", null, 2]}})",
         [&](const qor3d::material_t& m) {
             // Passes 2 and 3 are complete: 0x4 | 0x8 = 0xC.
             EXPECT_EQ(m.layer_mask, 0xCu);
             for (int p : {2, 3}) {
                 EXPECT_EQ(m.passes[p].vertex_shader, vs(1)) << p;
                 EXPECT_EQ(m.passes[p].pixel_shader, ps(1)) << p;
             }
             // 2.5 and true for the vertex shader, "2" and null for the pixel shader all came out
             // as 1, so each kind has a single key. The 2 after the null is a fourth element and
             // is not read as the count.
             EXPECT_EQ(qor3d::vertex_shader_registry_size(), 1u);
             EXPECT_EQ(qor3d::pixel_shader_registry_size(), 1u);
         }},
    };
    int serial = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, because the last one counts registry entries. The materials go
        // before the shaders their passes point at.
        qor3d::clear_materials();
        qor3d::clear_shader_registries();
        const std::string name = "case" + std::to_string(++serial) + ".mtl";
        const qor3d::material_t* m = load(name.c_str(), c.document);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, stringhash(name.c_str()));
        c.check(*m);
    }
}

TEST_F(Materials, ShaderObjectsAreSharedByFileEntryAndCount) {
    const std::string four = R"({"L2": {"VERTEXSHADER": ["lit.hlsl", "vs_main", 4]}})";
    const qor3d::material_t* first = load("first.mtl", four);
    const qor3d::material_t* second = load("second.mtl", four);
    const qor3d::material_t* two = load("two.mtl", R"({"L2": {"VERTEXSHADER": ["lit.hlsl", "vs_main", 2]}})");
    ASSERT_TRUE(first && second && two);
    // The passes are incomplete, so the shaders are cleared from them: the registry shows the sharing.
    EXPECT_EQ(qor3d::vertex_shader_registry_size(), 2u);
    ASSERT_NE(vs(4), nullptr);
    ASSERT_NE(vs(2), nullptr);
    EXPECT_NE(vs(4), vs(2));
    EXPECT_EQ(gpu_census(gpu_kind::vertex_shader), 4u + 2u) << "four variants once, then two";
    // Entries past the count repeat the loaded variants: with a count of 4, entry 5 holds the
    // shader of entry 5 - 4 = 1.
    EXPECT_EQ(vs(4)->variants[5].shader, vs(4)->variants[1].shader);

    const std::string complete4 = R"({"L2": {"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 4],
                                            "PIXELSHADER": ["lit.hlsl", "ps_main"]}})";
    // Two complete materials with the same key: both passes have to hold the object that first.mtl
    // already caused to be made, and the totals may grow by the one pixel shader only.
    const qor3d::material_t* third = load("third.mtl", complete4);
    const qor3d::material_t* fourth = load("fourth.mtl", complete4);
    EXPECT_EQ(third->passes[2].vertex_shader, vs(4));
    EXPECT_EQ(fourth->passes[2].vertex_shader, vs(4));
    EXPECT_EQ(third->passes[2].pixel_shader, fourth->passes[2].pixel_shader);
    EXPECT_EQ(gpu_census(gpu_kind::vertex_shader), 6u);
    EXPECT_EQ(gpu_census(gpu_kind::pixel_shader), 1u);
    // The census counts shaders that are alive and this counter counts creations, so it also rules
    // out a shader that was made a second time and released again.
    EXPECT_EQ(gpu().counters().create_vertex_shader, 6u) << "each object loads once";
}

TEST_F(Materials, MissingPiecesLeaveThePassIncomplete) {
    cache(true, "vs_partial", 0, vertex_code()); // variant 1 missing: the object loads empty
    // layer is the object given for "L2", and complete tells whether pass 2 keeps its three
    // pointers. The repeated members differ: a later block name that is not registered replaces
    // the earlier block with nothing, while a later shader whose source is missing leaves the
    // earlier shader in place.
    struct case_t {
        const char* what;
        std::string layer;
        bool complete;
    } cases[] = {
        {"block not registered",
         R"({"RENDERSTATEBLOCK": "nowhere.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"], "PIXELSHADER": ["lit.hlsl", "ps_main"]})",
         false},
        {"block name not a string",
         R"({"RENDERSTATEBLOCK": 'opaque.rsb', "VERTEXSHADER": ["lit.hlsl", "vs_main"], "PIXELSHADER": ["lit.hlsl", "ps_main"]})",
         false},
        {"a later block that is not registered wins",
         R"({"RENDERSTATEBLOCK": "opaque.rsb", "RENDERSTATEBLOCK": "nowhere.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"],
             "PIXELSHADER": ["lit.hlsl", "ps_main"]})",
         false},
        {"source missing", R"({"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["none.hlsl", "vs_main"], "PIXELSHADER": ["lit.hlsl", "ps_main"]})",
         false},
        {"a later missing source keeps the earlier shader",
         R"({"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"], "VERTEXSHADER": ["none.hlsl", "vs_main"],
             "PIXELSHADER": ["lit.hlsl", "ps_main"]})",
         true},
        {"array of one", R"({"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl"], "PIXELSHADER": ["lit.hlsl", "ps_main"]})",
         false},
        {"elements not strings", R"({"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", 3], "PIXELSHADER": ["lit.hlsl", "ps_main"]})",
         false},
        {"no array", R"({"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": "lit.hlsl", "PIXELSHADER": ["lit.hlsl", "ps_main"]})",
         false},
        {"cache files missing: the object is there, empty",
         R"({"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_partial", 2], "PIXELSHADER": ["lit.hlsl", "ps_main"]})",
         true},
    };
    int serial = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "missing" + std::to_string(++serial) + ".mtl";
        const qor3d::material_t* m = load(name.c_str(), R"({"L2": )" + c.layer + "}");
        ASSERT_NE(m, nullptr);
        const qor3d::material_pass_t& p = m->passes[2];
        EXPECT_EQ(p.complete(), c.complete);
        // A pass is not left half filled: when one of the three is missing, the other two are null
        // as well.
        EXPECT_TRUE(c.complete || !(p.block || p.vertex_shader || p.pixel_shader));
        EXPECT_EQ(m->layer_mask, c.complete ? 0x4u : 0u);
    }
    const qorrender::vertex_shader_t* partial =
        qor3d::find_vertex_shader(qor3d::shader_registry_key("lit.hlsl", "vs_partial", 2));
    ASSERT_NE(partial, nullptr);
    // Completeness looks at the pointers alone. This object exists, so its pass counted as
    // complete, although it holds no shader and lacks the loaded flag.
    EXPECT_EQ(partial->flags, 0u);
    // Variant 0 does have a cache file, but the missing variant 1 empties the whole object.
    EXPECT_FALSE(partial->variants[0].shader);
    EXPECT_EQ(qor3d::find_vertex_shader(qor3d::shader_registry_key("none.hlsl", "vs_main", 1)), nullptr)
        << "no object without a source";
}

TEST_F(Materials, LayersPastThe32PassesAreIgnoredAndNewNamesAreNumbered) {
    const uint32_t before = qor3d::layer_count(); // L2 to L33 and the two fixed ones
    // L32 and L33 have the ids 32 and 33, past the last pass, 31, so their objects change nothing.
    // L_NEW is numbered 34, after the 32 names of the fixture and the two fixed ones, and is past
    // the passes too. L_VALUE and L_LIST are not objects and get no id.
    const qor3d::material_t* m = load("layers.mtl", "{\"L31\": " + complete() + ", \"L32\": " + complete() +
                                                        ", \"L33\": " + complete() + ", \"L_NEW\": " + complete() +
                                                        ", \"L_VALUE\": 3, \"L_LIST\": [1], \"L3\": " + complete() +
                                                        "}");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(qor3d::layer_id("L_NEW"), int32_t(before)) << "a new layer name takes the next id";
    EXPECT_EQ(qor3d::layer_count(), before + 1) << "members that are not objects name no layer";
    EXPECT_TRUE(m->passes[31].complete());
    EXPECT_TRUE(m->passes[3].complete());
    // Pass 31 is complete but lies above 15, so only bit 3 shows.
    EXPECT_EQ(m->layer_mask, 0x8u);
    for (uint32_t i = 0; i < qor3d::material_pass_count; ++i)
        EXPECT_EQ(m->passes[i].complete(), i == 3 || i == 19 || i == 31) << i;
}

TEST_F(Materials, ADocumentThatDoesNotParseChangesNothing) {
    // The brace that closes the document is missing; complete() closes only the layer.
    EXPECT_EQ(load("broken.mtl", R"({"L2": )" + complete()), nullptr);
    // Well-formed brackets are not enough: the root has to be an object.
    EXPECT_EQ(load("array.mtl", "[1, 2]"), nullptr);
    EXPECT_EQ(load("empty_text.mtl", ""), nullptr);

    qor3d::material_t* m = load("kept.mtl", R"({"L2": )" + complete() + "}");
    ASSERT_NE(m, nullptr);
    // The text breaks off inside L2. The older record is found again with its pass 2 as it was, so
    // a document is applied only once it has parsed as a whole.
    EXPECT_EQ(load("kept.mtl", R"({"L2": {"VERTEXSHADER": )"), m);
    EXPECT_EQ(m->layer_mask, 0x4u);
    EXPECT_EQ(qor3d::find_material("never.mtl"), nullptr);
}

TEST_F(Materials, ASecondDocumentChangesTheRecordInPlace) {
    qor3d::material_t* m = load("twice.mtl", R"({"L2": )" + complete() + R"(, "L3": {"UVREQUIRED": 1}})");
    ASSERT_NE(m, nullptr);
    // The address is the same, so pointers to a material remain good when its document is loaded
    // again.
    EXPECT_EQ(load("twice.mtl", R"({"L4": )" + complete() + "}"), m);
    // 0x4 for pass 2 and 0x10 for pass 4 make 0x14.
    EXPECT_EQ(m->layer_mask, 0x14u) << "pass 2 stays, pass 4 joins";
    // The second document does not mention L3, so what the first one set there remains.
    EXPECT_EQ(m->passes[3].flags, qor3d::material_flag_uv_required);
}

TEST_F(Materials, TheMtlRowOfThePackageDispatchTakesTheFileName) {
    const package_loader_t* row = nullptr;
    // Goes through the package's own table instead of calling load_material, so that the extension
    // and the function in the row are tested together.
    for (const package_loader_t& r : package_loaders)
        if (r.extension == stringhash("mtl"))
            row = &r;
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->load, nullptr);
    EXPECT_TRUE(row->by_second_hash);
    const std::string text = R"({"L2": )" + complete() + "}";
    binary_stream_t stream;
    stream.open_memory(text.data(), uint32_t(text.size()));
    // The record is registered under the whole file name with its extension, which is how it is
    // looked up below.
    stringhash name("fsquad.mtl");
    row->load(name, stream, 2);
    ASSERT_NE(qor3d::find_material("fsquad.mtl"), nullptr);
    EXPECT_EQ(qor3d::find_material("fsquad.mtl")->layer_mask, 0x4u);
}

// Every truncation, flipped bytes and lying variant counts: each document registers a material exactly
// when it parses, every pass is whole or cleared and points only at what is registered, the summary
// matches, and each complete pass applies and draws without the device refusing anything.
TEST_F(Materials, DamagedDocumentsGiveWholeOrClearedPasses) {
    const std::string base = R"({
  "L2": {"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 4], "PIXELSHADER": ["lit.hlsl", "ps_main", 2],
         "SAMPLERSTATE": ["mt_mut_a", "clamp.ssb"], "SAMPLERSTATE": ["mt_mut_b", "wrap.ssb"], "UVREQUIRED": 1},
  "L3": {"RENDERSTATEBLOCK": "other.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main"], "NULLPIXELSHADER": ["lit.hlsl", "ps_main"]},
  "L18": {"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 2]},
  "L31": {"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", COUNT], "PIXELSHADER": ["lit.hlsl", "ps_main"]}
})";
    // COUNT stands where a number belongs, so base is not a document by itself. with_count puts a
    // text in its place and skips the 5 characters of the word.
    const size_t count_at = base.find("COUNT");
    const auto with_count = [&](const std::string& count) {
        return base.substr(0, count_at) + count + base.substr(count_at + 5);
    };
    const std::string valid = with_count("1");

    std::vector<std::string> documents;
    // Runs from the empty text to the text that lacks only its last character.
    for (size_t n = 0; n < valid.size(); ++n)
        documents.push_back(valid.substr(0, n));
    // The three masks damage a byte in different ways: 0x01 gives a neighbouring character, so the
    // 2 of "L2" becomes 3 and the layer appears twice; 0x20 changes the case of a letter; 0x80
    // gives a byte outside ASCII.
    for (size_t i = 0; i < valid.size(); ++i)
        for (uint8_t flip : {0x01, 0x20, 0x80}) {
            std::string d = valid;
            d[i] = char(uint8_t(d[i]) ^ flip);
            documents.push_back(d);
        }
    // Zero, negative numbers, counts beyond the cached variants, the edges of 32 bits, numbers too
    // large for an integer, and text. 4294967297 is 2^32 + 1, which would pass for 1 if it were
    // cut to 32 bits.
    for (const char* count : {"0", "-1", "3", "5", "64", "65", "2147483647", "-2147483648", "4294967297",
                              "1e40", "-1e40", "99999999999999999999", "0x7FFFFFFF", "\"64\""})
        documents.push_back(with_count(count));

    // The only blocks the fixture registered. A pointer in a pass has to be one of these or null,
    // whatever the damage did to a name.
    const std::array known_rsb{rsb("opaque.rsb"), rsb("other.rsb")};
    const std::array known_ssb{ssb("clamp.ssb"), ssb("wrap.ssb")};
    // Three vertices, enough for the one triangle drawn with each complete pass.
    vertexbuffer_t vb(3, 0x03);
    size_t parsed = 0;
    for (const std::string& d : documents) {
        SCOPED_TRACE(d);
        qor3d::clear_materials();
        // A flipped byte in a layer name can register a new name, so the ids are dealt out again
        // for each document and L2 means pass 2 once more. The shader registries are left alone,
        // so objects are shared between the documents.
        qor3d::clear_layer_ids();
        for (int i = 2; i <= 33; ++i)
            qor3d::layer_id(stringhash(format_to_temp("L%d", i)));
        const qor3d::material_t* m = load("mutated.mtl", d);
        // Parsed a second time apart from the loader, so that its verdict is compared with the
        // parser's own.
        const bool parses = json_parse_text(d) != nullptr;
        ASSERT_EQ(m != nullptr, parses);
        if (!m)
            continue;
        ++parsed;
        uint32_t mask = 0, flags = 0;
        for (uint32_t i = 0; i < qor3d::material_pass_count; ++i) {
            const qor3d::material_pass_t& p = m->passes[i];
            // One pointer that is set has to mean that all three are set.
            ASSERT_EQ(p.block || p.vertex_shader || p.pixel_shader, p.complete()) << "pass " << i;
            ASSERT_TRUE(!p.block || p.block == known_rsb[0] || p.block == known_rsb[1]) << "pass " << i;
            // The flags can come only from the two shaders and from UVREQUIRED; other bits would
            // mean that something else was written there.
            ASSERT_EQ(p.flags & ~(vs_flags | ps_flags | qor3d::material_flag_uv_required), 0u) << "pass " << i;
            for (const qor3d::material_sampler_t& s : p.samplers)
                ASSERT_TRUE(!s.block || s.block == known_ssb[0] || s.block == known_ssb[1]) << "pass " << i;
            // Builds the summary again from the passes 0 to 15, to compare it with the mask and
            // flags that the material stores.
            if (i < 16) {
                flags |= p.flags;
                mask |= p.complete() ? 1u << i : 0u;
            }
            if (p.complete()) {
                // The pass number doubles as variant index, so the draws also use indices up to
                // 31, far beyond the variants that were loaded.
                qorrender::pixel_shader_variant_index = int32_t(i);
                qor3d::apply_material_pass(p);
                qorrender::reset_vertex_streams();
                qorrender::set_vertex_stream(vb);
                qorrender::draw(gpu_pt::triangle_list, 0, 1);
            }
        }
        ASSERT_EQ(m->layer_mask, mask);
        ASSERT_EQ(m->flags, flags);
    }
    // vb is local to this test, so the stream lets go of it before it is destroyed.
    qorrender::reset_vertex_streams();
    EXPECT_GT(parsed, valid.size()) << "most flips leave a document that parses";
    EXPECT_EQ(gpu().counters().refused, 0u);
    EXPECT_EQ(gpu().counters().misuses, 0u);
}

// ---- applying a pass

TEST_F(Materials, ApplyingBindsTheSamplerBlocksUpToTheFirstMissingOne) {
    // New names matter here: the slots of b and c are expected to hold no block, and a slot used
    // earlier could still have one.
    const std::string a = "mt_apply_a_" + std::to_string(fresh_name("a").value);
    const std::string b = "mt_apply_b_" + std::to_string(fresh_name("b").value);
    const std::string c = "mt_apply_c_" + std::to_string(fresh_name("c").value);
    const qor3d::material_t* m = load("apply.mtl", R"({"L2": )" +
                                                       complete(R"(, "SAMPLERSTATE": [")" + a + R"(", "clamp.ssb"],
                                                                   "SAMPLERSTATE": [")" + b + R"(", "nowhere.ssb"],
                                                                   "SAMPLERSTATE": [")" + c + R"(", "wrap.ssb"])") +
                                                       "}");
    ASSERT_NE(m, nullptr);
    qor3d::apply_material_pass(m->passes[2]);
    EXPECT_EQ(qorrender::slot_sampler_block(slot(a)), ssb("clamp.ssb"));
    EXPECT_EQ(qorrender::slot_sampler_block(slot(b)), nullptr);
    EXPECT_EQ(qorrender::slot_sampler_block(slot(c)), nullptr) << "applying stops at the pair without a block";
    EXPECT_EQ(qorrender::current_vertex_variant(), &vs()->variants[0]);
    EXPECT_EQ(qorrender::current_pixel_variant(), &ps()->variants[0]);
}

TEST_F(Materials, AnAppliedPassDrawsWithItsBlockShadersAndSamplerBlock) {
    const qor3d::material_t* m = load("draw.mtl", R"({"L2": {"RENDERSTATEBLOCK": "opaque.rsb",
        "VERTEXSHADER": ["lit.hlsl", "vs_main"], "PIXELSHADER": ["lit.hlsl", "ps_main", 2],
        "SAMPLERSTATE": ["mt_draw_sampler", "clamp.ssb"]}})");
    ASSERT_NE(m, nullptr);
    vertexbuffer_t vb(3, 0x03);
    auto texture = make_texture();
    qorrender::set_texture(slot("mt_draw_sampler"), texture.get(), nullptr);
    // Chooses the second of the two pixel variants the document asks for. The vertex shader has a
    // count of 1, so its entry 0 is expected.
    qorrender::pixel_shader_variant_index = 1;
    qor3d::apply_material_pass(m->passes[2]);
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(vb);
    // Compared as a difference, so draws made earlier do not matter.
    const uint64_t draws = gpu().counters().draw_calls();
    qorrender::draw(gpu_pt::triangle_list, 0, 1);
    EXPECT_EQ(gpu().counters().draw_calls(), draws + 1);
    // CULL_NONE from opaque.rsb, as the device holds it; other.rsb would give a different value.
    EXPECT_EQ(gpu().state().render_states[gpu_rs::cullmode], 1u);
    EXPECT_EQ(gpu().state().vertex_shader, vs()->variants[0].shader.get());
    EXPECT_EQ(gpu().state().pixel_shader, ps(2)->variants[1].shader.get()) << "the variant at the current index";
    // Without this, the check above would also pass if both variants were one and the same shader.
    EXPECT_NE(ps(2)->variants[1].shader.get(), ps(2)->variants[0].shader.get());
    // "mt_draw_sampler" is the pixel shader's register 1.
    EXPECT_EQ(gpu().state().textures[1], texture.get());
    uint32_t min_filter = 0, address_u = 0;
    EXPECT_EQ(gpu().get_sampler_state(1, gpu_samp::min_filter, &min_filter), gpu_ok);
    EXPECT_EQ(gpu().get_sampler_state(1, gpu_samp::address_u, &address_u), gpu_ok);
    EXPECT_EQ(min_filter, ssb("clamp.ssb")->min_filter);
    // TADDRESS_CLAMP from clamp.ssb, as the device holds it.
    EXPECT_EQ(address_u, 3u);
    qorrender::reset_vertex_streams();
}

// ---- shader pairs made ready ahead of play

// Every distinct vertex variant with every distinct pixel variant of each complete pass, once: four
// vertex variants and two pixel variants are eight pairs, the upper passes' copies and an incomplete
// pass add none; a budget of one material leaves the rest for the next call; a new document under a
// name makes its pairs again.
TEST_F(Materials, EachCompletePassesShaderPairsAreMadeReadyOnce) {
    // Reads the device's counter anew at each call, so the numbers below are running totals.
    const auto prepared = [&] { return gpu().counters().prepare_shaders; };
    const std::string four_by_two = R"({"RENDERSTATEBLOCK": "opaque.rsb", "VERTEXSHADER": ["lit.hlsl", "vs_main", 4],
                                        "PIXELSHADER": ["lit.hlsl", "ps_main", 2]})";
    ASSERT_NE(load("a.mtl", R"({"L2": )" + four_by_two + R"(, "L3": )" + complete() + R"(, "L4": {"UVREQUIRED": 1}})"),
              nullptr);
    ASSERT_NE(load("b.mtl", R"({"L5": )" + complete() + "}"), nullptr);
    EXPECT_EQ(prepared(), 0u) << "nothing before it is asked";

    // a: eight pairs in L2 and one in L3 (objects of one variant are other objects); b: one.
    EXPECT_FALSE(qor3d::prepare_material_programs(1)) << "a budget of one material leaves the other";
    // Either material may be taken first: a.mtl makes 4 x 2 + 1 = 9 pairs and b.mtl makes 1.
    EXPECT_TRUE(prepared() == 9u || prepared() == 1u) << prepared();
    EXPECT_TRUE(qor3d::prepare_material_programs(1));
    // 9 + 1 = 10. The pair in b.mtl consists of the same two shader objects as L3 of a.mtl and is
    // still counted, so the same pair in another material is prepared again.
    EXPECT_EQ(prepared(), 10u);
    EXPECT_TRUE(qor3d::prepare_material_programs());
    EXPECT_EQ(prepared(), 10u) << "none twice";

    // The new document adds L6 to the record that already holds L5. The whole material counts as
    // changed, so L5's one pair is made again along with the eight of L6, and the total goes from
    // 10 to 19.
    ASSERT_NE(load("b.mtl", R"({"L6": )" + four_by_two + "}"), nullptr);
    EXPECT_TRUE(qor3d::prepare_material_programs());
    EXPECT_EQ(prepared(), 10u + 1u + 8u) << "the changed record again, its L5 kept";
    EXPECT_EQ(gpu().counters().refused, 0u);
}

// ---- lifetime

TEST_F(Materials, ResourceAndDeviceShutdownLeaveNoMaterialAndNoDeviceObject) {
    qor3d::resources_init("render");
    // L3 is incomplete, so no pass holds its vertex shader of four variants. Only the registry
    // does, and the shutdown has to release it from there.
    ASSERT_NE(load("a.mtl", R"({"L2": )" + complete() + R"(, "L3": {"VERTEXSHADER": ["lit.hlsl", "vs_main", 4]}})"),
              nullptr);
    EXPECT_GT(gpu_census(gpu_kind::vertex_shader), 0u);
    // Comes before device_shutdown, so that the shaders are released while their device still
    // exists; the census is already 0 for both kinds before the device goes.
    qor3d::resources_shutdown();
    EXPECT_EQ(qor3d::find_material("a.mtl"), nullptr);
    EXPECT_EQ(qor3d::vertex_shader_registry_size() + qor3d::pixel_shader_registry_size(), 0u);
    EXPECT_EQ(gpu_census(gpu_kind::vertex_shader) + gpu_census(gpu_kind::pixel_shader), 0u);
    qorrender::end_frame(false);
    qorrender::device_shutdown();
    // Covers every kind of device object, not only shaders. TearDown still runs after this, so its
    // clearing calls have to cope with registries that are already empty.
    EXPECT_EQ(gpu_census_total(), 0u);
}

} // namespace
