// The OpenGL backend's draws: the device's render states, sampler states, textures, streams,
// declaration and constants as GL state, set where they changed, then the draw.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Platform/Gpu/gl_conventions.h"
#include "Platform/Gpu/gl_records.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_formats.h"

namespace platform {
namespace {

GLenum compare_function(uint32_t d3d) { return d3d >= 1 && d3d <= 8 ? GLenum(GL_NEVER + d3d - 1) : GL_ALWAYS; }

GLenum blend_factor(uint32_t d3d) {
    static const GLenum factors[] = {GL_ZERO,
                                     GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA_SATURATE,
                                     GL_SRC_ALPHA,           // both source alpha (the destination follows)
                                     GL_ONE_MINUS_SRC_ALPHA, // both inverse source alpha
                                     GL_CONSTANT_COLOR,
                                     GL_ONE_MINUS_CONSTANT_COLOR,
                                     GL_SRC1_COLOR,
                                     GL_ONE_MINUS_SRC1_COLOR};
    return d3d < std::size(factors) ? factors[d3d] : GL_ONE;
}

GLenum blend_equation(uint32_t d3d) {
    switch (d3d) {
    case 2:
        return GL_FUNC_SUBTRACT;
    case 3:
        return GL_FUNC_REVERSE_SUBTRACT;
    case 4:
        return GL_MIN;
    case 5:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum stencil_operation(uint32_t d3d) {
    static const GLenum ops[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
                                 GL_DECR_WRAP};
    return d3d < std::size(ops) ? ops[d3d] : GL_KEEP;
}

float as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The vertex attribute format of a declaration type: components (or GL_BGRA), type, normalised.
struct attribute_format_t {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

attribute_format_t attribute_format(uint8_t type) {
    static const attribute_format_t formats[] = {
        {1, GL_FLOAT, GL_FALSE},         {2, GL_FLOAT, GL_FALSE},         {3, GL_FLOAT, GL_FALSE},
        {4, GL_FLOAT, GL_FALSE},         {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}, // colour: bytes b, g, r, a
        {4, GL_UNSIGNED_BYTE, GL_FALSE}, {2, GL_SHORT, GL_FALSE},         {4, GL_SHORT, GL_FALSE},
        {4, GL_UNSIGNED_BYTE, GL_TRUE},  {2, GL_SHORT, GL_TRUE},          {4, GL_SHORT, GL_TRUE},
        {2, GL_UNSIGNED_SHORT, GL_TRUE}, {4, GL_UNSIGNED_SHORT, GL_TRUE}, {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE},
        {4, GL_INT_2_10_10_10_REV, GL_TRUE}, {2, GL_HALF_FLOAT, GL_FALSE}, {4, GL_HALF_FLOAT, GL_FALSE},
    };
    return type < std::size(formats) ? formats[type] : attribute_format_t{0, 0, GL_FALSE};
}

// The attribute locations of a vertex shader's inputs that the declaration feeds from UDEC3 or DEC3N
// elements (gl_conventions.h).
GLint packed_inputs(const std::vector<shader_program_attribute_t>& attributes, const gpu_vertex_declaration_t* decl) {
    GLint mask = 0;
    if (decl)
        for (const shader_program_attribute_t& a : attributes)
            for (const gpu_vertex_element_t& e : decl->elements())
                if (e.usage == a.usage && e.usage_index == a.usage_index) {
                    if (e.type == gpu_decltype::udec3 || e.type == gpu_decltype::dec3n)
                        mask |= GLint(1) << a.location;
                    break;
                }
    return mask;
}

GLenum primitive_mode(uint32_t type) {
    switch (type) {
    case gpu_pt::point_list:
        return GL_POINTS;
    case gpu_pt::line_list:
        return GL_LINES;
    case gpu_pt::line_strip:
        return GL_LINE_STRIP;
    case gpu_pt::triangle_strip:
        return GL_TRIANGLE_STRIP;
    case gpu_pt::triangle_fan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

GLenum address_mode(uint32_t d3d, bool mirror_once) {
    switch (d3d) {
    case 2:
        return GL_MIRRORED_REPEAT;
    case 3:
        return GL_CLAMP_TO_EDGE;
    case 4:
        return GL_CLAMP_TO_BORDER;
    case 5:
        return mirror_once ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

// The samplers whose textures compare when read: bits 0-15 the pixel shader's registers, 16-19 the
// vertex shader's.
uint32_t compared_samplers(const gpu_device_state_t& st) {
    uint32_t mask = 0;
    const auto each = [&](uint32_t registers, uint32_t first_slot, uint32_t bit) {
        for (; registers; registers &= registers - 1) {
            const uint32_t reg = uint32_t(std::countr_zero(registers));
            const gpu_base_texture_t* t = st.textures[first_slot + reg];
            if (t && t->get_type() == gpu_rtype::texture && gl_format_compares(t->format()))
                mask |= 1u << (bit + reg);
        }
    };
    if (st.pixel_shader)
        each(st.pixel_shader->samplers() & 0xFFFF, 0, 0);
    if (st.vertex_shader && !(st.declaration && st.declaration->transformed()))
        each(st.vertex_shader->samplers() & 0xF, uint32_t(gpu_sampler_slot(gpu_vertex_texture_sampler0)), 16);
    return mask;
}

// A point size state as a size: the vendor's alpha-to-coverage switch shares the state (its codes are no
// sizes, and leave the size at its default).
float point_size(uint32_t value) {
    if (value == make_fourcc('A', '2', 'M', '0') || value == make_fourcc('A', '2', 'M', '1'))
        return 1.0f;
    return as_float(value);
}

// The applier groups (gl_executor_t::group_bit) each render state feeds, by its number: the list
// above apply_render_states, as a table.
struct state_groups_t {
    uint8_t of[std::size(gpu_state_changes_t{}.render_states) * 64] = {}; // past the last state: none
    constexpr state_groups_t() {
        for (uint32_t rs : {gpu_rs::alphablendenable, gpu_rs::srcblend, gpu_rs::destblend, gpu_rs::blendop,
                            gpu_rs::blendfactor, gpu_rs::separatealphablendenable, gpu_rs::srcblendalpha,
                            gpu_rs::destblendalpha, gpu_rs::blendopalpha})
            of[rs] |= gl_group_blending;
        for (uint32_t rs : {gpu_rs::zenable, gpu_rs::zwriteenable, gpu_rs::zfunc})
            of[rs] |= gl_group_depth;
        for (uint32_t rs : {gpu_rs::stencilenable, gpu_rs::stencilfail, gpu_rs::stencilzfail, gpu_rs::stencilpass,
                            gpu_rs::stencilfunc, gpu_rs::stencilref, gpu_rs::stencilmask, gpu_rs::stencilwritemask,
                            gpu_rs::twosidedstencilmode, gpu_rs::ccw_stencilfail, gpu_rs::ccw_stencilzfail,
                            gpu_rs::ccw_stencilpass, gpu_rs::ccw_stencilfunc})
            of[rs] |= gl_group_stencil;
        of[gpu_rs::cullmode] |= gl_group_faces_and_fill;
        of[gpu_rs::fillmode] |= gl_group_faces_and_fill | gl_group_depth_bias;
        of[gpu_rs::depthbias] |= gl_group_depth_bias;
        of[gpu_rs::slopescaledepthbias] |= gl_group_depth_bias;
        for (uint32_t rs : {gpu_rs::colorwriteenable, gpu_rs::colorwriteenable1, gpu_rs::colorwriteenable2,
                            gpu_rs::colorwriteenable3})
            of[rs] |= gl_group_colour_writes;
        of[gpu_rs::scissortestenable] |= gl_group_scissor;
        for (uint32_t rs : {gpu_rs::multisampleantialias, gpu_rs::multisamplemask, gpu_rs::pointsize,
                            gpu_rs::adaptivetess_y})
            of[rs] |= gl_group_multisampling;
    }
};
constexpr state_groups_t state_groups;

} // namespace

void gl_executor_t::take_changes(gpu_device_t& device) {
    const gpu_state_changes_t changes = device.take_changes();
    if (&device != last_device_) { // GL holds another device's states
        last_device_ = &device;
        stale_groups_ = stale_samplers_ = ~0u;
        layout_.valid = false;
        return;
    }
    for (uint32_t word = 0; word < std::size(changes.render_states); ++word)
        for (uint64_t bits = changes.render_states[word]; bits; bits &= bits - 1)
            stale_groups_ |= state_groups.of[word * 64 + uint32_t(std::countr_zero(bits))];
    stale_samplers_ |= changes.samplers;
}

void gl_executor_t::draw(gpu_device_t& device, const gpu_draw_t& d) {
    KD_GL_ENTRY(counters_);
    operation_ = d.indexed ? "draw_indexed_primitive" : "draw_primitive";
    take_changes(device);
    const gpu_device_state_t& st = device.state();
    const uint32_t* rs = st.render_states;
    for (const gpu_surface_t* t : st.render_targets)
        touches(device, t);
    // Points: point lists, and triangles and lines drawn as points.
    const bool points = d.primitive_type == gpu_pt::point_list || rs[gpu_rs::fillmode] == 1;
    gpu_vertex_declaration_t* transformed = st.declaration && st.declaration->transformed() ? st.declaration : nullptr;
    const variant_t variant{rs[gpu_rs::shademode] == 1, points && rs[gpu_rs::pointspriteenable] != 0,
                            compared_samplers(st)};
    program_t* p = program(st.vertex_shader, transformed, st.pixel_shader, variant);
    if (!p || !bind_draw_framebuffer(framebuffer(st.render_targets, st.depth_stencil))) {
        ++counters_.skipped_draws;
        return;
    }
    apply_viewport(st);
    apply_render_states(st, st.depth_stencil ? st.depth_stencil->desc().format : 0, p->pixel->colour_outputs);
    if (gl_change(counters_, gl_->program, p->name))
        KD_GL(counters_, glUseProgram(p->name));
    apply_uniforms(*p, st, points);
    bind_textures(*p, st);
    if (!bind_vertex_input(*p, st)) {
        ++counters_.skipped_draws;
        return;
    }
    const GLenum mode = primitive_mode(d.primitive_type);
    const GLsizei count = GLsizei(gpu_vertices_for(d.primitive_type, d.primitive_count));
    if (d.indexed) {
        gpu_index_buffer_t& ib = *st.indices;
        record_t& r = record(ib);
        upload_buffer(ib, r, GL_ELEMENT_ARRAY_BUFFER);
        if (gl_change(counters_, gl_->element_buffer, r.buffer))
            KD_GL(counters_, glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.buffer));
        const bool wide = ib.format() == gpu_fmt::index32;
        KD_GL(counters_, glDrawElementsBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                                  reinterpret_cast<const void*>(uintptr_t(d.start) * (wide ? 4 : 2)),
                                                  d.base_vertex));
    } else {
        KD_GL(counters_, glDrawArrays(mode, GLint(d.start), count));
    }
    if (rs[gpu_rs::lastpixel] && !points && (d.primitive_type == gpu_pt::line_list || d.primitive_type == gpu_pt::line_strip))
        draw_last_pixels(*p, st, d);
    for (const gpu_surface_t* t : st.render_targets)
        drawn_into(t);
    ++counters_.draws;
    check_errors();
}

// GL leaves out the last pixel of every line; the platform draws it while LASTPIXEL is on (its
// default): a point of one pixel at each line's end, which is that pixel (the line list's odd
// vertices, the strip's last).
void gl_executor_t::draw_last_pixels(program_t& p, const gpu_device_state_t& st, const gpu_draw_t& d) {
    if (p.point >= 0 && gl_change(counters_, p.point_shadow, std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}))
        KD_GL(counters_, glUniform4f(p.point, 1.0f, 1.0f, 1.0f, 1.0f));
    const bool strip = d.primitive_type == gpu_pt::line_strip;
    const uint32_t ends = strip ? 1 : d.primitive_count;
    if (strip && !d.indexed) {
        KD_GL(counters_, glDrawArrays(GL_POINTS, GLint(d.start + d.primitive_count), 1));
        return;
    }
    if (strip) {
        const bool wide = st.indices->format() == gpu_fmt::index32;
        KD_GL(counters_, glDrawElementsBaseVertex(
                             GL_POINTS, 1, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(d.start + d.primitive_count) * (wide ? 4 : 2)),
                             d.base_vertex));
        return;
    }
    // A list's ends as indices of their own.
    scratch_.resize(size_t(ends) * 4);
    for (uint32_t i = 0; i < ends; ++i) {
        uint32_t index = d.start + 2 * i + 1;
        if (d.indexed) {
            const gpu_index_buffer_t& ib = *st.indices;
            const uint8_t* at = ib.bytes() + (uint64_t(d.start) + 2 * i + 1) * ib.index_size();
            index = ib.index_size() == 4 ? uint32_t(at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24)
                                         : uint32_t(at[0] | at[1] << 8);
        }
        std::memcpy(&scratch_[size_t(i) * 4], &index, 4);
    }
    if (!last_pixel_indices_)
        KD_GL(counters_, glGenBuffers(1, &last_pixel_indices_));
    if (gl_change(counters_, gl_->element_buffer, last_pixel_indices_))
        KD_GL(counters_, glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, last_pixel_indices_));
    KD_GL(counters_, glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scratch_.size()), scratch_.data(), GL_STREAM_DRAW));
    KD_GL(counters_, glDrawElementsBaseVertex(GL_POINTS, GLsizei(ends), GL_UNSIGNED_INT, nullptr,
                                              d.indexed ? d.base_vertex : 0));
}

void gl_executor_t::apply_uniforms(program_t& p, const gpu_device_state_t& st, bool points) {
    const uint32_t* rs = st.render_states;
    // Registers as the device holds them, sent when they differ from what the program holds; a def's
    // literal in its register, as a driver loads it, for translated code that reads them relatively.
    const auto send = [&](GLint location, GLint registers, const float (*file)[4], std::vector<float>& held,
                          const record_t& shader, std::vector<float>& sent) {
        if (location < 0 || registers <= 0)
            return;
        const size_t bytes = size_t(registers) * 16;
        if (held.size() == size_t(registers) * 4 && std::memcmp(held.data(), file, bytes) == 0)
            return;
        held.assign(&file[0][0], &file[0][0] + size_t(registers) * 4);
        const float* values = held.data();
        if (!shader.literals.empty()) {
            sent = held;
            for (const gl_shader_source_t::literal_t& l : shader.literals)
                if (l.reg < uint32_t(registers))
                    std::memcpy(&sent[size_t(l.reg) * 4], l.value, sizeof l.value);
            values = sent.data();
        }
        KD_GL(counters_, glUniform4fv(location, registers, values));
        ++counters_.state_changes;
    };
    send(p.vs_constants, p.vs_registers, st.vertex_constants, p.vs_shadow, *p.vertex, p.vs_sent);
    send(p.ps_constants, p.ps_registers, st.pixel_constants, p.ps_shadow, *p.pixel, p.ps_sent);
    // Integer and boolean registers, for translated code that reads them from the device.
    const auto send_ints = [&](GLint location, const int32_t* file, size_t count, std::vector<int32_t>& held,
                               bool vectors) {
        if (location < 0 || (held.size() == count && std::equal(held.begin(), held.end(), file)))
            return;
        held.assign(file, file + count);
        if (vectors)
            KD_GL(counters_, glUniform4iv(location, GLsizei(count / 4), held.data()));
        else
            KD_GL(counters_, glUniform1iv(location, GLsizei(count), held.data()));
        ++counters_.state_changes;
    };
    send_ints(p.vs_ints, &st.vertex_int_constants[0][0], gpu_shader_int_registers * 4, p.vs_int_shadow, true);
    send_ints(p.ps_ints, &st.pixel_int_constants[0][0], gpu_shader_int_registers * 4, p.ps_int_shadow, true);
    send_ints(p.vs_bools, st.vertex_bool_constants, gpu_shader_bool_registers, p.vs_bool_shadow, false);
    send_ints(p.ps_bools, st.pixel_bool_constants, gpu_shader_bool_registers, p.ps_bool_shadow, false);
    if (p.half_pixel >= 0) {
        const float half[2] = {st.viewport.width ? 1.0f / float(st.viewport.width) : 0.0f,
                               st.viewport.height ? 1.0f / float(st.viewport.height) : 0.0f};
        if (std::memcmp(half, p.half_pixel_shadow, sizeof half) != 0) {
            std::memcpy(p.half_pixel_shadow, half, sizeof half);
            KD_GL(counters_, glUniform4f(p.half_pixel, half[0], half[1], 0.0f, 0.0f));
            ++counters_.state_changes;
        }
    }
    if (p.alpha_test >= 0) {
        const float alpha[2] = {rs[gpu_rs::alphatestenable] ? float(std::min<uint32_t>(rs[gpu_rs::alphafunc], 8)) : 0.0f,
                                float(rs[gpu_rs::alpharef] & 0xFF)};
        if (std::memcmp(alpha, p.alpha_shadow, sizeof alpha) != 0) {
            std::memcpy(p.alpha_shadow, alpha, sizeof alpha);
            KD_GL(counters_, glUniform4f(p.alpha_test, alpha[0], alpha[1], 0.0f, 0.0f));
            ++counters_.state_changes;
        }
    }
    if (p.w_one >= 0) {
        const GLint packed = packed_inputs(p.vertex->attributes, st.declaration);
        if (gl_change(counters_, p.w_one_shadow, packed))
            KD_GL(counters_, glUniform1i(p.w_one, packed));
    }
    // Point size, clamped to the smallest and largest sizes (the largest no more than the adapter's);
    // other draws leave the sizes as they are.
    if (p.point >= 0) {
        const std::array<float, 4>& held = p.point_shadow;
        const std::array<float, 4> want =
            points ? std::array<float, 4>{point_size(rs[gpu_rs::pointsize]), as_float(rs[gpu_rs::pointsize_min]),
                                          std::min(as_float(rs[gpu_rs::pointsize_max]), max_point_size_), 1.0f}
                   : std::array<float, 4>{held[0], held[1], held[2], 0.0f};
        if (gl_change(counters_, p.point_shadow, want))
            KD_GL(counters_, glUniform4f(p.point, want[0], want[1], want[2], want[3]));
    }
    if (p.screen >= 0) {
        const gpu_viewport_t& v = st.viewport;
        const std::array<float, 4> screen{float(v.x), float(v.y), float(std::max(v.width, 1u)),
                                          float(std::max(v.height, 1u))};
        if (gl_change(counters_, p.screen_shadow, screen))
            KD_GL(counters_, glUniform4f(p.screen, screen[0], screen[1], screen[2], screen[3]));
    }
}

void gl_executor_t::apply_viewport(const gpu_device_state_t& st) {
    const gpu_viewport_t& v = st.viewport;
    if (gl_change(counters_, gl_->viewport,
                  std::array<GLint, 4>{GLint(v.x), GLint(v.y), GLint(v.width), GLint(v.height)}))
        KD_GL(counters_, glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height)));
    if (gl_change(counters_, gl_->depth_range, std::array<float, 2>{v.min_z, v.max_z}))
        KD_GL(counters_, glDepthRange(v.min_z, v.max_z));
}

