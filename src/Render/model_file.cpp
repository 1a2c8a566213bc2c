/*
 * Turns a model_file_t into the bytes of a model file and back. Writing appends field after field
 * to one byte vector through writer_t. Reading walks the same fields in the same order through
 * reader_t, so a layout change has to be made on both sides and in the minimum item sizes given to
 * holds(). Counts and name lengths are compared with the bytes left before room is made for what
 * they announce. The first failure ends the read: reader_t records its offset and reason, and
 * model_file_read returns the damaged status.
 */
#include "Render/model_file.h"

#include <cstring>
#include <utility>

namespace {

// ---- writing

class writer_t {
public:
    // Holds a reference, so the vector must outlive the writer; everything is appended after what
    // it already contains.
    explicit writer_t(std::vector<uint8_t>& out) : out_(out) {}

    void bytes(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    // Shifts put the low byte first on any host: 0x01020304 is written as 04 03 02 01.
    void u32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    // Low word first, which makes the eight bytes one little-endian value; read_part copies them
    // straight into the format.
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    // The bit pattern is copied, not converted, so every value, NaNs included, keeps its exact
    // bits.
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void floats(const float* f, size_t n) {
        for (size_t i = 0; i < n; ++i)
            f32(f[i]);
    }
    // A length word, then the characters without a terminator; an empty name is just four zero
    // bytes.
    void name(const std::string& s) {
        u32(uint32_t(s.size()));
        bytes(s.data(), s.size());
    }

private:
    std::vector<uint8_t>& out_;
};

void write_part(writer_t& w, const model_file_part_t& p) {
    w.u32(p.vertex_count);
    w.u64(p.format);
    // The size word is written even when there are no vertices, but the bytes are then left out.
    // read_part follows the same rule, so both must change together.
    w.u32(uint32_t(p.vertex_data.size()));
    if (p.vertex_count != 0)
        w.bytes(p.vertex_data.data(), p.vertex_data.size());
    w.u32(uint32_t(p.indices.size()));
    w.u32(p.index_word);
    for (uint16_t i : p.indices)
        w.bytes(&i, 2); // little-endian host, as the game
    w.name(p.material);
    w.u32(uint32_t(p.bindings.size()));
    for (const model_file_binding_t& b : p.bindings) {
        w.name(b.sampler);
        w.name(b.texture);
    }
    w.u32(uint32_t(p.bones.size()));
    for (const qor3d::mesh_bone_t& b : p.bones) {
        w.floats(&b.offset.m[0][0], 16);
        w.u32(b.node);
    }
}

void write_mesh(writer_t& w, const model_file_mesh_t& m) {
    w.floats(&m.bounds.min.x, 3);
    w.floats(&m.bounds.max.x, 3);
    w.u32(uint32_t(m.parts.size()));
    for (const model_file_part_t& p : m.parts)
        write_part(w, p);
}

// Treats a key as a run of floats starting at x, so T may hold nothing but floats, without
// padding; a key of three floats takes 12 bytes.
template <class T>
void write_keys(writer_t& w, const std::vector<T>& keys) {
    w.u32(uint32_t(keys.size()));
    for (const T& k : keys)
        w.floats(&k.x, sizeof(T) / 4);
}

// ---- reading

class reader_t {
public:
    reader_t(const void* data, size_t size, model_file_error_t* error)
        : p_(static_cast<const uint8_t*>(data)), size_(size), error_(error) {}

    size_t at() const { return at_; }
    // Cannot wrap below zero, because at_ only moves forward after a check against this value.
    size_t left() const { return size_ - at_; }

