/*
 * Implements the in-memory graphics resources: reference counts, pixel and buffer storage, lock
 * rules, and the facts read out of declarations and shaders when they are made. A 2D or cube
 * texture makes one surface per face and level and passes itself as their container, so references
 * and refusals on a level land on the texture; a volume texture keeps plain level records instead.
 * Once its arguments pass, a lock sets a flag, and a lock for writing also moves on a write
 * generation that tells readers to take the bytes again. A level or buffer must be unlocked before
 * it can be locked again.
 */
#include "Platform/Gpu/gpu_objects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_formats.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/sm3_texel_copy.h"

namespace platform {

// ---- references and census

gpu_object_t::gpu_object_t(gpu_kind kind, uint32_t pool, bool counted) : kind_(kind), pool_(pool), counted_(counted) {
    // An uncounted object still takes an id, so id() is set for texture levels and device surfaces
    // too.
    id_ = counted_ ? gpu_internal::register_object(kind, pool) : gpu_internal::next_id();
}

gpu_object_t::~gpu_object_t() {
    // The derived parts are already destroyed at this point, so the backend can use only the base
    // members, such as the kind, the id and its own data pointer.
    if (backend_data_)
        if (gpu_backend_t* backend = gpu_backend())
            backend->object_gone(*this);
    if (counted_)
        gpu_internal::unregister_object(kind_, pool_, id_);
}

uint32_t gpu_object_t::add_ref() {
    // A level surface's own count stays at its initial 1 and plays no part: the texture owns the
    // surface, and a reference to one level keeps the whole texture alive.
    if (container_)
        return container_->add_ref();
    return ++references_;
}

uint32_t gpu_object_t::release() {
    // This may drop the texture's last reference, which deletes this surface along with it, so no
    // member may be touched after the call.
    if (container_)
        return container_->release();
    if (references_ == 0)
        return 0; // a device surface nobody holds
    // Copied to a local because the members are gone after the delete. A device-owned surface
    // rests at 0 instead, and a later add_ref takes it back to 1.
    const uint32_t left = --references_;
    if (left == 0 && !device_owned_)
        delete this;
    return left;
}

uint32_t gpu_object_t::reference_count() const { return container_ ? container_->reference_count() : references_; }

gpu_result gpu_object_t::refuse_call() {
    // A level reports through its texture's counters. Before the counters are set, the refusal is
    // returned without being counted.
    const gpu_object_t* owner = container_ ? container_ : this;
    if (owner->counters_)
        ++owner->counters_->refused;
    return gpu_err_invalid_call;
}

void gpu_object_t::count_misuse(gpu_misuse kind) {
    const gpu_object_t* owner = container_ ? container_ : this;
    if (owner->counters_)
        owner->counters_->count(kind);
}

// ---- surfaces

gpu_surface_t::gpu_surface_t(gpu_kind kind, const gpu_surface_desc_t& desc, gpu_object_t* container, bool counted,
                             bool zero_fill)
    : gpu_object_t(kind, desc.pool, counted), desc_(desc) {
    container_ = container;
    const gpu_format_info_t* info = gpu_format_info(desc.format);
    // Depth and unknown formats skip this block and keep null memory with a pitch and size of 0;
    // lock() refuses such a surface by its missing memory.
    if (info && !info->depth && (info->bits_per_pixel || info->block_bytes)) {
        pitch_ = uint32_t(gpu_row_bytes(*info, desc.width)) + gpu_adapter_config().row_pitch_padding;
        size_ = size_t(pitch_) * gpu_row_count(*info, desc.height);
        // The trailing parentheses zero the bytes; without them the contents are indeterminate,
        // which is why uniform_ is set only for a zero-filled surface.
        memory_.reset(zero_fill ? new uint8_t[size_]() : new uint8_t[size_]);
        if (!info->block_bytes && info->bits_per_pixel % 8 == 0)
            byte_pixels_ = info->bits_per_pixel / 8;
        // Zero bytes are zero in every format: a copy from a fresh surface needs no reading.
        uniform_ = zero_fill && byte_pixels_ != 0;
    }
}

gpu_result gpu_surface_t::get_desc(gpu_surface_desc_t* out) const {
    if (!out)
        return gpu_err_invalid_call;
    *out = desc_;
    return gpu_ok;
}

// The cast relies on a surface's container being a texture, as make_surfaces passes it. A surface
// that stands alone has a null container and gets null here.
gpu_base_texture_t* gpu_surface_t::container_texture() const { return static_cast<gpu_base_texture_t*>(container_); }

gpu_result gpu_surface_t::lock(gpu_locked_rect_t* out, const rect_t* rect, uint32_t flags) {
    const gpu_format_info_t* info = gpu_format_info(desc_.format);
    if (!out || locked_ || !memory_ || !info)
        return refuse_call();
    size_t offset = 0;
    if (rect) {
        // The signs are tested before the casts: with left at least 0 and right above left, right
        // is positive and converts to unsigned unchanged. An empty rectangle is refused too.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            uint32_t(rect->right) > desc_.width || uint32_t(rect->bottom) > desc_.height)
            return refuse_call();
        if (info->block_bytes) {
            // Blocks cover 4x4 pixels, so a lock can start only on a block corner. The right and
            // bottom edges need not be multiples of 4, since small levels end inside a block.
            if (rect->left % 4 || rect->top % 4)
                return refuse_call();
            // With 8-byte blocks, left 8 and top 4 give one block row plus two blocks: pitch_ +
            // 16.
            offset = size_t(rect->top / 4) * pitch_ + size_t(rect->left / 4) * info->block_bytes;
        } else {
            // With 32-bit pixels, left 10 and top 2 give 2 * pitch_ + 40. The multiplication comes
            // before the division by 8, so formats with less than a byte per pixel do not lose
            // their width.
            offset = size_t(rect->top) * pitch_ + size_t(rect->left) * info->bits_per_pixel / 8;
        }
    }
    // State changes only from here on, so a refused lock leaves the surface and its texture as
    // they were.
    locked_ = true;
    if (gpu_base_texture_t* texture = container_texture()) {
        ++texture->locked_levels_;
        if (!(flags & gpu_lock::read_only))
            ++texture->write_generation_;
    }
    out->pitch = int32_t(pitch_);
    // A read-only lock goes through the const bits(), which settles the put-off fills but does not
    // count as a write. The writable form would end the surface's standing as one uniform value.
    uint8_t* pixels = (flags & gpu_lock::read_only) ? const_cast<uint8_t*>(std::as_const(*this).bits()) : bits();
    out->bits = pixels + offset;
    return gpu_ok;
}

gpu_result gpu_surface_t::unlock() {
    if (!locked_)
        return refuse_call();
    locked_ = false;
    if (gpu_base_texture_t* texture = container_texture())
        --texture->locked_levels_;
    return gpu_ok;
}

// ---- textures

gpu_base_texture_t::gpu_base_texture_t(gpu_kind kind, uint32_t pool, uint32_t levels, uint32_t usage, uint32_t format)
    : gpu_object_t(kind, pool, true), levels_(levels), usage_(usage), format_(format) {}

// Appends the surfaces face by face, which fixes the index as face * levels_ + level; surface()
// and place_of() depend on that order. The surfaces stay out of the census because the texture is
// counted for them.
void gpu_base_texture_t::make_surfaces(uint32_t faces, uint32_t width, uint32_t height, bool zero_fill) {
    const gpu_kind surface_kind = (usage_ & gpu_usage::depth_stencil) ? gpu_kind::depth_stencil : gpu_kind::render_target;
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < levels_; ++level) {
            gpu_surface_desc_t d;
            d.format = format_;
            d.type = gpu_rtype::surface;
            d.usage = usage_;
            d.pool = pool();
            d.width = gpu_mip_size(width, level);
            d.height = gpu_mip_size(height, level);
            surfaces_.emplace_back(new gpu_surface_t(surface_kind, d, this, false, zero_fill));
        }
    }
}