// Every render state the device takes, by the applier that carries it out:
// - blending (ALPHABLENDENABLE, SRCBLEND, DESTBLEND, BLENDOP, BLENDFACTOR, SEPARATEALPHABLENDENABLE and
//   its three): apply_blending;
// - depth (ZENABLE, ZWRITEENABLE, ZFUNC): apply_depth; stencil (STENCIL*, TWOSIDEDSTENCILMODE, CCW_*):
//   apply_stencil; CULLMODE, FILLMODE: apply_faces_and_fill; DEPTHBIAS, SLOPESCALEDEPTHBIAS:
//   apply_depth_bias; COLORWRITEENABLE to 3: apply_colour_writes; SCISSORTESTENABLE: apply_scissor;
//   MULTISAMPLEANTIALIAS, MULTISAMPLEMASK and the vendors' alpha-to-coverage switches:
//   apply_multisampling;
// - in the programs (apply_uniforms): ALPHATESTENABLE, ALPHAFUNC, ALPHAREF, POINTSIZE, POINTSIZE_MIN,
//   POINTSIZE_MAX; in the choice of program (draw): SHADEMODE, POINTSPRITEENABLE; in the draw itself:
//   LASTPIXEL;
// - answered no by the adapter's caps and drawn as a driver without them draws: ZENABLE's W-buffer (as
//   the z-buffer), DITHERENABLE (never dithers), ANTIALIASEDLINEENABLE (aliased lines), the patch and
//   adaptive tessellation states (no patches are drawn), SRGBWRITEENABLE (no format writes sRGB);
// - refused by the device: WRAP0 to WRAP15 other than 0, the second source colour's blend factors;
// - acting on nothing a shader draws, as on the platform: the fixed-function vertex and pixel states
//   (LIGHTING and its material sources, AMBIENT, FOG*, RANGEFOGENABLE, SPECULARENABLE, TEXTUREFACTOR,
//   VERTEXBLEND, INDEXEDVERTEXBLENDENABLE, TWEENFACTOR, NORMALIZENORMALS, LOCALVIEWER, COLORVERTEX,
//   POINTSCALEENABLE and its factors), CLIPPING (the device always clips), CLIPPLANEENABLE (the face sets
//   no plane, so every plane is zero and clips nothing), DEBUGMONITORTOKEN.
//
// A group is applied again only where one of its states was set since, or what else it reads changed
// (the targets' formats, the pixel shader's outputs, the scissor rectangle), or a clear or a copy set
// its GL state otherwise (stale_groups_).
void gl_executor_t::apply_render_states(const gpu_device_state_t& st, uint32_t depth_format, uint32_t written) {
    const uint32_t* rs = st.render_states;
    applied_inputs_t& in = applied_inputs_;
    const uint32_t target_format = st.render_targets[0] ? st.render_targets[0]->desc().format : 0;
    const bool has_depth = st.depth_stencil != nullptr;
    if (in.target_format != target_format)
        stale_groups_ |= gl_group_blending;
    if (in.has_depth != has_depth)
        stale_groups_ |= gl_group_depth;
    if (in.depth_format != depth_format)
        stale_groups_ |= gl_group_stencil | gl_group_depth_bias;
    if (in.written != written)
        stale_groups_ |= gl_group_colour_writes;
    if (std::memcmp(&in.scissor, &st.scissor, sizeof in.scissor) != 0)
        stale_groups_ |= gl_group_scissor;
    in = {target_format, depth_format, written, has_depth, st.scissor};
    const uint32_t groups = stale_groups_;
    if (groups & gl_group_blending)
        apply_blending(rs, target_format);
    if (groups & gl_group_depth)
        apply_depth(rs, has_depth);
    if (groups & gl_group_stencil)
        apply_stencil(rs, depth_format);
    if (groups & gl_group_faces_and_fill)
        apply_faces_and_fill(rs);
    if (groups & gl_group_depth_bias)
        apply_depth_bias(rs, depth_format);
    if (groups & gl_group_colour_writes)
        apply_colour_writes(rs, written);
    if (groups & gl_group_scissor)
        apply_scissor(st);
    if (groups & gl_group_multisampling)
        apply_multisampling(rs);
    stale_groups_ &= ~groups;
}

