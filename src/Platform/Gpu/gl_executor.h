#pragma once
// The OpenGL 3.3 core backend of the graphics device: it carries out in GL what the device accepted,
// reading the device's tracked state at each draw, as translation layers keep a state tracker in front
// and translate at draw time. Device objects get GL objects when first used: textures of every format
// the device makes (S3TC blocks as GL takes them, or decoded where it cannot), cube and volume
// textures, whose pixels are taken again after a write into the storage made at first (a texture
// written every frame makes none anew); vertex and index buffers, whose written bytes
// are taken at the next draw that reads them; declarations as vertex attribute formats; shaders from
// the program their code carries (Platform/Gpu/shader_program.h), else from their token stream
// translated (gl_shader_source.h), linked in the pairs the draws use (each pair's texts made to link
// as the platform pairs the stages, gl_varyings.h: an input no output writes reads 0, flat shading
// takes a triangle's colours from its first vertex), a target the pixel shader writes nothing to
// keeping its pixels;
// render targets and depth surfaces as framebuffer attachments; the back buffer as a renderbuffer, so
// that pictures, tests and a window read one image. The platform's conventions are converted in
// gl_conventions.h.
//
// Every state the device takes is carried out as the platform's drivers carry it out, or the adapter
// answers no to it (limit_caps, multisample_types, generates_mipmaps): one applier per state in
// gl_draw.cpp. A draw carries out only what changed since the last one: a group of render states where
// the device says one of them was set since (gpu_device_t::take_changes), a unit's sampler where its
// stage's sampler states were, the vertex layout where the program or the declaration is another; what
// a clear or a copy sets of a group's GL state makes the next draw set the group again. Draws of points take their size from the state or the vertex shader's output, clamped,
// and with point sprites every texture coordinate runs over the point; lines draw their last pixel
// while LASTPIXEL asks (a point on it); a texture of a plain depth format compares when read (a program
// variant declares its sampler a shadow sampler, from the token stream where the code carries a program
// of ours); a texture that makes its own smaller levels (AUTOGENMIPMAP) makes them from level 0 before
// it is next sampled after level 0 changed (written, or drawn into); transformed vertices (POSITIONT)
// are drawn without the vertex shader (gl_transformed.h).
//
// What it cannot carry out it says once on standard error, naming what: a shader with neither a program
// nor a token stream it translates (its draws draw nothing), a program that does not compile or link
// (where the program was translated from a token stream, a fault of the translator, counted), a texture format GL lacks, a
// framebuffer GL refuses. A GL error is reported with the device call that caused it (the driver's
// own message too when the context is a debug context). Errors are read once a frame, at its
// present, and after every call only in a debug context.
//
// A dynamic buffer's discard gives it storage no draw in flight reads, as a driver renames a buffer:
// the buffer's earlier storages are used in turn, each free again once a fence set at the present of
// the frame that last used it has signalled; none is made anew while frames keep up. A present waits
// for the frame eight back a second at most: past that it says so once and goes on, and that frame's
// storages stay unused until a later frame is known to be done.
//
// Pictures: with a folder given, every picture_every-th presented frame is written there as
// frame_NNNNNN.png (N counting every presented frame from 1), and finish() writes the last one.
//
// A window's show: the back buffer turned the right way up onto the window (GL's rows run from the
// bottom) and scaled to it. Where nothing reads the back buffer but the show (no pictures) and a frame
// puts into it only copies of other surfaces and colour fills (the engine's letterboxed present), those
// are carried out onto the window itself at the present, turned and scaled there: the frame is copied
// once, not into the back buffer and again onto the window. Anything else that writes or reads the
// back buffer first carries them out into it.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/Gpu/gl_api.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/gpu_types.h"

