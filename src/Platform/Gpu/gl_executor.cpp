// The OpenGL backend's objects, targets, clears, copies, presents and pictures; draws are gl_draw.cpp.
#include "Platform/Gpu/gl_executor.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Platform/Gpu/gl_conventions.h"
#include "Platform/Gpu/gl_records.h"
#include "Platform/Gpu/gl_shader_source.h"
#include "Platform/Gpu/gl_transformed.h"
#include "Platform/Gpu/gl_varyings.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_formats.h"
#include "Platform/Gpu/png_file.h"
#include "Platform/Gpu/shader_bytecode.h"

namespace platform {
namespace {

const char* error_name(GLenum e) {
    switch (e) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "an unknown GL error";
    }
}

void APIENTRY debug_message(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                            const void* user) {
    // A message passes when the driver calls it an error or undefined behaviour, whatever its
    // severity, or when its severity is high. A performance hint of medium severity fits neither
    // and is dropped here.
    if (type != GL_DEBUG_TYPE_ERROR && type != GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR && severity != GL_DEBUG_SEVERITY_HIGH)
        return;
    // The user pointer is the executor the constructor handed to glDebugMessageCallback; GL's
    // signature adds the const that is cast away. Output is synchronous, so this runs inside the
    // call that caused the message, and operation_ still names what the executor was doing.
    static_cast<gl_executor_t*>(const_cast<void*>(user))->driver_says(message ? message : "");
}

// The first line of a compiler's or linker's log.
std::string first_line(const std::string& log) {
    const size_t end = log.find('\n');
    return end == std::string::npos ? log : log.substr(0, end);
}

GLenum texture_target(uint32_t resource_type) {
    switch (resource_type) {
    case gpu_rtype::cube_texture:
        return GL_TEXTURE_CUBE_MAP;
    case gpu_rtype::volume_texture:
        return GL_TEXTURE_3D;
    default:
        return GL_TEXTURE_2D;
    }
}

// The device's surfaces of a level (2D textures, cube faces) or the volume level.
struct level_memory_t {
    // Null where the device holds no memory for the level; upload_texture then leaves that level
    // of the storage as it is.
    const uint8_t* bits = nullptr;
    // Both in bytes. slice_pitch stays 0 for 2D textures and cube faces, whose depth is 1, so the
    // slice index it is multiplied by is 0 too.
    uint32_t pitch = 0, slice_pitch = 0;
    uint32_t width = 0, height = 0, depth = 1;
};

} // namespace

// A monotonic clock, cheap to read: what runs between two reads of it on this thread outside GL calls
// (the backend's own code) does not wait.
uint64_t gl_clock_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

// ---- life

