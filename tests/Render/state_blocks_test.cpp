/*
 * These tests check the keyword table and the loaders that turn JSON documents into render state
 * and sampler state blocks. A document's text goes through a memory stream into the loader, which
 * looks up keywords, converts numbers and registers the block under its hashed name; the tests
 * then find it by that name and compare it with a block built by hand. The keyword table exists
 * between device start-up and shutdown, so tests that load documents call start() first. The
 * registries are shared state and are cleared after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Json/json_text.h"
#include "Render/resources.h"
#include "Render/state_blocks.h"
#include "render_fixture.h"

namespace {

using qorrender::renderstate_block_t;
using qorrender::samplerstate_block_t;

// The keywords as the platform documents them, in the table's order; "A0 to A7" stands for A0..A7.
constexpr const char* documented_keywords =
    "UNDEFINED, TRUE, FALSE, YES, NO, SORTER_NONE, SORTER_Z, SORTER_MATERIAL, SORTER_BUFFER, SORTER_TRISET, "
    "SORTER_SHADER, CLEAR_TARGET, CLEAR_ZBUFFER, CLEAR_STENCIL, SHADE_FLAT, SHADE_GOURAUD, FILL_POINT, "
    "FILL_WIREFRAME, FILL_SOLID, BLEND_ZERO, BLEND_ONE, BLEND_SRCCOLOR, BLEND_INVSRCCOLOR, BLEND_SRCALPHA, "
    "BLEND_INVSRCALPHA, BLEND_DESTALPHA, BLEND_INVDESTALPHA, BLEND_DESTCOLOR, BLEND_INVDESTCOLOR, "
    "BLEND_SRCALPHASAT, BLEND_BOTHSRCALPHA, BLEND_BOTHINVSRCALPHA, BLEND_BLENDFACTOR, BLEND_INVBLENDFACTOR, "
    "BLENDOP_ADD, BLENDOP_SUBTRACT, BLENDOP_REVSUBTRACT, BLENDOP_MIN, BLENDOP_MAX, TADDRESS_WRAP, "
    "TADDRESS_MIRROR, TADDRESS_CLAMP, TADDRESS_BORDER, TADDRESS_MIRRORONCE, CULL_NONE, CULL_CW, CULL_CCW, "
    "CMP_NEVER, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL, CMP_GREATEREQUAL, CMP_ALWAYS, "
    "STENCILOP_KEEP, STENCILOP_ZERO, STENCILOP_REPLACE, STENCILOP_INCRSAT, STENCILOP_DECRSAT, STENCILOP_INVERT, "
    "STENCILOP_INCR, STENCILOP_DECR, ZB_FALSE, ZB_TRUE, ZB_USEW, PT_POINTLIST, PT_LINELIST, PT_LINESTRIP, "
    "PT_TRIANGLELIST, PT_TRIANGLESTRIP, PT_TRIANGLEFAN, TS_TEXTURE0 to TS_TEXTURE7, RS_ZENABLE, RS_FILLMODE, "
    "RS_SHADEMODE, RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_LASTPIXEL, RS_SRCBLEND, RS_DESTBLEND, RS_CULLMODE, "
    "RS_ZFUNC, RS_ALPHAREF, RS_ALPHAFUNC, RS_DITHERENABLE, RS_ALPHABLENDENABLE, RS_STENCILENABLE, RS_STENCILFAIL, "
    "RS_STENCILZFAIL, RS_STENCILPASS, RS_STENCILFUNC, RS_STENCILREF, RS_STENCILMASK, RS_STENCILWRITEMASK, "
    "RS_TEXTUREFACTOR, RS_WRAP0 to RS_WRAP7, RS_CLIPPING, RS_CLIPPLANEENABLE, RS_MULTISAMPLEANTIALIAS, "
    "RS_MULTISAMPLEMASK, RS_COLORWRITEENABLE, RS_BLENDOP, RS_SCISSORTESTENABLE, RS_SLOPESCALEDEPTHBIAS, "
    "RS_ANTIALIASEDLINEENABLE, RS_TWOSIDEDSTENCILMODE, RS_CCW_STENCILFAIL, RS_CCW_STENCILZFAIL, "
    "RS_CCW_STENCILPASS, RS_CCW_STENCILFUNC, RS_COLORWRITEENABLE1, RS_COLORWRITEENABLE2, RS_COLORWRITEENABLE3, "
    "RS_BLENDFACTOR, RS_SRGBWRITEENABLE, RS_DEPTHBIAS, RS_WRAP8 to RS_WRAP15, RS_SEPARATEALPHABLENDENABLE, "
    "RS_SRCBLENDALPHA, RS_DESTBLENDALPHA, RS_BLENDOPALPHA, WRAP_U, WRAP_V, WRAP_W, WRAPCOORD_0 to WRAPCOORD_3, "
    "COLORWRITEENABLE_RED, COLORWRITEENABLE_GREEN, COLORWRITEENABLE_BLUE, COLORWRITEENABLE_ALLBUTALPHA, "
    "COLORWRITEENABLE_ALPHA, COLORWRITEENABLE_ALL, COLORWRITEENABLE_NONE, SAMP_ADDRESSU, SAMP_ADDRESSV, "
    "SAMP_ADDRESSW, SAMP_BORDERCOLOR, SAMP_MAGFILTER, SAMP_MINFILTER, SAMP_MIPFILTER, SAMP_MIPMAPLODBIAS, "
    "SAMP_MAXMIPLEVEL, SAMP_MAXANISOTROPY, SAMP_SRGBTEXTURE, SAMP_ELEMENTINDEX, SAMP_DMAPOFFSET, DMAPSAMPLER, "
    "VERTEXTEXTURESAMPLER0 to VERTEXTEXTURESAMPLER3, TEXF_NONE, TEXF_POINT, TEXF_LINEAR, TEXF_ANISOTROPIC, "
    "TEXF_PYRAMIDALQUAD, TEXF_GAUSSIANQUAD, FMT_UNKNOWN, FMT_R8G8B8, FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, "
    "FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_R3G3B2, FMT_A8, FMT_A8R3G3B2, FMT_X4R4G4B4, FMT_A2B10G10R10, "
    "FMT_A8B8G8R8, FMT_X8B8G8R8, FMT_G16R16, FMT_A2R10G10B10, FMT_A16B16G16R16, FMT_A8P8, FMT_P8, FMT_L8, "
    "FMT_A8L8, FMT_A4L4, FMT_V8U8, FMT_L6V5U5, FMT_X8L8V8U8, FMT_Q8W8V8U8, FMT_V16U16, FMT_A2W10V10U10, "
    "FMT_D16_LOCKABLE, FMT_D32, FMT_D15S1, FMT_D24S8, FMT_D24X8, FMT_D24X4S4, FMT_D16, FMT_D32F_LOCKABLE, "
    "FMT_D24FS8, FMT_L16, FMT_VERTEXDATA, FMT_INDEX16, FMT_INDEX32, FMT_Q16W16V16U16, FMT_R16F, FMT_G16R16F, "
    "FMT_A16B16G16R16F, FMT_R32F, FMT_G32R32F, FMT_A32B32G32R32F, FMT_CxV8U8, RTYPE_SURFACE, RTYPE_VOLUME, "
    "RTYPE_TEXTURE, RTYPE_VOLUMETEXTURE, RTYPE_CUBETEXTURE, RTYPE_VERTEXBUFFER, RTYPE_INDEXBUFFER, POOL_DEFAULT, "
    "POOL_MANAGED, POOL_SYSTEMMEM, POOL_SCRATCH";

// Splits the list at its commas and writes out the ranges. "RS_WRAP8 to RS_WRAP15" becomes eight
// names, in rising order, so the result can be compared with the table row by row.
std::vector<std::string> expand_keywords(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        // The split leaves the blank that follows a comma at the front of the item.
        item.erase(0, item.find_first_not_of(' '));
        const size_t to = item.find(" to ");
        if (to == std::string::npos) {
            names.push_back(item);
            continue;
        }
        // "PREFIXm to PREFIXn"
        const std::string first = item.substr(0, to), last = item.substr(to + 4);
        // Index at which the trailing number starts: 7 in "RS_WRAP8", so the prefix is "RS_WRAP".
        // The same index cuts the number out of the last name, so both ends of a range need the
        // same prefix, while their numbers may differ in length, as 8 and 15 do.
        const size_t digits = first.find_last_not_of("0123456789") + 1;
        const std::string prefix = first.substr(0, digits);
        for (int i = std::stoi(first.substr(digits)); i <= std::stoi(last.substr(digits)); ++i)
            names.push_back(prefix + std::to_string(i));
    }
    return names;
}

// Tests call start() themselves, because some of them must change the adapter or the start-up
// values, or look at the keyword table, before the device is up.
class StateBlocks : public RenderTest {
protected:
    void TearDown() override {
        qor3d::clear_state_blocks();
        RenderTest::TearDown();
    }

    // Runs the text through the loader as a stream and returns the name's hash. The hash is built
    // anew from the name, so the result doesn't depend on what the loader does with h.
    static stringhash load_rsb(const char* name, std::string_view text) {
        binary_stream_t s;
        s.open_memory(text.data(), uint32_t(text.size()));
        stringhash h(name);
        qor3d::load_renderstate_block(h, s);
        return stringhash(name);
    }
    static stringhash load_ssb(const char* name, std::string_view text) {
        binary_stream_t s;
        s.open_memory(text.data(), uint32_t(text.size()));
        stringhash h(name);
        qor3d::load_samplerstate_block(h, s);
        return stringhash(name);
    }
};

// ---- the keyword table

TEST_F(StateBlocks, KeywordTableHoldsTheDocumentedNamesInOrderWithTheirNumbers) {
    const std::vector<std::string> expected = expand_keywords(documented_keywords);
    // Guards the expansion itself: a slip in the list or in a range shows up here as a wrong
    // count, before the names are compared.
    ASSERT_EQ(expected.size(), 242u);
    std::vector<std::string> names;
    for (const qorrender::keyword_row_t& row : qorrender::keyword_rows())
        names.push_back(row.name);
    EXPECT_EQ(names, expected);

    EXPECT_EQ(qorrender::keyword_count(), 0u) << "built by the device start-up";
    ASSERT_TRUE(start());
    EXPECT_EQ(qorrender::keyword_count(), 242u) << "no keyword repeats or collides";
    for (const qorrender::keyword_row_t& row : qorrender::keyword_rows())
        EXPECT_EQ(qorrender::find_keyword(row.name), row.value) << row.name;

    // The loop above takes both the name and the number from the table, so it can't notice a wrong
    // number. These are written out by hand, with the ends of the ranges among them: RS_WRAP7 is
    // 135, but RS_WRAP8 goes on at 198.
    const std::pair<const char*, int32_t> values[] = {
        // the engine's own
        {"UNDEFINED", -1}, {"TRUE", 1}, {"FALSE", 0}, {"YES", 1}, {"NO", 0}, {"SORTER_NONE", 0}, {"SORTER_Z", 1},
        {"SORTER_MATERIAL", 2}, {"SORTER_BUFFER", 3}, {"SORTER_TRISET", 4}, {"SORTER_SHADER", 5},
        {"COLORWRITEENABLE_ALLBUTALPHA", 7}, {"COLORWRITEENABLE_ALL", 15}, {"COLORWRITEENABLE_NONE", 0},
        // the platform's
        {"RS_ZENABLE", 7}, {"FMT_A8R8G8B8", 21}, {"CMP_LESSEQUAL", 4}, {"VERTEXTEXTURESAMPLER0", 257},
        {"RS_SLOPESCALEDEPTHBIAS", 175}, {"RS_DEPTHBIAS", 195}, {"TS_TEXTURE0", 16}, {"TS_TEXTURE7", 23},
        {"RS_WRAP7", 135}, {"RS_WRAP8", 198}, {"RS_WRAP15", 205}, {"RS_BLENDOPALPHA", 209},
        {"RS_DESTBLENDALPHA", 208}, {"BLEND_INVBLENDFACTOR", 15}, {"STENCILOP_DECR", 8}, {"ZB_USEW", 2},
        {"WRAPCOORD_3", 8}, {"SAMP_DMAPOFFSET", 13}, {"DMAPSAMPLER", 256}, {"VERTEXTEXTURESAMPLER3", 260},
        {"TEXF_PYRAMIDALQUAD", 6}, {"TEXF_GAUSSIANQUAD", 7}, {"FMT_D24S8", 75}, {"FMT_L16", 81},
        {"FMT_D32F_LOCKABLE", 82}, {"FMT_A16B16G16R16F", 113}, {"FMT_CxV8U8", 117}, {"RTYPE_INDEXBUFFER", 7},
        {"POOL_SCRATCH", 3},
    };
    for (const auto& [name, value] : values)
        EXPECT_EQ(qorrender::find_keyword(name), value) << name;
    EXPECT_EQ(qorrender::find_keyword("FMT_CXV8U8"), std::nullopt) << "names are matched as written";

    // Shutdown empties the table, and a lookup then reports no keyword instead of an old value.
    qorrender::device_shutdown();
    EXPECT_EQ(qorrender::keyword_count(), 0u);
    EXPECT_EQ(qorrender::find_keyword("RS_ZENABLE"), std::nullopt);
}

// ---- number fields

TEST(StateBlockNumbers, TruncateKeepingTheLowBitsAndClampOutsideThem) {
    // The conversion needs neither device nor fixture. Fractions are cut towards zero, so -0.9
    // gives 0. Negative numbers keep their two's complement bits, so -5 gives 0xFFFFFFFB, and they
    // stop at -2^31, which is 0x80000000. Positive numbers use the full unsigned range and stop at
    // 0xFFFFFFFF; NaN gives 0. The limits have to be explicit, since C++ leaves a cast of a float
    // outside the integer's range undefined.
    const struct {
        float value;
        uint32_t expected;
    } cases[] = {
        {2.9f, 2},
        {3.0f, 3},
        {0.0f, 0},
        {-0.9f, 0},
        {-1.0f, 0xFFFFFFFF}, // a mask written -1 keeps all bits
        {-5.0f, 0xFFFFFFFB},
        {-2147483648.0f, 0x80000000},
        {-1e12f, 0x80000000},
        {2147483648.0f, 0x80000000},
        {4294967040.0f, 0xFFFFFF00}, // the largest float below 2^32
        {4294967296.0f, 0xFFFFFFFF},
        {1e12f, 0xFFFFFFFF},
        {std::numeric_limits<float>::infinity(), 0xFFFFFFFF},
        {-std::numeric_limits<float>::infinity(), 0x80000000},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qorrender::number_field_value(c.value), c.expected) << c.value;
}

// ---- loading

TEST_F(StateBlocks, RenderStateDocumentsSetTheirFieldsAndLeaveTheRest) {
    ASSERT_TRUE(start());
    // The change is applied to a default block and the whole blocks are compared, so a field the
    // document doesn't set must keep its default. Keywords count as bare numbers: BLENDOP_MAX is
    // 5, which is also a valid blend factor, so RS_DESTBLEND takes it, while FALSE is 0, which is
    // no blend factor, so RS_SRCBLEND keeps its value. When a key is repeated, the last acceptable
    // value wins.
    const struct {
        const char* document;
        std::function<void(renderstate_block_t&)> change;
    } cases[] = {
        {R"({"RS_CULLMODE": "CULL_NONE", "RS_ZENABLE": "TRUE"})",
         [](renderstate_block_t& b) { b.cull_mode = 1, b.z_enable = 1; }},
        // a later member whose text is no keyword keeps the earlier value
        {R"({"RS_SRCBLEND": "BLEND_SRCALPHA", "RS_SRCBLEND": "BLEND_SOMETHING"})",
         [](renderstate_block_t& b) { b.src_blend = 5; }},
        {R"({"RS_ZFUNC": "CMP_LESS", "RS_ZFUNC": "CMP_GREATER"})", [](renderstate_block_t& b) { b.z_func = 5; }},
        {R"({"RS_STENCILREF": 2.9})", [](renderstate_block_t& b) { b.stencil_ref = 2; }},
        {R"({"RS_STENCILREF": 3})", [](renderstate_block_t& b) { b.stencil_ref = 3; }},
        {R"({"RS_STENCILMASK": -5, "RS_STENCILWRITEMASK": 1e12})",
         [](renderstate_block_t& b) { b.stencil_mask = 0xFFFFFFFB, b.stencil_write_mask = 0xFFFFFFFF; }},
        {R"({"RS_STENCILMASK": -1e12, "RS_BLENDFACTOR": 255})",
         [](renderstate_block_t& b) { b.stencil_mask = 0x80000000, b.blend_factor = 255; }},
        // integers keep every bit of their word, to 2^32 - 1
        {R"({"RS_BLENDFACTOR": 4278190335, "RS_STENCILMASK": 4294967295, "RS_STENCILWRITEMASK": 16777217,
            "RS_STENCILREF": 2147483647})",
         [](renderstate_block_t& b) {
             // 16777217 is 2^24 + 1, the first whole number a float cannot hold. Had it passed
             // through a float, it would come back as 16777216; likewise 4278190335 would lose the
             // low bits of 0xFF0000FF.
             b.blend_factor = 0xFF0000FF, b.stencil_mask = 0xFFFFFFFF, b.stencil_write_mask = 16777217,
             b.stencil_ref = 0x7FFFFFFF;
         }},
        // fields that the setter leaves to the frame are still read; the depth biases as the float bits
        // their device states take
        {R"({"RS_COLORWRITEENABLE": "COLORWRITEENABLE_ALLBUTALPHA", "RS_SLOPESCALEDEPTHBIAS": 1.5,
            "RS_DEPTHBIAS": -2})",
         [](renderstate_block_t& b) { b.color_write_enable = 7, b.slope_scale_depth_bias = 0x3FC00000, b.depth_bias = 0xC0000000; }},
        {R"({"RS_SLOPESCALEDEPTHBIAS": 0.25, "RS_DEPTHBIAS": 0.0001, "RS_DEPTHBIAS": "BLEND_ONE"})",
         [](renderstate_block_t& b) { b.slope_scale_depth_bias = 0x3E800000, b.depth_bias = 0x38D1B717; }},
        // a value outside the state's enumeration, which the device would refuse, keeps the field
        {R"({"RS_ALPHATESTENABLE": "TRUE", "RS_STENCILFUNC": "UNDEFINED"})",
         [](renderstate_block_t& b) { b.alpha_to_coverage = 1; }},
        {R"({"RS_CULLMODE": "CULL_CW", "RS_CULLMODE": 99, "RS_SRCBLEND": "FALSE", "RS_BLENDOP": "BLENDOP_MAX",
            "RS_DESTBLEND": "BLENDOP_MAX", "RS_ZENABLE": "CMP_LESS"})",
         [](renderstate_block_t& b) { b.cull_mode = 2, b.blend_op = 5, b.dest_blend = 5, b.z_enable = 2; }},
        // values of the wrong kind act as unknown keywords; unknown keys are ignored
        {R"({"RS_CULLMODE": 1, "RS_FILLMODE": 'FILL_POINT', "RS_ZENABLE": true, "RS_STENCILREF": "CULL_NONE",
            "RS_DESTBLEND": ["BLEND_ONE"], "RS_SHADEMODE": "SHADE_FLAT", "rs_cullmode": "CULL_NONE"})",
         [](renderstate_block_t&) {}},
        {R"({})", [](renderstate_block_t&) {}},
    };
    // Numbers the documents so that each gets a block of its own. Under one shared name, a later
    // case would start from the fields an earlier one had set.
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "case_" + std::to_string(n++) + ".rsb";
        const stringhash h = load_rsb(name.c_str(), c.document);
        const renderstate_block_t* block = qor3d::find_renderstate_block(h);
        // An empty object passes here too: it registers a block that equals the default one.
        ASSERT_NE(block, nullptr) << c.document;
        renderstate_block_t expected;
        c.change(expected);
        EXPECT_EQ(*block, expected) << c.document;
    }
}

TEST_F(StateBlocks, SamplerStateDocumentsSetTheirFields) {
    ASSERT_TRUE(start());
    const stringhash h = load_ssb("clamp_point.ssb", R"({"SAMP_ADDRESSU": "TADDRESS_CLAMP",
        "SAMP_ADDRESSV": "TADDRESS_MIRROR", "SAMP_ADDRESSW": "TADDRESS_BORDER", "SAMP_BORDERCOLOR": 16711935,
        "SAMP_MAGFILTER": "TEXF_POINT", "SAMP_MINFILTER": "TEXF_ANISOTROPIC", "SAMP_MIPFILTER": "TEXF_NONE",
        "SAMP_MIPMAPLODBIAS": -1, "SAMP_MAXMIPLEVEL": 3, "SAMP_MAXANISOTROPY": 4, "SAMP_SRGBTEXTURE": 1,
        "SAMP_ELEMENTINDEX": 2})");
    const samplerstate_block_t* block = qor3d::find_samplerstate_block(h);
    ASSERT_NE(block, nullptr);
    // The values follow the order of the block's fields: clamp 3, mirror 2, border 4, the colour,
    // then point 1, anisotropic 3 and none 0 for the filters. -1.0 as float bits is 0xBF800000.
    // SAMP_ELEMENTINDEX has no value of its own in this list.
    const samplerstate_block_t expected{3, 2, 4, 16711935, 1, 3, 0, 0xBF800000, 3, 4, 1}; // the bias as float bits
    EXPECT_EQ(*block, expected);
    // Values outside their enumerations keep the fields; an anisotropy past the device's is lowered.
    const stringhash odd = load_ssb("odd.ssb", R"({"SAMP_ADDRESSU": 42, "SAMP_ADDRESSV": "TADDRESS_MIRRORONCE",
        "SAMP_MINFILTER": 4, "SAMP_MIPFILTER": "TEXF_ANISOTROPIC", "SAMP_MAXANISOTROPY": 17})");
    ASSERT_NE(qor3d::find_samplerstate_block(odd), nullptr);
    // Two fields differ from the default: TADDRESS_MIRRORONCE is 5, and the anisotropy of 17 comes
    // down to 16. TEXF_ANISOTROPIC was accepted as the minification filter above, but it is
    // refused between mip levels.
    samplerstate_block_t kept;
    kept.address_v = 5;
    kept.max_anisotropy = 16;
    EXPECT_EQ(*qor3d::find_samplerstate_block(odd), kept);
    EXPECT_EQ(qorrender::default_samplerstate_block(), samplerstate_block_t{});
    EXPECT_EQ(qor3d::find_samplerstate_block("missing.ssb"), nullptr);
    EXPECT_EQ(qor3d::find_renderstate_block("clamp_point.ssb"), nullptr) << "the registries are apart";
}

TEST_F(StateBlocks, ASecondDocumentUnderANameChangesTheFirstBlockInPlace) {
    ASSERT_TRUE(start());
    const stringhash h = load_rsb("twice.rsb", R"({"RS_CULLMODE": "CULL_NONE", "RS_ZFUNC": "CMP_LESS"})");
    // Kept across the second load. Whoever holds a pointer to a block must see the new values
    // through it, so a reload may not replace the object.
    renderstate_block_t* first = qor3d::find_renderstate_block(h);
    ASSERT_NE(first, nullptr);
    load_rsb("twice.rsb", R"({"RS_ZENABLE": "TRUE", "RS_ZFUNC": "CMP_ALWAYS"})");
    EXPECT_EQ(qor3d::find_renderstate_block(h), first);
    // The second document doesn't name the cull mode, so the value of the first stays. The fields
    // it does name are overwritten: z_func goes from CMP_LESS, 2, to CMP_ALWAYS, 8.
    EXPECT_EQ(first->cull_mode, 1u);
    EXPECT_EQ(first->z_enable, 1u);
    EXPECT_EQ(first->z_func, 8u);
    EXPECT_EQ(qor3d::renderstate_block_count(), 1u);
}

TEST_F(StateBlocks, ForcedAnisotropyReplacesWhatABlockAsksFor) {
    // Set before start(), so that the device comes up with this maximum.
    platform::gpu_adapter_config().caps.max_anisotropy = 8;
    ASSERT_TRUE(start());
    // With forcing on, a block that asks for more than 1 gets the forced value, held between 2 and
    // the device's 8, whatever it asked for: 4 replaces 16 and 3 replaces 2. A block that asks for
    // 1 keeps 1. With 0 the block's own value counts, still limited to 8.
    const struct {
        int32_t forced;
        const char* asked;
        uint32_t expected;
    } cases[] = {
        {16, "4", 8},  // lowered to the device's maximum
        {16, "1", 1},  // a block without anisotropy keeps it
        {1, "4", 2},   // raised to at least 2, and not lowered
        {4, "16", 4},  //
        {0, "4", 4},   // not forced
        {0, "16", 8},  // not forced, and past the device's maximum
        {3, "2", 3},   //
    };
    for (const auto& c : cases) {
        // Changed while the device is running: the value takes effect on the blocks loaded after
        // it.
        startup_values.force_aniso = c.forced;
        const std::string document = std::string(R"({"SAMP_MAXANISOTROPY": )") + c.asked + "}";
        // Both numbers go into the name, so no two cases share a block.
        const std::string name = "aniso_" + std::to_string(c.forced) + "_" + c.asked + ".ssb";
        const samplerstate_block_t* block = qor3d::find_samplerstate_block(load_ssb(name.c_str(), document));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->max_anisotropy, c.expected) << "forced " << c.forced << ", asked " << c.asked;
    }
}

TEST_F(StateBlocks, ADocumentThatDoesNotParseRegistersAndChangesNothing) {
    ASSERT_TRUE(start());
    const stringhash h = load_rsb("kept.rsb", R"({"RS_CULLMODE": "CULL_NONE"})");
    // A copy, not a pointer: a load changes the block in place, and a pointer would be compared
    // with itself.
    const renderstate_block_t before = *qor3d::find_renderstate_block(h);
    // In the first text the cull mode can be read before the end is found to be cut off, so this
    // also shows that no field is set until the whole text has parsed. "[1, 2]" is well-formed
    // JSON but not an object, and it is refused like the others.
    for (const char* damaged : {R"({"RS_CULLMODE": "CULL_CW")", R"({"RS_CULLMODE" "CULL_CW"})", "", "[1, 2]", "x"}) {
        load_rsb("kept.rsb", damaged);
        EXPECT_EQ(*qor3d::find_renderstate_block(h), before) << damaged;
        load_rsb("new.rsb", damaged);
        load_ssb("new.ssb", damaged);
        // A name that was new must stay unknown; not even a block of defaults may appear for it.
        EXPECT_EQ(qor3d::find_renderstate_block("new.rsb"), nullptr) << damaged;
        EXPECT_EQ(qor3d::find_samplerstate_block("new.ssb"), nullptr) << damaged;
    }
}

TEST_F(StateBlocks, LoadingReadsFromTheStreamsPosition) {
    ASSERT_TRUE(start());
    const std::string bytes = "garbage{\"RS_FILLMODE\": \"FILL_WIREFRAME\"}";
    binary_stream_t s;
    s.open_memory(bytes.data(), uint32_t(bytes.size()));
    // "garbage" is seven bytes long, so this read leaves the stream at the opening brace. A loader
    // that started at the beginning would fail to parse the text.
    uint8_t skip[7];
    ASSERT_EQ(s.read(skip, sizeof skip), 7u);
    stringhash h("positioned.rsb");
    qor3d::load_renderstate_block(h, s);
    const renderstate_block_t* block = qor3d::find_renderstate_block("positioned.rsb");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->fill_mode, 2u);
}

// Every truncation and every byte flipped of full documents: nothing reads outside the bytes given,
// and a document that does not parse leaves the registry as it was.
TEST_F(StateBlocks, DamagedDocumentsAreReadSafely) {
    // Turns forcing on, so that the damaged sampler documents also go through the replacement of
    // the anisotropy.
    startup_values.force_aniso = 16;
    ASSERT_TRUE(start());
    // Mixes the forms the parser meets: both kinds of quotes, a comment, a fraction, a negative
    // number and an exponent. Damage can then hit any of them.
    const std::string rsb = R"({ "RS_CULLMODE": "CULL_CW", "RS_ZENABLE": "ZB_TRUE", "RS_STENCILENABLE": "TRUE",
        "RS_STENCILREF": 2.5, "RS_STENCILMASK": -1, "RS_ALPHABLENDENABLE": "YES", "RS_SRCBLEND": "BLEND_SRCALPHA",
        // comment
        "RS_DESTBLEND": 'BLEND_ONE', "RS_BLENDFACTOR": 1e12 })";
    const std::string ssb = R"({ "SAMP_ADDRESSU": "TADDRESS_CLAMP", "SAMP_MAXANISOTROPY": 8,
        "SAMP_MINFILTER": "TEXF_LINEAR", "SAMP_BORDERCOLOR": -3.5 })";
    auto check = [&](const std::string& text, bool sampler) {
        // The parser is asked separately whether the text is still valid. Some damage leaves it
        // so, for example a changed letter inside a string, and no count is expected then.
        const bool parses = json_parse_text(text) != nullptr;
        const size_t before = sampler ? qor3d::samplerstate_block_count() : qor3d::renderstate_block_count();
        const char* name = sampler ? "damaged.ssb" : "damaged.rsb";
        if (sampler)
            load_ssb(name, text);
        else
            load_rsb(name, text);
        const size_t after = sampler ? qor3d::samplerstate_block_count() : qor3d::renderstate_block_count();
        if (!parses) {
            EXPECT_EQ(after, before) << text;
        }
        // Empties the registries for the next round. The check goes by the count, and a block left
        // under the same name would keep the count unchanged even if a damaged document altered
        // it.
        qor3d::clear_state_blocks();
    };
    for (const auto& [text, sampler] : {std::pair{rsb, false}, std::pair{ssb, true}}) {
        // Runs from the empty text up to and including the full one.
        for (size_t n = 0; n <= text.size(); ++n)
            check(text.substr(0, n), sampler);
        // The four masks change the lowest bit, the bit that separates upper from lower case in
        // ASCII, the top bit, which takes the byte out of ASCII, and the whole byte. One byte of a
        // fresh copy is changed at a time.
        for (size_t i = 0; i < text.size(); ++i)
            for (uint8_t flip : {uint8_t(0x01), uint8_t(0x20), uint8_t(0x80), uint8_t(0xFF)}) {
                std::string damaged = text;
                // Goes through uint8_t so that the result doesn't depend on whether char is
                // signed.
                damaged[i] = char(uint8_t(damaged[i]) ^ flip);
                check(damaged, sampler);
            }
    }
}

TEST_F(StateBlocks, ResourceShutdownEmptiesTheRegistries) {
    ASSERT_TRUE(start());
    // An empty object is enough to register a block, so both registries hold one entry before the
    // shutdown.
    load_rsb("a.rsb", "{}");
    load_ssb("a.ssb", "{}");
    EXPECT_EQ(qor3d::renderstate_block_count(), 1u);
    EXPECT_EQ(qor3d::samplerstate_block_count(), 1u);
    qor3d::resources_shutdown();
    EXPECT_EQ(qor3d::renderstate_block_count(), 0u);
    EXPECT_EQ(qor3d::samplerstate_block_count(), 0u);
}

} // namespace