namespace platform {

class gpu_base_texture_t;
class gpu_buffer_object_t;
class gpu_shader_t;
class gpu_surface_t;
class gpu_vertex_declaration_t;
struct gpu_caps_t;
struct gpu_device_state_t;
struct gl_format_t;

struct gl_options_t {
    bool debug_output = false; // the context is a debug context: report the driver's messages
    bool decode_s3tc = false;  // decode S3TC blocks even where the context takes them (as where it cannot)
    bool mutable_storage = false; // make textures' storage level by level even where the context makes it
                                  // whole and fixed (glTexStorage), as where it cannot
    bool measure = false;      // time the backend's calls and the driver's share of them (a benchmark's)
    bool translated_shaders = false; // every shader drawn from its token stream translated, the programs
                                     // the code carries passed over (KELODRAV_SHADERS=translated)
    bool without_mirror_once = false; // act as a context without the mirror-once address mode
    std::string pictures;      // a folder for pictures; empty: none
    uint32_t picture_every = 60;
    // Shows presented frames on the window presented to. begin makes the window's own framebuffer
    // the one to draw into and gives its name (0, a window's default framebuffer) and its size in
    // pixels, or says the window cannot be drawn into now; end shows what was drawn (a swap).
    struct window_show_t {
        std::function<bool(window_t* window, GLuint& framebuffer, uint32_t& width, uint32_t& height)> begin;
        std::function<void(window_t* window)> end;
    } show;
};

// What the backend did, for tests and the benchmark.
struct gl_counters_t {
    uint64_t calls = 0;         // GL calls
    uint64_t state_changes = 0; // pieces of GL state set to a new value (bindings included)
    uint64_t draws = 0;
    uint64_t skipped_draws = 0; // draws it could not carry out (see above)
    uint64_t uploads = 0, upload_bytes = 0;
    uint64_t buffer_allocations = 0; // buffers' storage made (a buffer's first, or one more for renaming)
    uint64_t storage_allocations = 0; // textures' and renderbuffers' storage made (each level's where it is
                                      // made level by level)
    uint64_t links = 0;
    uint64_t shaders_translated = 0, shaders_carried = 0; // shaders made from their translated token
                                                          // streams, and from the programs they carry
    // Programs translated from a token stream that GL refused (a fault of the translator, named once
    // each; tests assert none).
    uint64_t translation_faults = 0;
    uint64_t errors = 0; // GL errors (read once a frame; after each call in a debug context) and the
                         // driver's error messages
    uint64_t pictures = 0;
    uint64_t mipmaps_generated = 0; // textures' smaller levels made from level 0 (AUTOGENMIPMAP)
    uint64_t frames = 0; // presents carried out
    uint64_t shown = 0, shown_direct = 0; // frames shown on a window; of them, without the back buffer
    // With measure set: the time spent in the backend's calls from the device, and the part of it
    // inside GL calls (the driver's work on this thread, and its waits).
    bool measuring = false;
    uint64_t backend_ns = 0, driver_ns = 0;
};

class gl_executor_t final : public gpu_backend_t {
public:
    // The context is current on the calling thread, which makes every later call.
    explicit gl_executor_t(gl_options_t options);
    ~gl_executor_t() override;
    gl_executor_t(const gl_executor_t&) = delete;
    gl_executor_t& operator=(const gl_executor_t&) = delete;

    void object_gone(gpu_object_t& object) override;
    void draw(gpu_device_t& device, const gpu_draw_t& draw) override;
    void clear(gpu_device_t& device, uint32_t count, const rect_t* rects, uint32_t flags, uint32_t color, float z,
               uint32_t stencil) override;
    void color_fill(gpu_device_t& device, gpu_surface_t& surface, const rect_t& rect, uint32_t color) override;
    void stretch_rect(gpu_device_t& device, gpu_surface_t& source, const rect_t& source_rect, gpu_surface_t& dest,
                      const rect_t& dest_rect, uint32_t filter) override;
    void present(gpu_device_t& device, window_t* window, const rect_t* source, const rect_t* dest) override;
    // Compiles both shaders and links their program now (each once, as a first draw would).
    void prepare_shaders(gpu_device_t& device, gpu_shader_t& vertex, gpu_shader_t& pixel) override;
    // The sample counts GL renders a format's surfaces with exactly.
    uint32_t multisample_types(uint32_t format) const override;
    // Mirror once without the context's mode, anisotropy without its extension, points, textures and
    // volumes larger than GL takes.
    void limit_caps(gpu_caps_t& caps) const override;
    bool generates_mipmaps(uint32_t format) const override;