void gl_executor_t::apply_blending(const uint32_t* rs, uint32_t target_format) {
    shadow_t& s = *gl_;
    // One source and destination for colour and alpha unless alpha has its own.
    const bool blend = rs[gpu_rs::alphablendenable] != 0;
    if (gl_change(counters_, s.blend, int(blend)))
        blend ? KD_GL(counters_, glEnable(GL_BLEND)) : KD_GL(counters_, glDisable(GL_BLEND));
    if (!blend)
        return;
    // A target without alpha has a destination alpha of 1, whatever GL keeps in the byte it may store
    // for it (target 0's format decides for every target, as the factors are one for all).
    const bool alpha_one = gl_format_alpha_unkept(target_format);
    const auto factors = [alpha_one](uint32_t src, uint32_t dst) {
        GLenum f[2] = {blend_factor(src), blend_factor(dst)};
        if (src == 12) // both source alpha
            f[1] = GL_ONE_MINUS_SRC_ALPHA;
        if (src == 13)
            f[1] = GL_SRC_ALPHA;
        if (alpha_one)
            for (GLenum& g : f) {
                if (g == GL_DST_ALPHA)
                    g = GL_ONE;
                else if (g == GL_ONE_MINUS_DST_ALPHA || g == GL_SRC_ALPHA_SATURATE) // min(As, 1 - 1)
                    g = GL_ZERO;
            }
        return std::array<GLenum, 2>{f[0], f[1]};
    };
    const bool separate = rs[gpu_rs::separatealphablendenable] != 0;
    const auto colour = factors(rs[gpu_rs::srcblend], rs[gpu_rs::destblend]);
    const auto alpha = separate ? factors(rs[gpu_rs::srcblendalpha], rs[gpu_rs::destblendalpha]) : colour;
    const std::array<GLenum, 4> function{colour[0], colour[1], alpha[0], alpha[1]};
    if (gl_change(counters_, s.blend_function, function))
        KD_GL(counters_, glBlendFuncSeparate(function[0], function[1], function[2], function[3]));
    const std::array<GLenum, 2> equation{blend_equation(rs[gpu_rs::blendop]),
                                         blend_equation(separate ? rs[gpu_rs::blendopalpha] : rs[gpu_rs::blendop])};
    if (gl_change(counters_, s.blend_equation, equation))
        KD_GL(counters_, glBlendEquationSeparate(equation[0], equation[1]));
    const uint32_t c = rs[gpu_rs::blendfactor];
    if (gl_change(counters_, s.blend_color, c))
        KD_GL(counters_, glBlendColor(float(c >> 16 & 0xFF) / 255.0f, float(c >> 8 & 0xFF) / 255.0f,
                                      float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f));
}

