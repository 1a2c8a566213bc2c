// The GL functions the backend calls, each forwarded to the driver's (gl_calls.h): counted, tracked
// against a model of the context's state, recorded, and the recorded frames replayed as the floor.
#include "support/gl_calls.h"
#include "support/counted_since.h"
#include "support/gl_work.h"

// Makes glcorearb.h declare the functions and not just their pointer types; the replay reads each
// signature from these declarations with decltype.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <utility>

// Every function forwarded, by name.
#define KD_GL_FUNCTIONS(X)                                                                                            \
    X(glActiveTexture) X(glAttachShader) X(glBindBuffer) X(glBindFramebuffer) X(glBindRenderbuffer) X(glBindSampler)  \
    X(glBindTexture) X(glBindVertexArray) X(glBlendColor) X(glBlendEquationSeparate) X(glBlendFuncSeparate)          \
    X(glBlitFramebuffer) X(glBufferData) X(glBufferSubData) X(glCheckFramebufferStatus) X(glClear) X(glClearColor)   \
    X(glClearDepth) X(glClearStencil) X(glClientWaitSync) X(glColorMaski) X(glCompileShader)                         \
    X(glCompressedTexImage2D) X(glCompressedTexSubImage2D) X(glCopyBufferSubData) X(glCreateProgram)                 \
    X(glCreateShader) X(glCullFace) X(glDebugMessageCallback) X(glDeleteBuffers) X(glDeleteFramebuffers)             \
    X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteSamplers) X(glDeleteShader) X(glDeleteSync)                \
    X(glDeleteTextures) X(glDeleteVertexArrays) X(glDepthFunc) X(glDepthMask) X(glDepthRange) X(glDisable)           \
    X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawBuffer) X(glDrawBuffers) X(glDrawElementsBaseVertex)       \
    X(glEnable) X(glEnableVertexAttribArray) X(glFenceSync) X(glFinish) X(glFlush) X(glFramebufferRenderbuffer)      \
    X(glFramebufferTexture2D) X(glFrontFace) X(glGenBuffers) X(glGenFramebuffers) X(glGenRenderbuffers)              \
    X(glGenSamplers) X(glGenTextures) X(glGenVertexArrays) X(glGetActiveUniform) X(glGetError) X(glGetIntegerv)      \
    X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv) X(glGetString) X(glGetStringi)   \
    X(glGetUniformLocation) X(glLinkProgram) X(glMapBufferRange) X(glPixelStorei) X(glPolygonMode)                   \
    X(glPolygonOffset) X(glReadBuffer) X(glReadPixels) X(glRenderbufferStorage) X(glRenderbufferStorageMultisample)  \
    X(glSampleMaski) X(glSamplerParameterf) X(glSamplerParameterfv) X(glSamplerParameteri) X(glScissor)              \
    X(glShaderSource) X(glStencilFuncSeparate) X(glStencilMask) X(glStencilMaskSeparate) X(glStencilOpSeparate)      \
    X(glTexImage2D) X(glTexImage3D) X(glTexParameteri) X(glTexParameteriv) X(glTexStorage2D) X(glTexStorage3D)       \
    X(glTexSubImage2D) X(glTexSubImage3D) X(glUniform1i) X(glUniform4f) X(glUniform4fv) X(glUnmapBuffer)             \
    X(glUseProgram) X(glVertexAttrib4f) X(glVertexAttribPointer) X(glViewport)

namespace gl_calls {
namespace {

// One number per forwarded function, generated from the same list as fn_names, so a number also
// indexes its name, its driver pointer and its redundancy count.
enum fn : uint16_t {
#define KD_ENUM(name) f_##name,
    KD_GL_FUNCTIONS(KD_ENUM)
#undef KD_ENUM
        fn_count,
    // It takes the value one past the last function, so arrays of fn_count entries have no slot
    // for it: it must not reach real_pointer or fn_names, and play_call handles it in a case of
    // its own.
    f_write = fn_count // the floor's write of bytes into a buffer: map unsynchronised, copy, unmap
};

const char* const fn_names[] = {
#define KD_NAME(name) #name,
    KD_GL_FUNCTIONS(KD_NAME)
#undef KD_NAME
};

// The driver's function of that name, from the GL dispatch library (which the link may have left out,
// the program defining every function the engine calls).
void* real_pointer(fn f) {
    // Each pointer is looked up once and kept, so a later request for the same function costs an
    // array read.
    static std::array<void*, fn_count> found{};
    // Opened on the first request and never closed, since the pointers taken from it stay in use
    // for the life of the process.
    static void* const library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!found[f]) {
        // Without the library, RTLD_NEXT searches the objects loaded after this one. A plain
        // lookup could find this program's own function of the same name, and the forwarder would
        // then call itself without end.
        found[f] = library ? dlsym(library, fn_names[f]) : dlsym(RTLD_NEXT, fn_names[f]);
        // A forwarder without a driver function has nothing to call, so the run stops here and
        // names the function instead of jumping to null later.
        if (!found[f]) {
            std::fprintf(stderr, "gl_calls: the driver has no %s\n", fn_names[f]);
            std::abort();
        }
    }
    return found[f];
}

// ---- calls as values

template <class T>
uint64_t pack(T v) {
    // The type decides the form: pointers as addresses, floating point as raw bits, and the rest
    // as integers. unpack must branch in the same way to get the argument back.
    if constexpr (std::is_pointer_v<T>) {
        return uint64_t(reinterpret_cast<uintptr_t>(v));
    } else if constexpr (std::is_same_v<T, float>) {
        // The bits are kept, not the rounded number: 0.5f packs to 0x3F000000, where a conversion
        // to integer would give 0 and make different blend colours look equal.
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    } else if constexpr (std::is_same_v<T, double>) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        return u;
    } else {
        // Going through int64_t extends the sign: a GLint of -1 becomes sixty-four one bits, while
        // a GLuint of 0xFFFFFFFF keeps its upper half zero. unpack cuts both back to their own
        // width.
        return uint64_t(int64_t(v));
    }
}

// The inverse of pack for the same type T, used in replay to rebuild the arguments that a
// function's signature asks for.
template <class T>
T unpack(uint64_t v) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(uintptr_t(v));
    } else if constexpr (std::is_same_v<T, float>) {
        float f;
        const uint32_t u = uint32_t(v);
        std::memcpy(&f, &u, 4);
        return f;
    } else if constexpr (std::is_same_v<T, double>) {
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    } else {
        return T(v);
    }
}

// A piece of state: what it is, and of which unit, target, object or index.
enum kind : uint32_t {
    // The order carries meaning: is_binding compares against k_active_texture, so a new piece of
    // plain state goes before it and a new binding after it.
    k_cap, k_blend_func, k_blend_equation, k_blend_color, k_depth_func, k_depth_mask, k_depth_range, k_stencil_func,
    k_stencil_op, k_stencil_write_mask, k_cull_face, k_front_face, k_polygon_mode, k_polygon_offset, k_color_mask,
    k_scissor, k_viewport, k_sample_mask, k_clear_color, k_clear_depth, k_clear_stencil, k_pixel_store,
    k_sampler_param, k_texture_param, k_uniform, k_attrib_enabled, k_attrib_pointer, k_attrib_value, k_draw_buffers,
    k_read_buffer, k_attachment,
    // Bindings: 0 in a new context.
    k_active_texture, k_texture, k_sampler, k_buffer, k_program, k_vertex_array, k_draw_framebuffer,
    k_read_framebuffer, k_renderbuffer,
};
// Bindings differ from other state in two ways: one not yet seen is known to be 0, and a recording
// must end with the same bindings it began with before it can be looped.
constexpr bool is_binding(uint32_t k) { return k >= k_active_texture; }