    // Writes the last presented frame when pictures are kept and it is not written yet.
    void finish();

    // The pixels of a colour surface as 0xAARRGGBB words, its top row first (a multisampled surface
    // resolved); empty for a surface GL does not hold.
    std::vector<uint32_t> read_pixels(gpu_surface_t& surface);
    // The same as four floats a pixel (red, green, blue, alpha), as the surface holds them: unclamped
    // for a float format.
    std::vector<float> read_float_pixels(gpu_surface_t& surface);

    const gl_counters_t& counters() const { return counters_; }
    // A message of a debug context's driver, reported once with the device call being carried out.
    void driver_says(const char* message);

    struct record_t;
    struct program_t;
    struct framebuffer_t;

private:
    // Objects.
    record_t& record(gpu_object_t& object);
    record_t* texture(gpu_base_texture_t* texture);
    void make_texture_storage(gpu_base_texture_t& texture, record_t& r);
    void upload_texture(gpu_base_texture_t& texture, record_t& r);
    void upload_buffer(gpu_buffer_object_t& buffer, record_t& r, GLenum target);
    void rename_buffer(record_t& r);
    void bind_copy_write(GLuint buffer);

    // Frames in flight: a fence at each present.
    void fence_frame();
    bool frame_done(uint64_t frame); // every command of that frame is done
    void let_go_oldest_fence();
    void forget_oldest_fence(); // its frame not known to be done
    // translated: the record of the shader's token stream translated, where its code carries a program
    // (the record of that program keeps it).
    record_t* shader(gpu_shader_t* shader, bool vertex, bool translated = false);
    record_t* transformed_vertices(gpu_vertex_declaration_t& declaration);
    // What a draw's program differs by: the shade mode flat (a triangle's colour inputs its first
    // vertex's), point sprites, and the samplers whose textures compare (bits 0-15 the pixel shader's
    // registers, 16-19 the vertex shader's).
    struct variant_t {
        bool flat = false, sprite = false;
        uint32_t compare = 0;
        bool operator==(const variant_t&) const = default;
    };
    program_t* program(gpu_shader_t* vertex, gpu_vertex_declaration_t* transformed, gpu_shader_t* pixel,
                       variant_t variant);
    GLuint compile(record_t& r, const std::string& text, bool vertex);
    void generate_mipmaps(record_t& r);
    void drawn_into(const gpu_surface_t* surface); // its texture's smaller levels are to be made again

    // Targets.
    struct attachment_t {
        GLuint name = 0;
        bool renderbuffer = false;
        GLenum target = GL_TEXTURE_2D; // a texture's target, or the cube face
        GLint level = 0;
        uint32_t format = 0;
        uint32_t samples = 0;
    };
    bool attachment(gpu_surface_t* surface, attachment_t& out);
    GLuint framebuffer(gpu_surface_t* const (&colors)[4], gpu_surface_t* depth);
    GLuint framebuffer_of(gpu_surface_t* surface); // the surface alone
    bool bind_draw_framebuffer(GLuint fbo);
    void forget_framebuffers(const gpu_object_t& object);