gl_executor_t::gl_executor_t(gl_options_t options) : options_(std::move(options)), gl_(std::make_unique<shadow_t>()) {
    counters_.measuring = options_.measure;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    // A core context lists its extensions one by one through glGetStringi. Each flag is or-ed with
    // what earlier names gave, so the order of the list does not matter, and a null string counts
    // as an empty name.
    for (GLint i = 0; i < extensions; ++i) {
        const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        const std::string name = e ? e : "";
        // With decode_s3tc set the extension is ignored, and texture() then asks gl_format for
        // these formats as if the driver lacked it.
        s3tc_ = s3tc_ || (name == "GL_EXT_texture_compression_s3tc" && !options_.decode_s3tc);
        anisotropy_ = anisotropy_ || name == "GL_EXT_texture_filter_anisotropic" ||
                      name == "GL_ARB_texture_filter_anisotropic";
        mirror_once_ = mirror_once_ || name == "GL_ARB_texture_mirror_clamp_to_edge" ||
                       name == "GL_EXT_texture_mirror_clamp";
        texture_storage_ = texture_storage_ || name == "GL_ARB_texture_storage";
        format_query_ = format_query_ || name == "GL_ARB_internalformat_query";
    }
    // Applied after the loop, so the option wins whichever of the two extension names was found.
    mirror_once_ = mirror_once_ && !options_.without_mirror_once;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples_);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size_);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max_3d_texture_size_);
    if (anisotropy_)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &max_anisotropy_);
    // Starts at 1 so that the limit stays usable if GL writes nothing into the array.
    GLfloat point_sizes[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, point_sizes);
    max_point_size_ = point_sizes[1];
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Immutable storage and the format query are core from OpenGL 4.2; before that they count only
    // if their extension was listed. A 4.1 context without GL_ARB_texture_storage ends up false
    // here, a 4.2 one true. The mutable_storage option then overrides both, which sends
    // make_texture_storage down its level-by-level path.
    texture_storage_ = texture_storage_ || major > 4 || (major == 4 && minor >= 2);
    texture_storage_ = texture_storage_ && !options_.mutable_storage;
    format_query_ = format_query_ || major > 4 || (major == 4 && minor >= 2);
    // Debug output is core from OpenGL 4.3, so an older context runs without the callback even
    // when the option asks for it. Synchronous output matters: without it the driver may call back
    // later or from another thread, when operation_ names something else.
    if (options_.debug_output && (major > 4 || (major == 4 && minor >= 3))) {
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(debug_message, this);
    }
    // A core context refuses to draw without a vertex array object, so one is made and bound here
    // and lives until the destructor.
    glGenVertexArrays(1, &vertex_array_);
    glBindVertexArray(vertex_array_);
    glGenSamplers(gl_units, samplers_);
    // Every unit gets a sampler object of its own, whose settings GL uses in place of the
    // texture's. One texture can so be read with different filters on two units.
    for (uint32_t u = 0; u < gl_units; ++u) {
        glBindSampler(u, samplers_[u]);
        // A depth texture that compares passes where the coordinate's depth is not beyond the stored one.
        glSamplerParameteri(samplers_[u], GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    glFrontFace(gl_front_face);
    // Flat shading takes a triangle's first vertex, as the platform does.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Rows start at any byte. With GL's default alignment of 4, reading back a picture 3 pixels
    // wide in RGB would space its 9-byte rows 12 bytes apart and run past the tight vector
    // read_rgb allocates; uploads of repacked rows count on the same setting.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The vertex shader sizes points (gl_conventions.h); a sprite's v runs down the rows, which run from
    // GL's bottom here.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // The adapter offers no dithering: GL's, on from the start, is off.
    glDisable(GL_DITHER);
    // The constructor's calls go to GL directly and not through KD_GL, so they are added to the
    // counter in one sum.
    counters_.calls += 19 + 2 * gl_units;
    check_errors();
}

// Needs the context still current. finish comes first because it may yet read the kept frame back
// and write it as the last picture, which needs the framebuffer deleted further down.
gl_executor_t::~gl_executor_t() {
    finish();
    for (auto& [object, r] : records_) {
        // Device objects may outlive the executor, so their pointer to the record is cleared
        // before the map frees it; record() would otherwise take the old address for a live
        // record.
        object->set_backend_data(nullptr);
        if (r->texture)
            glDeleteTextures(1, &r->texture);
        if (r->renderbuffer)
            glDeleteRenderbuffers(1, &r->renderbuffer);
        if (r->buffer)
            glDeleteBuffers(1, &r->buffer);
        // The retired storages are other buffers than r->buffer: rename_buffer takes a storage out
        // of this list before making it the current one, so nothing is deleted twice.
        for (const record_t::retired_t& retired : r->retired)
            glDeleteBuffers(1, &retired.buffer);
        // A shader may have a second record for the translation of its token stream, with compiled
        // variants of its own; both lists are let go.
        for (const record_t* each : {r.get(), r->translation.get()})
            if (each)
                for (const auto& variant : each->variants)
                    glDeleteShader(variant.second);
    }
    for (auto& [key, p] : programs_)
        if (p->name)
            glDeleteProgram(p->name);
    for (auto& f : framebuffers_)
        glDeleteFramebuffers(1, &f->name);
    if (kept_frame_) {
        glDeleteRenderbuffers(1, &kept_frame_);
        glDeleteFramebuffers(1, &kept_framebuffer_);
    }
    if (resolve_.renderbuffer) {
        glDeleteRenderbuffers(1, &resolve_.renderbuffer);
        glDeleteFramebuffers(1, &resolve_.framebuffer);
    }
    if (window_image_.renderbuffer) {
        glDeleteRenderbuffers(1, &window_image_.renderbuffer);
        glDeleteFramebuffers(1, &window_image_.framebuffer);
    }
    if (last_pixel_indices_)
        glDeleteBuffers(1, &last_pixel_indices_);
    // The waiting fences lie in a ring: with the oldest in slot 2 and three waiting, slots 2, 3
    // and 4 are deleted, wrapped at the ring's length. Slots outside that run hold fences already
    // let go.
    for (size_t i = 0; i < fences_waiting_; ++i)
        glDeleteSync(frame_fences_[(oldest_fence_ + i) % max_frame_fences].sync);
    glDeleteSamplers(gl_units, samplers_);
    glDeleteVertexArrays(1, &vertex_array_);
}

// The key decides whether a line is a repeat, not the text. Callers pick it as wide as they want
// the silence to be: a format's name quiets every further texture of that format, while a shader's
// label quiets that shader alone.
void gl_executor_t::say_once(const std::string& key, const std::string& line) {
    if (std::find(said_.begin(), said_.end(), key) != said_.end())
        return;
    said_.push_back(key);
    std::fprintf(stderr, "kelodrav: %s\n", line.c_str());
}

void gl_executor_t::driver_says(const char* message) {
    say_once(std::string(operation_) + message, std::string("OpenGL driver in ") + operation_ + ": " + message);
}

// Errors are read once a frame (at its present), and after each call only in a debug context, where
// they are worth the driver's time: a read waits for nothing, but is a call into the driver.
void gl_executor_t::check_errors() {
    if (options_.debug_output)
        read_errors();
}

void gl_executor_t::read_errors() {
    // GL can hold several error flags at once and gives back one a call, so the loop reads until
    // none is left; an error left behind would be blamed on a later operation. The key joins the
    // operation and the code, so 0x0502 in "clear" and in "present" are two lines, and a repeat of
    // either only raises the counter.
    for (GLenum e; (e = KD_GL(counters_, glGetError())) != GL_NO_ERROR;) {
        ++counters_.errors;
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", unsigned(e));
        say_once(std::string(operation_) + code,
                 std::string("OpenGL error ") + error_name(e) + " (" + code + ") in " + operation_);
    }
}

// ---- records

gl_executor_t::record_t& gl_executor_t::record(gpu_object_t& object) {
    // The pointer kept on the object saves a map lookup each time. The map owns the record, and
    // since it holds it by unique_ptr the record's address stays the same while the map grows, so
    // the pointer and the references handed out last until object_gone.
    if (auto* r = static_cast<record_t*>(object.backend_data()))
        return *r;
    auto made = std::make_unique<record_t>();
    made->object = &object;
    record_t& r = *made;
    records_[&object] = std::move(made);
    object.set_backend_data(&r);
    return r;
}

// Called before the object itself goes, while its address still identifies it. The steps run from
// what uses the object to the object's own names: pending copies, framebuffers, programs, and last
// the record. The shadow state is corrected along the way, since GL may hand a deleted name out
// again for something new.
void gl_executor_t::object_gone(gpu_object_t& object) {
    KD_GL_ENTRY(counters_);
    // What was left to the show goes with the back buffer it was for, and is carried out into it before
    // what it copies goes.
    if (&object == deferred_back_) {
        deferred_.clear();
        deferred_back_ = nullptr;
    }
    for (const back_buffer_op_t& op : deferred_)
        if (op.owner == &object) {
            // write_back_buffer empties the list this loop is walking, so the loop has to end
            // here. One call carries out every pending step, whichever of them named the object.
            // Fills have a null owner and match no object.
            write_back_buffer();
            break;
        }
    forget_framebuffers(object);
    layout_.valid = false; // it may be a shader whose record the layout names
    const auto it = records_.find(&object);
    if (it == records_.end())
        return;
    record_t& r = *it->second;
    shadow_t& s = *gl_;
    if (r.texture) {
        glDeleteTextures(1, &r.texture);
        // GL puts texture 0 in place of a deleted texture on the units of the current context, and
        // the shadow follows. Without it, a new texture given the same name would look bound
        // already and its bind would be skipped.
        for (auto& unit : s.unit_textures)
            for (GLuint& t : unit)
                t = t == r.texture ? 0 : t;
    }
    if (r.renderbuffer)
        glDeleteRenderbuffers(1, &r.renderbuffer);
    // ~0u stands for "not known" in the shadow, a value unlike the names in use, so the next bind
    // goes through to GL. Attributes that read the buffer are marked unknown for the same reason:
    // a new buffer may get the old name.
    const auto forget_buffer = [&](GLuint buffer) {
        glDeleteBuffers(1, &buffer);
        for (GLuint* bound : {&s.array_buffer, &s.element_buffer, &s.copy_write_buffer})
            if (*bound == buffer)
                *bound = ~0u;
        for (shadow_t::attribute_t& a : s.attributes)
            if (a.buffer == buffer)
                a.known = false;
    };
    if (r.buffer)
        forget_buffer(r.buffer);
    for (const record_t::retired_t& retired : r.retired)
        forget_buffer(retired.buffer);
    // last_program_ is matched by the shaders' addresses, and a new shader may be made at the
    // address of this one, so the shortcut is dropped before the record goes.
    if (!r.variants.empty() || r.translation) {
        last_program_ = {};
        const record_t* translation = r.translation.get();
        for (auto p = programs_.begin(); p != programs_.end();) {
            const record_t *v = p->second->vertex, *px = p->second->pixel;
            // programs_ is keyed by records, so a program made with this shader, or with its
            // translation, would be left with a key that points at freed memory. It is removed
            // with its GL name, and the shadow forgets that name if it is in use.
            if (v == &r || px == &r || (translation && (v == translation || px == translation))) {
                if (p->second->name) {
                    glDeleteProgram(p->second->name);
                    if (s.program == p->second->name)
                        s.program = ~0u;
                }
                p = programs_.erase(p);
            } else {
                ++p;
            }
        }
        for (const record_t* each : {static_cast<const record_t*>(&r), translation})
            if (each)
                for (const auto& variant : each->variants)
                    glDeleteShader(variant.second);
    }
    // The object's pointer is cleared before the erase frees the record; r is dangling after the
    // next line.
    object.set_backend_data(nullptr);
    records_.erase(it);
}

// ---- textures and buffers

gl_executor_t::record_t* gl_executor_t::texture(gpu_base_texture_t* t) {
    // A null texture gives null, but an unusable format still gives a record, with texture 0.
    // Callers must therefore check r->texture as well as the pointer, as attachment does.
    if (!t)
        return nullptr;
    record_t& r = record(*t);
    // The format pointer marks whether the GL side was set up. It is set even for formats GL
    // cannot take, so a refused texture is not tried again at each use.
    if (!r.format) {
        const uint32_t type = t->get_type();
        r.target = texture_target(type);
        // Volume textures are kept off the native block formats because the compressed path of
        // upload_texture uploads 2D images alone.
        r.format = &gl_format(t->format(), s3tc_ && type != gpu_rtype::volume_texture);
        char scratch[16];
        if (r.format->kind == gl_format_kind::unsupported || r.format->kind == gl_format_kind::no_memory) {
            if (r.format->kind == gl_format_kind::unsupported)
                say_once(std::string("format ") + gpu_format_name(t->format(), scratch),
                         std::string("texture format ") + gpu_format_name(t->format(), scratch) +
                             " has no OpenGL equivalent: textures in it read black");
            return &r;
        }
        // A texture that makes its own levels has one of the device's and the whole chain in GL.
        r.autogen = (t->usage() & gpu_usage::autogen_mipmap) && generates_mipmaps(t->format());
        KD_GL(counters_, glGenTextures(1, &r.texture));
        if (gl_change(counters_, gl_->active_unit, gl_upload_unit))
            KD_GL(counters_, glActiveTexture(GL_TEXTURE0 + gl_upload_unit));
        KD_GL(counters_, glBindTexture(r.target, r.texture));
        KD_GL(counters_, glTexParameteri(r.target, GL_TEXTURE_BASE_LEVEL, 0));
        const gpu_surface_t* top = r.target == GL_TEXTURE_CUBE_MAP ? static_cast<gpu_cube_texture_t*>(t)->face_level(0, 0)
                                   : r.target == GL_TEXTURE_2D     ? static_cast<gpu_texture_t*>(t)->level(0)
                                                                   : nullptr;
        // GL counts levels from 0, so a chain of 9 levels, as for a 256 by 64 texture, sets the
        // last level to 8. Left at GL's default of 1000, a texture with fewer levels than its full
        // chain would be incomplete and could not be sampled through its levels.
        const uint32_t levels =
            r.autogen && top ? gpu_full_chain_levels(top->desc().width, top->desc().height) : t->get_level_count();
        KD_GL(counters_, glTexParameteri(r.target, GL_TEXTURE_MAX_LEVEL, GLint(levels) - 1));
        KD_GL(counters_, glTexParameteriv(r.target, GL_TEXTURE_SWIZZLE_RGBA, r.format->swizzle));
        make_texture_storage(*t, r);
        r.generation = 0;
        upload_texture(*t, r);
        check_errors();
        return &r;
    }
    // Uploads are lazy: a texture written many times between two uses is uploaded once, when its
    // write generation differs from the one recorded. Targets and depth textures are left out
    // because GL holds their newest pixels, and an upload would put older memory over what was
    // drawn.
    const bool drawn = t->usage() & (gpu_usage::render_target | gpu_usage::depth_stencil);
    if (r.texture && !drawn && r.generation != t->write_generation())
        upload_texture(*t, r);
    return &r;
}

// A texture's storage, once: every level (and face) of the device's sizes. Whole and fixed where the
// context makes it so and the levels fit its chain (they do: a device texture's levels halve as GL's),
// else level by level. What is written later goes into it, so a texture written every frame makes no
// storage anew. Bound on the upload unit.
void gl_executor_t::make_texture_storage(gpu_base_texture_t& t, record_t& r) {
    const gl_format_t& f = *r.format;
    const uint32_t faces = r.target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    // The sizes of a level as the device has them; a texture that makes its own smaller levels has them
    // in GL alone, each half the one before.
    const auto device_size = [&](uint32_t level, uint32_t& w, uint32_t& h, uint32_t& d) {
        if (r.target == GL_TEXTURE_3D) {
            const gpu_volume_desc_t& v = static_cast<gpu_volume_texture_t&>(t).level(level)->desc;
            w = v.width, h = v.height, d = v.depth;
            return;
        }
        const gpu_surface_t* s = r.target == GL_TEXTURE_CUBE_MAP
                                     ? static_cast<gpu_cube_texture_t&>(t).face_level(0, level)
                                     : static_cast<gpu_texture_t&>(t).level(level);
        w = s->desc().width, h = s->desc().height, d = 1;
    };
    // Levels the device lacks are worked out from its level 0. For a 256 by 64 texture that makes
    // its own levels, the device has one level, so level 3 takes the size of level 0 and halves it
    // three times, to 32 by 8.
    const auto size = [&](uint32_t level, uint32_t& w, uint32_t& h, uint32_t& d) {
        device_size(level < t.get_level_count() ? level : 0, w, h, d);
        if (level >= t.get_level_count())
            w = gpu_mip_size(w, level), h = gpu_mip_size(h, level);
    };
    uint32_t w = 0, h = 0, d = 0;
    size(0, w, h, d);
    const uint32_t levels = r.autogen ? gpu_full_chain_levels(w, h) : t.get_level_count();
    // glTexStorage works out the smaller levels itself and takes no sizes for them, so the fixed
    // storage fits only if each of the device's levels matches that chain. A single odd level
    // sends the texture to the loop below.
    bool halving = true; // every level the size GL's chain gives it
    for (uint32_t level = 1; level < levels; ++level) {
        uint32_t lw = 0, lh = 0, ld = 0;
        size(level, lw, lh, ld);
        halving = halving && lw == gpu_mip_size(w, level) && lh == gpu_mip_size(h, level) &&
                  ld == gpu_mip_size(d, level);
    }
    // One call reserves every level, and for a cube map all six faces, so it counts as one
    // allocation. The storage cannot be resized afterwards; later uploads only replace pixels in
    // it.
    if (texture_storage_ && halving && levels > 0) {
        if (r.target == GL_TEXTURE_3D)
            KD_GL(counters_, glTexStorage3D(r.target, GLsizei(levels), f.internal, GLsizei(w), GLsizei(h), GLsizei(d)));
        else
            KD_GL(counters_, glTexStorage2D(r.target, GLsizei(levels), f.internal, GLsizei(w), GLsizei(h)));
        ++counters_.storage_allocations;
        return;
    }
    // The null data pointer reserves a level without filling it. Each level of each face is an
    // allocation of its own here: a cube map with three levels counts 18. The size lambda
    // overwrites w, h and d, which are not needed as level 0's any more.
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < levels; ++level) {
            size(level, w, h, d);
            const GLenum target =
                r.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : r.target;
            if (r.target == GL_TEXTURE_3D)
                KD_GL(counters_, glTexImage3D(target, GLint(level), GLint(f.internal), GLsizei(w), GLsizei(h),
                                              GLsizei(d), 0, f.layout, f.type, nullptr));
            else
                KD_GL(counters_, glTexImage2D(target, GLint(level), GLint(f.internal), GLsizei(w), GLsizei(h), 0,
                                              f.layout, f.type, nullptr));
            ++counters_.storage_allocations;
        }
}