gpu_surface_t* gpu_base_texture_t::surface(uint32_t face, uint32_t level) const {
    const size_t index = size_t(face) * levels_ + level;
    // The level needs its own test: with 3 levels, face 0 level 3 would give index 3, which is
    // really face 1 level 0.
    return level < levels_ && index < surfaces_.size() ? surfaces_[index].get() : nullptr;
}

bool gpu_base_texture_t::place_of(const gpu_surface_t* s, uint32_t& face, uint32_t& level) const {
    for (size_t i = 0; i < surfaces_.size(); ++i)
        if (surfaces_[i].get() == s) {
            // Reverses the index: with 3 levels, entry 7 is face 2, level 1. A texture with no
            // levels has no entries, so the division by levels_ is not reached.
            face = uint32_t(i / levels_);
            level = uint32_t(i % levels_);
            return true;
        }
    return false;
}

namespace {

// Textures of the default pool are locked only when dynamic; depth textures never.
bool lockable(const gpu_base_texture_t& t) {
    const gpu_format_info_t* info = gpu_format_info(t.format());
    // Depth formats are given no pixel memory, so there would be nothing to hand out.
    if (!info || info->depth)
        return false;
    return t.pool() != gpu_pool::default_pool || (t.usage() & gpu_usage::dynamic);
}

// Clears the output before looking at the surface, so a caller asking for a missing level gets
// null along with the error. The reference it adds lands on the texture and must be released by
// the caller.
gpu_result surface_reference(gpu_surface_t* s, gpu_surface_t** out) {
    if (!out)
        return gpu_err_invalid_call;
    *out = nullptr;
    if (!s)
        return gpu_err_invalid_call;
    s->add_ref();
    *out = s;
    return gpu_ok;
}

} // namespace

