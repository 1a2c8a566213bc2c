#pragma once
// The device objects of the graphics stand-in. Each keeps its contents in memory (texture pixels,
// buffer bytes, declaration elements, shader code), counts its references, and has a line in the
// census while it lives. Objects do not need their device: they may be released after it. Locks
// and unlocks out of order are refused and counted in the device's counters.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gpu/gpu_counters.h"
#include "Platform/Gpu/gpu_faults.h"
#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/written_bytes.h"

namespace platform {

// A set of up to 256 numbers: shader constant registers, or declaration semantics (usage x 16 +
// usage index).
struct gpu_number_set_t {
    std::array<uint64_t, 4> words{};
    void add(uint32_t n) {
        if (n < 256)
            words[n / 64] |= uint64_t(1) << (n % 64);
    }
    bool has(uint32_t n) const { return n < 256 && (words[n / 64] >> (n % 64) & 1); }
    // Whether every number of this set is in `other`.
    bool within(const gpu_number_set_t& other) const {
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] & ~other.words[i])
                return false;
        return true;
    }
    bool empty() const { return !(words[0] | words[1] | words[2] | words[3]); }
};

// The number a semantic has in a gpu_number_set_t.
constexpr uint32_t gpu_semantic_number(uint32_t usage, uint32_t usage_index) { return usage * 16 + usage_index; }

class gpu_object_t {
public:
    gpu_object_t(const gpu_object_t&) = delete;
    gpu_object_t& operator=(const gpu_object_t&) = delete;

    // A texture's level surfaces share the texture's count.
    uint32_t add_ref();
    // The final release deletes the object (the device deletes its own surfaces).
    uint32_t release();
    uint32_t reference_count() const;

    uint64_t id() const { return id_; }
    gpu_kind kind() const { return kind_; }
    uint32_t pool() const { return pool_; }

    // What the drawing backend keeps for the object (gpu_backend.h); null when none does.
    void* backend_data() const { return backend_data_; }
    void set_backend_data(void* data) { backend_data_ = data; }
    // A name for messages, as the platform's debug names are (a shader's entry point); empty unless
    // the program gave one.
    const std::string& debug_name() const { return debug_name_; }
    void set_debug_name(std::string name) { debug_name_ = std::move(name); }

protected:
    // counted: whether the object joins the census (a texture's levels and the device's own
    // surfaces do not).
    gpu_object_t(gpu_kind kind, uint32_t pool, bool counted);
    virtual ~gpu_object_t();

    // Answers invalid-call, counted as a refusal of the device that made the object (a level's
    // texture's device).
    gpu_result refuse_call();
    // The counters of that device; null before the object is handed out.
    gpu_counters_t* owner_counters() const;
    void count_misuse(gpu_misuse kind);

private:
    friend class gpu_device_t;
    gpu_kind kind_;
    uint32_t pool_;
    bool counted_;
    bool device_owned_ = false; // survives a count of 0; its device deletes it
    uint32_t references_ = 1;
    uint64_t id_ = 0;
    void* backend_data_ = nullptr;
    std::string debug_name_;

protected:
    gpu_object_t* container_ = nullptr;
    std::shared_ptr<gpu_counters_t> counters_; // the making device's, set when it hands the object out
};

class gpu_base_texture_t;

// A surface: a render target, a depth-stencil surface, or one level (and face) of a texture.
class gpu_surface_t : public gpu_object_t {
public:
    gpu_result get_desc(gpu_surface_desc_t* out) const;

    const gpu_surface_desc_t& desc() const { return desc_; }
    // Pixels, rows at pitch(); null for depth formats and formats without memory. The pixel work
    // the device put off is done first (settle). Through the writable form the caller may change
    // them, so the surface no longer counts as one value.
    uint8_t* bits();
    const uint8_t* bits() const;
    uint32_t pitch() const { return pitch_; }
    size_t byte_size() const { return size_; }
    // A pixel of a 32-bit colour surface as its stored word; 0 for other formats or outside.
    uint32_t pixel(uint32_t x, uint32_t y) const;

    // Whether every pixel holds one stored value (a fresh surface holds zero bytes; a surface filled
    // whole holds that colour) until something writes it in part: a copy from such a surface is put
    // off as a fill of the copy's rectangle. The value is a colour word on 32-bit colour surfaces, 0
    // (zero bytes) on others.
    bool uniform() const { return uniform_ && pending_count_ == 0; }
    uint32_t uniform_word() const { return uniform_word_; }
    // Fills put off until the pixels are read, the memory's missing one value counted as one.
    uint32_t pending_fills() const { return pending_count_ + (stale_ ? 1 : 0); }
    // Bytes per pixel of a format whose pixels are plain bytes (whole-byte pixels, not blocks) held
    // in memory; 0 for others.
    uint32_t byte_pixels() const { return byte_pixels_; }