// The levels' pixels into the texture's storage: the device's memory as it is where GL reads that
// layout, else repacked or converted. Targets and depth textures have nothing to take: GL draws their
// pixels.
void gl_executor_t::upload_texture(gpu_base_texture_t& t, record_t& r) {
    const gl_format_t& f = *r.format;
    const bool drawn = t.usage() & (gpu_usage::render_target | gpu_usage::depth_stencil);
    // Nothing is copied, but the generation is recorded so that the record counts as up to date
    // with the device's.
    if (drawn) {
        r.generation = t.write_generation();
        return;
    }
    const gpu_format_info_t* info = gpu_format_info(t.format());
    const uint32_t faces = r.target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    if (gl_change(counters_, gl_->active_unit, gl_upload_unit))
        KD_GL(counters_, glActiveTexture(GL_TEXTURE0 + gl_upload_unit));
    KD_GL(counters_, glBindTexture(r.target, r.texture));
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < t.get_level_count(); ++level) {
            level_memory_t m;
            if (r.target == GL_TEXTURE_3D) {
                const gpu_volume_texture_t::level_t* v = static_cast<gpu_volume_texture_t&>(t).level(level);
                m = {v->memory.get(), v->row_pitch, v->slice_pitch, v->desc.width, v->desc.height, v->desc.depth};
            } else {
                const gpu_surface_t* s = r.target == GL_TEXTURE_CUBE_MAP
                                             ? static_cast<gpu_cube_texture_t&>(t).face_level(face, level)
                                             : static_cast<gpu_texture_t&>(t).level(level);
                m = {s->bits(), s->pitch(), 0, s->desc().width, s->desc().height, 1};
            }
            const uint8_t* data = m.bits;
            if (!data)
                continue;
            const GLenum target =
                r.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : r.target;
            GLint row_length = 0, image_height = 0;
            // For a block format these are rows of blocks: an image 64 pixels high in 4 by 4
            // blocks has 16. The pitch is the distance between such rows, so the copies and byte
            // counts below go by this number and not by the height.
            const size_t rows = info ? gpu_row_count(*info, m.height) : m.height;
            // These kinds have no layout GL could read straight from the device's memory. The
            // converted slices lie one behind another without gaps, so row_length and image_height
            // stay 0, which tells GL the rows are tight.
            if (f.kind == gl_format_kind::a4l4 || f.kind == gl_format_kind::dxt) {
                // Slices one after another, each converted.
                scratch_.clear();
                for (uint32_t z = 0; z < m.depth; ++z) {
                    const std::vector<uint8_t> slice =
                        gl_convert_level(f, data + size_t(z) * m.slice_pitch, m.pitch, m.width, m.height);
                    scratch_.insert(scratch_.end(), slice.begin(), slice.end());
                }
                data = scratch_.data();
            } else if (info) {
                const uint64_t tight = gpu_row_bytes(*info, m.width);
                const uint32_t bpp = info->bits_per_pixel / 8;
                // GL can step over padding only in whole pixels. 100 pixels of 4 bytes in a
                // 512-byte pitch need no copy: the row length becomes 128. 5 pixels of 3 bytes in
                // a 16-byte pitch cannot be told that way, since 16 is no multiple of 3, so the
                // rows are packed to 15 bytes. Block formats are packed whenever the pitch is not
                // tight.
                if (f.kind == gl_format_kind::compressed || m.pitch % std::max(bpp, 1u) != 0 || bpp == 0) {
                    if (m.pitch != tight) {
                        // Row y of slice z goes to (z * rows + y) * tight: with 15-byte rows and 4
                        // rows a slice, row 2 of slice 1 lands at byte 90. resize keeps the
                        // vector's capacity, so later uploads of the same size allocate nothing.
                        scratch_.resize(size_t(tight) * rows * m.depth);
                        for (uint32_t z = 0; z < m.depth; ++z)
                            for (size_t y = 0; y < rows; ++y)
                                std::memcpy(&scratch_[(size_t(z) * rows + y) * tight],
                                            data + size_t(z) * m.slice_pitch + y * m.pitch, size_t(tight));
                        data = scratch_.data();
                    }
                } else {
                    row_length = GLint(m.pitch / bpp);
                    // Measured in rows: a slice pitch of 8192 over a row pitch of 512 says 16 rows
                    // to the next slice. 0 means the slices follow at the height of the upload.
                    image_height = m.depth > 1 ? GLint(m.slice_pitch / m.pitch) : 0;
                }
            }
            // The unpack settings belong to the context and outlast the upload, so both are set
            // for each level, 0 included. A value left from a padded level would make GL misread
            // the next tight one.
            if (gl_change(counters_, gl_->unpack_row_length, row_length))
                KD_GL(counters_, glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length));
            if (gl_change(counters_, gl_->unpack_image_height, image_height))
                KD_GL(counters_, glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, image_height));
            const GLsizei w = GLsizei(m.width), h = GLsizei(m.height), d = GLsizei(m.depth);
            if (f.kind == gl_format_kind::compressed) {
                // GL refuses a compressed upload whose byte count is not exactly what the size and
                // format give. A 64 by 64 image in 8-byte blocks is 16 blocks a row and 16 rows,
                // 2048 bytes. That is also why padded rows were packed above.
                const GLsizei bytes = GLsizei(gpu_row_bytes(*info, m.width) * rows);
                KD_GL(counters_, glCompressedTexSubImage2D(target, GLint(level), 0, 0, w, h, f.internal, bytes, data));
                counters_.upload_bytes += uint64_t(bytes);
            } else if (r.target == GL_TEXTURE_3D) {
                KD_GL(counters_, glTexSubImage3D(target, GLint(level), 0, 0, 0, w, h, d, f.layout, f.type, data));
            } else {
                KD_GL(counters_, glTexSubImage2D(target, GLint(level), 0, 0, w, h, f.layout, f.type, data));
            }
            if (f.kind != gl_format_kind::compressed)
                counters_.upload_bytes += uint64_t(m.pitch) * rows * m.depth;
        }
    // Counted once a texture, not once a level. A new level 0 leaves the levels GL derived from
    // the old one out of date, hence the flag for textures that make their own.
    ++counters_.uploads;
    r.generation = t.write_generation();
    r.mips_stale = r.autogen;
}

// The smaller levels from level 0, before the texture is sampled (a texture that makes its own).
void gl_executor_t::generate_mipmaps(record_t& r) {
    if (gl_change(counters_, gl_->active_unit, gl_upload_unit))
        KD_GL(counters_, glActiveTexture(GL_TEXTURE0 + gl_upload_unit));
    GLuint& held = gl_->unit_textures[gl_upload_unit][gl_target_index(r.target)];
    if (gl_change(counters_, held, r.texture))
        KD_GL(counters_, glBindTexture(r.target, r.texture));
    KD_GL(counters_, glGenerateMipmap(r.target));
    // Stays clear until upload_texture or drawn_into changes level 0 again, so a texture sampled
    // by many draws has its levels made once.
    r.mips_stale = false;
    ++counters_.mipmaps_generated;
}

// Drawing changes level 0 in GL without raising the device's write generation, so the stale mark
// is set here for targets that make their own levels. The record is looked up without making one:
// a texture that has none was not used in GL and has no levels to refresh. Null surfaces and
// surfaces outside a texture are passed over.
void gl_executor_t::drawn_into(const gpu_surface_t* surface) {
    gpu_base_texture_t* t = surface ? surface->container_texture() : nullptr;
    if (t && (t->usage() & gpu_usage::autogen_mipmap))
        if (record_t* r = static_cast<record_t*>(t->backend_data()))
            r->mips_stale = r->autogen;
}

// ---- what the adapter offers

uint32_t gl_executor_t::multisample_types(uint32_t format) const {
    // The answer is kept by format, 0 included, so the driver is asked once even about formats it
    // does not multisample.
    if (const auto it = sample_types_.find(format); it != sample_types_.end())
        return it->second;
    uint32_t mask = 0;
    const gl_format_t& f = gl_format(format, false);
    // Only the counts GL names for the format are drawn with that many samples; others it rounds up.
    if (format_query_ && (f.kind == gl_format_kind::plain || f.kind == gl_format_kind::depth)) {
        // Two queries: first how many counts there are, then the counts into an array of that
        // size. Bit n of the mask stands for n samples, so a driver that names 8, 4 and 2 gives
        // 0x114. Counts above 16 are left out.
        GLint count = 0;
        glGetInternalformativ(GL_RENDERBUFFER, f.internal, GL_NUM_SAMPLE_COUNTS, 1, &count);
        std::vector<GLint> counts(size_t(std::max(count, 0)));
        if (count > 0)
            glGetInternalformativ(GL_RENDERBUFFER, f.internal, GL_SAMPLES, count, counts.data());
        for (GLint n : counts)
            if (n >= 2 && n <= 16)
                mask |= 1u << n;
    }
    sample_types_[format] = mask;
    return mask;
}

// The caps come in as the device would offer them and are cut to what this context can do. Where
// both sides have a limit the smaller holds: 8192 in the caps and 16384 in GL leave 8192. The
// inner max with 1 keeps a zero or negative GL value from turning into 0 or a huge unsigned
// number.
void gl_executor_t::limit_caps(gpu_caps_t& caps) const {
    if (!mirror_once_)
        caps.texture_address_caps &= ~gpu_cap::address_mirror_once;
    if (!anisotropy_) {
        caps.max_anisotropy = 1;
        caps.raster_caps &= ~gpu_cap::anisotropy;
        caps.texture_filter_caps &= ~(gpu_cap::min_anisotropic | gpu_cap::mag_anisotropic);
    } else {
        caps.max_anisotropy = std::min(caps.max_anisotropy, uint32_t(std::max(max_anisotropy_, 1.0f)));
    }
    caps.max_point_size = std::min(caps.max_point_size, max_point_size_);
    caps.max_texture_width = std::min(caps.max_texture_width, uint32_t(std::max(max_texture_size_, 1)));
    caps.max_texture_height = std::min(caps.max_texture_height, uint32_t(std::max(max_texture_size_, 1)));
    caps.max_volume_extent = std::min(caps.max_volume_extent, uint32_t(std::max(max_3d_texture_size_, 1)));
}

// GL makes the levels of the formats it stores as they are, uncompressed (the device offers the
// property only for formats that can be render targets).
bool gl_executor_t::generates_mipmaps(uint32_t format) const {
    return gl_format(format, false).kind == gl_format_kind::plain;
}

// Uploads go through the copy-write target because nothing draws from it. Binding on the element
// buffer target would change the index buffer of the bound vertex array.
void gl_executor_t::bind_copy_write(GLuint buffer) {
    if (gl_change(counters_, gl_->copy_write_buffer, buffer))
        KD_GL(counters_, glBindBuffer(GL_COPY_WRITE_BUFFER, buffer));
}