// Off also stops the depth writes, as on the platform; a W-buffer (which the caps do not offer) is the
// z-buffer, as drivers without one draw it.
void gl_executor_t::apply_depth(const uint32_t* rs, bool has_depth) {
    shadow_t& s = *gl_;
    const bool depth = rs[gpu_rs::zenable] != 0 && has_depth;
    if (gl_change(counters_, s.depth_test, int(depth)))
        depth ? KD_GL(counters_, glEnable(GL_DEPTH_TEST)) : KD_GL(counters_, glDisable(GL_DEPTH_TEST));
    if (!depth)
        return;
    if (gl_change(counters_, s.depth_function, compare_function(rs[gpu_rs::zfunc])))
        KD_GL(counters_, glDepthFunc(s.depth_function));
    if (gl_change(counters_, s.depth_mask, int(rs[gpu_rs::zwriteenable] != 0)))
        KD_GL(counters_, glDepthMask(rs[gpu_rs::zwriteenable] ? GL_TRUE : GL_FALSE));
}

// The platform's clockwise faces are GL's front (gl_conventions.h); its counter-clockwise states apply
// to the back faces when two-sided, else the same states to both. A depth surface without stencil
// passes the test, as on the platform, where GL's surface of it may hold stencil all the same.
void gl_executor_t::apply_stencil(const uint32_t* rs, uint32_t depth_format) {
    shadow_t& s = *gl_;
    const auto has_stencil = [depth_format] {
        const gpu_format_info_t* info = gpu_format_info(depth_format);
        return info && info->stencil;
    };
    const bool stencil = rs[gpu_rs::stencilenable] != 0 && has_stencil();
    if (gl_change(counters_, s.stencil_test, int(stencil)))
        stencil ? KD_GL(counters_, glEnable(GL_STENCIL_TEST)) : KD_GL(counters_, glDisable(GL_STENCIL_TEST));
    if (!stencil)
        return;
    const bool two = rs[gpu_rs::twosidedstencilmode] != 0;
    const uint32_t ref = rs[gpu_rs::stencilref] & 0xFF, mask = rs[gpu_rs::stencilmask] & 0xFF,
                   write = rs[gpu_rs::stencilwritemask] & 0xFF;
    const std::array<uint32_t, 7> front{rs[gpu_rs::stencilfunc], ref, mask, rs[gpu_rs::stencilfail],
                                        rs[gpu_rs::stencilzfail], rs[gpu_rs::stencilpass], write};
    const std::array<uint32_t, 7> back =
        two ? std::array<uint32_t, 7>{rs[gpu_rs::ccw_stencilfunc], ref, mask, rs[gpu_rs::ccw_stencilfail],
                                      rs[gpu_rs::ccw_stencilzfail], rs[gpu_rs::ccw_stencilpass], write}
            : front;
    const std::array<std::array<uint32_t, 7>, 2> both{front, back};
    // Each of the function, the operations and the write mask set where it changed, for both faces in
    // one call when they agree.
    struct group_t {
        int from, to;
    };
    for (const group_t g : {group_t{0, 3}, group_t{3, 6}, group_t{6, 7}}) {
        const bool known = g.from == 6 ? s.stencil_write_known : s.stencil_known;
        bool changed[2] = {false, false};
        bool same = true;
        for (int face = 0; face < 2; ++face)
            for (int i = g.from; i < g.to; ++i) {
                changed[face] = changed[face] || !known || s.stencil[face][size_t(i)] != both[face][size_t(i)];
                same = same && both[0][size_t(i)] == both[1][size_t(i)];
            }
        const auto set = [&](GLenum side, const std::array<uint32_t, 7>& v) {
            ++counters_.state_changes;
            if (g.from == 0)
                KD_GL(counters_, glStencilFuncSeparate(side, compare_function(v[0]), GLint(v[1]), v[2]));
            else if (g.from == 3)
                KD_GL(counters_, glStencilOpSeparate(side, stencil_operation(v[3]), stencil_operation(v[4]),
                                                     stencil_operation(v[5])));
            else
                KD_GL(counters_, glStencilMaskSeparate(side, v[6]));
        };
        if (changed[0] && changed[1] && same) {
            set(GL_FRONT_AND_BACK, both[0]);
        } else {
            if (changed[0])
                set(GL_FRONT, both[0]);
            if (changed[1])
                set(GL_BACK, both[1]);
        }
    }
    s.stencil = both;
    s.stencil_known = s.stencil_write_known = true;
}

