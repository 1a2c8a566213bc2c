/*
 * Turns JSON documents into render state and sampler state blocks kept by name hash. A loader
 * parses the stream, creates or reuses the named block and walks a field table whose rows say
 * which member fills which field and how its value is read. Words are resolved through the keyword
 * table, so that table has to be built before blocks are loaded, or word-valued fields keep their
 * old values. Sampler blocks end with an anisotropy step that reads the startup values and device
 * limits, which therefore have to be set by then.
 */
#include "Render/state_blocks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <string>

#include "Core/binary_stream.h"
#include "Core/startup_values.h"
#include "Json/json_text.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_types.h"
#include "Render/device.h"
#include "Render/state_cache.h"

namespace qorrender {
namespace {

namespace rs = platform::gpu_rs;
namespace fmt = platform::gpu_fmt;
namespace samp = platform::gpu_samp;
namespace rtype = platform::gpu_rtype;
namespace pool = platform::gpu_pool;
namespace pt = platform::gpu_pt;

// Lets unsigned platform constants sit in the signed value column without a narrowing error. The
// cast back to uint32_t in field_value restores the same 32 bits.
constexpr int32_t i32(uint32_t v) { return int32_t(v); }

// The engine's own words, then the platform's enumerator names with their documented numbers.
constexpr keyword_row_t keyword_table_rows[] = {
    {"UNDEFINED", -1},
    {"TRUE", 1},
    {"FALSE", 0},
    {"YES", 1},
    {"NO", 0},
    {"SORTER_NONE", 0},
    {"SORTER_Z", 1},
    {"SORTER_MATERIAL", 2},
    {"SORTER_BUFFER", 3},
    {"SORTER_TRISET", 4},
    {"SORTER_SHADER", 5},
    {"CLEAR_TARGET", i32(platform::gpu_clear::target)},
    {"CLEAR_ZBUFFER", i32(platform::gpu_clear::zbuffer)},
    {"CLEAR_STENCIL", i32(platform::gpu_clear::stencil)},
    {"SHADE_FLAT", 1},
    {"SHADE_GOURAUD", 2},
    {"FILL_POINT", 1},
    {"FILL_WIREFRAME", 2},
    {"FILL_SOLID", 3},
    {"BLEND_ZERO", 1},
    {"BLEND_ONE", 2},
    {"BLEND_SRCCOLOR", 3},
    {"BLEND_INVSRCCOLOR", 4},
    {"BLEND_SRCALPHA", 5},
    {"BLEND_INVSRCALPHA", 6},
    {"BLEND_DESTALPHA", 7},
    {"BLEND_INVDESTALPHA", 8},
    {"BLEND_DESTCOLOR", 9},
    {"BLEND_INVDESTCOLOR", 10},
    {"BLEND_SRCALPHASAT", 11},
    {"BLEND_BOTHSRCALPHA", 12},
    {"BLEND_BOTHINVSRCALPHA", 13},
    {"BLEND_BLENDFACTOR", 14},
    {"BLEND_INVBLENDFACTOR", 15},
    {"BLENDOP_ADD", 1},
    {"BLENDOP_SUBTRACT", 2},
    {"BLENDOP_REVSUBTRACT", 3},
    {"BLENDOP_MIN", 4},
    {"BLENDOP_MAX", 5},
    {"TADDRESS_WRAP", 1},
    {"TADDRESS_MIRROR", 2},
    {"TADDRESS_CLAMP", 3},
    {"TADDRESS_BORDER", 4},
    {"TADDRESS_MIRRORONCE", 5},
    {"CULL_NONE", 1},
    {"CULL_CW", 2},
    {"CULL_CCW", 3},
    {"CMP_NEVER", 1},
    {"CMP_LESS", 2},
    {"CMP_EQUAL", 3},
    {"CMP_LESSEQUAL", 4},
    {"CMP_GREATER", 5},
    {"CMP_NOTEQUAL", 6},
    {"CMP_GREATEREQUAL", 7},
    {"CMP_ALWAYS", 8},
    {"STENCILOP_KEEP", 1},
    {"STENCILOP_ZERO", 2},
    {"STENCILOP_REPLACE", 3},
    {"STENCILOP_INCRSAT", 4},
    {"STENCILOP_DECRSAT", 5},
    {"STENCILOP_INVERT", 6},
    {"STENCILOP_INCR", 7},
    {"STENCILOP_DECR", 8},
    {"ZB_FALSE", 0},
    {"ZB_TRUE", 1},
    {"ZB_USEW", 2},
    {"PT_POINTLIST", i32(pt::point_list)},
    {"PT_LINELIST", i32(pt::line_list)},
    {"PT_LINESTRIP", i32(pt::line_strip)},
    {"PT_TRIANGLELIST", i32(pt::triangle_list)},
    {"PT_TRIANGLESTRIP", i32(pt::triangle_strip)},
    {"PT_TRIANGLEFAN", i32(pt::triangle_fan)},
    {"TS_TEXTURE0", 16},
    {"TS_TEXTURE1", 17},
    {"TS_TEXTURE2", 18},
    {"TS_TEXTURE3", 19},
    {"TS_TEXTURE4", 20},
    {"TS_TEXTURE5", 21},
    {"TS_TEXTURE6", 22},
    {"TS_TEXTURE7", 23},
    {"RS_ZENABLE", i32(rs::zenable)},
    {"RS_FILLMODE", i32(rs::fillmode)},
    {"RS_SHADEMODE", i32(rs::shademode)},
    {"RS_ZWRITEENABLE", i32(rs::zwriteenable)},
    {"RS_ALPHATESTENABLE", i32(rs::alphatestenable)},
    {"RS_LASTPIXEL", i32(rs::lastpixel)},
    {"RS_SRCBLEND", i32(rs::srcblend)},
    {"RS_DESTBLEND", i32(rs::destblend)},
    {"RS_CULLMODE", i32(rs::cullmode)},
    {"RS_ZFUNC", i32(rs::zfunc)},
    {"RS_ALPHAREF", i32(rs::alpharef)},
    {"RS_ALPHAFUNC", i32(rs::alphafunc)},
    {"RS_DITHERENABLE", i32(rs::ditherenable)},
    {"RS_ALPHABLENDENABLE", i32(rs::alphablendenable)},
    {"RS_STENCILENABLE", i32(rs::stencilenable)},
    {"RS_STENCILFAIL", i32(rs::stencilfail)},
    {"RS_STENCILZFAIL", i32(rs::stencilzfail)},
    {"RS_STENCILPASS", i32(rs::stencilpass)},
    {"RS_STENCILFUNC", i32(rs::stencilfunc)},
    {"RS_STENCILREF", i32(rs::stencilref)},
    {"RS_STENCILMASK", i32(rs::stencilmask)},
    {"RS_STENCILWRITEMASK", i32(rs::stencilwritemask)},
    {"RS_TEXTUREFACTOR", i32(rs::texturefactor)},
    {"RS_WRAP0", i32(rs::wrap0)},
    {"RS_WRAP1", i32(rs::wrap0 + 1)},
    {"RS_WRAP2", i32(rs::wrap0 + 2)},
    {"RS_WRAP3", i32(rs::wrap0 + 3)},
    {"RS_WRAP4", i32(rs::wrap0 + 4)},
    {"RS_WRAP5", i32(rs::wrap0 + 5)},
    {"RS_WRAP6", i32(rs::wrap0 + 6)},
    {"RS_WRAP7", i32(rs::wrap0 + 7)},
    {"RS_CLIPPING", i32(rs::clipping)},
    {"RS_CLIPPLANEENABLE", i32(rs::clipplaneenable)},
    {"RS_MULTISAMPLEANTIALIAS", i32(rs::multisampleantialias)},
    {"RS_MULTISAMPLEMASK", i32(rs::multisamplemask)},
    {"RS_COLORWRITEENABLE", i32(rs::colorwriteenable)},
    {"RS_BLENDOP", i32(rs::blendop)},
    {"RS_SCISSORTESTENABLE", i32(rs::scissortestenable)},
    {"RS_SLOPESCALEDEPTHBIAS", i32(rs::slopescaledepthbias)},
    {"RS_ANTIALIASEDLINEENABLE", i32(rs::antialiasedlineenable)},
    {"RS_TWOSIDEDSTENCILMODE", i32(rs::twosidedstencilmode)},
    {"RS_CCW_STENCILFAIL", i32(rs::ccw_stencilfail)},
    {"RS_CCW_STENCILZFAIL", i32(rs::ccw_stencilzfail)},
    {"RS_CCW_STENCILPASS", i32(rs::ccw_stencilpass)},
    {"RS_CCW_STENCILFUNC", i32(rs::ccw_stencilfunc)},
    {"RS_COLORWRITEENABLE1", i32(rs::colorwriteenable1)},
    {"RS_COLORWRITEENABLE2", i32(rs::colorwriteenable2)},
    {"RS_COLORWRITEENABLE3", i32(rs::colorwriteenable3)},
    {"RS_BLENDFACTOR", i32(rs::blendfactor)},
    {"RS_SRGBWRITEENABLE", i32(rs::srgbwriteenable)},
    {"RS_DEPTHBIAS", i32(rs::depthbias)},
    {"RS_WRAP8", i32(rs::wrap8)},
    {"RS_WRAP9", i32(rs::wrap8 + 1)},
    {"RS_WRAP10", i32(rs::wrap8 + 2)},
    {"RS_WRAP11", i32(rs::wrap8 + 3)},
    {"RS_WRAP12", i32(rs::wrap8 + 4)},
    {"RS_WRAP13", i32(rs::wrap8 + 5)},
    {"RS_WRAP14", i32(rs::wrap8 + 6)},
    {"RS_WRAP15", i32(rs::wrap8 + 7)},
    {"RS_SEPARATEALPHABLENDENABLE", i32(rs::separatealphablendenable)},
    {"RS_SRCBLENDALPHA", i32(rs::srcblendalpha)},
    {"RS_DESTBLENDALPHA", i32(rs::destblendalpha)},
    {"RS_BLENDOPALPHA", i32(rs::blendopalpha)},
    {"WRAP_U", 1},
    {"WRAP_V", 2},
    {"WRAP_W", 4},
    {"WRAPCOORD_0", 1},
    {"WRAPCOORD_1", 2},
    {"WRAPCOORD_2", 4},
    {"WRAPCOORD_3", 8},
    {"COLORWRITEENABLE_RED", 1},
    {"COLORWRITEENABLE_GREEN", 2},
    {"COLORWRITEENABLE_BLUE", 4},
    {"COLORWRITEENABLE_ALLBUTALPHA", 7},
    {"COLORWRITEENABLE_ALPHA", 8},
    {"COLORWRITEENABLE_ALL", 15},
    {"COLORWRITEENABLE_NONE", 0},
    {"SAMP_ADDRESSU", i32(samp::address_u)},
    {"SAMP_ADDRESSV", i32(samp::address_v)},
    {"SAMP_ADDRESSW", i32(samp::address_w)},
    {"SAMP_BORDERCOLOR", i32(samp::border_color)},
    {"SAMP_MAGFILTER", i32(samp::mag_filter)},
    {"SAMP_MINFILTER", i32(samp::min_filter)},
    {"SAMP_MIPFILTER", i32(samp::mip_filter)},
    {"SAMP_MIPMAPLODBIAS", i32(samp::mipmap_lod_bias)},
    {"SAMP_MAXMIPLEVEL", i32(samp::max_mip_level)},
    {"SAMP_MAXANISOTROPY", i32(samp::max_anisotropy)},
    {"SAMP_SRGBTEXTURE", i32(samp::srgb_texture)},
    {"SAMP_ELEMENTINDEX", i32(samp::element_index)},
    {"SAMP_DMAPOFFSET", i32(samp::dmap_offset)},
    {"DMAPSAMPLER", i32(platform::gpu_dmap_sampler)},
    {"VERTEXTEXTURESAMPLER0", i32(platform::gpu_vertex_texture_sampler0)},
    {"VERTEXTEXTURESAMPLER1", i32(platform::gpu_vertex_texture_sampler0 + 1)},
    {"VERTEXTEXTURESAMPLER2", i32(platform::gpu_vertex_texture_sampler0 + 2)},
    {"VERTEXTEXTURESAMPLER3", i32(platform::gpu_vertex_texture_sampler0 + 3)},
    {"TEXF_NONE", i32(platform::gpu_texf::none)},
    {"TEXF_POINT", i32(platform::gpu_texf::point)},
    {"TEXF_LINEAR", i32(platform::gpu_texf::linear)},
    {"TEXF_ANISOTROPIC", i32(platform::gpu_texf::anisotropic)},
    {"TEXF_PYRAMIDALQUAD", 6},
    {"TEXF_GAUSSIANQUAD", 7},
    {"FMT_UNKNOWN", i32(fmt::unknown)},
    {"FMT_R8G8B8", i32(fmt::r8g8b8)},
    {"FMT_A8R8G8B8", i32(fmt::a8r8g8b8)},
    {"FMT_X8R8G8B8", i32(fmt::x8r8g8b8)},
    {"FMT_R5G6B5", i32(fmt::r5g6b5)},
    {"FMT_X1R5G5B5", i32(fmt::x1r5g5b5)},
    {"FMT_A1R5G5B5", i32(fmt::a1r5g5b5)},
    {"FMT_A4R4G4B4", i32(fmt::a4r4g4b4)},
    {"FMT_R3G3B2", i32(fmt::r3g3b2)},
    {"FMT_A8", i32(fmt::a8)},
    {"FMT_A8R3G3B2", i32(fmt::a8r3g3b2)},
    {"FMT_X4R4G4B4", i32(fmt::x4r4g4b4)},
    {"FMT_A2B10G10R10", i32(fmt::a2b10g10r10)},
    {"FMT_A8B8G8R8", i32(fmt::a8b8g8r8)},
    {"FMT_X8B8G8R8", i32(fmt::x8b8g8r8)},
    {"FMT_G16R16", i32(fmt::g16r16)},
    {"FMT_A2R10G10B10", i32(fmt::a2r10g10b10)},
    {"FMT_A16B16G16R16", i32(fmt::a16b16g16r16)},
    {"FMT_A8P8", i32(fmt::a8p8)},
    {"FMT_P8", i32(fmt::p8)},
    {"FMT_L8", i32(fmt::l8)},
    {"FMT_A8L8", i32(fmt::a8l8)},
    {"FMT_A4L4", i32(fmt::a4l4)},
    {"FMT_V8U8", i32(fmt::v8u8)},
    {"FMT_L6V5U5", i32(fmt::l6v5u5)},
    {"FMT_X8L8V8U8", i32(fmt::x8l8v8u8)},
    {"FMT_Q8W8V8U8", i32(fmt::q8w8v8u8)},
    {"FMT_V16U16", i32(fmt::v16u16)},
    {"FMT_A2W10V10U10", i32(fmt::a2w10v10u10)},
    {"FMT_D16_LOCKABLE", i32(fmt::d16_lockable)},
    {"FMT_D32", i32(fmt::d32)},
    {"FMT_D15S1", i32(fmt::d15s1)},
    {"FMT_D24S8", i32(fmt::d24s8)},
    {"FMT_D24X8", i32(fmt::d24x8)},
    {"FMT_D24X4S4", i32(fmt::d24x4s4)},
    {"FMT_D16", i32(fmt::d16)},
    {"FMT_D32F_LOCKABLE", i32(fmt::d32f_lockable)},
    {"FMT_D24FS8", i32(fmt::d24fs8)},
    {"FMT_L16", i32(fmt::l16)},
    {"FMT_VERTEXDATA", i32(fmt::vertex_data)},
    {"FMT_INDEX16", i32(fmt::index16)},
    {"FMT_INDEX32", i32(fmt::index32)},
    {"FMT_Q16W16V16U16", i32(fmt::q16w16v16u16)},
    {"FMT_R16F", i32(fmt::r16f)},
    {"FMT_G16R16F", i32(fmt::g16r16f)},
    {"FMT_A16B16G16R16F", i32(fmt::a16b16g16r16f)},
    {"FMT_R32F", i32(fmt::r32f)},
    {"FMT_G32R32F", i32(fmt::g32r32f)},
    {"FMT_A32B32G32R32F", i32(fmt::a32b32g32r32f)},
    {"FMT_CxV8U8", i32(fmt::cxv8u8)},
    {"RTYPE_SURFACE", i32(rtype::surface)},
    {"RTYPE_VOLUME", i32(rtype::volume)},
    {"RTYPE_TEXTURE", i32(rtype::texture)},
    {"RTYPE_VOLUMETEXTURE", i32(rtype::volume_texture)},
    {"RTYPE_CUBETEXTURE", i32(rtype::cube_texture)},
    {"RTYPE_VERTEXBUFFER", i32(rtype::vertex_buffer)},
    {"RTYPE_INDEXBUFFER", i32(rtype::index_buffer)},
    {"POOL_DEFAULT", i32(pool::default_pool)},
    {"POOL_MANAGED", i32(pool::managed)},
    {"POOL_SYSTEMMEM", i32(pool::system_mem)},
    {"POOL_SCRATCH", i32(pool::scratch)},
};

// Built on first use and empty until build_keyword_table runs; before that, each lookup misses.
std::map<stringhash, int32_t>& keywords() {
    static std::map<stringhash, int32_t> table;
    return table;
}

} // namespace

// The span covers the constant rows, not the map, so it stays valid and complete even after the
// table is cleared.
std::span<const keyword_row_t> keyword_rows() { return keyword_table_rows; }

void build_keyword_table() {
    // try_emplace keeps the first value stored under a hash, so building twice changes nothing,
    // and of two rows with the same hash the earlier one would win.
    for (const keyword_row_t& row : keyword_table_rows)
        keywords().try_emplace(stringhash(row.name), row.value);
}

void clear_keyword_table() { keywords().clear(); }

// The optional keeps a miss apart from real values: FALSE is 0 and UNDEFINED is -1, so neither
// number could serve as a "not found" mark.
std::optional<int32_t> find_keyword(stringhash name) {
    auto it = keywords().find(name);
    return it == keywords().end() ? std::nullopt : std::optional<int32_t>(it->second);
}

size_t keyword_count() { return keywords().size(); }

// One shared block with the defaults of its type, created at the first call and const, so that no
// caller can alter it for the others.
const samplerstate_block_t& default_samplerstate_block() {
    static const samplerstate_block_t block;
    return block;
}

uint32_t number_field_value(float value) {
    // NaN has to be handled first: it fails both range comparisons below and would reach the
    // integer cast, where its conversion is undefined.
    if (std::isnan(value))
        return 0;
    // Values below the signed 32-bit range stick at its lowest word. Exactly -2147483648 passes
    // this test and yields the same 0x80000000 through the cast.
    if (value < -2147483648.0f)
        return 0x80000000u;
    // The bound is 2 to the power 32, which a float holds exactly. The largest float below it,
    // 4294967040, still converts normally to 0xFFFFFF00.
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    // Going through int64_t gives negative numbers a defined result, since a direct cast of a
    // negative float to uint32_t is undefined. -1.0 becomes 0xFFFFFFFF, 3.9 is cut to 3 and
    // 4278190080.0 becomes 0xFF000000.
    return uint32_t(int64_t(value));
}

} // namespace qorrender