    // Returns false so that a caller can record the error and give up in one statement. A null
    // error pointer drops the details but not the failure.
    bool fail(size_t offset, std::string reason) {
        if (error_) {
            error_->offset = offset;
            error_->reason = std::move(reason);
        }
        return false;
    }
    // Compares n with what is left rather than adding it to the position, so a huge n cannot
    // overflow the test. On failure the position stays put, and the error offset is where the item
    // begins.
    bool bytes(void* out, size_t n, const std::string& what) {
        if (n > left())
            return fail(at_, "the file ends in " + what);
        // An empty vector may hand over a null pointer with n of 0, which memcpy must not be
        // given.
        if (out && n)
            std::memcpy(out, p_ + at_, n);
        at_ += n;
        return true;
    }
    bool u32(uint32_t& v, const std::string& what) {
        uint8_t b[4] = {};
        if (!bytes(b, 4, what))
            return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    // Copies the file's bytes straight into the floats, which relies on a little-endian host.
    bool floats(float* f, size_t n, const std::string& what) { return bytes(f, 4 * n, what); }
    // A count just read (at `count_at`) of items of `unit` bytes each must fit in what is left.
    bool holds(uint64_t count, uint64_t unit, size_t count_at, const std::string& what) {
        // The unit is the smallest size an item can have, so passing does not prove that all items
        // fit, only that the count is not absurd before a resize. With 100 bytes left, 12 items of
        // 8 bytes pass and 13 fail. The 64-bit product of a 32-bit count and these small units
        // cannot overflow.
        if (count * unit <= left())
            return true;
        return fail(count_at, what + " " + std::to_string(count) + " passes the end of the file");
    }
    bool name(std::string& s, const std::string& what) {
        uint32_t length = 0;
        const size_t length_at = at_;
        if (!u32(length, what))
            return false;
        // The error points at the length word, not at the text after it.
        if (length > left())
            return fail(length_at, what + " of " + std::to_string(length) + " bytes passes the end of the file");
        s.assign(reinterpret_cast<const char*>(p_ + at_), length);
        at_ += length;
        return true;
    }

private:
    const uint8_t* p_;
    size_t size_;
    size_t at_ = 0;
    model_file_error_t* error_;
};

// A bone's node number and the file offset of that number, set aside by read_part so that
// model_file_read can check it against the node count and still report its place.
struct bone_at_t {
    uint32_t node;
    size_t offset;
};

bool read_part(reader_t& r, model_file_part_t& p, const std::string& where, std::vector<bone_at_t>& bones_at) {
    uint32_t size = 0, index_count = 0, binding_count = 0, bone_count = 0;
    if (!r.u32(p.vertex_count, where + " vertex count") || !r.bytes(&p.format, 8, where + " vertex format"))
        return false;
    const size_t size_at = r.at();
    if (!r.u32(size, where + " vertex data size"))
        return false;
    if (p.vertex_count != 0) {
        const uint64_t length = uint64_t(p.vertex_count) * vertex_format_stride(p.format);
        // The vertex count lies 12 bytes before the size word: 4 for itself and 8 for the format.
        if (length > r.left())
            return r.fail(size_at - 12, where + ": " + std::to_string(p.vertex_count) + " vertices of " +
                                            std::to_string(vertex_format_stride(p.format)) +
                                            " bytes pass the end of the file");
        if (size > r.left())
            return r.fail(size_at, where + " vertex data of " + std::to_string(size) +
                                       " bytes passes the end of the file");
        p.vertex_data.resize(size);
        r.bytes(p.vertex_data.data(), size, where + " vertex data");
    }
    // Base for the error offsets below: the indices start 8 bytes on, after the count and
    // index_word, so index 3 lies at index_at + 14.
    const size_t index_at = r.at();
    if (!r.u32(index_count, where + " index count") || !r.u32(p.index_word, where + " index block"))
        return false;
    // A part without vertices can have no indices either, since even index 0 fails the test
    // against a vertex count of 0.
    if (index_count != 0) {
        if (!r.holds(index_count, 2, index_at, where + " index count"))
            return false;
        p.indices.resize(index_count);
        r.bytes(p.indices.data(), size_t(index_count) * 2, where + " indices");
        // An index past the vertices would have the device read past the vertex buffer.
        for (size_t i = 0; i < p.indices.size(); ++i)
            if (p.indices[i] >= p.vertex_count)
                return r.fail(index_at + 8 + 2 * i, where + ": index " + std::to_string(p.indices[i]) +
                                                        " reaches past its " + std::to_string(p.vertex_count) +
                                                        " vertices");
    }
    if (!r.name(p.material, where + " material name"))
        return false;
    const size_t bindings_at = r.at();
    // The 8 bytes are the two length words of a binding whose names are both empty.
    if (!r.u32(binding_count, where + " binding count") || !r.holds(binding_count, 8, bindings_at, where + " binding count"))
        return false;
    p.bindings.resize(binding_count);
    for (uint32_t i = 0; i < binding_count; ++i) {
        const std::string b = where + " binding " + std::to_string(i);
        if (!r.name(p.bindings[i].sampler, b + " sampler name") || !r.name(p.bindings[i].texture, b + " texture name"))
            return false;
    }
    const size_t bones_count_at = r.at();
    // A bone is 16 floats and a node word, 64 + 4 = 68 bytes. The size is fixed, so this check
    // covers the whole array and the loop below need not test its reads.
    if (!r.u32(bone_count, where + " bone count") || !r.holds(bone_count, 68, bones_count_at, where + " bone count"))
        return false;
    p.bones.resize(bone_count);
    for (qor3d::mesh_bone_t& b : p.bones) {
        const size_t bone_at = r.at();
        r.floats(&b.offset.m[0][0], 16, where + " bones");
        r.u32(b.node, where + " bones");
        bones_at.push_back({b.node, bone_at + 64});
    }
    return true;
}

bool read_mesh(reader_t& r, model_file_mesh_t& m, const std::string& where, std::vector<bone_at_t>& bones_at) {
    uint32_t part_count = 0;
    if (!r.floats(&m.bounds.min.x, 3, where + " bounds") || !r.floats(&m.bounds.max.x, 3, where + " bounds"))
        return false;
    const size_t count_at = r.at();
    // The smallest part is nine words, 36 bytes: vertex count, two for the format, data size,
    // index count, index_word, and the material length, binding count and bone count, each 0.
    if (!r.u32(part_count, where + " part count") || !r.holds(part_count, 36, count_at, where + " part count"))
        return false;
    m.parts.resize(part_count);
    for (uint32_t i = 0; i < part_count; ++i)
        if (!read_part(r, m.parts[i], where + " part " + std::to_string(i), bones_at))
            return false;
    return true;
}

// Reads the keys in one copy over the vector's memory, so T must be laid out exactly as write_keys
// stores it.
template <class T>
bool read_keys(reader_t& r, std::vector<T>& keys, const std::string& what) {
    uint32_t count = 0;
    const size_t count_at = r.at();
    if (!r.u32(count, what + " count") || !r.holds(count, sizeof(T), count_at, what + " count"))
        return false;
    keys.resize(count);
    return r.bytes(keys.data(), size_t(count) * sizeof(T), what);
}

bool read_animations(reader_t& r, std::vector<model_file_animation_t>& animations) {
    uint32_t count = 0;
    const size_t count_at = r.at();
    // At least 16 bytes per animation: name length, rate, length and track count.
    if (!r.u32(count, "the animation count") || !r.holds(count, 16, count_at, "the animation count"))
        return false;
    animations.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        model_file_animation_t& a = animations[i];
        const std::string where = "animation " + std::to_string(i);
        uint32_t track_count = 0;
        if (!r.name(a.name, where + " name") || !r.floats(&a.rate, 1, where + " rate") ||
            !r.floats(&a.length, 1, where + " length"))
            return false;
        const size_t tracks_at = r.at();
        // Also 16 bytes, for a track's node word and its three key counts.
        if (!r.u32(track_count, where + " track count") || !r.holds(track_count, 16, tracks_at, where + " track count"))
            return false;
        a.tracks.resize(track_count);
        for (uint32_t t = 0; t < track_count; ++t) {
            model_file_track_t& track = a.tracks[t];
            const std::string tw = where + " track " + std::to_string(t);
            if (!r.u32(track.node, tw + " node") || !read_keys(r, track.positions, tw + " position") ||
                !read_keys(r, track.rotations, tw + " rotation") || !read_keys(r, track.scales, tw + " scale"))
                return false;
        }
    }
    return true;
}

} // namespace

std::vector<uint8_t> model_file_write(const model_file_t& model) {
    std::vector<uint8_t> out;
    writer_t w(out);
    w.u32(model.version);
    w.u32(uint32_t(model.nodes.size()));
    for (const model_file_node_t& n : model.nodes) {
        w.u32(n.mesh ? 1 : 0);
        if (n.mesh)
            write_mesh(w, *n.mesh);
        w.name(n.name);
        w.floats(&n.local.m[0][0], 16);
        w.u32(n.subtree);
        w.u32(n.parent);
    }
    // An animation set can be present yet empty: has_animations then writes the word 1 and a count
    // of 0, and reading gives the flag back. A filled list is written even when the flag is false.
    const bool animated = model.has_animations || !model.animations.empty();
    w.u32(animated ? 1 : 0);
    if (animated) {
        w.u32(uint32_t(model.animations.size()));
        for (const model_file_animation_t& a : model.animations) {
            w.name(a.name);
            w.f32(a.rate);
            w.f32(a.length);
            w.u32(uint32_t(a.tracks.size()));
            for (const model_file_track_t& t : a.tracks) {
                w.u32(t.node);
                write_keys(w, t.positions);
                write_keys(w, t.rotations);
                write_keys(w, t.scales);
            }
        }
    }
    return out;
}

// Resets the output first; after a failure it holds whatever was read up to that point, so callers
// must go by the status. The error is filled in only for damaged, not for other_version, where
// out.version tells which version was found.
model_file_status model_file_read(const void* data, size_t size, model_file_t& out, model_file_error_t* error) {
    out = model_file_t();
    reader_t r(data, size, error);
    if (!r.u32(out.version, "the version"))
        return model_file_status::damaged;
    if (out.version != 8)
        return model_file_status::other_version;
    uint32_t node_count = 0;
    // The count sits at offset 4, after the version. The smallest node takes 80 bytes: mesh word,
    // name length, 64 for the matrix, subtree word and parent.
    if (!r.u32(node_count, "the node count") || !r.holds(node_count, 80, 4, "the node count"))
        return model_file_status::damaged;
    out.nodes.resize(node_count);
    std::vector<bone_at_t> bones_at;
    for (uint32_t i = 0; i < node_count; ++i) {
        model_file_node_t& n = out.nodes[i];
        const std::string where = "node " + std::to_string(i);
        uint32_t has_mesh = 0;
        if (!r.u32(has_mesh, where + " mesh word"))
            return model_file_status::damaged;
        // The mesh is created only when the word is not 0, and any other value counts as present;
        // writing it back gives 1.
        if (has_mesh != 0 && !read_mesh(r, n.mesh.emplace(), where + " mesh", bones_at))
            return model_file_status::damaged;
        if (!r.name(n.name, where + " name") || !r.floats(&n.local.m[0][0], 16, where + " matrix") ||
            !r.u32(n.subtree, where + " subtree word"))
            return model_file_status::damaged;
        const size_t parent_at = r.at();
        if (!r.u32(n.parent, where + " parent"))
            return model_file_status::damaged;
        // Parents must come before their children, so that one pass down the array can build world
        // matrices. Node 3 may name 0, 1 or 2; 3 or 0xFFFFFFFF fails. Node 0, the root, may hold
        // any value.
        if (i > 0 && n.parent >= i) {
            r.fail(parent_at, where + ": its parent " + std::to_string(n.parent) + " is not an earlier node");
            return model_file_status::damaged;
        }
    }
    // Bones may name nodes later in the file than their own mesh. As this runs after all nodes are
    // read, damage in a node is reported ahead of a bad bone.
    for (const bone_at_t& b : bones_at)
        if (b.node >= node_count) {
            r.fail(b.offset, "a bone names node " + std::to_string(b.node) + " of " + std::to_string(node_count));
            return model_file_status::damaged;
        }
    uint32_t has_animations = 0;
    if (!r.u32(has_animations, "the animation word"))
        return model_file_status::damaged;
    out.has_animations = has_animations != 0;
    if (out.has_animations && !read_animations(r, out.animations))
        return model_file_status::damaged;
    return model_file_status::ok;
}

// Passes a C string, so characters after an embedded zero, which a name read from a file can
// contain, do not affect the hash.
stringhash model_file_name_hash(const std::string& name) { return stringhash(name.c_str()); }