// Fresh storage of a dynamic buffer's size, no draw in flight reading it: an earlier storage of the
// buffer whose frame is done, else one made (only while frames in flight still hold every one).
void gl_executor_t::rename_buffer(record_t& r) {
    // present raises the counter before it sets the fence, so while it reads 7 the frame being
    // drawn is 8, and the fence of that frame will carry 8 as well.
    const uint64_t frame = counters_.frames + 1; // the frame being drawn
    // Room for every storage the buffer can have at once, so that frames slower to finish than the
    // ones before make the list no longer.
    r.retired.reserve(max_renamed_storages + 1);
    // The current storage joins the list before the search and still cannot be picked: its frame
    // has no fence yet, so frame_done says no. The list runs from oldest to newest, so the storage
    // most likely to be free is tried first.
    r.retired.push_back({r.buffer, frame});
    for (auto it = r.retired.begin(); it != r.retired.end(); ++it)
        if (frame_done(it->frame)) {
            r.buffer = it->buffer;
            r.retired.erase(it);
            bind_copy_write(r.buffer);
            return;
        }
    if (r.retired.size() > max_renamed_storages) {
        // Too many frames in flight (or none presented): the oldest storage is given fresh storage by
        // the driver.
        r.buffer = r.retired.front().buffer;
        r.retired.erase(r.retired.begin());
        bind_copy_write(r.buffer);
        // glBufferData with no data drops the buffer's old storage for new. Draws in flight keep
        // reading the old bytes, which the driver frees when they finish.
        KD_GL(counters_, glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(r.size), nullptr, GL_STREAM_DRAW));
        ++counters_.buffer_allocations;
        return;
    }
    KD_GL(counters_, glGenBuffers(1, &r.buffer));
    // Like the two paths above, this leaves the chosen buffer bound for copy-writing;
    // upload_buffer writes into it right after the call without binding it again.
    bind_copy_write(r.buffer);
    KD_GL(counters_, glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(r.size), nullptr, GL_STREAM_DRAW));
    ++counters_.buffer_allocations;
}

// Written bytes into GL: the whole buffer at first, then what was written since. A dynamic buffer's
// discard moves it to storage no pending draw reads (rename_buffer); its no-overwrite writes are of
// bytes no pending draw reads, so they go in without waiting; a plain lock's write waits as GL orders it.
void gl_executor_t::upload_buffer(gpu_buffer_object_t& b, record_t& r, GLenum) {
    // The first upload sends the buffer's whole memory, so the written range gathered so far is
    // taken and dropped; it would otherwise be sent a second time. Size and usage are recorded
    // here once, and rename_buffer makes later storages by that size.
    if (!r.buffer) {
        KD_GL(counters_, glGenBuffers(1, &r.buffer));
        r.size = b.size();
        r.dynamic = b.usage() & gpu_usage::dynamic;
        bind_copy_write(r.buffer);
        KD_GL(counters_, glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(r.size), b.bytes(),
                                      r.dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW));
        ++counters_.buffer_allocations;
        b.take_written();
        ++counters_.uploads;
        counters_.upload_bytes += r.size;
        return;
    }
    const gpu_buffer_object_t::written_range_t w = b.take_written();
    if (w.begin >= w.end)
        return;
    const GLsizeiptr length = GLsizeiptr(w.end - w.begin);
    // A discard gives up the buffer's old contents, so the written range alone goes into the
    // storage rename_buffer picked. Bytes outside it are not carried over from the earlier
    // storage.
    if (r.dynamic && w.discarded) {
        rename_buffer(r);
        KD_GL(counters_, glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(w.begin), length, b.bytes() + w.begin));
    } else if (r.dynamic && !w.synchronised) {
        // No-overwrite writes only: the device reads none of these bytes, so nothing waits for it.
        bind_copy_write(r.buffer);
        // Unsynchronised mapping is what spares the wait, and it is right only because no pending
        // draw reads these bytes. Invalidating the range tells GL that its old bytes need not be
        // kept, as the copy below replaces every one.
        void* to = KD_GL(counters_, glMapBufferRange(GL_COPY_WRITE_BUFFER, GLintptr(w.begin), length,
                                                     GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                                         GL_MAP_UNSYNCHRONIZED_BIT));
        if (to) {
            std::memcpy(to, b.bytes() + w.begin, size_t(length));
            KD_GL(counters_, glUnmapBuffer(GL_COPY_WRITE_BUFFER));
        }
    } else {
        // Static buffers and plain locks come here, a discard of a static buffer too.
        // glBufferSubData takes effect after the draws issued before it, so those still see the
        // old bytes, at the price of a possible wait.
        bind_copy_write(r.buffer);
        KD_GL(counters_, glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(w.begin), length, b.bytes() + w.begin));
    }
    ++counters_.uploads;
    counters_.upload_bytes += uint64_t(length);
}

// ---- frames in flight

// A fence at each present: frames whose fence has signalled are done, their storages free. The fences
// wait in a ring of their own, so that a frame makes nothing.
void gl_executor_t::fence_frame() {
    // A full ring has no slot for the new fence, so the oldest must leave by one way or the other
    // before the new one is stored.
    if (fences_waiting_ >= max_frame_fences) {
        // The driver is that far behind: wait for the oldest, a second at most.
        const frame_fence_t& oldest = frame_fences_[oldest_fence_];
        // The flush bit sends pending commands to the device first. Without it the fence might
        // still sit in the command queue, and the wait could only end by running out of time.
        const GLenum state =
            KD_GL(counters_, glClientWaitSync(oldest.sync, GL_SYNC_FLUSH_COMMANDS_BIT, fence_wait_ns));
        if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED) {
            let_go_oldest_fence();
        } else {
            // Not known to be done: its fence is let go without it, and its storages are used again only
            // once a later frame's fence signals (GL finishes frames in order); renames make storage
            // meanwhile.
            say_once("frame fence", "OpenGL has not finished frame " + std::to_string(oldest.frame) +
                                        " after a second: the frames go on without waiting for it, and its "
                                        "buffers' storage is not used again until a later frame has finished");
            forget_oldest_fence();
        }
    }
    const GLsync fence = KD_GL(counters_, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    // The new fence goes behind those waiting: with the oldest in slot 3 and two waiting it takes
    // slot 5, wrapped at the ring's length. If GL gives no fence nothing is stored, and the frame
    // counts as done once a later one does.
    if (fence)
        frame_fences_[(oldest_fence_ + fences_waiting_++) % max_frame_fences] = {counters_.frames, fence};
}

// The oldest fence has signalled: its frame is done.
void gl_executor_t::let_go_oldest_fence() {
    // Frames finish in order, so this one number answers for every earlier frame too.
    completed_frame_ = frame_fences_[oldest_fence_].frame;
    forget_oldest_fence();
}

void gl_executor_t::forget_oldest_fence() {
    KD_GL(counters_, glDeleteSync(frame_fences_[oldest_fence_].sync));
    oldest_fence_ = (oldest_fence_ + 1) % max_frame_fences;
    --fences_waiting_;
}

bool gl_executor_t::frame_done(uint64_t frame) {
    // Asks with a timeout of 0, so it never waits. The loop stops at the first fence not yet
    // signalled, since the later ones cannot be done before it. If frame 6 is known done, asking
    // about 5 makes no GL call at all.
    while (completed_frame_ < frame && fences_waiting_ > 0) {
        const GLenum state = KD_GL(counters_, glClientWaitSync(frame_fences_[oldest_fence_].sync, 0, 0));
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
            break;
        let_go_oldest_fence();
    }
    return completed_frame_ >= frame;
}

// ---- shaders and programs

gl_executor_t::record_t* gl_executor_t::shader(gpu_shader_t* s, bool vertex, bool translated) {
    if (!s)
        return nullptr;
    record_t* own = &record(*s);
    // The shader's ordinary program is prepared first, because it tells through own->translated
    // whether that program was itself a translation. If so, the same record serves both uses and
    // no second one is made.
    if (translated && own->label.empty() && !shader(s, vertex))
        return nullptr;
    if (translated && !own->translated) {
        // The program the code carries is passed over for its token stream.
        if (!own->translation)
            own->translation = std::make_unique<record_t>();
        own->translation->object = s;
    }
    record_t& r = translated && !own->translated ? *own->translation : *own;
    // A label marks a record that was tried before. One that failed keeps shader 0 and gives null
    // from here on, without reading or compiling the code again at each draw.
    if (!r.label.empty())
        return r.shader ? &r : nullptr;
    r.label = vertex ? "vertex shader " : "pixel shader ";
    if (s->debug_name().empty())
        r.label.append(1, '#').append(std::to_string(s->id()));
    else
        r.label += s->debug_name();
    gl_shader_source_t program; // the code's own program, else its token stream translated
    std::string why;
    if (!gl_shader_source(s->code(), vertex, program, why, options_.translated_shaders || translated)) {
        say_once(r.label + (translated ? " translated" : ""),
                 r.label + why + (translated ? ", which a texture that compares needs" : "") + ": its draws draw nothing");
        return nullptr;
    }
    const std::string text =
        vertex ? gl_adapt_vertex_shader(program.program.text) : gl_adapt_pixel_shader(program.program.text);
    if (text.empty()) {
        say_once(r.label, r.label + ": its OpenGL program has no main function: its draws draw nothing");
        return nullptr;
    }
    for (const gl_shader_source_t::sampler_t& sampler : program.samplers)
        r.samplers.push_back({sampler.name, sampler.reg, sampler.count});
    r.attributes = program.program.attributes;
    r.literals = program.literals;
    r.translated = program.translated;
    // The adapted text is kept because linking starts from it: program() makes variants of it to
    // fit the other stage, flat shading, sprites and samplers that compare.
    r.text = text;
    if (!vertex) {
        r.colour_outputs = gl_colour_outputs(text);
        // Lets program() ignore flat shading for a pixel shader that reads no colour varying, so
        // both shade modes share one program.
        r.colour_inputs = gl_reads_colour_varyings(text);
    }
    r.shader = compile(r, text, vertex);
    if (!r.shader)
        return nullptr;
    ++(program.translated ? counters_.shaders_translated : counters_.shaders_carried);
    return &r;
}

// The shader object of a text of the record's (its own, or one made to link with a shader of the other
// stage), compiled once; 0 when GL refuses it, said once.
GLuint gl_executor_t::compile(record_t& r, const std::string& text, bool vertex) {
    // Variants are found by their whole text. When linking leaves a text unchanged, or two
    // partners need the same change, the shader object made earlier is used again. A failed
    // compile is not stored, so the same text would be compiled anew if asked for again; the
    // callers prevent that with the record's label and the program's slot.
    for (const auto& [compiled, name] : r.variants)
        if (compiled == text)
            return name;
    const GLuint name = KD_GL(counters_, glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER));
    const char* source = text.c_str();
    KD_GL(counters_, glShaderSource(name, 1, &source, nullptr));
    KD_GL(counters_, glCompileShader(name));
    GLint ok = 0;
    KD_GL(counters_, glGetShaderiv(name, GL_COMPILE_STATUS, &ok));
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(name, sizeof log, nullptr, log);
        glDeleteShader(name);
        if (r.translated) {
            // The translation is ours: GL refusing it is a fault of the translator.
            ++counters_.translation_faults;
            say_once(r.label, r.label + ": its translation from the token stream does not compile, a fault of the "
                                        "translator (" + first_line(log) + "): its draws draw nothing");
        } else {
            say_once(r.label, r.label + ": its OpenGL program does not compile (" + first_line(log) +
                                  "): its draws draw nothing");
        }
        return 0;
    }
    r.variants.push_back({text, name});
    return name;
}

// Stands in for a vertex shader when the vertices come already transformed: the program text is
// generated from the declaration's elements, once for each declaration. As in shader(), a label
// without a shader object marks an earlier failure and gives null.
gl_executor_t::record_t* gl_executor_t::transformed_vertices(gpu_vertex_declaration_t& declaration) {
    record_t& r = record(declaration);
    if (!r.label.empty())
        return r.shader ? &r : nullptr;
    r.label = "transformed vertices #" + std::to_string(declaration.id());
    gl_transformed_program_t made = gl_transformed_vertices(declaration.elements());
    r.attributes = std::move(made.attributes);
    r.text = gl_adapt_vertex_shader(made.text);
    r.shader = compile(r, r.text, true);
    return r.shader ? &r : nullptr;
}