// For state owned by an object, b holds the object's name and a the parameter, index or location:
// a uniform is {k_uniform, location, program}. forget relies on this when it drops what a deleted
// object held. For a texture binding, a is the unit and b the target.
struct key_t {
    uint32_t kind = 0, a = 0;
    uint64_t b = 0;
    bool operator==(const key_t& o) const { return kind == o.kind && a == o.a && b == o.b; }
};
// Shifts the kind and a apart and scatters b with a large odd multiplier. Two keys may still share
// a hash; operator== compares the full fields and settles it.
struct key_hash {
    size_t operator()(const key_t& k) const {
        return std::hash<uint64_t>()((uint64_t(k.kind) << 40) ^ (uint64_t(k.a) << 20) ^ k.b * 0x9E3779B97F4A7C15ull);
    }
};

// The value is a string of raw bytes, so a single flag, four blend factors and a whole uniform
// array are stored and compared in the same way.
struct setting_t {
    key_t key;
    std::string value;
};

// A GL call taken out of time: its function, its packed arguments and a copy of the memory it
// pointed at, enough to issue it again once the caller's memory has changed or gone.
struct call_t {
    fn f = fn_count;
    // Eleven slots fit the longest signature forwarded, glTexSubImage3D. Shorter calls leave the
    // tail at 0, and glUnmapBuffer uses two of those spare slots for its mapping's offset and
    // length.
    std::array<uint64_t, 11> a{};
    std::string data;                 // the bytes a pointer argument hands over
    // At -1 the arguments are replayed as recorded. Otherwise this slot's old address is replaced
    // by that of data at the moment of playing.
    int data_arg = -1;                // the argument that points at them
    bool bytes_unknown = false;       // it hands over bytes of a layout not known here
    uint64_t result = 0;
    std::vector<setting_t> settings;  // the state it sets (none: not a state call)
};

// Values are joined as fixed blocks of 8 bytes, so the first one can be read back alone: binding
// does so, and buffer deletion finds the buffer at the front of an attribute pointer's value.
std::string word(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
std::string words(std::initializer_list<uint64_t> vs) {
    std::string s;
    for (uint64_t v : vs)
        s += word(v);
    return s;
}

// ---- the model of the context's state

struct model_t {
    // A missing key means the value has not been seen, which is not the same as a default; holds
    // and binding treat the bindings as the exception.
    std::unordered_map<key_t, std::string, key_hash> values;
    // What glMapBufferRange was asked for and the address it returned, kept until glUnmapBuffer so
    // that the written bytes can still be found then.
    struct mapping_t {
        uint64_t offset = 0, length = 0, access = 0;
        uint8_t* to = nullptr;
    };
    // Keyed by the buffer's name and not by the target, since the target may be bound to another
    // buffer while the mapping is open.
    std::unordered_map<uint64_t, mapping_t> mapped; // by buffer

    // The name bound at that point, or 0 when nothing was recorded, as in a new context. It reads
    // the first 8 bytes of the value, the form in which word stores a binding.
    uint64_t binding(uint32_t k, uint32_t a = 0, uint64_t b = 0) const {
        const auto it = values.find({k, a, b});
        if (it == values.end() || it->second.size() < 8)
            return 0;
        uint64_t v;
        std::memcpy(&v, it->second.data(), 8);
        return v;
    }
    // The caller passes GL's own initial value as otherwise, for a parameter the program has not
    // set: 4 for the unpack alignment, 0 for the row length.
    uint64_t pixel_store(GLenum pname, uint64_t otherwise) const {
        const auto it = values.find({k_pixel_store, pname, 0});
        if (it == values.end())
            return otherwise;
        uint64_t v;
        std::memcpy(&v, it->second.data(), 8);
        return v;
    }
    // Whether setting all of them changes nothing.
    bool holds(const std::vector<setting_t>& settings) const {
        // One differing setting is enough to make the call count as a change, so a call that sets
        // both stencil faces is redundant just when both already hold the value.
        for (const setting_t& s : settings) {
            const auto it = values.find(s.key);
            // State not seen yet counts as changed, even where the call happens to set GL's
            // default: a first glDepthMask is never redundant. A first bind of 0 is, because a new
            // context is known to hold that.
            if (it == values.end()) {
                if (!is_binding(s.key.kind) || s.value != word(0))
                    return false;
            } else if (it->second != s.value) {
                return false;
            }
        }
        return true;
    }
    void apply(const std::vector<setting_t>& settings) {
        for (const setting_t& s : settings)
            values[s.key] = s.value;
    }
    // An object gone: what was bound to it reads 0, what it held is forgotten.
    void forget(uint32_t binding_kind, uint64_t name, std::initializer_list<uint32_t> owned) {
        // The iterator moves on by hand because erase invalidates the one it is given and returns
        // the next.
        for (auto it = values.begin(); it != values.end();) {
            const bool own =
                std::find(owned.begin(), owned.end(), it->first.kind) != owned.end() && it->first.b == name;
            // GL may hand a deleted name out again. Without this, the first parameter set on a new
            // texture 5 could look redundant because the old texture 5 had held the same value.
            if (own) {
                it = values.erase(it);
                continue;
            }
            // Matches the name under that kind of binding wherever it occurs, so a texture bound
            // on three units is cleared on all three.
            if (it->first.kind == binding_kind && it->second == word(name))
                it->second = word(0);
            ++it;
        }
    }
};

// One record for the whole process, shared by the forwarders, the recorder and the floor. No lock
// is taken, so the tracked GL calls must not come from two threads at once.
struct state_t {
    // In pass mode a call goes to the driver without touching the model; the track and record
    // modes both keep the model and the counts up to date.
    mode m = mode::pass;
    model_t model;
    counts_t counts;
    std::array<uint64_t, fn_count> redundant_by_function{};
    bool recording = false;
    // One list of calls per recorded frame; the last list is the one being filled.
    std::vector<std::vector<call_t>> frames;
    model_t at_start, at_end; // the model when recording started and stopped
};

// Built on first use, so a GL call finds it ready however early in the program it comes.
state_t& st() {
    static state_t s;
    return s;
}

// The model stores the active unit counted from 0, so the value can index the texture bindings
// directly.
GLuint texture_unit(const model_t& m) { return GLuint(m.binding(k_active_texture)); }
uint64_t bound_texture(const model_t& m, GLenum target) { return m.binding(k_texture, texture_unit(m), target); }
uint64_t current_vao(const model_t& m) { return m.binding(k_vertex_array); }
// The index buffer binding belongs to the bound vertex array, while the other buffer bindings
// belong to the context. Binding another vertex array therefore brings a different index buffer
// with it, without a glBindBuffer.
uint64_t buffer_bound(const model_t& m, GLenum target) {
    return m.binding(k_buffer, target, target == GL_ELEMENT_ARRAY_BUFFER ? current_vao(m) : 0);
}

// Bytes per pixel of a format and type; 0 for one the floor does not know.
uint64_t pixel_bytes(GLenum format, GLenum type) {
    // These packed types hold a whole pixel in one value, so the format does not matter: GL_RGB as
    // GL_UNSIGNED_SHORT_5_6_5 is 2 bytes, not three times 2.
    switch (type) {
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV: case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        return 2;
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV: case GL_UNSIGNED_INT_24_8: case GL_UNSIGNED_INT_10F_11F_11F_REV:
        return 4;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        return 8;
    default:
        break;
    }
    // For the other types the size is components times the size of one: GL_RGBA as GL_HALF_FLOAT
    // gives 4 * 2 = 8 bytes.
    uint64_t components = 0;
    switch (format) {
    case GL_RED: case GL_RED_INTEGER: case GL_DEPTH_COMPONENT: case GL_STENCIL_INDEX: components = 1; break;
    case GL_RG: case GL_RG_INTEGER: components = 2; break;
    case GL_RGB: case GL_BGR: case GL_RGB_INTEGER: components = 3; break;
    case GL_RGBA: case GL_BGRA: case GL_RGBA_INTEGER: case GL_BGRA_INTEGER: components = 4; break;
    default: return 0;
    }
    switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: return components;
    case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return components * 2;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return components * 4;
    default: return 0;
    }
}