    // The window's show (see above). What a deferred copy reads is kept by its GL names, so that it can
    // still be carried out while its surface's texture goes.
    struct back_buffer_op_t {
        const gpu_object_t* owner = nullptr; // what owns a copy's source (its texture, or itself); null: a fill
        GLuint source = 0;                   // the source's framebuffer
        attachment_t source_attachment;
        uint32_t source_width = 0, source_height = 0;
        rect_t source_rect{}, dest_rect{};
        uint32_t filter = 0, color = 0;
    };
    bool deferred_to_show(gpu_device_t& device, const gpu_surface_t& dest) const;
    void write_back_buffer(); // what was left to the show, into the back buffer
    void touches(gpu_device_t& device, const gpu_surface_t* surface);
    void show_and_keep(gpu_device_t& device, window_t* window, uint64_t frame, const rect_t* source,
                       const rect_t* dest);
    // readable: the back buffer single-sampled, or 0 to carry out what was left to the show.
    void show_frame(window_t* window, gpu_surface_t& back, GLuint readable);
    // A copy swap's show: its rectangles (null: whole), the rest of the window keeping what it showed.
    void show_copy(window_t* window, gpu_surface_t& back, GLuint readable, const rect_t* source, const rect_t* dest);
    void fill(const rect_t& rect, uint32_t color);
    void blit(GLuint from, const attachment_t& sa, uint32_t source_width, uint32_t source_height, bool depth,
              const rect_t& source_rect, GLuint to, const rect_t& dest_rect, uint32_t filter);

    // State.
    void apply_viewport(const gpu_device_state_t& st);
    // written: a bit per colour output the pixel shader writes.
    void apply_render_states(const gpu_device_state_t& st, uint32_t depth_format, uint32_t written);
    // One applier per group of states (gl_draw.cpp).
    void apply_blending(const uint32_t* rs, uint32_t target_format);
    void apply_depth(const uint32_t* rs, bool has_depth);
    void apply_stencil(const uint32_t* rs, uint32_t depth_format); // 0: no depth surface
    void apply_faces_and_fill(const uint32_t* rs);
    void apply_depth_bias(const uint32_t* rs, uint32_t depth_format);
    void apply_colour_writes(const uint32_t* rs, uint32_t written);
    void apply_scissor(const gpu_device_state_t& st);
    void apply_multisampling(const uint32_t* rs);
    // The program's uniforms the states and the viewport give (half pixel, alpha test, packed inputs,
    // point size, the transformed vertices' screen).
    void apply_uniforms(program_t& p, const gpu_device_state_t& st, bool points);
    // The last pixel of each line, drawn as a point where LASTPIXEL asks for it.
    void draw_last_pixels(program_t& p, const gpu_device_state_t& st, const gpu_draw_t& d);
    void bind_textures(const program_t& p, const gpu_device_state_t& st);
    bool bind_vertex_input(const program_t& p, const gpu_device_state_t& st);
    void set_scissor(bool on, GLint x, GLint y, GLsizei w, GLsizei h);
    void set_masks_for_clear();
    void set_clear_color(uint32_t color);
    void write_picture(GLuint fbo, uint32_t width, uint32_t height, uint64_t frame);
    std::vector<uint8_t> read_rgb(GLuint fbo, uint32_t width, uint32_t height);
    // The framebuffer to read a surface's pixels from: its own, or for a multisampled surface a
    // single-sampled copy with its samples resolved (GL reads pixels, and blits turned or scaled, only
    // from a single-sampled framebuffer). The copy's storage is kept for the next resolve of its size.
    GLuint resolved(GLuint fbo, const attachment_t& a, uint32_t width, uint32_t height);
    // That framebuffer bound for reading a colour surface's pixels; 0 when GL holds none.
    GLuint readable(gpu_surface_t& surface);

    // Reports.
    void check_errors(); // in a debug context
    void read_errors();
    void say_once(const std::string& key, const std::string& line);