gl_executor_t::program_t* gl_executor_t::program(gpu_shader_t* vertex, gpu_vertex_declaration_t* transformed,
                                                 gpu_shader_t* pixel, variant_t variant) {
    if ((!vertex && !transformed) || !pixel) {
        say_once("fixed function", "a draw without a vertex or pixel shader: drawing without shaders is not carried "
                                   "out, such draws draw nothing");
        return nullptr;
    }
    // Consecutive draws mostly keep their shaders.
    if (vertex == last_program_.vertex && transformed == last_program_.transformed && pixel == last_program_.pixel &&
        variant == last_program_.variant && last_program_.program)
        return last_program_.program;
    // A sampler that compares is declared so in the translation of the token stream.
    const bool pixel_compares = (variant.compare & 0xFFFF) != 0;
    const bool vertex_compares = !transformed && (variant.compare >> 16) != 0;
    record_t* rv = transformed ? transformed_vertices(*transformed) : shader(vertex, true, vertex_compares);
    record_t* rp = shader(pixel, false, pixel_compares);
    if (!rv || !rp)
        return nullptr;
    // Flat shading changes only the colour varyings' interpolation, sprites only the texture coordinates.
    const bool flat = variant.flat && rp->colour_inputs;
    const bool sprite = variant.sprite && gl_reads_texcoord_varyings(rp->text);
    // The key takes flat and sprite as they matter to this pixel shader, not as the draw asked for
    // them, so draws that differ in a setting the shader ignores share a program. The lookup adds
    // an empty slot for a new key.
    auto& slot = programs_[{rv, rp, flat, sprite, variant.compare}];
    if (slot && slot->name)
        last_program_ = {vertex, transformed, pixel, variant, slot.get()};
    // A slot without a GL name is a pair that failed before; it is not compiled or linked again.
    if (slot)
        return slot->name ? slot.get() : nullptr;
    // The slot is filled before anything can fail, so each early return below leaves it behind
    // without a name, which is how the failure is remembered.
    slot = std::make_unique<program_t>();
    program_t& p = *slot;
    p.vertex = rv;
    p.pixel = rp;
    // The pair's texts: inputs no output writes read 0, colours flat where asked, texture coordinates
    // over a sprite (gl_varyings.h), samplers of depth textures that compare declared so.
    const auto compared = [&](const record_t& r, uint32_t registers) {
        // Picks the samplers whose register bit is set in this stage's half of the mask. Registers
        // from 16 up have no bit, and the test before the shift keeps them out.
        std::vector<std::string> names;
        for (const record_t::sampler_t& sampler : r.samplers)
            if (sampler.reg < 16 && (registers >> sampler.reg & 1))
                names.push_back(sampler.name);
        return gl_compare_samplers(r.text, names);
    };
    const gl_linked_texts_t linked =
        gl_link_varyings(vertex_compares ? compared(*rv, variant.compare >> 16) : rv->text,
                         pixel_compares ? compared(*rp, variant.compare & 0xFFFF) : rp->text, flat, sprite);
    const GLuint vertex_shader = compile(*rv, linked.vertex, true);
    const GLuint pixel_shader = compile(*rp, linked.pixel, false);
    if (!vertex_shader || !pixel_shader)
        return nullptr;
    const GLuint name = KD_GL(counters_, glCreateProgram());
    KD_GL(counters_, glAttachShader(name, vertex_shader));
    KD_GL(counters_, glAttachShader(name, pixel_shader));
    KD_GL(counters_, glLinkProgram(name));
    ++counters_.links;
    GLint ok = 0;
    KD_GL(counters_, glGetProgramiv(name, GL_LINK_STATUS, &ok));
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(name, sizeof log, nullptr, log);
        glDeleteProgram(name);
        const bool ours = rv->translated && rp->translated;
        if (ours)
            ++counters_.translation_faults;
        say_once(rv->label + "+" + rp->label,
                 "the OpenGL programs of " + rv->label + " and " + rp->label + " do not link (" + first_line(log) +
                     (ours ? "), both translated from their token streams, a fault of the translator"
                           : ")") + ": their draws draw nothing");
        return nullptr;
    }
    p.name = name;
    last_program_ = {vertex, transformed, pixel, variant, &p};
    // glUniform calls act on the program in use, and the sampler units are set further down, so
    // the new program is made current now and noted in the shadow.
    KD_GL(counters_, glUseProgram(name));
    gl_->program = name;
    // The register arrays' lengths as GL keeps them.
    GLint uniforms = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &uniforms);
    // GL may cut a uniform array to the highest element the shader uses: if the code reads up to
    // register 19, the size reported is 20. Uploading no more than that saves constants the
    // program cannot read. Drivers name the array with or without "[0]", so both spellings are
    // tried, and the size is capped at the device's register count.
    for (GLint i = 0; i < uniforms; ++i) {
        char uniform[64];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(name, GLuint(i), sizeof uniform, nullptr, &size, &type, uniform);
        if (std::strcmp(uniform, "kd_vs_c[0]") == 0 || std::strcmp(uniform, "kd_vs_c") == 0)
            p.vs_registers = std::min<GLint>(size, gpu_vertex_shader_float_registers);
        if (std::strcmp(uniform, "kd_ps_c[0]") == 0 || std::strcmp(uniform, "kd_ps_c") == 0)
            p.ps_registers = std::min<GLint>(size, gpu_pixel_shader_float_registers);
    }
    // A uniform the program does not use has location -1, and GL ignores values set there.
    p.vs_constants = glGetUniformLocation(name, "kd_vs_c");
    p.ps_constants = glGetUniformLocation(name, "kd_ps_c");
    p.vs_ints = glGetUniformLocation(name, "kd_vs_i");
    p.vs_bools = glGetUniformLocation(name, "kd_vs_b");
    p.ps_ints = glGetUniformLocation(name, "kd_ps_i");
    p.ps_bools = glGetUniformLocation(name, "kd_ps_b");
    p.half_pixel = glGetUniformLocation(name, gl_half_pixel_uniform);
    p.alpha_test = glGetUniformLocation(name, gl_alpha_test_uniform);
    p.w_one = glGetUniformLocation(name, gl_w_one_uniform);
    p.point = glGetUniformLocation(name, gl_point_uniform);
    p.screen = glGetUniformLocation(name, gl_screen_uniform);
    counters_.calls += 12 + 2 * uint64_t(uniforms);
    // Samplers by the constant table's registers: the pixel shader's s on unit s, the vertex shader's
    // on unit 16 + s, each reading the device's sampler stage of that register.
    const auto bind_units = [&](const record_t& r, bool vs) {
        // A sampler array takes one register an element: two elements from register 3 are name[0]
        // on unit 3 and name[1] on unit 4. Registers beyond the stage's units are passed over, and
        // so are samplers the linker removed, so p.units lists the units this program does read.
        for (const record_t::sampler_t& s : r.samplers)
            for (uint32_t i = 0; i < s.count; ++i) {
                const uint32_t reg = s.reg + i;
                if (reg >= (vs ? gl_units - gl_vertex_unit0 : gl_vertex_unit0))
                    continue;
                const std::string uniform = s.count > 1 ? s.name + "[" + std::to_string(i) + "]" : s.name;
                const GLint location = KD_GL(counters_, glGetUniformLocation(name, uniform.c_str()));
                if (location < 0)
                    continue;
                const uint32_t unit = vs ? gl_vertex_unit0 + reg : reg;
                KD_GL(counters_, glUniform1i(location, GLint(unit)));
                p.units.push_back({unit, uint32_t(gpu_sampler_slot(vs ? gpu_vertex_texture_sampler0 + reg : reg))});
            }
    };
    bind_units(*rv, true);
    bind_units(*rp, false);
    check_errors();
    return &p;
}

// Compiles and links ahead of the first draw, which would otherwise stall on it. The result is not
// needed here: it stays in programs_, where the draw finds it, and so does a failure.
void gl_executor_t::prepare_shaders(gpu_device_t&, gpu_shader_t& vertex, gpu_shader_t& pixel) {
    KD_GL_ENTRY(counters_);
    operation_ = "prepare_shaders";
    // Smooth shading, the default; a pass that sets flat shading links its own variant at its first draw.
    program(&vertex, nullptr, &pixel, {});
}

// ---- targets

bool gl_executor_t::attachment(gpu_surface_t* surface, attachment_t& out) {
    // Finds what GL attaches for a surface: a level of its texture, or a renderbuffer made at
    // first use for a surface that stands alone. False leaves out untouched and means there is
    // nothing to attach, for a null surface as for a format GL cannot draw into.
    if (!surface)
        return false;
    const gpu_surface_desc_t& d = surface->desc();
    if (gpu_base_texture_t* container = surface->container_texture()) {
        uint32_t face = 0, level = 0;
        record_t* r = texture(container);
        if (!r || !r->texture || !container->place_of(surface, face, level))
            return false;
        out = {r->texture, false, r->target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : r->target,
               GLint(level), d.format, 0};
        return true;
    }
    record_t& r = record(*surface);
    if (!r.renderbuffer) {
        const gl_format_t& f = gl_format(d.format, false);
        if (f.kind == gl_format_kind::no_memory)
            return false;
        char scratch[16];
        if (f.kind == gl_format_kind::unsupported || f.kind == gl_format_kind::dxt) {
            say_once(std::string("target ") + gpu_format_name(d.format, scratch),
                     std::string("surface format ") + gpu_format_name(d.format, scratch) +
                         " has no OpenGL equivalent: nothing is drawn into such surfaces");
            return false;
        }
        // Types 0 and 1 give a plain surface of 0 samples; a type of 8 where GL allows at most 4
        // gives 4. The number is kept on the record because resolved and blit choose their path by
        // it.
        r.samples = d.multisample_type >= 2 ? std::min<uint32_t>(d.multisample_type, uint32_t(max_samples_)) : 0;
        KD_GL(counters_, glGenRenderbuffers(1, &r.renderbuffer));
        KD_GL(counters_, glBindRenderbuffer(GL_RENDERBUFFER, r.renderbuffer));
        KD_GL(counters_, glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(r.samples), f.internal,
                                                          GLsizei(d.width), GLsizei(d.height)));
        ++counters_.storage_allocations;
        check_errors();
    }
    out = {r.renderbuffer, true, GL_RENDERBUFFER, 0, d.format, r.samples};
    return true;
}