void gl_executor_t::apply_faces_and_fill(const uint32_t* rs) {
    shadow_t& s = *gl_;
    const GLenum cull = gl_cull_face(rs[gpu_rs::cullmode]);
    if (gl_change(counters_, s.cull, int(cull != 0)))
        cull ? KD_GL(counters_, glEnable(GL_CULL_FACE)) : KD_GL(counters_, glDisable(GL_CULL_FACE));
    if (cull && gl_change(counters_, s.cull_face, cull))
        KD_GL(counters_, glCullFace(cull));
    const uint32_t fill = rs[gpu_rs::fillmode];
    const GLenum polygon = fill == 1 ? GL_POINT : fill == 2 ? GL_LINE : GL_FILL;
    if (gl_change(counters_, s.polygon_mode, polygon))
        KD_GL(counters_, glPolygonMode(GL_FRONT_AND_BACK, polygon));
}

// The platform's bias is in depth units, for triangles of every fill mode; GL's in the depth buffer's
// smallest steps, and for each fill mode of its own.
void gl_executor_t::apply_depth_bias(const uint32_t* rs, uint32_t depth_format) {
    shadow_t& s = *gl_;
    const float slope = as_float(rs[gpu_rs::slopescaledepthbias]), bias = as_float(rs[gpu_rs::depthbias]);
    const bool offset = slope != 0.0f || bias != 0.0f;
    const uint32_t fill = rs[gpu_rs::fillmode];
    const auto toggle = [&](int& held, bool on, GLenum cap) {
        if (gl_change(counters_, held, int(on)))
            on ? KD_GL(counters_, glEnable(cap)) : KD_GL(counters_, glDisable(cap));
    };
    toggle(s.offset, offset && fill != 1 && fill != 2, GL_POLYGON_OFFSET_FILL);
    toggle(s.offset_line, offset && fill == 2, GL_POLYGON_OFFSET_LINE);
    toggle(s.offset_point, offset && fill == 1, GL_POLYGON_OFFSET_POINT);
    if (!offset)
        return;
    const bool sixteen = depth_format == gpu_fmt::d16 || depth_format == gpu_fmt::d16_lockable;
    const float steps = bias * (sixteen ? 65535.0f : depth_format == gpu_fmt::d32 ? 4294967295.0f : 16777215.0f);
    if (gl_change(counters_, s.offset_values, std::array<float, 2>{slope, steps}))
        KD_GL(counters_, glPolygonOffset(slope, steps));
}