    // For the device's clears, colour fills and copies from a uniform surface: a fill of a stored
    // word (zero bytes on formats other than 32-bit colour) over a rectangle inside the surface, put
    // off until the pixels are read. A fill of the whole surface drops every fill before it.
    void fill_later(const rect_t& r, uint32_t word);
    // Does the work put off, in order.
    void settle() const;
    gpu_base_texture_t* container_texture() const;
    bool locked() const { return locked_; }

    // Draws made while this surface was render target 0.
    uint64_t draws = 0;
    // One past its line in the drawing device's per-target counts; 0 before its first draw.
    uint32_t target_draws_line = 0;
    // The values the last clear of this depth-stencil surface wrote.
    float cleared_depth = 0.0f;
    uint32_t cleared_stencil = 0;

private:
    friend class gpu_device_t;
    friend class gpu_base_texture_t;
    friend class gpu_texture_t;
    friend class gpu_cube_texture_t;
    gpu_surface_t(gpu_kind kind, const gpu_surface_desc_t& desc, gpu_object_t* container, bool counted,
                  bool zero_fill = true);

    gpu_result lock(gpu_locked_rect_t* out, const rect_t* rect, uint32_t flags);
    gpu_result unlock();

    struct pending_fill_t {
        rect_t rect;
        uint32_t word = 0;
    };
    static constexpr uint32_t pending_capacity = 8;

    gpu_surface_desc_t desc_;
    std::unique_ptr<uint8_t[]> memory_;
    size_t size_ = 0;
    uint32_t pitch_ = 0;
    uint32_t byte_pixels_ = 0; // bytes per pixel of a fillable format, else 0
    bool locked_ = false;
    bool uniform_ = false;             // every pixel holds uniform_word_, pending fills aside
    uint32_t uniform_word_ = 0;
    mutable bool stale_ = false;       // the memory does not yet hold uniform_word_
    mutable uint32_t pending_count_ = 0;
    pending_fill_t pending_[pending_capacity];
};

class gpu_base_texture_t : public gpu_object_t {
public:
    uint32_t get_level_count() const { return levels_; }
    // The resource type: texture 3, volume texture 4, cube texture 5.
    virtual uint32_t get_type() const = 0;
    uint32_t format() const { return format_; }
    uint32_t usage() const { return usage_; }
    // Whether a level (or face, or slice box) is locked.
    bool locked() const { return locked_levels_ > 0; }
    // Moves on whenever a level's memory may be written (a lock that is not read-only, a writable
    // bits()), so that a backend knows when to take the pixels again.
    uint64_t write_generation() const { return write_generation_; }
    // The face (0 for a 2D texture) and level a surface of this texture is; false for another's.
    bool place_of(const gpu_surface_t* surface, uint32_t& face, uint32_t& level) const;

protected:
    friend class gpu_surface_t;
    gpu_base_texture_t(gpu_kind kind, uint32_t pool, uint32_t levels, uint32_t usage, uint32_t format);
    // Surfaces face by face, each with its levels; a 2D texture has one face.
    void make_surfaces(uint32_t faces, uint32_t width, uint32_t height, bool zero_fill);
    gpu_surface_t* surface(uint32_t face, uint32_t level) const;

    uint32_t levels_;
    uint32_t usage_;
    uint32_t format_;
    uint32_t locked_levels_ = 0;
    uint64_t write_generation_ = 1;
    std::vector<std::unique_ptr<gpu_surface_t>> surfaces_;
};

class gpu_texture_t : public gpu_base_texture_t {
public:
    uint32_t get_type() const override { return gpu_rtype::texture; }
    gpu_result get_level_desc(uint32_t level, gpu_surface_desc_t* out) const;
    // Adds a reference (to the texture) for the caller.
    gpu_result get_surface_level(uint32_t level, gpu_surface_t** out);
    // rect null: the whole level. Not for depth formats, nor for the default pool unless dynamic.
    gpu_result lock_rect(uint32_t level, gpu_locked_rect_t* out, const rect_t* rect, uint32_t flags);
    gpu_result unlock_rect(uint32_t level);

    // A level without a reference, for tests and the image loader; null outside.
    gpu_surface_t* level(uint32_t level) const { return surface(0, level); }

private:
    friend class gpu_device_t;
    gpu_texture_t(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                  bool zero_fill);
};