// The bytes an upload of width x height x depth pixels reads, under the unpack state.
uint64_t image_bytes(const model_t& m, uint64_t w, uint64_t h, uint64_t d, GLenum format, GLenum type) {
    const uint64_t bpp = pixel_bytes(format, type);
    // The 0 passes on to keep_bytes, which marks a call with a pointer as having unknown bytes
    // rather than guessing how far to read.
    if (bpp == 0 || w == 0 || h == 0 || d == 0)
        return 0;
    const uint64_t row_length = m.pixel_store(GL_UNPACK_ROW_LENGTH, 0);
    const uint64_t image_height = m.pixel_store(GL_UNPACK_IMAGE_HEIGHT, 0);
    const uint64_t alignment = std::max<uint64_t>(m.pixel_store(GL_UNPACK_ALIGNMENT, 4), 1);
    // Rounds a row up to the unpack alignment. Five GL_RGB pixels of bytes are 15 bytes, and with
    // alignment 4 the stride is (15 + 3) / 4 * 4 = 16.
    const uint64_t stride = ((row_length ? row_length : w) * bpp + alignment - 1) / alignment * alignment;
    const uint64_t slice_rows = image_height ? image_height : h;
    // The last row counts without its padding, because the caller need not own those bytes and
    // copying them could read past the end of the image. With the 16-byte stride above and 2 rows
    // in one slice, this is 16 * 1 + 15 = 31, not 32.
    return stride * (slice_rows * (d - 1) + (h - 1)) + w * bpp;
}

// Copies the memory behind a pointer argument into the call, since the caller may reuse it as soon
// as GL returns. A null pointer keeps nothing and leaves data empty, which from_recording reads as
// storage without contents.
void keep_bytes(call_t& c, int arg, uint64_t bytes) {
    const auto* from = reinterpret_cast<const char*>(uintptr_t(c.a[size_t(arg)]));
    if (!from)
        return;
    // A pointer with no known size cannot be copied. The call still goes to the driver, but a
    // recording that contains it is refused by from_recording.
    if (bytes == 0) {
        c.bytes_unknown = true;
        return;
    }
    c.data.assign(from, size_t(bytes));
    c.data_arg = arg;
}