// Per target; a target the pixel shader writes nothing to keeps its pixels, where GL would leave them
// undefined.
void gl_executor_t::apply_colour_writes(const uint32_t* rs, uint32_t written) {
    static const uint32_t masks[4] = {gpu_rs::colorwriteenable, gpu_rs::colorwriteenable1, gpu_rs::colorwriteenable2,
                                      gpu_rs::colorwriteenable3};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t m = uint8_t(written >> i & 1 ? rs[masks[i]] & 0xF : 0);
        if (gl_change(counters_, gl_->color_masks[i], m))
            KD_GL(counters_, glColorMaski(i, m & 1, m >> 1 & 1, m >> 2 & 1, m >> 3 & 1));
    }
}

// The rectangle in rows from the top, as GL keeps them here.
void gl_executor_t::apply_scissor(const gpu_device_state_t& st) {
    if (st.render_states[gpu_rs::scissortestenable]) {
        const rect_t& r = st.scissor;
        set_scissor(true, r.left, r.top, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0));
    } else {
        set_scissor(false, 0, 0, 0, 0);
    }
}

// Multisampling, its mask, and alpha to coverage (the vendor switches the engine uses).
void gl_executor_t::apply_multisampling(const uint32_t* rs) {
    shadow_t& s = *gl_;
    const bool multisample = rs[gpu_rs::multisampleantialias] != 0;
    if (gl_change(counters_, s.multisample, int(multisample)))
        multisample ? KD_GL(counters_, glEnable(GL_MULTISAMPLE)) : KD_GL(counters_, glDisable(GL_MULTISAMPLE));
    const uint32_t sample_mask = rs[gpu_rs::multisamplemask];
    if (!s.sample_mask_known || s.sample_mask != sample_mask) {
        s.sample_mask_known = true;
        s.sample_mask = sample_mask;
        ++counters_.state_changes;
        KD_GL(counters_, glSampleMaski(0, sample_mask));
        sample_mask == 0xFFFFFFFFu ? KD_GL(counters_, glDisable(GL_SAMPLE_MASK)) : KD_GL(counters_, glEnable(GL_SAMPLE_MASK));
    }
    const bool coverage = rs[gpu_rs::pointsize] == make_fourcc('A', '2', 'M', '1') ||
                          rs[gpu_rs::adaptivetess_y] == gpu_fmt::atoc;
    if (gl_change(counters_, s.alpha_to_coverage, int(coverage)))
        coverage ? KD_GL(counters_, glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE))
                 : KD_GL(counters_, glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE));
}