gpu_texture_t::gpu_texture_t(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, bool zero_fill)
    : gpu_base_texture_t(gpu_kind::texture, pool, levels, usage, format) {
    make_surfaces(1, width, height, zero_fill);
}

gpu_result gpu_texture_t::get_level_desc(uint32_t level, gpu_surface_desc_t* out) const {
    const gpu_surface_t* s = surface(0, level);
    return s ? s->get_desc(out) : gpu_err_invalid_call;
}

gpu_result gpu_texture_t::get_surface_level(uint32_t level, gpu_surface_t** out) {
    return surface_reference(surface(0, level), out);
}

gpu_result gpu_texture_t::lock_rect(uint32_t level, gpu_locked_rect_t* out, const rect_t* rect, uint32_t flags) {
    gpu_surface_t* s = surface(0, level);
    // Refused on the texture itself, since there may be no surface to ask. Refusals inside
    // s->lock() reach the same counters through the container.
    if (!s || !lockable(*this))
        return refuse_call();
    return s->lock(out, rect, flags);
}

gpu_result gpu_texture_t::unlock_rect(uint32_t level) {
    gpu_surface_t* s = surface(0, level);
    return s ? s->unlock() : refuse_call();
}

gpu_cube_texture_t::gpu_cube_texture_t(uint32_t size, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                       bool zero_fill)
    : gpu_base_texture_t(gpu_kind::cube_texture, pool, levels, usage, format) {
    make_surfaces(6, size, size, zero_fill);
}

gpu_result gpu_cube_texture_t::get_level_desc(uint32_t level, gpu_surface_desc_t* out) const {
    // All six faces are made with the same sizes, so face 0 answers for each of them.
    const gpu_surface_t* s = surface(0, level);
    return s ? s->get_desc(out) : gpu_err_invalid_call;
}

gpu_result gpu_cube_texture_t::get_cube_map_surface(uint32_t face, uint32_t level, gpu_surface_t** out) {
    return surface_reference(face < 6 ? surface(face, level) : nullptr, out);
}