// Before the call: the bytes it hands over, the state it sets, what it counts for.
void before(call_t& c) {
    // This runs ahead of the driver call because it reads memory that the call may end access to,
    // and because redundancy is judged against the state as it was.
    state_t& s = st();
    model_t& m = s.model;
    counts_t& n = s.counts;
    ++n.calls;
    const auto& a = c.a;
    // Collects what the call would set; nothing enters the model until the end of this function,
    // where the settings are compared and applied together.
    const auto set = [&](uint32_t k, uint32_t i, uint64_t b, std::string v) {
        c.settings.push_back({{k, i, b}, std::move(v)});
    };
    switch (c.f) {
    // Uploads and storage.
    case f_glBufferData:
        ++n.buffer_allocations;
        keep_bytes(c, 2, a[1]);
        // With a null pointer the call reserves storage and uploads nothing: a size of 256 with
        // null adds an allocation and 0 bytes.
        n.upload_bytes += a[2] ? a[1] : 0;
        break;
    case f_glBufferSubData:
        keep_bytes(c, 3, a[2]);
        n.upload_bytes += a[2];
        break;
    case f_glTexImage2D:
        ++n.storage_allocations;
        // The size depends on the unpack parameters tracked so far. Null pixels leave data empty,
        // so the line below adds 0 for a texture that only gets storage.
        keep_bytes(c, 8, image_bytes(m, a[3], a[4], 1, GLenum(a[6]), GLenum(a[7])));
        n.upload_bytes += c.data.size();
        break;
    case f_glTexImage3D:
        ++n.storage_allocations;
        keep_bytes(c, 9, image_bytes(m, a[3], a[4], a[5], GLenum(a[7]), GLenum(a[8])));
        n.upload_bytes += c.data.size();
        break;
    case f_glTexSubImage2D:
        keep_bytes(c, 8, image_bytes(m, a[4], a[5], 1, GLenum(a[6]), GLenum(a[7])));
        n.upload_bytes += c.data.size();
        break;
    case f_glTexSubImage3D:
        keep_bytes(c, 10, image_bytes(m, a[5], a[6], a[7], GLenum(a[8]), GLenum(a[9])));
        n.upload_bytes += c.data.size();
        break;
    case f_glCompressedTexImage2D:
        ++n.storage_allocations;
        keep_bytes(c, 7, a[6]);
        n.upload_bytes += c.data.size();
        break;
    case f_glCompressedTexSubImage2D:
        keep_bytes(c, 8, a[7]);
        n.upload_bytes += c.data.size();
        break;
    case f_glRenderbufferStorage:
    case f_glRenderbufferStorageMultisample:
    case f_glTexStorage2D:
    case f_glTexStorage3D:
        ++n.storage_allocations;
        break;
    case f_glUnmapBuffer: {
        // The bytes written through the mapping, taken before it goes.
        const uint64_t buffer = buffer_bound(m, GLenum(a[0]));
        // A buffer without a known mapping, for example one mapped while the mode was pass, is
        // left alone and contributes no bytes.
        const auto it = m.mapped.find(buffer);
        if (it != m.mapped.end()) {
            if (it->second.access & GL_MAP_WRITE_BIT && it->second.to) {
                // The whole mapped range is taken, as GL does not tell which part was written:
                // mapping 4096 bytes and filling 100 counts 4096. It must happen before the driver
                // unmaps, after which the address is no longer valid.
                c.data.assign(reinterpret_cast<const char*>(it->second.to), size_t(it->second.length));
                n.upload_bytes += it->second.length;
            }
            // Slots 8 and 9 are free because glUnmapBuffer has a single argument. from_recording
            // reads slot 8 back as the offset at which to write the bytes.
            c.a[8] = it->second.offset;
            c.a[9] = it->second.length;
            m.mapped.erase(it);
        }
        break;
    }
    case f_glGetError:
        ++n.error_reads;
        break;
    case f_glGenBuffers: case f_glGenFramebuffers: case f_glGenRenderbuffers: case f_glGenSamplers:
    case f_glGenTextures: case f_glGenVertexArrays:
        // The first argument is the number of names asked for, so one call that makes 8 textures
        // counts as 8 objects.
        n.objects_made += a[0];
        break;
    case f_glCreateProgram: case f_glCreateShader:
        ++n.objects_made;
        break;
    case f_glDrawArrays: case f_glDrawElementsBaseVertex:
        ++n.draws;
        break;
    // Objects gone.
    case f_glDeleteTextures:
        // The names are read from the caller's array, and the parameters recorded for each texture
        // go along with its bindings.
        for (GLsizei i = 0; i < GLsizei(a[0]); ++i)
            m.forget(k_texture, reinterpret_cast<const GLuint*>(uintptr_t(a[1]))[i], {k_texture_param});
        break;
    case f_glDeleteBuffers:
        for (GLsizei i = 0; i < GLsizei(a[0]); ++i) {
            const GLuint name = reinterpret_cast<const GLuint*>(uintptr_t(a[1]))[i];
            m.forget(k_buffer, name, {});
            // An attribute pointer names its buffer in the first 8 bytes of its value. These
            // entries go too, or the same pointer set on a new buffer with a reused name would be
            // taken for redundant.
            for (auto it = m.values.begin(); it != m.values.end();)
                it = it->first.kind == k_attrib_pointer && it->second.substr(0, 8) == word(name) ? m.values.erase(it)
                                                                                                 : std::next(it);
        }
        break;
    case f_glDeleteFramebuffers:
        for (GLsizei i = 0; i < GLsizei(a[0]); ++i) {
            const GLuint name = reinterpret_cast<const GLuint*>(uintptr_t(a[1]))[i];
            // A framebuffer can be bound for drawing and for reading at once, so both bindings are
            // cleared; what it owns is dropped in the first call, so the second has nothing to
            // list.
            m.forget(k_draw_framebuffer, name, {k_draw_buffers, k_read_buffer, k_attachment});
            m.forget(k_read_framebuffer, name, {});
        }
        break;
    case f_glDeleteRenderbuffers:
        for (GLsizei i = 0; i < GLsizei(a[0]); ++i)
            m.forget(k_renderbuffer, reinterpret_cast<const GLuint*>(uintptr_t(a[1]))[i], {});
        break;
    case f_glDeleteSamplers:
        for (GLsizei i = 0; i < GLsizei(a[0]); ++i)
            m.forget(k_sampler, reinterpret_cast<const GLuint*>(uintptr_t(a[1]))[i], {k_sampler_param});
        break;
    case f_glDeleteVertexArrays:
        for (GLsizei i = 0; i < GLsizei(a[0]); ++i)
            m.forget(k_vertex_array, reinterpret_cast<const GLuint*>(uintptr_t(a[1]))[i],
                     {k_attrib_enabled, k_attrib_pointer});
        break;
    case f_glDeleteProgram:
        // No kind has the value ~0u, so no binding is reset and just the uniforms are dropped: GL
        // keeps a deleted program in use until another one replaces it.
        m.forget(~0u, a[0], {k_uniform});
        break;

    // State.
    case f_glEnable: set(k_cap, uint32_t(a[0]), 0, word(1)); break;
    case f_glDisable: set(k_cap, uint32_t(a[0]), 0, word(0)); break;
    case f_glBlendFuncSeparate: set(k_blend_func, 0, 0, words({a[0], a[1], a[2], a[3]})); break;
    case f_glBlendEquationSeparate: set(k_blend_equation, 0, 0, words({a[0], a[1]})); break;
    case f_glBlendColor: set(k_blend_color, 0, 0, words({a[0], a[1], a[2], a[3]})); break;
    case f_glDepthFunc: set(k_depth_func, 0, 0, word(a[0])); break;
    case f_glDepthMask: set(k_depth_mask, 0, 0, word(a[0])); break;
    case f_glDepthRange: set(k_depth_range, 0, 0, words({a[0], a[1]})); break;
    case f_glStencilFuncSeparate:
    case f_glStencilOpSeparate:
    case f_glStencilMaskSeparate: {
        // The front face is stored under index 0 and the back face under 1. The two tests below
        // let GL_FRONT_AND_BACK through both, giving one call two settings.
        const uint32_t k = c.f == f_glStencilFuncSeparate ? k_stencil_func
                           : c.f == f_glStencilOpSeparate ? k_stencil_op
                                                          : k_stencil_write_mask;
        const std::string v = c.f == f_glStencilMaskSeparate ? word(a[1]) : words({a[1], a[2], a[3]});
        if (a[0] != GL_BACK)
            set(k, 0, 0, v);
        if (a[0] != GL_FRONT)
            set(k, 1, 0, v);
        break;
    }
    // The form without a face writes the same keys as glStencilMaskSeparate, so either function
    // can make the other one redundant.
    case f_glStencilMask:
        set(k_stencil_write_mask, 0, 0, word(a[0]));
        set(k_stencil_write_mask, 1, 0, word(a[0]));
        break;
    case f_glCullFace: set(k_cull_face, 0, 0, word(a[0])); break;
    case f_glFrontFace: set(k_front_face, 0, 0, word(a[0])); break;
    // The face is left out of the key because the core profile accepts only GL_FRONT_AND_BACK.
    case f_glPolygonMode: set(k_polygon_mode, 0, 0, word(a[1])); break;
    case f_glPolygonOffset: set(k_polygon_offset, 0, 0, words({a[0], a[1]})); break;
    case f_glColorMaski: set(k_color_mask, uint32_t(a[0]), 0, words({a[1], a[2], a[3], a[4]})); break;
    case f_glScissor: set(k_scissor, 0, 0, words({a[0], a[1], a[2], a[3]})); break;
    case f_glViewport: set(k_viewport, 0, 0, words({a[0], a[1], a[2], a[3]})); break;
    case f_glSampleMaski: set(k_sample_mask, uint32_t(a[0]), 0, word(a[1])); break;
    case f_glClearColor: set(k_clear_color, 0, 0, words({a[0], a[1], a[2], a[3]})); break;
    case f_glClearDepth: set(k_clear_depth, 0, 0, word(a[0])); break;
    case f_glClearStencil: set(k_clear_stencil, 0, 0, word(a[0])); break;
    case f_glPixelStorei: set(k_pixel_store, uint32_t(a[0]), 0, word(a[1])); break;
    // Stored relative to GL_TEXTURE0, so the 0 that stands for an unseen binding is the unit a new
    // context starts on.
    case f_glActiveTexture: set(k_active_texture, 0, 0, word(a[0] - GL_TEXTURE0)); break;
    // Keyed by the active unit and the target, so binding the same texture on another unit is a
    // change and not a repeat.
    case f_glBindTexture: set(k_texture, texture_unit(m), a[0], word(a[1])); break;
    case f_glBindSampler: set(k_sampler, uint32_t(a[0]), 0, word(a[1])); break;
    // Both forms share a key but keep the packed argument: an integer 1 and a float 1.0 have
    // different bits, so switching between the forms counts as a change.
    case f_glSamplerParameteri:
    case f_glSamplerParameterf: set(k_sampler_param, uint32_t(a[1]), a[0], word(a[2])); break;
    case f_glSamplerParameterfv:
        // Four floats, the size of a border colour. The value is compared by its contents, so the
        // same colour at another address is still redundant.
        keep_bytes(c, 2, 16);
        set(k_sampler_param, uint32_t(a[1]), a[0], c.data);
        break;
    case f_glTexParameteri: set(k_texture_param, uint32_t(a[1]), bound_texture(m, GLenum(a[0])), word(a[2])); break;
    case f_glTexParameteriv:
        keep_bytes(c, 2, 16);
        set(k_texture_param, uint32_t(a[1]), bound_texture(m, GLenum(a[0])), c.data);
        break;
    // For the index buffer the current vertex array becomes part of the key, matching
    // buffer_bound; the two must agree or lookups would miss the binding.
    case f_glBindBuffer:
        set(k_buffer, uint32_t(a[0]), a[0] == GL_ELEMENT_ARRAY_BUFFER ? current_vao(m) : 0, word(a[1]));
        break;
    case f_glUseProgram: set(k_program, 0, 0, word(a[0])); break;
    // Uniforms live in the program, so the current one is part of the key and the same location in
    // another program is separate. The leading 1 or 4 gives the number of components, keeping an
    // int apart from a vector.
    case f_glUniform1i:
        set(k_uniform, uint32_t(a[0]), m.binding(k_program), words({1, a[1]}));
        break;
    case f_glUniform4f:
        set(k_uniform, uint32_t(a[0]), m.binding(k_program), words({4, a[1], a[2], a[3], a[4]}));
        break;
    case f_glUniform4fv:
        // Each vector is 4 floats, so count vectors take count * 16 bytes: 3 vectors copy 48. The
        // whole array is stored as one value under its first location.
        keep_bytes(c, 2, a[1] * 16);
        set(k_uniform, uint32_t(a[0]), m.binding(k_program), word(4) + c.data);
        break;
    case f_glBindVertexArray: set(k_vertex_array, 0, 0, word(a[0])); break;
    case f_glEnableVertexAttribArray: set(k_attrib_enabled, uint32_t(a[0]), current_vao(m), word(1)); break;
    case f_glDisableVertexAttribArray: set(k_attrib_enabled, uint32_t(a[0]), current_vao(m), word(0)); break;
    // GL latches the buffer bound to GL_ARRAY_BUFFER at this call, so its name is part of the
    // value: the same layout on another buffer is a change, while a later glBindBuffer does not
    // alter it.
    case f_glVertexAttribPointer:
        set(k_attrib_pointer, uint32_t(a[0]), current_vao(m),
            words({m.binding(k_buffer, GL_ARRAY_BUFFER), a[1], a[2], a[3], a[4], a[5]}));
        break;
    // The constant value of an attribute belongs to the context and not to the vertex array, so
    // the key carries no array.
    case f_glVertexAttrib4f: set(k_attrib_value, uint32_t(a[0]), 0, words({a[1], a[2], a[3], a[4]})); break;
    // GL_FRAMEBUFFER binds for both drawing and reading and passes both tests; the two specific
    // targets pass one each.
    case f_glBindFramebuffer:
        if (a[0] != GL_READ_FRAMEBUFFER)
            set(k_draw_framebuffer, 0, 0, word(a[1]));
        if (a[0] != GL_DRAW_FRAMEBUFFER)
            set(k_read_framebuffer, 0, 0, word(a[1]));
        break;
    case f_glBindRenderbuffer: set(k_renderbuffer, 0, 0, word(a[1])); break;
    case f_glDrawBuffers:
        keep_bytes(c, 1, a[0] * 4);
        set(k_draw_buffers, 0, m.binding(k_draw_framebuffer), c.data);
        break;
    // The list of draw buffers belongs to the framebuffer bound for drawing, and the read buffer
    // to the one bound for reading, so the same call under another framebuffer has its own key.
    case f_glDrawBuffer: set(k_draw_buffers, 0, m.binding(k_draw_framebuffer), word(a[0])); break;
    case f_glReadBuffer: set(k_read_buffer, 0, m.binding(k_read_framebuffer), word(a[0])); break;
    case f_glFramebufferRenderbuffer:
    case f_glFramebufferTexture2D: {
        // GL treats GL_FRAMEBUFFER as the draw framebuffer here, so just the explicit read target
        // selects the other binding.
        const uint64_t fbo = m.binding(a[0] == GL_READ_FRAMEBUFFER ? k_read_framebuffer : k_draw_framebuffer);
        const std::string v = c.f == f_glFramebufferRenderbuffer ? words({a[2], a[3]}) : words({a[2], a[3], a[4]});
        set(k_attachment, uint32_t(a[1]), fbo, v);
        break;
    }
    default:
        break;
    }
    // Having settings is what makes a call a state call; draws, uploads and queries have none and
    // skip this block.
    if (!c.settings.empty()) {
        ++n.state_calls;
        // Compared before it is applied, since afterwards the model would always hold the
        // settings. A redundant call is counted but still goes to the driver, so measuring does
        // not alter what the program does.
        if (m.holds(c.settings)) {
            ++n.redundant;
            ++s.redundant_by_function[c.f];
        }
        m.apply(c.settings);
    }
}