// Framebuffers are kept by the exact set of surfaces. The last one used is compared first, then
// the whole list. A refused set is kept as well and gives 0 each time, so callers draw nothing and
// GL is not asked again. A framebuffer found in the list is not bound; that is
// bind_draw_framebuffer's work.
GLuint gl_executor_t::framebuffer(gpu_surface_t* const (&colors)[4], gpu_surface_t* depth) {
    const std::array<gpu_surface_t*, 5> key{colors[0], colors[1], colors[2], colors[3], depth};
    if (last_framebuffer_ && last_framebuffer_->key == key)
        return last_framebuffer_->complete ? last_framebuffer_->name : 0;
    for (const auto& f : framebuffers_)
        if (f->key == key) {
            last_framebuffer_ = f.get();
            return f->complete ? f->name : 0;
        }
    auto made = std::make_unique<framebuffer_t>();
    framebuffer_t& f = *made;
    f.key = key;
    // Beside each surface stands the object that owns its GL name: the texture for a level or
    // face, else the surface. forget_framebuffers searches these, so a texture that goes takes
    // with it every framebuffer attached to one of its levels.
    for (size_t i = 0; i < key.size(); ++i)
        f.owners[i] = key[i] && key[i]->container_texture() ? static_cast<gpu_object_t*>(key[i]->container_texture())
                                                            : key[i];
    KD_GL(counters_, glGenFramebuffers(1, &f.name));
    KD_GL(counters_, glBindFramebuffer(GL_FRAMEBUFFER, f.name)); // both, so its draw and read buffers are set
    gl_->draw_framebuffer = gl_->read_framebuffer = f.name;
    const auto attach = [&](GLenum point, const attachment_t& a) {
        if (a.renderbuffer)
            KD_GL(counters_, glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER, a.name));
        else
            KD_GL(counters_, glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, point, a.target, a.name, a.level));
    };
    GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    GLsizei count = 0;
    bool any_colour = false;
    for (int i = 0; i < 4; ++i) {
        attachment_t a;
        if (attachment(colors[i], a)) {
            attach(GLenum(GL_COLOR_ATTACHMENT0 + i), a);
            buffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
            // The count reaches up to the last target used and gaps stay GL_NONE. Targets 0 and 2
            // give a list of three with nothing in the middle, so shader output 2 still goes to
            // target 2.
            count = i + 1;
            any_colour = true;
        }
    }
    attachment_t a;
    if (attachment(depth, a)) {
        const gl_format_t& df = gl_format(a.format, false);
        attach(df.layout == GL_DEPTH_STENCIL ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, a);
    }
    if (any_colour) {
        KD_GL(counters_, glDrawBuffers(count, buffers));
    } else {
        // A set with depth alone must say that it draws no colour; GL may otherwise call the
        // framebuffer incomplete for the missing colour attachment.
        KD_GL(counters_, glDrawBuffer(GL_NONE));
    }
    KD_GL(counters_, glReadBuffer(buffers[0] != GL_NONE ? buffers[0] : GL_NONE));
    const GLenum status = KD_GL(counters_, glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
    f.complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!f.complete) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", unsigned(status));
        say_once(std::string("framebuffer ") + code,
                 std::string("OpenGL refuses a set of render targets (framebuffer status ") + code +
                     "): nothing is drawn into it");
    }
    check_errors();
    last_framebuffer_ = made.get();
    // Moving the unique_ptr does not move the framebuffer, so last_framebuffer_, set just before,
    // stays good as the list grows.
    framebuffers_.push_back(std::move(made));
    return f.complete ? f.name : 0;
}

GLuint gl_executor_t::framebuffer_of(gpu_surface_t* surface) {
    gpu_surface_t* none[4] = {};
    if (surface->desc().usage & gpu_usage::depth_stencil)
        return framebuffer(none, surface);
    gpu_surface_t* colors[4] = {surface, nullptr, nullptr, nullptr};
    return framebuffer(colors, nullptr);
}

bool gl_executor_t::bind_draw_framebuffer(GLuint fbo) {
    // Name 0 stands for "no usable framebuffer" here, while to GL it is the default one. Refusing
    // it keeps a failed target set from being drawn somewhere else, and false tells the caller to
    // leave its work out.
    if (!fbo)
        return false;
    if (gl_change(counters_, gl_->draw_framebuffer, fbo))
        KD_GL(counters_, glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo));
    return true;
}

void gl_executor_t::forget_framebuffers(const gpu_object_t& object) {
    last_framebuffer_ = nullptr;
    for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
        const auto& owners = (*it)->owners;
        if (std::find(owners.begin(), owners.end(), &object) == owners.end()) {
            ++it;
            continue;
        }
        glDeleteFramebuffers(1, &(*it)->name);
        // A deleted framebuffer is no longer bound in GL, and its name may be given out again.
        // Marking the shadow unknown makes the next bind reach GL.
        if (gl_->draw_framebuffer == (*it)->name)
            gl_->draw_framebuffer = ~0u;
        if (gl_->read_framebuffer == (*it)->name)
            gl_->read_framebuffer = ~0u;
        it = framebuffers_.erase(it);
    }
}

// GL applies the scissor to clears and to the target of a blit alike. Clears turn it on to limit
// their rectangle, and copies turn it off so that a leftover rectangle does not cut them. When it
// is off the rectangle is neither used nor noted.
void gl_executor_t::set_scissor(bool on, GLint x, GLint y, GLsizei w, GLsizei h) {
    stale_groups_ |= gl_group_scissor; // a clear's or a copy's: the next draw sets its own
    if (gl_change(counters_, gl_->scissor_test, int(on)))
        on ? KD_GL(counters_, glEnable(GL_SCISSOR_TEST)) : KD_GL(counters_, glDisable(GL_SCISSOR_TEST));
    if (on && gl_change(counters_, gl_->scissor, std::array<GLint, 4>{x, y, w, h}))
        KD_GL(counters_, glScissor(x, y, w, h));
}