    gl_options_t options_;
    gl_counters_t counters_;
    bool s3tc_ = false, anisotropy_ = false, mirror_once_ = false, texture_storage_ = false,
         format_query_ = false;
    GLint max_samples_ = 0;
    GLint max_texture_size_ = 0, max_3d_texture_size_ = 0;
    float max_anisotropy_ = 1.0f, max_point_size_ = 1.0f;
    mutable std::map<uint32_t, uint32_t> sample_types_; // by format, asked of GL once
    GLuint last_pixel_indices_ = 0; // the points of a line list's last pixels
    const char* operation_ = "start-up"; // the device call being carried out, for reports
    std::unordered_map<gpu_object_t*, std::unique_ptr<record_t>> records_;
    std::map<std::tuple<const record_t*, const record_t*, bool, bool, uint32_t>, std::unique_ptr<program_t>>
        programs_;
    std::vector<std::unique_ptr<framebuffer_t>> framebuffers_;
    framebuffer_t* last_framebuffer_ = nullptr;
    struct last_program_t {
        const gpu_shader_t* vertex = nullptr;
        const gpu_vertex_declaration_t* transformed = nullptr;
        const gpu_shader_t* pixel = nullptr;
        variant_t variant;
        program_t* program = nullptr;
    } last_program_;
    std::vector<std::string> said_;
    GLuint vertex_array_ = 0;
    GLuint samplers_[20] = {};
    std::vector<back_buffer_op_t> deferred_; // the back buffer's copies and fills left to the show
    const gpu_object_t* deferred_back_ = nullptr; // the back buffer they are for, and its framebuffer
    GLuint deferred_back_framebuffer_ = 0;
    bool back_buffer_written_ = false;         // this frame wrote the back buffer otherwise
    GLuint kept_frame_ = 0, kept_framebuffer_ = 0; // the last presented frame, when pictures are kept
    // What a window of a copy swap shows, kept between presents (rectangles change part of it).
    struct window_image_t {
        GLuint renderbuffer = 0, framebuffer = 0;
        uint32_t width = 0, height = 0;
    } window_image_;
    struct resolve_target_t {
        GLuint renderbuffer = 0, framebuffer = 0;
        GLenum format = 0;
        uint32_t width = 0, height = 0;
    } resolve_;
    uint32_t kept_width_ = 0, kept_height_ = 0;
    uint64_t kept_frame_number_ = 0, written_frame_number_ = 0;
    std::vector<uint8_t> scratch_;
    static constexpr size_t max_renamed_storages = 8, max_frame_fences = 8;
    static constexpr GLuint64 fence_wait_ns = 1'000'000'000; // the longest wait for the oldest frame
    struct frame_fence_t {
        uint64_t frame = 0;
        GLsync sync = nullptr;
    };
    std::array<frame_fence_t, max_frame_fences> frame_fences_{}; // a ring, from the oldest
    size_t oldest_fence_ = 0, fences_waiting_ = 0;
    uint64_t completed_frame_ = 0;

    // What GL holds, so that only changes are set. Unknown values force the first setting.
    struct shadow_t;
    std::unique_ptr<shadow_t> gl_;

    // What is carried out again at the next draw (gl_draw.cpp), so that a draw does only what changed
    // since the last: the groups of render states with an applier each (a bit per group), set
    // since, or whose GL state a clear or a copy set otherwise (gl_group, gl_records.h); the sampler
    // slots whose sampler states were set since; the vertex layout, found again where the program's
    // vertex shader or the declaration is another. The device's changes are taken at each draw,
    // everything when another device draws.
    uint32_t stale_groups_ = ~0u;
    uint32_t stale_samplers_ = ~0u;
    const gpu_device_t* last_device_ = nullptr;
    void take_changes(gpu_device_t& device);
    // What the appliers read beside the render states, as last applied.
    struct applied_inputs_t {
        uint32_t target_format = 0, depth_format = 0, written = 0;
        bool has_depth = false;
        rect_t scissor{};
    } applied_inputs_;
    std::array<uint32_t, 20> unit_slots_{}; // the sampler slot each unit's sampler was last set from (+1; 0 none)
    // The program's attributes found in the declaration, while both stay.
    struct vertex_layout_t {
        const record_t* vertex = nullptr;
        uint64_t declaration = 0; // its id (0: none)
        struct attribute_t {
            uint32_t location = 0;
            const gpu_vertex_element_t* element = nullptr; // null: the declaration has none
        };
        std::vector<attribute_t> attributes;
        bool valid = false;
    } layout_;
};

} // namespace platform