// After the call: what it made and mapped.
void after(const call_t& c) {
    model_t& m = st().model;
    // A failed mapping returns null and is not entered, so a later glUnmapBuffer finds nothing to
    // copy.
    if (c.f == f_glMapBufferRange && c.result)
        m.mapped[buffer_bound(m, GLenum(c.a[0]))] = {c.a[1], c.a[2], c.a[3],
                                                     reinterpret_cast<uint8_t*>(uintptr_t(c.result))};
}

// The calls gl_work.h measures the rasteriser's work by.
template <fn F>
constexpr int work_op() {
    // Resolved at compile time; for a function that gives -1, the measuring branch in through is
    // not compiled at all.
    switch (F) {
    case f_glDrawArrays: return int(gl_work::op::draw_arrays);
    case f_glDrawElementsBaseVertex: return int(gl_work::op::draw_elements);
    case f_glBlitFramebuffer: return int(gl_work::op::blit);
    case f_glClear: return int(gl_work::op::clear);
    case f_glBindFramebuffer: return int(gl_work::op::bind_framebuffer);
    case f_glViewport: return int(gl_work::op::viewport);
    case f_glScissor: return int(gl_work::op::scissor);
    case f_glEnable: return int(gl_work::op::enable);
    case f_glDisable: return int(gl_work::op::disable);
    default: return -1;
    }
}

// The path of every forwarded call. While gl_work is on, the functions it measures go straight to
// the driver between its two hooks; otherwise pass mode forwards at once, and the other modes pack
// the arguments, update the model in before, call the driver and append the call when recording.
template <fn F, class R, class... A>
R through(A... args) {
    using real_t = R (*)(A...);
    // One static per instantiation, so each function resolves its driver pointer on its first call
    // and then reuses it.
    static const auto real = reinterpret_cast<real_t>(real_pointer(F));
    if constexpr (work_op<F>() >= 0) {
        // This path returns early: a call measured here is neither counted, modelled nor recorded.
        if (gl_work::on()) {
            const uint64_t a[] = {pack(args)...};
            gl_work::before(gl_work::op(work_op<F>()), a);
            real(args...);
            gl_work::after(gl_work::op(work_op<F>()));
            // A bare return compiles because the functions listed in work_op return void; adding
            // one that returns a value would need another form here.
            return;
        }
    }
    state_t& s = st();
    if (s.m == mode::pass)
        return real(args...);
    call_t c;
    c.f = F;
    size_t i = 0;
    ((c.a[i++] = pack(args)), ...);
    // Must come before the driver call, as it reads the caller's memory, the names about to be
    // deleted and any mapping about to end.
    before(c);
    if constexpr (std::is_void_v<R>) {
        real(args...);
    } else {
        // The result is held because the driver must be called exactly once, while the value is
        // needed both in the record and by the caller.
        const R r = real(args...);
        c.result = pack(r);
        after(c);
        // The call is moved into the frame last, when neither before nor after needs it any more.
        if (s.recording)
            s.frames.back().push_back(std::move(c));
        return r;
    }
    if (s.recording)
        s.frames.back().push_back(std::move(c));
}

// ---- replay

template <class F>
struct signature;
// Splits a declared GL function type into its return and parameter types, so that one template can
// replay any signature from the packed slots.
template <class R, class... A>
struct signature<R(A...)> {
    template <size_t... I>
    static void play(void* real, const call_t& c, std::index_sequence<I...>) {
        reinterpret_cast<R (*)(A...)>(real)(
            unpack<A>(int(I) == c.data_arg ? uint64_t(reinterpret_cast<uintptr_t>(c.data.data())) : c.a[I])...);
    }
    static void play(void* real, const call_t& c) { play(real, c, std::index_sequence_for<A...>{}); }
};