void gl_executor_t::bind_textures(const program_t& p, const gpu_device_state_t& st) {
    shadow_t& s = *gl_;
    uint32_t applied_slots = 0;
    for (const program_t::unit_t& u : p.units) {
        gpu_base_texture_t* t = st.textures[u.slot];
        record_t* r = texture(t);
        if (r && r->mips_stale)
            generate_mipmaps(*r);
        const GLuint name = r ? r->texture : 0;
        const GLenum target = r && r->texture ? r->target : GL_TEXTURE_2D;
        // A stage holds one texture, while a GL unit holds one per target and the sampler's type
        // chooses the target read: the unit's other targets hold none, so that a stage set to none
        // (or to a texture of another type) reads the empty texture, not one an earlier draw left.
        for (const GLenum each : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_CUBE_MAP), GLenum(GL_TEXTURE_3D)}) {
            const GLuint want = each == target ? name : 0;
            GLuint& held = s.unit_textures[u.unit][gl_target_index(each)];
            if (held == want)
                continue;
            if (gl_change(counters_, s.active_unit, GLuint(u.unit)))
                KD_GL(counters_, glActiveTexture(GL_TEXTURE0 + u.unit));
            KD_GL(counters_, glBindTexture(each, want));
            held = want;
            ++counters_.state_changes;
        }
        // The stage's sampler states on the unit's sampler object, where the unit's sampler was set from
        // another slot, or the slot's sampler states were set since, or whether the texture compares
        // changed.
        const uint32_t compares = r && r->format && r->format->compare && target == GL_TEXTURE_2D;
        if (!(stale_samplers_ >> u.slot & 1) && unit_slots_[u.unit] == u.slot + 1 &&
            s.sampler_states[u.unit][0] == compares)
            continue;
        unit_slots_[u.unit] = u.slot + 1;
        applied_slots |= 1u << u.slot;
        std::array<uint32_t, 14> values{};
        std::copy(std::begin(st.sampler_states[u.slot]), std::end(st.sampler_states[u.slot]), values.begin());
        values[0] = compares;
        if (s.sampler_known[u.unit] && s.sampler_states[u.unit] == values)
            continue;
        const std::array<uint32_t, 14> old = s.sampler_states[u.unit];
        const bool all = !s.sampler_known[u.unit];
        s.sampler_states[u.unit] = values;
        s.sampler_known[u.unit] = true;
        const GLuint sampler = samplers_[u.unit];
        const auto changed = [&](uint32_t state) { return all || old[state] != values[state]; };
        // A parameter is set where GL's value differs: device states of one GL value (filters GL
        // has one form of) set nothing.
        auto& in_sampler = s.sampler_parameters[u.unit];
        const auto differs = [&](sampler_parameter slot, uint32_t value) {
            const uint32_t bit = 1u << uint32_t(slot);
            if ((s.sampler_parameters_known[u.unit] & bit) && in_sampler[size_t(slot)] == value)
                return false;
            s.sampler_parameters_known[u.unit] |= bit;
            in_sampler[size_t(slot)] = value;
            ++counters_.state_changes;
            return true;
        };
        const auto parameter = [&](sampler_parameter slot, GLenum name, GLint value) {
            if (differs(slot, uint32_t(value)))
                KD_GL(counters_, glSamplerParameteri(sampler, name, value));
        };
        const auto parameter_f = [&](sampler_parameter slot, GLenum name, float value) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            if (differs(slot, bits))
                KD_GL(counters_, glSamplerParameterf(sampler, name, value));
        };
        if (changed(gpu_samp::address_u))
            parameter(sampler_parameter::wrap_s, GL_TEXTURE_WRAP_S,
                      GLint(address_mode(values[gpu_samp::address_u], mirror_once_)));
        if (changed(gpu_samp::address_v))
            parameter(sampler_parameter::wrap_t, GL_TEXTURE_WRAP_T,
                      GLint(address_mode(values[gpu_samp::address_v], mirror_once_)));
        if (changed(gpu_samp::address_w))
            parameter(sampler_parameter::wrap_r, GL_TEXTURE_WRAP_R,
                      GLint(address_mode(values[gpu_samp::address_w], mirror_once_)));
        if (changed(gpu_samp::border_color) && differs(sampler_parameter::border, values[gpu_samp::border_color])) {
            const uint32_t c = values[gpu_samp::border_color];
            const float border[4] = {float(c >> 16 & 0xFF) / 255.0f, float(c >> 8 & 0xFF) / 255.0f,
                                     float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
            KD_GL(counters_, glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border));
        }
        if (changed(gpu_samp::mag_filter))
            parameter(sampler_parameter::mag, GL_TEXTURE_MAG_FILTER,
                      values[gpu_samp::mag_filter] >= 2 ? GL_LINEAR : GL_NEAREST);
        if (changed(gpu_samp::min_filter) || changed(gpu_samp::mip_filter)) {
            const bool linear = values[gpu_samp::min_filter] >= 2;
            const uint32_t mip = values[gpu_samp::mip_filter];
            const GLenum filter = mip == 0   ? (linear ? GL_LINEAR : GL_NEAREST)
                                  : mip == 1 ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                             : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
            parameter(sampler_parameter::min, GL_TEXTURE_MIN_FILTER, GLint(filter));
        }
        if (anisotropy_ && (changed(gpu_samp::max_anisotropy) || changed(gpu_samp::min_filter))) {
            const float amount = values[gpu_samp::min_filter] == gpu_texf::anisotropic
                                     ? float(std::max<uint32_t>(values[gpu_samp::max_anisotropy], 1))
                                     : 1.0f;
            parameter_f(sampler_parameter::anisotropy, GL_TEXTURE_MAX_ANISOTROPY, amount);
        }
        if (changed(gpu_samp::mipmap_lod_bias))
            parameter_f(sampler_parameter::lod_bias, GL_TEXTURE_LOD_BIAS, as_float(values[gpu_samp::mipmap_lod_bias]));
        if (changed(gpu_samp::max_mip_level))
            parameter_f(sampler_parameter::min_lod, GL_TEXTURE_MIN_LOD, float(values[gpu_samp::max_mip_level]));
        if (changed(0))
            parameter(sampler_parameter::compare, GL_TEXTURE_COMPARE_MODE,
                      values[0] ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    }
    stale_samplers_ &= ~applied_slots;
}