class gpu_cube_texture_t : public gpu_base_texture_t {
public:
    uint32_t get_type() const override { return gpu_rtype::cube_texture; }
    gpu_result get_level_desc(uint32_t level, gpu_surface_desc_t* out) const;
    // Faces: +X, -X, +Y, -Y, +Z, -Z (0..5).
    gpu_result get_cube_map_surface(uint32_t face, uint32_t level, gpu_surface_t** out);
    gpu_result lock_rect(uint32_t face, uint32_t level, gpu_locked_rect_t* out, const rect_t* rect, uint32_t flags);
    gpu_result unlock_rect(uint32_t face, uint32_t level);

    gpu_surface_t* face_level(uint32_t face, uint32_t level) const { return surface(face, level); }

private:
    friend class gpu_device_t;
    gpu_cube_texture_t(uint32_t size, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                       bool zero_fill);
};

class gpu_volume_texture_t : public gpu_base_texture_t {
public:
    uint32_t get_type() const override { return gpu_rtype::volume_texture; }
    gpu_result get_level_desc(uint32_t level, gpu_volume_desc_t* out) const;
    // box null: the whole level.
    gpu_result lock_box(uint32_t level, gpu_locked_box_t* out, const gpu_box_t* box, uint32_t flags);
    gpu_result unlock_box(uint32_t level);

    struct level_t {
        gpu_volume_desc_t desc;
        uint32_t row_pitch = 0, slice_pitch = 0;
        std::unique_ptr<uint8_t[]> memory;
        size_t size = 0;
        bool locked = false;
    };
    const level_t* level(uint32_t level) const { return level < volume_levels_.size() ? &volume_levels_[level] : nullptr; }

private:
    friend class gpu_device_t;
    gpu_volume_texture_t(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                         uint32_t format, uint32_t pool, bool zero_fill);
    std::vector<level_t> volume_levels_;
};

// Vertex and index buffers: bytes kept, locks recorded.
class gpu_buffer_object_t : public gpu_object_t {
public:
    // offset and size in bytes; size 0 locks from the offset to the end. DISCARD only for dynamic
    // buffers; a locked buffer is not locked again. A no-overwrite lock over bytes written since the
    // last discard is counted as a misuse.
    gpu_result lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
    gpu_result unlock();

    uint32_t size() const { return uint32_t(bytes_.size()); }
    uint32_t usage() const { return usage_; }
    const uint8_t* bytes() const { return bytes_.data(); }
    bool locked() const { return locked_; }
    // Moves on with every lock (a read-only lock too: it is rare, and one more step only makes a
    // reader of the bytes look again).
    uint64_t write_generation() const { return lock_count; }

    struct lock_record_t {
        uint32_t offset = 0, size = 0, flags = 0;
    };
    lock_record_t last_lock;
    uint64_t lock_count = 0;

    // The bytes locked for writing since a backend last took them: [begin, end), empty when begin >=
    // end; discarded when a discard lock came among them.
    struct written_range_t {
        uint32_t begin = UINT32_MAX, end = 0;
        bool discarded = false;
        // A write lock with neither discard nor no-overwrite: it waits for the device's reads of what it
        // writes over.
        bool synchronised = false;
    };
    written_range_t take_written() {
        const written_range_t r = written_range_;
        written_range_ = {};
        return r;
    }

protected:
    gpu_buffer_object_t(gpu_kind kind, uint32_t length, uint32_t usage, uint32_t pool);

private:
    gpu_result lock_by_rule(uint32_t offset, uint32_t size, void** out, uint32_t flags);

    std::vector<uint8_t> bytes_;
    uint32_t usage_;
    bool locked_ = false;
    // The bytes written since the last discard: a no-overwrite lock must not touch them.
    gpu_written_bytes_t written_;
    written_range_t written_range_;

    void note_written(uint32_t begin, uint32_t end, bool discard, bool synchronised) {
        written_range_.begin = begin < written_range_.begin ? begin : written_range_.begin;
        written_range_.end = end > written_range_.end ? end : written_range_.end;
        written_range_.discarded = written_range_.discarded || discard;
        written_range_.synchronised = written_range_.synchronised || synchronised;
    }
};

// Inline: immediate geometry locks the shared dynamic buffer for every batch it writes. Its usual
// lock (no-overwrite, of bytes from where the last write ended, with nothing else written since the
// discard) is answered here; any other lock, and every refusal, goes by the whole rule.
inline gpu_result gpu_buffer_object_t::lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
    if (!out || locked_ || flags != gpu_lock::no_overwrite || size == 0 || uint64_t(offset) + size > bytes_.size() ||
        gpu_faults().fail_lock || !written_.extends(offset)) [[unlikely]]
        return lock_by_rule(offset, size, out, flags);
    if (counters_) [[likely]]
        ++counters_->locks;
    last_lock = {offset, size, flags};
    ++lock_count;
    written_.extend(offset + size);
    note_written(offset, offset + size, false, false);
    locked_ = true;
    *out = bytes_.data() + offset;
    return gpu_ok;
}