// Calls the driver's pointers directly and not the forwarders, so replayed calls do not reach the
// counts, the model or a recording.
void play_call(const call_t& c) {
    switch (c.f) {
#define KD_PLAY(name)                                                                                                 \
    case f_##name:                                                                                                    \
        signature<decltype(::name)>::play(real_pointer(f_##name), c);                                                 \
        break;
        KD_GL_FUNCTIONS(KD_PLAY)
#undef KD_PLAY
    case f_write: {
        static const auto map = reinterpret_cast<decltype(&::glMapBufferRange)>(real_pointer(f_glMapBufferRange));
        static const auto unmap = reinterpret_cast<decltype(&::glUnmapBuffer)>(real_pointer(f_glUnmapBuffer));
        // The unsynchronised flag lets the driver skip waiting for draws still reading the buffer,
        // and the invalidated range tells it the old bytes there are not needed. The length comes
        // from the data, which from_recording makes sure is not empty.
        void* to = map(GLenum(c.a[0]), GLintptr(c.a[1]), GLsizeiptr(c.data.size()),
                       GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        // A refused mapping skips the copy and the unmap, since there is no memory to write to.
        if (to) {
            std::memcpy(to, c.data.data(), c.data.size());
            unmap(GLenum(c.a[0]));
        }
        break;
    }
    }
}

} // namespace

// Changes the mode alone; the model and the counts stay as they are. Calls made while passing are
// not seen by the model, so it describes the context just as far as it was tracking.
void set_mode(mode m) { st().m = m; }

// Clears the model and the counts together. The model assumes that unseen bindings are 0, which
// holds for a newly made context, so this belongs before the first tracked call on one. The mode
// and any recorded frames stay.
void track_new_context() {
    state_t& s = st();
    s.model = {};
    s.counts = {};
    s.redundant_by_function = {};
}

// Lists the functions in the order of KD_GL_FUNCTIONS and leaves out those with a count of 0, so
// the result is empty when nothing was redundant.
std::vector<std::pair<std::string, uint64_t>> redundant_by_function() {
    std::vector<std::pair<std::string, uint64_t>> out;
    for (size_t f = 0; f < fn_count; ++f)
        if (st().redundant_by_function[f])
            out.emplace_back(fn_names[f], st().redundant_by_function[f]);
    return out;
}

// A reference to the live record, which goes on counting; copy it to keep a reading for a later
// subtraction.
const counts_t& counts() { return st().counts; }

// Takes an earlier result of redundant_by_function and names the functions that grew since, with
// their mean per frame. A count going from 40 to 100 over 8 frames gives 60 / 8 = 7.5, printed as
// 7.500.
std::string redundant_since(const std::vector<std::pair<std::string, uint64_t>>& before, int frames) {
    std::string said;
    for (const auto& [name, count] : redundant_by_function()) {
        uint64_t earlier = 0;
        // A function missing from the earlier list had a count of 0 then, which is the value
        // earlier keeps.
        for (const auto& [n, c] : before)
            earlier = n == name ? c : earlier;
        if (count > earlier)
            said += (said.empty() ? "redundant: " : ", ") + name + " " +
                    std::to_string(double(count - earlier) / std::max(frames, 1)).substr(0, 5);
    }
    return said;
}

// a is the later reading and b the earlier one, the reverse of counted_since's order. A counter
// left out of this list would keep a's full value instead of the difference.
counts_t operator-(const counts_t& a, const counts_t& b) {
    return counted_since(b, a, &counts_t::calls, &counts_t::state_calls, &counts_t::redundant,
                         &counts_t::buffer_allocations, &counts_t::storage_allocations, &counts_t::objects_made,
                         &counts_t::error_reads, &counts_t::upload_bytes, &counts_t::draws);
}

// Drops an earlier recording and opens the first frame's list, so calls have somewhere to go
// before next_frame is first called. The model is copied as the state the frames begin from.
void start_recording() {
    state_t& s = st();
    s.m = mode::record;
    s.recording = true;
    s.frames.clear();
    s.frames.emplace_back();
    s.at_start = s.model;
}

// Closes the current frame by opening a new list; outside a recording it does nothing, so a frame
// loop can call it regardless.
void next_frame() {
    state_t& s = st();
    if (s.recording)
        s.frames.emplace_back();
}

// Ends the recording but goes on tracking. Returns the number of frames kept.
size_t stop_recording() {
    state_t& s = st();
    s.recording = false;
    s.m = mode::track;
    // Calling next_frame after each of 3 frames leaves 4 lists, the last one empty; it is removed
    // so that the count is 3.
    if (!s.frames.empty() && s.frames.back().empty())
        s.frames.pop_back();
    s.at_end = s.model;
    return s.frames.size();
}

// ---- the floor

struct gl_floor_t::impl_t {
    // The reduced calls, one list per recorded frame. A list may be shorter than the recording's,
    // with some calls replaced by cheaper ones.
    std::vector<std::vector<call_t>> frames;
    // Totals over the frames, counted as the driver will see them; the per-frame figures are
    // divided out on request.
    uint64_t calls = 0, state_calls = 0, draws = 0;
    uint64_t made = 0; // calls that made objects in the recorded frames, made before the floor plays
};

gl_floor_t::gl_floor_t(std::unique_ptr<impl_t> impl) : impl_(std::move(impl)) {}
// Defined here, where impl_t is complete, because the unique_ptr needs the full type to delete it.
gl_floor_t::~gl_floor_t() = default;
size_t gl_floor_t::frames() const { return impl_->frames.size(); }
double gl_floor_t::calls_per_frame() const { return frames() ? double(impl_->calls) / double(frames()) : 0.0; }
double gl_floor_t::state_calls_per_frame() const {
    return frames() ? double(impl_->state_calls) / double(frames()) : 0.0;
}
uint64_t gl_floor_t::draws() const { return impl_->draws; }
uint64_t gl_floor_t::making_calls() const { return impl_->made; }

// frame must be below frames(), as the index is not checked. Play the frames in order and start
// again at the first: a state call was left out where the frame before had already set the value.
void gl_floor_t::play(size_t frame) const {
    for (const call_t& c : impl_->frames[frame])
        play_call(c);
}

// Turns the recording into the smallest list that has the same effect: redundant state calls and
// queries go, and uploads become writes into existing storage. Returns null and puts the reason in
// why if the frames cannot be repeated faithfully.
std::unique_ptr<gl_floor_t> gl_floor_t::from_recording(std::string& why) {
    state_t& s = st();
    if (s.frames.empty()) {
        why = "nothing was recorded";
        return nullptr;
    }
    // The frames are played in a loop: each must find the bindings the first found.
    for (const auto& [key, value] : s.at_start.values)
        if (is_binding(key.kind) && s.at_end.binding(key.kind, key.a, key.b) != s.at_start.binding(key.kind, key.a, key.b)) {
            why = "the recorded frames do not end with the bindings they began with (kind " + std::to_string(key.kind) +
                  ")";
            return nullptr;
        }
    // The second pass goes over the keys seen by the end, since a binding may first appear during
    // the recording. A unit that began unseen and ends holding texture 7 compares 7 with 0 here,
    // while the first pass has no key for it.
    for (const auto& [key, value] : s.at_end.values)
        if (is_binding(key.kind) && s.at_end.binding(key.kind, key.a, key.b) != s.at_start.binding(key.kind, key.a, key.b)) {
            why = "the recorded frames do not end with the bindings they began with (kind " + std::to_string(key.kind) +
                  ")";
            return nullptr;
        }
    auto floor = std::make_unique<impl_t>();
    // Starts from the state at the end and not at the start, because that is what the context
    // holds when the floor begins and again on each later round. It carries on from one frame to
    // the next without being reset.
    model_t sim = s.at_end;
    for (const std::vector<call_t>& frame : s.frames) {
        std::vector<call_t>& out = floor->frames.emplace_back();
        for (const call_t& c : frame) {
            // Tested first, so even a call that would have been dropped as redundant stops the
            // conversion when its bytes were not captured.
            if (c.bytes_unknown) {
                why = std::string("a frame hands ") + fn_names[c.f] + " bytes of a layout the floor does not know";
                return nullptr;
            }
            if (!c.settings.empty()) {
                // A state call that changes nothing is dropped; the others are played as recorded
                // and update sim, so the next comparison sees their effect.
                if (sim.holds(c.settings))
                    continue;
                sim.apply(c.settings);
                out.push_back(c);
                ++floor->state_calls;
                continue;
            }
            switch (c.f) {
            // What a program that knows its frame does not ask or wait for.
            case f_glGetError: case f_glGetIntegerv: case f_glGetString: case f_glGetStringi:
            // glMapBufferRange is dropped along with these because the bytes written through it
            // were saved with the matching glUnmapBuffer, and f_write does its own mapping.
            case f_glCheckFramebufferStatus: case f_glFinish: case f_glFlush: case f_glFenceSync:
            case f_glClientWaitSync: case f_glDeleteSync: case f_glMapBufferRange:
                break;
            // Bytes into storage that exists.
            case f_glBufferData:
                // The contents are written at offset 0, which slot 1 already holds by default; the
                // size comes from the data. A call with null data reserves storage and leaves
                // nothing to play.
                if (!c.data.empty()) {
                    call_t w;
                    w.f = f_write;
                    w.a[0] = c.a[0];
                    w.data = c.data;
                    out.push_back(std::move(w));
                }
                break;
            case f_glBufferSubData:
            case f_glUnmapBuffer: {
                // Nothing to write: a mapping without write access, for instance, saved no bytes.
                if (c.data.empty())
                    break;
                call_t w;
                w.f = f_write;
                w.a[0] = c.a[0];
                // The offset sits in slot 1 for glBufferSubData, while an unmap has it in slot 8,
                // where before put it.
                w.a[1] = c.f == f_glBufferSubData ? c.a[1] : c.a[8];
                w.data = c.data;
                out.push_back(std::move(w));
                break;
            }
            case f_glTexImage2D: {
                if (c.data.empty()) { // a target's storage, made before
                    ++floor->made;
                    break;
                }
                call_t t;
                t.f = f_glTexSubImage2D;
                // The sub-image form has no internal format or border, so slots 2 and 5 are left
                // out and the offsets x = 0, y = 0 go in: width and height stay in slots 4 and 5
                // of the new call, followed by format and type.
                t.a = {c.a[0], c.a[1], 0, 0, c.a[3], c.a[4], c.a[6], c.a[7], 0};
                t.data = c.data;
                // The 0 in slot 8 is a placeholder that play replaces with the address of the
                // copied pixels.
                t.data_arg = 8;
                out.push_back(std::move(t));
                break;
            }
            case f_glTexImage3D: {
                if (c.data.empty()) {
                    ++floor->made;
                    break;
                }
                call_t t;
                t.f = f_glTexSubImage3D;
                // As in the two-dimensional case but with three zero offsets and a depth, which
                // moves the pixel pointer to slot 10.
                t.a = {c.a[0], c.a[1], 0, 0, 0, c.a[3], c.a[4], c.a[5], c.a[7], c.a[8], 0};
                t.data = c.data;
                t.data_arg = 10;
                out.push_back(std::move(t));
                break;
            }
            case f_glCompressedTexImage2D: {
                call_t t;
                t.f = f_glCompressedTexSubImage2D;
                // The internal format from slot 2 moves to slot 6, as the compressed sub-image
                // call names the format of its data there, and the size in bytes follows it.
                t.a = {c.a[0], c.a[1], 0, 0, c.a[3], c.a[4], c.a[2], c.a[6], 0};
                t.data = c.data;
                t.data_arg = 8;
                out.push_back(std::move(t));
                break;
            }
            // Objects a frame makes first (a program first used, a texture first drawn) exist when the
            // floor plays: a program that knows its frames makes them before.
            case f_glGenBuffers: case f_glGenFramebuffers: case f_glGenRenderbuffers: case f_glGenSamplers:
            case f_glGenTextures: case f_glGenVertexArrays: case f_glCreateProgram: case f_glCreateShader:
            case f_glShaderSource: case f_glCompileShader: case f_glAttachShader: case f_glLinkProgram:
            case f_glGetShaderiv: case f_glGetProgramiv: case f_glGetShaderInfoLog: case f_glGetProgramInfoLog:
            case f_glGetActiveUniform: case f_glGetUniformLocation: case f_glRenderbufferStorage:
            case f_glRenderbufferStorageMultisample: case f_glTexStorage2D: case f_glTexStorage3D:
            case f_glDebugMessageCallback:
                // Counted so that the caller can tell how much work the recorded frames did that
                // the floor does not repeat.
                ++floor->made;
                break;
            // A second round would find the deleted objects gone, and glReadPixels would write to
            // an address whose memory may no longer belong to the caller, so the whole conversion
            // fails.
            case f_glDeleteBuffers: case f_glDeleteFramebuffers: case f_glDeleteRenderbuffers:
            case f_glDeleteSamplers: case f_glDeleteTextures: case f_glDeleteVertexArrays: case f_glDeleteProgram:
            case f_glDeleteShader: case f_glReadPixels:
                why = std::string("a frame calls ") + fn_names[c.f] + ", which the floor cannot play again";
                return nullptr;
            // Draws, clears, blits and buffer-to-buffer copies have effects that must happen in
            // each round, so they are kept unchanged and in order.
            default:
                out.push_back(c);
                break;
            }
        }
        for (const call_t& c : out) {
            // An f_write counts as 2 because it reaches the driver as a map and an unmap.
            floor->calls += c.f == f_write ? 2 : 1;
            floor->draws += c.f == f_glDrawArrays || c.f == f_glDrawElementsBaseVertex;
        }
    }
    return std::unique_ptr<gl_floor_t>(new gl_floor_t(std::move(floor)));
}

} // namespace gl_calls

// ---- the functions forwarded

#define KD_WRAP(R, name, params, ...)                                                                                 \
    extern "C" R name params { return gl_calls::through<gl_calls::f_##name, R>(__VA_ARGS__); }

// Each entry defines a GL function with C linkage under its usual name, so calls in the program
// link to it instead of the driver. The arguments must be passed in the order of the parameters,
// as before finds them by position: swapping two would corrupt the model as well as the call. A
// new function needs an entry here and its name in KD_GL_FUNCTIONS.
KD_WRAP(void, glActiveTexture, (GLenum texture), texture)
KD_WRAP(void, glAttachShader, (GLuint program, GLuint shader), program, shader)
KD_WRAP(void, glBindBuffer, (GLenum target, GLuint buffer), target, buffer)
KD_WRAP(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), target, framebuffer)
KD_WRAP(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), target, renderbuffer)
KD_WRAP(void, glBindSampler, (GLuint unit, GLuint sampler), unit, sampler)
KD_WRAP(void, glBindTexture, (GLenum target, GLuint texture), target, texture)
KD_WRAP(void, glBindVertexArray, (GLuint array), array)
KD_WRAP(void, glBlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), r, g, b, a)
KD_WRAP(void, glBlendEquationSeparate, (GLenum rgb, GLenum alpha), rgb, alpha)
KD_WRAP(void, glBlendFuncSeparate, (GLenum sr, GLenum dr, GLenum sa, GLenum da), sr, dr, sa, da)
KD_WRAP(void, glBlitFramebuffer,
        (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask,
         GLenum filter),
        sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter)