namespace qor3d {
namespace {

using qorrender::renderstate_block_t;
using qorrender::samplerstate_block_t;
namespace rs = platform::gpu_rs;
namespace samp = platform::gpu_samp;

// A float field holds the bits of a float, the word its device state takes (a depth bias of 0.5 is
// 0x3F000000, not 0).
enum class field_kind { keyword, number, float_number };

// One row of a loading table, shared by both block types through the template parameter.
template <class Block>
struct field_t {
    // Hash of the JSON member name that fills the field.
    stringhash key;
    // Decides which JSON value kinds are accepted and how they become a 32-bit word; see
    // field_value.
    field_kind kind;
    // A pointer to member, so one loop in read_fields can write to whichever field the row names.
    // It fits uint32_t fields, which is why floats are stored as their bits.
    uint32_t Block::*field;
};

using rs_field = field_t<renderstate_block_t>;
using ss_field = field_t<samplerstate_block_t>;
constexpr field_kind kw = field_kind::keyword;
constexpr field_kind num = field_kind::number;
constexpr field_kind flt = field_kind::float_number;

// The keys are member names in a render state document. Most rows are read as words, so "CULL_CW"
// works for RS_CULLMODE while a bare 2 is ignored. Note that RS_ALPHATESTENABLE fills
// alpha_to_coverage. A new field needs a row here and, if its device state is an enumeration, one
// in enumerated_fields too.
const rs_field renderstate_fields[] = {
    {name_hash("RS_COLORWRITEENABLE"), kw, &renderstate_block_t::color_write_enable},
    {name_hash("RS_FILLMODE"), kw, &renderstate_block_t::fill_mode},
    {name_hash("RS_CULLMODE"), kw, &renderstate_block_t::cull_mode},
    {name_hash("RS_ALPHATESTENABLE"), kw, &renderstate_block_t::alpha_to_coverage},
    {name_hash("RS_ZENABLE"), kw, &renderstate_block_t::z_enable},
    {name_hash("RS_ZWRITEENABLE"), kw, &renderstate_block_t::z_write_enable},
    {name_hash("RS_ZFUNC"), kw, &renderstate_block_t::z_func},
    {name_hash("RS_SLOPESCALEDEPTHBIAS"), flt, &renderstate_block_t::slope_scale_depth_bias},
    {name_hash("RS_DEPTHBIAS"), flt, &renderstate_block_t::depth_bias},
    {name_hash("RS_STENCILENABLE"), kw, &renderstate_block_t::stencil_enable},
    {name_hash("RS_STENCILFAIL"), kw, &renderstate_block_t::stencil_fail},
    {name_hash("RS_STENCILZFAIL"), kw, &renderstate_block_t::stencil_zfail},
    {name_hash("RS_STENCILPASS"), kw, &renderstate_block_t::stencil_pass},
    {name_hash("RS_STENCILFUNC"), kw, &renderstate_block_t::stencil_func},
    {name_hash("RS_STENCILREF"), num, &renderstate_block_t::stencil_ref},
    {name_hash("RS_STENCILMASK"), num, &renderstate_block_t::stencil_mask},
    {name_hash("RS_STENCILWRITEMASK"), num, &renderstate_block_t::stencil_write_mask},
    {name_hash("RS_TWOSIDEDSTENCILMODE"), kw, &renderstate_block_t::two_sided_stencil_mode},
    {name_hash("RS_CCW_STENCILFAIL"), kw, &renderstate_block_t::ccw_stencil_fail},
    {name_hash("RS_CCW_STENCILZFAIL"), kw, &renderstate_block_t::ccw_stencil_zfail},
    {name_hash("RS_CCW_STENCILPASS"), kw, &renderstate_block_t::ccw_stencil_pass},
    {name_hash("RS_CCW_STENCILFUNC"), kw, &renderstate_block_t::ccw_stencil_func},
    {name_hash("RS_ALPHABLENDENABLE"), kw, &renderstate_block_t::alpha_blend_enable},
    {name_hash("RS_BLENDFACTOR"), num, &renderstate_block_t::blend_factor},
    {name_hash("RS_SRCBLEND"), kw, &renderstate_block_t::src_blend},
    {name_hash("RS_BLENDOP"), kw, &renderstate_block_t::blend_op},
    {name_hash("RS_DESTBLEND"), kw, &renderstate_block_t::dest_blend},
    {name_hash("RS_SEPARATEALPHABLENDENABLE"), kw, &renderstate_block_t::separate_alpha_blend_enable},
    {name_hash("RS_SRCBLENDALPHA"), kw, &renderstate_block_t::src_blend_alpha},
    {name_hash("RS_BLENDOPALPHA"), kw, &renderstate_block_t::blend_op_alpha},
    {name_hash("RS_DESTBLENDALPHA"), kw, &renderstate_block_t::dest_blend_alpha},
};

// SAMP_SRGBTEXTURE is a number here, unlike the on/off switches of the render state table, so the
// word "TRUE" leaves it unchanged and the document has to give 1. The LOD bias is kept as float
// bits.
const ss_field samplerstate_fields[] = {
    {name_hash("SAMP_ADDRESSU"), kw, &samplerstate_block_t::address_u},
    {name_hash("SAMP_ADDRESSV"), kw, &samplerstate_block_t::address_v},
    {name_hash("SAMP_ADDRESSW"), kw, &samplerstate_block_t::address_w},
    {name_hash("SAMP_BORDERCOLOR"), num, &samplerstate_block_t::border_color},
    {name_hash("SAMP_MAGFILTER"), kw, &samplerstate_block_t::mag_filter},
    {name_hash("SAMP_MINFILTER"), kw, &samplerstate_block_t::min_filter},
    {name_hash("SAMP_MIPFILTER"), kw, &samplerstate_block_t::mip_filter},
    {name_hash("SAMP_MIPMAPLODBIAS"), flt, &samplerstate_block_t::mipmap_lod_bias},
    {name_hash("SAMP_MAXMIPLEVEL"), num, &samplerstate_block_t::max_mip_level},
    {name_hash("SAMP_MAXANISOTROPY"), num, &samplerstate_block_t::max_anisotropy},
    {name_hash("SAMP_SRGBTEXTURE"), num, &samplerstate_block_t::srgb_texture},
};

// Fields whose device state takes its value from an enumeration. The device refuses a value outside
// it, so such a value leaves the field as it was, as an unknown keyword does.
struct enumerated_field_t {
    // The same hash as in the field tables, which is how in_enumeration finds the row.
    stringhash key;
    // Chooses between the sampler and the render state check, because the two kinds of state are
    // numbered separately and a number alone does not say which is meant.
    bool sampler;
    uint32_t state;
};
// Keyword fields that are absent here, such as RS_ZWRITEENABLE and RS_COLORWRITEENABLE, take the
// value of any known keyword. Listed ones are checked because the keyword table is shared by all
// families: CMP_ALWAYS is 8, which is no cull mode, so RS_CULLMODE refuses it. BLEND_ONE is 2, the
// same number as CULL_CW, so a check by value cannot tell those two apart.
constexpr enumerated_field_t enumerated_fields[] = {
    {name_hash("RS_FILLMODE"), false, rs::fillmode},
    {name_hash("RS_CULLMODE"), false, rs::cullmode},
    {name_hash("RS_ZENABLE"), false, rs::zenable},
    {name_hash("RS_ZFUNC"), false, rs::zfunc},
    {name_hash("RS_STENCILFAIL"), false, rs::stencilfail},
    {name_hash("RS_STENCILZFAIL"), false, rs::stencilzfail},
    {name_hash("RS_STENCILPASS"), false, rs::stencilpass},
    {name_hash("RS_STENCILFUNC"), false, rs::stencilfunc},
    {name_hash("RS_CCW_STENCILFAIL"), false, rs::ccw_stencilfail},
    {name_hash("RS_CCW_STENCILZFAIL"), false, rs::ccw_stencilzfail},
    {name_hash("RS_CCW_STENCILPASS"), false, rs::ccw_stencilpass},
    {name_hash("RS_CCW_STENCILFUNC"), false, rs::ccw_stencilfunc},
    {name_hash("RS_SRCBLEND"), false, rs::srcblend},
    {name_hash("RS_BLENDOP"), false, rs::blendop},
    {name_hash("RS_DESTBLEND"), false, rs::destblend},
    {name_hash("RS_SRCBLENDALPHA"), false, rs::srcblendalpha},
    {name_hash("RS_BLENDOPALPHA"), false, rs::blendopalpha},
    {name_hash("RS_DESTBLENDALPHA"), false, rs::destblendalpha},
    {name_hash("SAMP_ADDRESSU"), true, samp::address_u},
    {name_hash("SAMP_ADDRESSV"), true, samp::address_v},
    {name_hash("SAMP_ADDRESSW"), true, samp::address_w},
    {name_hash("SAMP_MAGFILTER"), true, samp::mag_filter},
    {name_hash("SAMP_MINFILTER"), true, samp::min_filter},
    {name_hash("SAMP_MIPFILTER"), true, samp::mip_filter},
};

bool in_enumeration(stringhash key, uint32_t value) {
    for (const enumerated_field_t& f : enumerated_fields)
        if (f.key == key)
            return f.sampler ? platform::gpu_sampler_state_value_valid(f.state, value)
                             : platform::gpu_render_state_value_valid(f.state, value);
    // A key without a row has no enumeration to break, so its value is accepted as it is.
    return true;
}

// Moves with every name added and at every emptying, for the look-ups kept by name.
uint32_t blocks_changed = 0;

// Blocks live in map nodes, which do not move when other names are added, so pointers from
// find_renderstate_block hold until clear_state_blocks.
std::map<stringhash, renderstate_block_t>& renderstate_blocks() {
    static std::map<stringhash, renderstate_block_t> registry;
    return registry;
}

// Separate from the render state map, so a render state block and a sampler block may share a
// name.
std::map<stringhash, samplerstate_block_t>& samplerstate_blocks() {
    static std::map<stringhash, samplerstate_block_t> registry;
    return registry;
}

// The document from the stream's position to its end; null when it does not parse.
std::unique_ptr<json_object_t> read_document(binary_stream_t& stream) {
    // A position at or past the end gives an empty buffer without asking for the remaining count.
    std::string text(stream.position() < stream.size() ? stream.remaining() : 0, '\0');
    // Drops the unread tail after a short read, so the parser sees no zero bytes beyond the real
    // text.
    text.resize(stream.read(text.data(), uint32_t(text.size())));
    return json_parse_text(text);
}

// The value a member gives a field, or nothing when the field keeps its value.
std::optional<uint32_t> field_value(field_kind kind, const json_value_t& value) {
    // A keyword field takes a string and nothing else. "CULL_CW" is hashed, found and returned as
    // 2; a number or an unknown word returns nothing, which read_fields takes as "leave the field
    // alone".
    if (kind == field_kind::keyword) {
        const std::string* text = value.string();
        if (!text)
            return std::nullopt;
        const std::optional<int32_t> keyword = qorrender::find_keyword(hash_string(*text));
        // The cast keeps the bits, so UNDEFINED, stored as -1, arrives as 0xFFFFFFFF.
        return keyword ? std::optional<uint32_t>(uint32_t(*keyword)) : std::nullopt;
    }
    if (kind == field_kind::float_number) {
        // Integers are welcome too, so that a document may write 1 for 1.0; both end up as the
        // bits 0x3F800000.
        if (value.kind() != json_kind_float && value.kind() != json_kind_int)
            return std::nullopt;
        const float f = value.as_float();
        // Infinity and NaN are refused here, so the field keeps its previous bits instead of
        // passing such a value to the device.
        return std::isfinite(f) ? std::optional<uint32_t>(std::bit_cast<uint32_t>(f)) : std::nullopt;
    }
    // A number written with a fraction is cut toward zero and clamped by number_field_value, so
    // 2.7 gives 2.
    if (value.kind() == json_kind_float)
        return qorrender::number_field_value(value.as_float());
    // An integer is the field's word as it stands: through a float it would lose the bits below
    // the float's 24 (a blend factor 0xFF0000FF, a mask 0xFFFFFFFF).
    if (value.kind() == json_kind_int)
        return value.as_uint();
    // Strings and other kinds do not set a number field.
    return std::nullopt;
}

template <class Block, size_t N>
void read_fields(Block& block, const field_t<Block> (&fields)[N], const json_object_t& document) {
    // The whole member list is scanned for each field, so members without a row are skipped
    // silently. If a key occurs twice, the last acceptable value wins: with RS_CULLMODE given as
    // "CULL_CW" and then as an unknown word, the field stays 2. Fields the document does not
    // mention keep what the block already held.
    for (const field_t<Block>& field : fields)
        for (const json_member_t& member : document.members)
            if (member.key == field.key)
                if (const std::optional<uint32_t> v = field_value(field.kind, member.value);
                    v && in_enumeration(field.key, *v))
                    block.*field.field = *v;
}

// A forced anisotropy replaces any anisotropy the block asks for, at least 2, and no more than the
// device offers once it asks for 2 or more. Unforced, a block asks for no more than the device offers.
void force_anisotropy(samplerstate_block_t& block) {
    // Signed on purpose, because a negative setting is possible and is raised to 2 below.
    const int32_t forced = startup_values.force_aniso;
    // This limit applies even when nothing is forced. With a device maximum of 8, a block asking
    // for 16 ends at 8.
    block.max_anisotropy = std::min(block.max_anisotropy, qorrender::device_caps().max_anisotropy);
    // A block that asks for 1 or less does not use anisotropy and is left that way, whatever is
    // forced. Past this point the device maximum is at least 2, since the block's value was just
    // limited to it.
    if (forced == 0 || block.max_anisotropy <= 1)
        return;
    // The maximum is taken while the number is still signed; casting -1 first would turn it into
    // 0xFFFFFFFF.
    uint32_t value = uint32_t(std::max(forced, 2));
    // Forced 16 on a device with maximum 8 gives 8, and forced 4 gives 4 even if the block asked
    // for 8. A forced 1 has become 2, which already fits the device here.
    if (forced >= 2)
        value = std::min(value, qorrender::device_caps().max_anisotropy);
    block.max_anisotropy = value;
}

} // namespace

void load_renderstate_block(stringhash& name, binary_stream_t& stream) {
    const std::unique_ptr<json_object_t> document = read_document(stream);
    // Leaving before the map is touched means a document that does not parse neither creates an
    // empty block nor changes an existing one of that name.
    if (!document)
        return;
    // A known name reuses its block, so loading it again overlays the new document on the old
    // values instead of starting from defaults, and pointers already handed out see the change.
    auto [entry, added] = renderstate_blocks().try_emplace(name);
    // Counts new names, not reloads: a reloaded block stays at the same address, so a pointer
    // found earlier is still right, while an earlier miss for a new name has to be looked up
    // again.
    blocks_changed += added ? 1 : 0;
    read_fields(entry->second, renderstate_fields, *document);
}

void load_samplerstate_block(stringhash& name, binary_stream_t& stream) {
    const std::unique_ptr<json_object_t> document = read_document(stream);
    if (!document)
        return;
    // As with render state blocks, an existing entry is updated in place and just a new one moves
    // the revision.
    auto [entry, added] = samplerstate_blocks().try_emplace(name);
    blocks_changed += added ? 1 : 0;
    samplerstate_block_t& block = entry->second;
    read_fields(block, samplerstate_fields, *document);
    // Runs after the fields are read, since it works on the anisotropy the document asked for. The
    // result is stored in the block, so changing the startup value later does not affect it until
    // the block is loaded again.
    force_anisotropy(block);
}

// Gives a pointer to the stored block itself, so writes through it are seen by every other holder.
// It is null for an unknown name and dangles after clear_state_blocks.
qorrender::renderstate_block_t* find_renderstate_block(stringhash name) {
    auto it = renderstate_blocks().find(name);
    return it == renderstate_blocks().end() ? nullptr : &it->second;
}

// Follows the same rules as find_renderstate_block: null for an unknown name, otherwise the live
// block, valid until the maps are emptied.
qorrender::samplerstate_block_t* find_samplerstate_block(stringhash name) {
    auto it = samplerstate_blocks().find(name);
    return it == samplerstate_blocks().end() ? nullptr : &it->second;
}

// Whoever keeps a looked-up pointer, or a failed lookup, can store this number beside it and
// search again once it differs. Compare for inequality, not order, because the unsigned counter
// can wrap. Edits inside a block do not show up here.
uint32_t state_block_revision() { return blocks_changed; }

size_t renderstate_block_count() { return renderstate_blocks().size(); }

size_t samplerstate_block_count() { return samplerstate_blocks().size(); }

void clear_state_blocks() {
    // The state cache has to drop its references to the blocks while they still exist; the two
    // clears below destroy them.
    qorrender::forget_state_blocks();
    renderstate_blocks().clear();
    samplerstate_blocks().clear();
    // Moves even if both maps were already empty. Without it, a kept lookup would still match the
    // revision and use a pointer to a destroyed block.
    ++blocks_changed;
}

} // namespace qor3d