gpu_result gpu_cube_texture_t::lock_rect(uint32_t face, uint32_t level, gpu_locked_rect_t* out, const rect_t* rect,
                                         uint32_t flags) {
    gpu_surface_t* s = face < 6 ? surface(face, level) : nullptr;
    if (!s || !lockable(*this))
        return refuse_call();
    return s->lock(out, rect, flags);
}

gpu_result gpu_cube_texture_t::unlock_rect(uint32_t face, uint32_t level) {
    gpu_surface_t* s = face < 6 ? surface(face, level) : nullptr;
    return s ? s->unlock() : refuse_call();
}

// Builds one record per level, with the depth shrinking along with the width and height. No
// surfaces are made, so the inherited surface() and place_of() find nothing in a volume texture.
gpu_volume_texture_t::gpu_volume_texture_t(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                           uint32_t usage, uint32_t format, uint32_t pool, bool zero_fill)
    : gpu_base_texture_t(gpu_kind::volume_texture, pool, levels, usage, format) {
    const gpu_format_info_t* info = gpu_format_info(format);
    volume_levels_.resize(levels);
    for (uint32_t l = 0; l < levels; ++l) {
        level_t& v = volume_levels_[l];
        v.desc = {format, gpu_rtype::volume, usage, pool, gpu_mip_size(width, l), gpu_mip_size(height, l),
                  gpu_mip_size(depth, l)};
        // The level keeps its description but no memory, and lock_box refuses it for that.
        if (!info || info->depth || !(info->bits_per_pixel || info->block_bytes))
            continue;
        v.row_pitch = uint32_t(gpu_row_bytes(*info, v.desc.width)) + gpu_adapter_config().row_pitch_padding;
        // Padding is part of each row, so it is carried into the slice: 16 rows at a pitch of 64
        // make a slice of 1024 bytes, and 4 such slices take 4096.
        v.slice_pitch = v.row_pitch * gpu_row_count(*info, v.desc.height);
        v.size = size_t(v.slice_pitch) * v.desc.depth;
        v.memory.reset(zero_fill ? new uint8_t[v.size]() : new uint8_t[v.size]);
    }
}

gpu_result gpu_volume_texture_t::get_level_desc(uint32_t level, gpu_volume_desc_t* out) const {
    if (level >= volume_levels_.size() || !out)
        return gpu_err_invalid_call;
    *out = volume_levels_[level].desc;
    return gpu_ok;
}

gpu_result gpu_volume_texture_t::lock_box(uint32_t level, gpu_locked_box_t* out, const gpu_box_t* box,
                                          uint32_t flags) {
    if (level >= volume_levels_.size() || !out || !lockable(*this))
        return refuse_call();
    level_t& v = volume_levels_[level];
    const gpu_format_info_t* info = gpu_format_info(format_);
    if (v.locked || !v.memory || !info)
        return refuse_call();
    size_t offset = 0;
    if (box) {
        if (box->left >= box->right || box->top >= box->bottom || box->front >= box->back ||
            box->right > v.desc.width || box->bottom > v.desc.height || box->back > v.desc.depth)
            return refuse_call();
        if (info->block_bytes) {
            if (box->left % 4 || box->top % 4)
                return refuse_call();
            offset = size_t(box->top / 4) * v.row_pitch + size_t(box->left / 4) * info->block_bytes;
        } else {
            offset = size_t(box->top) * v.row_pitch + size_t(box->left) * info->bits_per_pixel / 8;
        }
        // Whole slices are skipped on top of the offset within one slice: front 2 adds 2 *
        // slice_pitch.
        offset += size_t(box->front) * v.slice_pitch;
    }
    v.locked = true;
    // There is no surface to do this bookkeeping, so the volume texture updates the count and the
    // write generation itself; unlock_box takes the count back down.
    ++locked_levels_;
    if (!(flags & gpu_lock::read_only))
        ++write_generation_;
    out->row_pitch = int32_t(v.row_pitch);
    out->slice_pitch = int32_t(v.slice_pitch);
    out->bits = v.memory.get() + offset;
    return gpu_ok;
}