KD_WRAP(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), target, size, data, usage)
KD_WRAP(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data), target, offset, size,
        data)
KD_WRAP(GLenum, glCheckFramebufferStatus, (GLenum target), target)
KD_WRAP(void, glClear, (GLbitfield mask), mask)
KD_WRAP(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), r, g, b, a)
KD_WRAP(void, glClearDepth, (GLdouble depth), depth)
KD_WRAP(void, glClearStencil, (GLint s), s)
KD_WRAP(GLenum, glClientWaitSync, (GLsync sync, GLbitfield flags, GLuint64 timeout), sync, flags, timeout)
KD_WRAP(void, glColorMaski, (GLuint i, GLboolean r, GLboolean g, GLboolean b, GLboolean a), i, r, g, b, a)
KD_WRAP(void, glCompileShader, (GLuint shader), shader)
KD_WRAP(void, glCompressedTexImage2D,
        (GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border, GLsizei size, const void* data),
        target, level, internal, w, h, border, size, data)
KD_WRAP(void, glCompressedTexSubImage2D,
        (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLsizei size,
         const void* data),
        target, level, x, y, w, h, format, size, data)
KD_WRAP(void, glCopyBufferSubData, (GLenum rt, GLenum wt, GLintptr ro, GLintptr wo, GLsizeiptr size), rt, wt, ro, wo,
        size)