// Clears and fills write every channel, depth and stencil bit, whatever the masks.
void gl_executor_t::set_masks_for_clear() {
    stale_groups_ |= gl_group_colour_writes | gl_group_depth | gl_group_stencil; // the next draw sets its own
    for (uint32_t i = 0; i < 4; ++i)
        if (gl_change(counters_, gl_->color_masks[i], uint8_t(0xF)))
            KD_GL(counters_, glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
    if (gl_change(counters_, gl_->depth_mask, 1))
        KD_GL(counters_, glDepthMask(GL_TRUE));
    // Entry 6 of each face's stencil state is its write mask. glStencilMask sets both faces in one
    // call, so one stale face is enough to issue it, and both entries are updated together.
    if (!gl_->stencil_write_known || gl_->stencil[0][6] != 0xFF || gl_->stencil[1][6] != 0xFF) {
        KD_GL(counters_, glStencilMask(0xFF));
        gl_->stencil[0][6] = gl_->stencil[1][6] = 0xFF;
        gl_->stencil_write_known = true;
        ++counters_.state_changes;
    }
}

void gl_executor_t::set_clear_color(uint32_t color) {
    // Every 32-bit value is a possible colour, so none could stand for "not set yet"; a flag of
    // its own does that.
    if (gl_->clear_color_known && gl_->clear_color == color)
        return;
    gl_->clear_color_known = true;
    gl_->clear_color = color;
    ++counters_.state_changes;
    // The colour is packed with alpha in the top byte, then red, green and blue. 0x80FF0000
    // becomes red 1.0, green and blue 0, alpha about 0.502.
    KD_GL(counters_, glClearColor(float(color >> 16 & 0xFF) / 255.0f, float(color >> 8 & 0xFF) / 255.0f,
                                  float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f));
}

// ---- clears and copies

void gl_executor_t::clear(gpu_device_t& device, uint32_t count, const rect_t* rects, uint32_t flags, uint32_t color,
                          float z, uint32_t stencil) {
    KD_GL_ENTRY(counters_);
    operation_ = "clear";
    const gpu_device_state_t& st = device.state();
    // Runs before the framebuffer is bound: touches may carry out pending copies, which bind
    // framebuffers of their own.
    for (const gpu_surface_t* t : st.render_targets)
        touches(device, t);
    if (!bind_draw_framebuffer(framebuffer(st.render_targets, st.depth_stencil)))
        return;
    const gpu_viewport_t& v = st.viewport;
    // The clear is limited to the viewport, and to the scissor where that is on. A viewport of 800
    // by 600 at the origin and a scissor from (100,100) to (900,500) leave (100,100) to (800,500).
    rect_t area{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    if (st.render_states[gpu_rs::scissortestenable]) {
        const rect_t& s = st.scissor;
        area = {std::max(area.left, s.left), std::max(area.top, s.top), std::min(area.right, s.right),
                std::min(area.bottom, s.bottom)};
    }
    set_masks_for_clear();
    GLbitfield bits = 0;
    if (flags & gpu_clear::target) {
        set_clear_color(color);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & gpu_clear::zbuffer) {
        if (gl_change(counters_, gl_->clear_depth, z))
            KD_GL(counters_, glClearDepth(z));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & gpu_clear::stencil) {
        if (gl_change(counters_, gl_->clear_stencil, int64_t(stencil & 0xFF)))
            KD_GL(counters_, glClearStencil(GLint(stencil & 0xFF)));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // With a count of 0 the loop still runs once, over the whole area, and rects is not read.
    // Otherwise each rectangle is cut to the area, and one left without width or height is
    // skipped, since GL refuses a negative scissor size.
    for (uint32_t i = 0; i < std::max(count, 1u); ++i) {
        rect_t r = area;
        if (count > 0)
            r = {std::max(r.left, rects[i].left), std::max(r.top, rects[i].top), std::min(r.right, rects[i].right),
                 std::min(r.bottom, rects[i].bottom)};
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        set_scissor(true, r.left, r.top, r.right - r.left, r.bottom - r.top);
        KD_GL(counters_, glClear(bits));
    }
    if (flags & gpu_clear::target)
        for (const gpu_surface_t* t : st.render_targets)
            drawn_into(t);
    check_errors();
}

void gl_executor_t::color_fill(gpu_device_t& device, gpu_surface_t& surface, const rect_t& rect, uint32_t color) {
    KD_GL_ENTRY(counters_);
    operation_ = "color_fill";
    const GLuint fbo = framebuffer_of(&surface);
    // The back buffer is left out at first on purpose: touching it marks it written, and
    // deferred_to_show would then refuse to defer this fill.
    if (&surface != device.back_buffer())
        touches(device, &surface); // it may be what a copy left to the show reads
    if (fbo && deferred_to_show(device, surface)) {
        // A null owner marks the step as a fill; the fields that describe a source are left empty
        // and only the rectangle and colour are read later.
        deferred_.push_back({nullptr, 0, {}, 0, 0, {}, rect, 0, color});
        deferred_back_ = &surface;
        deferred_back_framebuffer_ = fbo;
        return;
    }
    // From here the fill goes straight into the surface. If that is the back buffer, the steps
    // pending for it are carried out now, before the fill, so that the order of the frame is kept.
    touches(device, &surface);
    if (!bind_draw_framebuffer(fbo))
        return;
    fill(rect, color);
    drawn_into(&surface);
    check_errors();
}

// A rectangle of the bound draw framebuffer filled with a colour.
void gl_executor_t::fill(const rect_t& rect, uint32_t color) {
    // GL clears are cut by the scissor, which makes a clear the cheapest fill of a rectangle.
    // Bottom must not be less than top, as glScissor refuses a negative height; show_frame, which
    // turns the rows, swaps the two before it calls this.
    set_masks_for_clear();
    set_scissor(true, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    set_clear_color(color);
    KD_GL(counters_, glClear(GL_COLOR_BUFFER_BIT));
}

void gl_executor_t::stretch_rect(gpu_device_t& device, gpu_surface_t& source, const rect_t& sr, gpu_surface_t& dest,
                                 const rect_t& dr, uint32_t filter) {
    KD_GL_ENTRY(counters_);
    operation_ = "stretch_rect";
    // The source may be the back buffer itself with steps still pending; they have to be in it
    // before it is read.
    touches(device, &source);
    if (&dest != device.back_buffer())
        touches(device, &dest); // it may be what a copy left to the show reads
    const GLuint from = framebuffer_of(&source), to = framebuffer_of(&dest);
    attachment_t sa, da;
    if (!from || !to || !attachment(&source, sa) || !attachment(&dest, da))
        return;
    if (da.samples > 0) {
        say_once("copy into multisampled", "a copy into a multisampled surface is not carried out");
        return;
    }
    const bool depth = source.desc().usage & gpu_usage::depth_stencil;
    if (!depth && deferred_to_show(device, dest)) {
        const gpu_object_t* owner = source.container_texture();
        // The step notes the source's framebuffer and rectangles, not its pixels, which are read
        // when the step is carried out. That is why a later write to the source must pass through
        // touches first. The owner is the texture where there is one, so a write to another
        // surface of the same texture counts as well.
        deferred_.push_back({owner ? owner : &source, from, sa, source.desc().width, source.desc().height, sr, dr,
                             filter, 0});
        deferred_back_ = &dest;
        deferred_back_framebuffer_ = to;
        return;
    }
    touches(device, &dest);
    blit(from, sa, source.desc().width, source.desc().height, depth, sr, to, dr, filter);
    drawn_into(&dest);
    check_errors();
}

void gl_executor_t::blit(GLuint from, const attachment_t& sa, uint32_t source_width, uint32_t source_height,
                         bool depth, const rect_t& sr, GLuint to, const rect_t& dr, uint32_t filter) {
    const GLbitfield mask = depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
    // A resolve takes each pixel's samples whatever the filter; GL filters only copies of one sample.
    const GLenum gl_filter = !depth && sa.samples == 0 && filter == gpu_texf::linear ? GL_LINEAR : GL_NEAREST;
    set_scissor(false, 0, 0, 0, 0);
    GLuint read = from;
    const bool scaled = sr.right - sr.left != dr.right - dr.left || sr.bottom - sr.top != dr.bottom - dr.top;
    if (sa.samples > 0 && scaled) {
        // GL resolves only unscaled: resolve the surface first, then scale the rectangle.
        read = resolved(from, sa, source_width, source_height);
        if (!read)
            return;
    }
    if (gl_change(counters_, gl_->read_framebuffer, read))
        KD_GL(counters_, glBindFramebuffer(GL_READ_FRAMEBUFFER, read));
    // Bound after the resolve above, which leaves its own framebuffer bound for drawing.
    bind_draw_framebuffer(to);
    KD_GL(counters_, glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, mask,
                                       gl_filter));
}

// ---- the window's show

bool gl_executor_t::deferred_to_show(gpu_device_t& device, const gpu_surface_t& dest) const {
    // Steps can wait for the show under four conditions: there is a window to show on, no pictures
    // are asked for (they read the back buffer), the back buffer has not been written this frame,
    // and the target is the back buffer. Skipping it then saves one whole copy of the frame.
    return options_.show.begin && options_.pictures.empty() && !back_buffer_written_ && &dest == device.back_buffer();
}

// The back buffer is about to be written or read otherwise this frame, or a surface a copy left to the
// show reads is about to be written: what was left to the show goes into the back buffer first, and the
// show takes the back buffer.
void gl_executor_t::touches(gpu_device_t& device, const gpu_surface_t* surface) {
    if (!surface || !options_.show.begin)
        return;
    // The back buffer counts as touched even with nothing pending, since from then on it holds
    // part of the frame and later steps may not be deferred.
    bool touched = surface == device.back_buffer();
    if (!touched && !deferred_.empty()) {
        const gpu_object_t* owner = surface->container_texture();
        if (!owner)
            owner = surface;
        for (const back_buffer_op_t& op : deferred_)
            touched = touched || op.owner == owner;
    }
    if (!touched)
        return;
    write_back_buffer();
    back_buffer_written_ = true;
}

// Once carried out, the back buffer holds part of the frame: the rest of it goes there too, and the
// show takes the back buffer.
void gl_executor_t::write_back_buffer() {
    if (deferred_.empty())
        return;
    back_buffer_written_ = true;
    std::vector<back_buffer_op_t> ops;
    // The list is swapped out before the steps run, so deferred_ is already empty while they do.
    // They are replayed in the order they were recorded, as later ones may cover earlier ones.
    ops.swap(deferred_);
    for (const back_buffer_op_t& op : ops) {
        if (op.owner)
            blit(op.source, op.source_attachment, op.source_width, op.source_height, false, op.source_rect,
                 deferred_back_framebuffer_, op.dest_rect, op.filter);
        else if (bind_draw_framebuffer(deferred_back_framebuffer_))
            fill(op.dest_rect, op.color);
    }
    ops.clear();
    deferred_.swap(ops); // keeps the storage for the next frame
}

// The frame onto the window, turned (GL's rows run from the bottom) and scaled to its size: what was
// left to the show carried out there, else the back buffer copied.
void gl_executor_t::show_frame(window_t* window, gpu_surface_t& back, GLuint readable) {
    // begin fills in the window's framebuffer and size. If it declines, or the window has no area,
    // nothing is shown; begin may have changed GL's binding by then, so the shadow is marked
    // unknown.
    GLuint target = 0;
    uint32_t width = 0, height = 0;
    if (!options_.show.begin(window, target, width, height) || width == 0 || height == 0) {
        gl_->draw_framebuffer = ~0u;
        return;
    }
    const int64_t bw = back.desc().width, bh = back.desc().height;
    // Edges are scaled, not widths, so two rectangles that share an edge in the back buffer share
    // it in the window, without a gap. With a back buffer of 800 by 600 and a window of 1600 by
    // 1200, x 100 becomes 200 and y 100 becomes 1200 - 200 = 1000. The product is taken in 64 bits
    // so that it cannot overflow.
    const auto x = [&](int32_t v) { return GLint(int64_t(v) * int64_t(width) / std::max<int64_t>(bw, 1)); };
    const auto y = [&](int32_t v) { return GLint(height) - GLint(int64_t(v) * int64_t(height) / std::max<int64_t>(bh, 1)); };
    const auto bind_target = [&] {
        if (gl_change(counters_, gl_->draw_framebuffer, target))
            KD_GL(counters_, glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target));
    };
    // 0 means the frame was left to the show: the steps are carried out on the window in their
    // order, and the back buffer is not read.
    if (!readable) {
        for (const back_buffer_op_t& op : deferred_) {
            const rect_t& d = op.dest_rect;
            if (!op.owner) {
                bind_target();
                // Turned rows exchange top and bottom. At a height of 600 unscaled, a fill from 0
                // to 50 becomes 550 to 600, so the height stays positive for glScissor.
                fill({x(d.left), y(d.bottom), x(d.right), y(d.top)}, op.color);
                continue;
            }
            // A multisampled source is resolved first: GL turns only single samples.
            const GLuint from = resolved(op.source, op.source_attachment, op.source_width, op.source_height);
            const rect_t& r = op.source_rect;
            const bool scaled = int64_t(r.right - r.left) != int64_t(x(d.right) - x(d.left)) ||
                                int64_t(r.bottom - r.top) != int64_t(y(d.top) - y(d.bottom));
            set_scissor(false, 0, 0, 0, 0);
            if (gl_change(counters_, gl_->read_framebuffer, from))
                KD_GL(counters_, glBindFramebuffer(GL_READ_FRAMEBUFFER, from));
            bind_target();
            // The target's first row is y(top), which is above y(bottom) in GL's count; a blit
            // whose rows run the other way mirrors the image, and that turns the frame upright.
            KD_GL(counters_, glBlitFramebuffer(r.left, r.top, r.right, r.bottom, x(d.left), y(d.top), x(d.right),
                                               y(d.bottom), GL_COLOR_BUFFER_BIT,
                                               scaled && op.filter == gpu_texf::linear ? GL_LINEAR : GL_NEAREST));
        }
        ++counters_.shown_direct;
    } else {
        set_scissor(false, 0, 0, 0, 0);
        if (gl_change(counters_, gl_->read_framebuffer, readable))
            KD_GL(counters_, glBindFramebuffer(GL_READ_FRAMEBUFFER, readable));
        bind_target();
        // Linear filtering is asked for only when the window's size differs; at equal sizes
        // nearest copies each pixel as it is. The target rows run from the height down to 0 to
        // turn the frame, as above.
        const bool same = int64_t(width) == bw && int64_t(height) == bh;
        KD_GL(counters_, glBlitFramebuffer(0, 0, GLint(bw), GLint(bh), 0, GLint(height), GLint(width), 0,
                                           GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR));
    }
    ++counters_.shown;
    options_.show.end(window);
    gl_->draw_framebuffer = ~0u; // the window's framebuffer, bound on the window's surface
}

// A copy swap: the back buffer's source rectangle stretched over the window's dest rectangle (null:
// whole), both in the back buffer's pixels as the window shows it scaled, into an image of the window
// kept between presents, then that image onto the window: the rest of the window keeps what it showed.
void gl_executor_t::show_copy(window_t* window, gpu_surface_t& back, GLuint readable, const rect_t* source,
                              const rect_t* dest) {
    const int32_t bw = int32_t(back.desc().width), bh = int32_t(back.desc().height);
    window_image_t& image = window_image_;
    // A change of the back buffer's size gives the image new storage, which starts black again:
    // what the window showed before is not carried over. The two GL names are made once and kept.
    if (!image.renderbuffer || image.width != uint32_t(bw) || image.height != uint32_t(bh)) {
        if (!image.renderbuffer) {
            KD_GL(counters_, glGenRenderbuffers(1, &image.renderbuffer));
            KD_GL(counters_, glGenFramebuffers(1, &image.framebuffer));
        }
        KD_GL(counters_, glBindRenderbuffer(GL_RENDERBUFFER, image.renderbuffer));
        KD_GL(counters_, glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, bw, bh));
        ++counters_.storage_allocations;
        if (gl_change(counters_, gl_->draw_framebuffer, image.framebuffer))
            KD_GL(counters_, glBindFramebuffer(GL_DRAW_FRAMEBUFFER, image.framebuffer));
        KD_GL(counters_, glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                                   image.renderbuffer));
        fill({0, 0, bw, bh}, 0xFF000000); // a window not yet shown is black
        image.width = uint32_t(bw);
        image.height = uint32_t(bh);
    }
    const rect_t sr = source ? *source : rect_t{0, 0, bw, bh};
    const rect_t dr = dest ? *dest : rect_t{0, 0, bw, bh};
    // The fill above leaves the scissor on, and a copy is cut by it.
    set_scissor(false, 0, 0, 0, 0);
    if (gl_change(counters_, gl_->read_framebuffer, readable))
        KD_GL(counters_, glBindFramebuffer(GL_READ_FRAMEBUFFER, readable));
    if (gl_change(counters_, gl_->draw_framebuffer, image.framebuffer))
        KD_GL(counters_, glBindFramebuffer(GL_DRAW_FRAMEBUFFER, image.framebuffer));
    const bool same = sr.right - sr.left == dr.right - dr.left && sr.bottom - sr.top == dr.bottom - dr.top;
    KD_GL(counters_, glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                                       GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR));
    // The image keeps the back buffer's row order; turning it and scaling it to the window is left
    // to show_frame. Its framebuffer is not 0, so show_frame takes the path that copies a whole
    // image.
    show_frame(window, back, image.framebuffer);
}