// The program's attributes from the declaration's elements of the same usage and index, each read
// from its stream; an attribute the declaration lacks reads (0, 0, 0, 1).
// The layout (which element feeds which attribute) is found once while the program's vertex shader
// and the declaration stay; the streams, and the buffers' GL storage (which a discard renames), are
// checked at every draw.
bool gl_executor_t::bind_vertex_input(const program_t& p, const gpu_device_state_t& st) {
    shadow_t& s = *gl_;
    const gpu_vertex_declaration_t* decl = st.declaration;
    const uint64_t decl_id = decl ? decl->id() : 0; // an id is never another object's, as an address can be
    if (!layout_.valid || layout_.vertex != p.vertex || layout_.declaration != decl_id) {
        layout_.valid = true;
        layout_.vertex = p.vertex;
        layout_.declaration = decl_id;
        layout_.attributes.clear();
        uint32_t used = 0;
        for (const shader_program_attribute_t& a : p.vertex->attributes) {
            const gpu_vertex_element_t* element = nullptr;
            if (decl)
                for (const gpu_vertex_element_t& e : decl->elements())
                    if (e.usage == a.usage && e.usage_index == a.usage_index) {
                        element = &e;
                        break;
                    }
            layout_.attributes.push_back({uint32_t(a.location), element});
            used |= 1u << a.location;
        }
        // Attributes this program does not read are off.
        for (uint32_t location = 0; location < gl_attributes; ++location)
            if (!(used >> location & 1) && (!s.attributes[location].known || s.attributes[location].enabled)) {
                KD_GL(counters_, glDisableVertexAttribArray(location));
                s.attributes[location] = {};
                s.attributes[location].known = true;
                ++counters_.state_changes;
            }
    }
    for (const vertex_layout_t::attribute_t& a : layout_.attributes) {
        const gpu_vertex_element_t* element = a.element;
        const gpu_stream_t* stream = element && element->stream < gpu_max_streams ? &st.streams[element->stream] : nullptr;
        const attribute_format_t format = element ? attribute_format(element->type) : attribute_format_t{0, 0, GL_FALSE};
        shadow_t::attribute_t& held = s.attributes[a.location];
        if (!stream || !stream->buffer || format.size == 0) {
            if (!held.known || held.enabled) {
                KD_GL(counters_, glDisableVertexAttribArray(a.location));
                KD_GL(counters_, glVertexAttrib4f(a.location, 0.0f, 0.0f, 0.0f, 1.0f));
                held = {};
                held.known = true;
                ++counters_.state_changes;
            }
            continue;
        }
        record_t& r = record(*stream->buffer);
        upload_buffer(*stream->buffer, r, GL_ARRAY_BUFFER);
        const shadow_t::attribute_t want{true,
                                         r.buffer,
                                         format.size,
                                         format.type,
                                         format.normalized,
                                         GLsizei(stream->stride),
                                         uintptr_t(stream->offset) + element->offset,
                                         true};
        if (!held.known || !held.enabled) {
            KD_GL(counters_, glEnableVertexAttribArray(a.location));
            ++counters_.state_changes;
        }
        if (!held.known || held.buffer != want.buffer || held.size != want.size || held.type != want.type ||
            held.normalized != want.normalized || held.stride != want.stride || held.offset != want.offset) {
            if (gl_change(counters_, s.array_buffer, r.buffer))
                KD_GL(counters_, glBindBuffer(GL_ARRAY_BUFFER, r.buffer));
            KD_GL(counters_, glVertexAttribPointer(a.location, want.size, want.type, want.normalized, want.stride,
                                                   reinterpret_cast<const void*>(want.offset)));
            ++counters_.state_changes;
        }
        held = want;
    }
    return true;
}

} // namespace platform