gpu_result gpu_volume_texture_t::unlock_box(uint32_t level) {
    if (level >= volume_levels_.size() || !volume_levels_[level].locked)
        return refuse_call();
    volume_levels_[level].locked = false;
    --locked_levels_;
    return gpu_ok;
}

// ---- buffers

gpu_buffer_object_t::gpu_buffer_object_t(gpu_kind kind, uint32_t length, uint32_t usage, uint32_t pool)
    : gpu_object_t(kind, pool, true), bytes_(length), usage_(usage), written_(length) {}

// The full path behind the inline lock(), reached by any lock that is not a plain no-overwrite
// append and by those about to be refused. The lock counter moves before the checks, so refused
// locks are included in it.
gpu_result gpu_buffer_object_t::lock_by_rule(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
    if (!out)
        return refuse_call();
    *out = nullptr;
    if (counters_)
        ++counters_->locks;
    // Summed in 64 bits so a large offset cannot wrap: 0xFFFFFFF0 + 0x20 gives 0x100000010 and is
    // refused, where 32 bits would give 0x10. Size 0 means up to the end of the buffer, which is
    // why the offset is also tested by itself below.
    const uint64_t end = size ? uint64_t(offset) + size : bytes_.size();
    const bool discard = flags & gpu_lock::discard;
    if (locked_ || end > bytes_.size() || offset > bytes_.size() || (discard && !(usage_ & gpu_usage::dynamic)) ||
        (discard && (flags & gpu_lock::no_overwrite)))
        return refuse_call();
    // An injected failure returns the error without counting a refusal, and leaves the buffer
    // unlocked with its records unchanged.
    if (gpu_faults().fail_lock)
        return gpu_err_invalid_call;
    last_lock = {offset, size, flags};
    ++lock_count;
    // Forgotten before the new range is marked, so the marks hold only what this and later locks
    // write. The bytes themselves are not cleared by a discard.
    if (discard)
        written_.clear();
    // Over what was written since the discard, a no-overwrite lock would race the device's reads.
    if (!(flags & gpu_lock::read_only) && written_.mark(offset, uint32_t(end)) && (flags & gpu_lock::no_overwrite))
        count_misuse(gpu_misuse::overwrite);
    // Widens the range a backend will collect with take_written(). A lock with neither discard nor
    // no-overwrite marks it synchronised; a read-only lock adds nothing, though it has moved
    // lock_count on.
    if (!(flags & gpu_lock::read_only))
        note_written(offset, uint32_t(end), discard, !discard && !(flags & gpu_lock::no_overwrite));
    locked_ = true;
    *out = bytes_.data() + offset;
    return gpu_ok;
}

gpu_vertex_buffer_t::gpu_vertex_buffer_t(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
    : gpu_buffer_object_t(gpu_kind::vertex_buffer, length, usage, pool), fvf_(fvf) {}

gpu_index_buffer_t::gpu_index_buffer_t(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool)
    : gpu_buffer_object_t(gpu_kind::index_buffer, length, usage, pool), format_(format) {}

// Rescans only when the buffer's generation or the asked range differs from the remembered one.
// The range is not checked here and must lie inside the buffer. The generation moves at the lock,
// not the unlock, so ask only after the writing is done.
void gpu_index_buffer_t::index_bounds(uint32_t start, uint32_t count, uint32_t& lowest, uint32_t& highest) {
    bounds_t& b = bounds_;
    if (b.generation != write_generation() || b.start != start || b.count != count) {
        // The starting values are reversed so the first index replaces both: 5, 2, 9 end as 2 and
        // 9. A count of 0 leaves them reversed, with lowest above highest.
        b = {write_generation(), start, count, UINT32_MAX, 0};
        // start counts indices, not bytes: start 6 is byte 12 with 16-bit indices and byte 24 with
        // 32-bit ones.
        const uint8_t* at = bytes() + size_t(start) * index_size();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index;
            if (format_ == gpu_fmt::index32) {
                std::memcpy(&index, at + size_t(i) * 4, 4);
            } else {
                uint16_t word;
                std::memcpy(&word, at + size_t(i) * 2, 2);
                index = word;
            }
            b.lowest = std::min(b.lowest, index);
            b.highest = std::max(b.highest, index);
        }
    }
    lowest = b.lowest;
    highest = b.highest;
}