// ---- frames and pictures

GLuint gl_executor_t::resolved(GLuint fbo, const attachment_t& a, uint32_t width, uint32_t height) {
    // A single-sampled surface is given back as it is, with no GL call and no change of bindings.
    // Otherwise the samples go into one shared target, remade when the format or size differs,
    // because GL resolves only between equal formats and sizes.
    if (a.samples == 0)
        return fbo;
    const GLenum format = gl_format(a.format, false).internal;
    resolve_target_t& t = resolve_;
    if (!t.renderbuffer || t.format != format || t.width != width || t.height != height) {
        if (!t.renderbuffer) {
            KD_GL(counters_, glGenRenderbuffers(1, &t.renderbuffer));
            KD_GL(counters_, glGenFramebuffers(1, &t.framebuffer));
        }
        KD_GL(counters_, glBindRenderbuffer(GL_RENDERBUFFER, t.renderbuffer));
        KD_GL(counters_, glRenderbufferStorage(GL_RENDERBUFFER, format, GLsizei(width), GLsizei(height)));
        ++counters_.storage_allocations;
        if (gl_change(counters_, gl_->draw_framebuffer, t.framebuffer))
            KD_GL(counters_, glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.framebuffer));
        KD_GL(counters_,
              glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.renderbuffer));
        t.format = format;
        t.width = width;
        t.height = height;
    }
    if (gl_change(counters_, gl_->read_framebuffer, fbo))
        KD_GL(counters_, glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo));
    if (gl_change(counters_, gl_->draw_framebuffer, t.framebuffer))
        KD_GL(counters_, glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.framebuffer));
    set_scissor(false, 0, 0, 0, 0);
    KD_GL(counters_, glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, 0, GLint(width), GLint(height),
                                       GL_COLOR_BUFFER_BIT, GL_NEAREST));
    // Good until the next resolve, which writes the same target. The draw binding is now this
    // framebuffer, so a caller that goes on to draw must bind its own afterwards.
    return t.framebuffer;
}

std::vector<uint8_t> gl_executor_t::read_rgb(GLuint fbo, uint32_t width, uint32_t height) {
    // Three bytes a pixel and no padding, which the pack alignment of 1 set in the constructor
    // provides: 5 by 2 pixels are 30 bytes. GL's first row is the surface's top row here, so the
    // picture comes out upright without being turned.
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    if (gl_change(counters_, gl_->read_framebuffer, fbo))
        KD_GL(counters_, glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo));
    KD_GL(counters_, glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGB, GL_UNSIGNED_BYTE, rgb.data()));
    return rgb;
}

void gl_executor_t::write_picture(GLuint fbo, uint32_t w, uint32_t h, uint64_t frame) {
    const std::vector<uint8_t> rgb = read_rgb(fbo, w, h);
    char name[32];
    // The number is padded to six digits so that names sort in frame order: frame 42 is
    // frame_000042.png.
    std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", frame);
    std::string error;
    if (!write_png_rgb(options_.pictures + "/" + name, w, h, rgb.data(), error)) {
        // One key for every picture, shared with finish: a folder that cannot be written is
        // reported once, not at each frame.
        say_once("pictures", "cannot write the picture " + options_.pictures + "/" + name + ": " + error);
        return;
    }
    ++counters_.pictures;
    written_frame_number_ = frame;
}

void gl_executor_t::present(gpu_device_t& device, window_t* window, const rect_t* source, const rect_t* dest) {
    KD_GL_ENTRY(counters_);
    // Errors left over from the frame's draws are read under a name of their own first; read
    // later, they would be put down to present.
    operation_ = "a frame (a debug context names the call)";
    read_errors();
    operation_ = "present";
    // Raised before the fence is set, so that the fence carries the number rename_buffer gave the
    // storages of this frame. The fence follows the frame's draws; the copies of the show come
    // after it and read no vertex or index storage.
    const uint64_t frame = ++counters_.frames;
    fence_frame();
    show_and_keep(device, window, frame, source, dest);
    // Done after the show, which reads both. The next frame starts with nothing pending and an
    // unwritten back buffer, so its steps can be deferred again.
    deferred_.clear();
    back_buffer_written_ = false;
    check_errors();
}

void gl_executor_t::show_and_keep(gpu_device_t& device, window_t* window, uint64_t frame, const rect_t* source,
                                  const rect_t* dest) {
    gpu_surface_t* back = device.back_buffer();
    if (!back || (!options_.show.begin && options_.pictures.empty()))
        return;
    const uint32_t w = back->desc().width, h = back->desc().height;
    const GLuint fbo = framebuffer_of(back);
    attachment_t a;
    if (!fbo || !attachment(back, a))
        return;
    // The show and the pictures read single samples; a show of what was left to it reads none. A copy
    // swap's window keeps its own image, which reads the back buffer.
    const bool copy = device.present_parameters().swap_effect == gpu_swap::copy;
    const bool direct = options_.show.begin && !back_buffer_written_ && !deferred_.empty() && !copy;
    const GLuint readable = direct && options_.pictures.empty() ? 0 : resolved(fbo, a, w, h);
    if (options_.show.begin) {
        if (copy)
            show_copy(window, *back, readable, source, dest);
        else
            show_frame(window, *back, readable);
    }
    if (options_.pictures.empty())
        return;
    // With picture_every at 10, frames 10, 20 and so on are written as they are shown. At 0 the
    // first test keeps the remainder from dividing by zero, and no frame but the last is written.
    if (options_.picture_every > 0 && frame % options_.picture_every == 0) {
        write_picture(readable, w, h, frame);
    } else {
        // Kept for the last picture: the back buffer's pixels are the next frame's to draw.
        if (!kept_frame_ || kept_width_ != w || kept_height_ != h) {
            if (!kept_frame_) {
                KD_GL(counters_, glGenRenderbuffers(1, &kept_frame_));
                KD_GL(counters_, glGenFramebuffers(1, &kept_framebuffer_));
            }
            KD_GL(counters_, glBindRenderbuffer(GL_RENDERBUFFER, kept_frame_));
            KD_GL(counters_, glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(w), GLsizei(h)));
            ++counters_.storage_allocations;
            // Binding GL_FRAMEBUFFER sets the draw and the read side together, so both shadow
            // entries follow.
            KD_GL(counters_, glBindFramebuffer(GL_FRAMEBUFFER, kept_framebuffer_));
            KD_GL(counters_, glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, kept_frame_));
            gl_->draw_framebuffer = gl_->read_framebuffer = kept_framebuffer_;
            kept_width_ = w;
            kept_height_ = h;
        }
        if (gl_change(counters_, gl_->draw_framebuffer, kept_framebuffer_))
            KD_GL(counters_, glBindFramebuffer(GL_DRAW_FRAMEBUFFER, kept_framebuffer_));
        if (gl_change(counters_, gl_->read_framebuffer, readable))
            KD_GL(counters_, glBindFramebuffer(GL_READ_FRAMEBUFFER, readable));
        set_scissor(false, 0, 0, 0, 0);
        KD_GL(counters_, glBlitFramebuffer(0, 0, GLint(w), GLint(h), 0, 0, GLint(w), GLint(h), GL_COLOR_BUFFER_BIT,
                                           GL_NEAREST));
        // finish compares this with the last number written. After 47 frames at every 10th, 47 is
        // kept and 40 written, so 47 still goes out; after 50 frames, 49 is kept and 50 written,
        // so nothing is left to do.
        kept_frame_number_ = frame;
    }
}

void gl_executor_t::finish() {
    if (options_.pictures.empty() || kept_frame_number_ <= written_frame_number_ || !kept_frame_)
        return;
    operation_ = "the last picture";
    const std::vector<uint8_t> rgb = read_rgb(kept_framebuffer_, kept_width_, kept_height_);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", kept_frame_number_);
    std::string error;
    if (write_png_rgb(options_.pictures + "/" + name, kept_width_, kept_height_, rgb.data(), error)) {
        ++counters_.pictures;
        // Brings the two numbers level, so a second call, such as the destructor's after an
        // earlier one, writes nothing. After a failure they stay apart and a later call tries
        // again.
        written_frame_number_ = kept_frame_number_;
    } else {
        say_once("pictures", "cannot write the picture " + options_.pictures + "/" + name + ": " + error);
    }
    check_errors();
}

GLuint gl_executor_t::readable(gpu_surface_t& surface) {
    operation_ = "reading pixels";
    // Steps left to the show are not in the back buffer yet, so a read of it carries them out
    // first; the frame is then shown from the back buffer.
    if (&surface == deferred_back_)
        write_back_buffer();
    attachment_t a;
    const GLuint fbo = framebuffer_of(&surface);
    if (!fbo || !attachment(&surface, a) || (surface.desc().usage & gpu_usage::depth_stencil))
        return 0;
    const GLuint read = resolved(fbo, a, surface.desc().width, surface.desc().height);
    // The framebuffer is left bound for reading, and read_pixels and read_float_pixels count on
    // that: they call glReadPixels at once. 0 means the surface cannot be read, as for depth
    // surfaces, and both then return an empty vector.
    if (gl_change(counters_, gl_->read_framebuffer, read))
        KD_GL(counters_, glBindFramebuffer(GL_READ_FRAMEBUFFER, read));
    return read;
}

std::vector<uint32_t> gl_executor_t::read_pixels(gpu_surface_t& surface) {
    if (!readable(surface))
        return {};
    const GLsizei w = GLsizei(surface.desc().width), h = GLsizei(surface.desc().height);
    std::vector<uint32_t> words(size_t(w) * h);
    // This pair of format and type gives words of 0xAARRGGBB whatever the machine's byte order,
    // the packing set_clear_color takes: opaque red reads as 0xFFFF0000. The first word is the top
    // left pixel.
    KD_GL(counters_, glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words.data()));
    check_errors();
    return words;
}

std::vector<float> gl_executor_t::read_float_pixels(gpu_surface_t& surface) {
    if (!readable(surface))
        return {};
    const GLsizei w = GLsizei(surface.desc().width), h = GLsizei(surface.desc().height);
    // Four floats a pixel, in the order red, green, blue, alpha. By GL's default a floating-point
    // surface is not clamped on reading, so values outside 0 to 1 come back as they are.
    std::vector<float> values(size_t(w) * h * 4);
    KD_GL(counters_, glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, values.data()));
    check_errors();
    return values;
}

} // namespace platform