KD_WRAP(GLuint, glCreateProgram, (void))
KD_WRAP(GLuint, glCreateShader, (GLenum type), type)
KD_WRAP(void, glCullFace, (GLenum mode), mode)
KD_WRAP(void, glDebugMessageCallback, (GLDEBUGPROC callback, const void* user), callback, user)
KD_WRAP(void, glDeleteBuffers, (GLsizei n, const GLuint* names), n, names)
KD_WRAP(void, glDeleteFramebuffers, (GLsizei n, const GLuint* names), n, names)
KD_WRAP(void, glDeleteProgram, (GLuint program), program)
KD_WRAP(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* names), n, names)
KD_WRAP(void, glDeleteSamplers, (GLsizei n, const GLuint* names), n, names)
KD_WRAP(void, glDeleteShader, (GLuint shader), shader)
KD_WRAP(void, glDeleteSync, (GLsync sync), sync)
KD_WRAP(void, glDeleteTextures, (GLsizei n, const GLuint* names), n, names)
KD_WRAP(void, glDeleteVertexArrays, (GLsizei n, const GLuint* names), n, names)
KD_WRAP(void, glDepthFunc, (GLenum func), func)
KD_WRAP(void, glDepthMask, (GLboolean flag), flag)
KD_WRAP(void, glDepthRange, (GLdouble n, GLdouble f), n, f)
KD_WRAP(void, glDisable, (GLenum cap), cap)
KD_WRAP(void, glDisableVertexAttribArray, (GLuint index), index)
KD_WRAP(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), mode, first, count)
KD_WRAP(void, glDrawBuffer, (GLenum buf), buf)
KD_WRAP(void, glDrawBuffers, (GLsizei n, const GLenum* bufs), n, bufs)
KD_WRAP(void, glDrawElementsBaseVertex, (GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base),
        mode, count, type, indices, base)
KD_WRAP(void, glEnable, (GLenum cap), cap)
KD_WRAP(void, glEnableVertexAttribArray, (GLuint index), index)
KD_WRAP(GLsync, glFenceSync, (GLenum condition, GLbitfield flags), condition, flags)
KD_WRAP(void, glFinish, (void))
KD_WRAP(void, glFlush, (void))
KD_WRAP(void, glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rbtarget, GLuint rb), target,
        attachment, rbtarget, rb)
KD_WRAP(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),
        target, attachment, textarget, texture, level)
KD_WRAP(void, glFrontFace, (GLenum mode), mode)
KD_WRAP(void, glGenBuffers, (GLsizei n, GLuint* names), n, names)
KD_WRAP(void, glGenFramebuffers, (GLsizei n, GLuint* names), n, names)
KD_WRAP(void, glGenRenderbuffers, (GLsizei n, GLuint* names), n, names)
KD_WRAP(void, glGenSamplers, (GLsizei n, GLuint* names), n, names)
KD_WRAP(void, glGenTextures, (GLsizei n, GLuint* names), n, names)
KD_WRAP(void, glGenVertexArrays, (GLsizei n, GLuint* names), n, names)
KD_WRAP(void, glGetActiveUniform,
        (GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLchar* name),
        program, index, size, length, count, type, name)
KD_WRAP(GLenum, glGetError, (void))
KD_WRAP(void, glGetIntegerv, (GLenum pname, GLint* data), pname, data)
KD_WRAP(void, glGetProgramInfoLog, (GLuint program, GLsizei size, GLsizei* length, GLchar* log), program, size, length,
        log)
KD_WRAP(void, glGetProgramiv, (GLuint program, GLenum pname, GLint* params), program, pname, params)
KD_WRAP(void, glGetShaderInfoLog, (GLuint shader, GLsizei size, GLsizei* length, GLchar* log), shader, size, length, log)
KD_WRAP(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint* params), shader, pname, params)
KD_WRAP(const GLubyte*, glGetString, (GLenum name), name)
KD_WRAP(const GLubyte*, glGetStringi, (GLenum name, GLuint index), name, index)
KD_WRAP(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), program, name)
KD_WRAP(void, glLinkProgram, (GLuint program), program)
KD_WRAP(void*, glMapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access), target, offset,
        length, access)
KD_WRAP(void, glPixelStorei, (GLenum pname, GLint param), pname, param)
KD_WRAP(void, glPolygonMode, (GLenum face, GLenum mode), face, mode)
KD_WRAP(void, glPolygonOffset, (GLfloat factor, GLfloat units), factor, units)
KD_WRAP(void, glReadBuffer, (GLenum src), src)
KD_WRAP(void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels), x, y, w,
        h, format, type, pixels)
KD_WRAP(void, glRenderbufferStorage, (GLenum target, GLenum internal, GLsizei w, GLsizei h), target, internal, w, h)
KD_WRAP(void, glRenderbufferStorageMultisample, (GLenum target, GLsizei samples, GLenum internal, GLsizei w, GLsizei h),
        target, samples, internal, w, h)
KD_WRAP(void, glSampleMaski, (GLuint index, GLbitfield mask), index, mask)
KD_WRAP(void, glSamplerParameterf, (GLuint sampler, GLenum pname, GLfloat param), sampler, pname, param)
KD_WRAP(void, glSamplerParameterfv, (GLuint sampler, GLenum pname, const GLfloat* param), sampler, pname, param)
KD_WRAP(void, glSamplerParameteri, (GLuint sampler, GLenum pname, GLint param), sampler, pname, param)
KD_WRAP(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), x, y, w, h)
KD_WRAP(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length), shader,
        count, text, length)
KD_WRAP(void, glStencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask), face, func, ref, mask)
KD_WRAP(void, glStencilMask, (GLuint mask), mask)
KD_WRAP(void, glStencilMaskSeparate, (GLenum face, GLuint mask), face, mask)
KD_WRAP(void, glStencilOpSeparate, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass), face, sfail, dpfail,
        dppass)
KD_WRAP(void, glTexImage2D,
        (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type,
         const void* pixels),
        target, level, internal, w, h, border, format, type, pixels)
KD_WRAP(void, glTexImage3D,
        (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLsizei d, GLint border, GLenum format,
         GLenum type, const void* pixels),
        target, level, internal, w, h, d, border, format, type, pixels)
KD_WRAP(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), target, pname, param)
KD_WRAP(void, glTexParameteriv, (GLenum target, GLenum pname, const GLint* params), target, pname, params)
KD_WRAP(void, glTexStorage2D, (GLenum target, GLsizei levels, GLenum internal, GLsizei w, GLsizei h), target, levels,
        internal, w, h)
KD_WRAP(void, glTexStorage3D, (GLenum target, GLsizei levels, GLenum internal, GLsizei w, GLsizei h, GLsizei d),
        target, levels, internal, w, h, d)
KD_WRAP(void, glTexSubImage2D,
        (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
         const void* pixels),
        target, level, x, y, w, h, format, type, pixels)
KD_WRAP(void, glTexSubImage3D,
        (GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLenum format,
         GLenum type, const void* pixels),
        target, level, x, y, z, w, h, d, format, type, pixels)
KD_WRAP(void, glUniform1i, (GLint location, GLint v0), location, v0)
KD_WRAP(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3), location, v0, v1, v2, v3)
KD_WRAP(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value), location, count, value)
KD_WRAP(GLboolean, glUnmapBuffer, (GLenum target), target)
KD_WRAP(void, glUseProgram, (GLuint program), program)
KD_WRAP(void, glVertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), index, x, y, z, w)
KD_WRAP(void, glVertexAttribPointer,
        (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer), index, size,
        type, normalized, stride, pointer)
KD_WRAP(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), x, y, w, h)