// ---- declarations and shaders

gpu_vertex_declaration_t::gpu_vertex_declaration_t(std::vector<gpu_vertex_element_t> elements)
    : gpu_object_t(gpu_kind::vertex_declaration, gpu_pool::none, true), elements_(std::move(elements)) {
    static const uint8_t type_bytes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    // A stream's vertex bytes are the furthest end of its elements, not their sum, so gaps count
    // and overlaps do not count twice: 12 bytes at offset 0 and 4 bytes at offset 16 give 20. An
    // element type past the end of the table adds no bytes.
    for (const gpu_vertex_element_t& e : elements_) {
        streams_ |= 1u << e.stream;
        semantics_.add(gpu_semantic_number(e.usage, e.usage_index));
        if (e.stream < gpu_max_streams && e.type < std::size(type_bytes))
            vertex_bytes_[e.stream] = std::max<uint32_t>(vertex_bytes_[e.stream], e.offset + type_bytes[e.type]);
    }
}

// count is only written, never read as a capacity, so out must have room for the elements plus the
// end element. A first call with a null out gives that number.
gpu_result gpu_vertex_declaration_t::get_declaration(gpu_vertex_element_t* out, uint32_t* count) const {
    if (!count)
        return gpu_err_invalid_call;
    *count = uint32_t(elements_.size() + 1);
    if (out) {
        std::copy(elements_.begin(), elements_.end(), out);
        out[elements_.size()] = gpu_decl_end;
    }
    return gpu_ok;
}

gpu_shader_t::gpu_shader_t(gpu_kind kind, std::vector<uint32_t> code)
    : gpu_object_t(kind, gpu_pool::none, true), code_(std::move(code)) {
    const size_t size = code_.size() * 4;
    std::vector<shader_semantic_t> semantics;
    // If the semantics cannot be read, inputs_ stays empty and the shader is still made.
    if (shader_input_semantics_read(code_.data(), size, semantics))
        for (const shader_semantic_t& s : semantics)
            inputs_.add(gpu_semantic_number(s.usage, s.usage_index));
    shader_sampler_registers_read(code_.data(), size, samplers_);
    // The table is a comment the device itself never reads: code whose table is damaged still runs,
    // and names no constants.
    shader_constant_table_data_t table;
    bool found = false;
    if (shader_constant_table_read(code_.data(), size, table, found))
        for (const shader_constant_info_t& c : table.constants)
            if (c.register_set == register_set::float4)
                for (uint32_t r = c.register_index; r < uint32_t(c.register_index) + c.register_count; ++r)
                    float_constants_.add(r);
    // Only pixel shaders are decoded, once at creation. A vertex shader, or code that does not
    // decode, keeps the register at -1.
    if (sm3::program_t program; kind == gpu_kind::pixel_shader && sm3::decode(code_.data(), size, program))
        texel_copy_sampler_ = sm3::texel_copy_sampler(program);
}

gpu_result gpu_shader_t::get_function(void* out, uint32_t* size) const {
    if (!size)
        return gpu_err_invalid_call;
    const uint32_t bytes = uint32_t(code_.size() * 4);
    if (out) {
        // Here size is read as the room in out, unlike the count of get_declaration. When it is
        // too small, nothing is copied and size keeps the caller's value; a null out skips the
        // test and just reports the bytes needed.
        if (*size < bytes)
            return gpu_err_invalid_call;
        std::memcpy(out, code_.data(), bytes);
    }
    *size = bytes;
    return gpu_ok;
}

} // namespace platform