inline gpu_result gpu_buffer_object_t::unlock() {
    if (!locked_) [[unlikely]]
        return refuse_call();
    locked_ = false;
    return gpu_ok;
}

class gpu_vertex_buffer_t : public gpu_buffer_object_t {
public:
    uint32_t fvf() const { return fvf_; }

private:
    friend class gpu_device_t;
    gpu_vertex_buffer_t(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool);
    uint32_t fvf_;
};

class gpu_index_buffer_t : public gpu_buffer_object_t {
public:
    uint32_t format() const { return format_; } // INDEX16 or INDEX32
    uint32_t index_size() const { return format_ == gpu_fmt::index32 ? 4 : 2; }

    // The smallest and largest of `count` indices from `start` (inside the buffer). The last range
    // asked is remembered until the buffer is written, so a mesh drawn again is not read again.
    void index_bounds(uint32_t start, uint32_t count, uint32_t& lowest, uint32_t& highest);

private:
    friend class gpu_device_t;
    gpu_index_buffer_t(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool);
    uint32_t format_;
    struct bounds_t {
        uint64_t generation = ~uint64_t(0);
        uint32_t start = 0, count = 0, lowest = 0, highest = 0;
    } bounds_;
};

class gpu_vertex_declaration_t : public gpu_object_t {
public:
    // The elements without the end element.
    const std::vector<gpu_vertex_element_t>& elements() const { return elements_; }
    // Copies the elements and the end element; count receives their number.
    gpu_result get_declaration(gpu_vertex_element_t* out, uint32_t* count) const;
    // Bit s for each stream an element reads.
    uint32_t streams() const { return streams_; }
    // The bytes of one vertex the elements read from a stream (0 for one they do not read).
    uint32_t vertex_bytes(uint32_t stream) const { return stream < vertex_bytes_.size() ? vertex_bytes_[stream] : 0; }
    // The semantics the elements supply (gpu_semantic_number).
    const gpu_number_set_t& semantics() const { return semantics_; }
    // An element of the transformed position (POSITIONT): the vertices are in the target's pixels and
    // pass no vertex processing, the vertex shader unrun.
    bool transformed() const { return semantics_.has(gpu_semantic_number(gpu_declusage::positiont, 0)); }

private:
    friend class gpu_device_t;
    explicit gpu_vertex_declaration_t(std::vector<gpu_vertex_element_t> elements);
    std::vector<gpu_vertex_element_t> elements_;
    uint32_t streams_ = 0;
    std::array<uint32_t, gpu_max_streams> vertex_bytes_{};
    gpu_number_set_t semantics_;
};

// Vertex and pixel shaders keep their code and what it reads: its input semantics, the sampler
// registers it declares and the float constant registers its constant table names.
class gpu_shader_t : public gpu_object_t {
public:
    uint32_t version() const { return code_.empty() ? 0 : code_[0]; }
    const std::vector<uint32_t>& code() const { return code_; }
    // out null: size receives the code's size in bytes.
    gpu_result get_function(void* out, uint32_t* size) const;

    // Input semantics (gpu_semantic_number); a pixel shader's are not checked against declarations.
    const gpu_number_set_t& inputs() const { return inputs_; }
    // Bit s for each sampler register s the code declares.
    uint32_t samplers() const { return samplers_; }
    const gpu_number_set_t& float_constants() const { return float_constants_; }
    // The sampler register whose texel a pixel shader passes on unchanged as its only output
    // (sm3_texel_copy.h); -1 for any other code.
    int32_t texel_copy_sampler() const { return texel_copy_sampler_; }

protected:
    gpu_shader_t(gpu_kind kind, std::vector<uint32_t> code);

private:
    std::vector<uint32_t> code_;
    gpu_number_set_t inputs_;
    uint32_t samplers_ = 0;
    gpu_number_set_t float_constants_;
    int32_t texel_copy_sampler_ = -1;
};

class gpu_vertex_shader_t : public gpu_shader_t {
    friend class gpu_device_t;
    explicit gpu_vertex_shader_t(std::vector<uint32_t> code) : gpu_shader_t(gpu_kind::vertex_shader, std::move(code)) {}
};

class gpu_pixel_shader_t : public gpu_shader_t {
    friend class gpu_device_t;
    explicit gpu_pixel_shader_t(std::vector<uint32_t> code) : gpu_shader_t(gpu_kind::pixel_shader, std::move(code)) {}
};

} // namespace platform
