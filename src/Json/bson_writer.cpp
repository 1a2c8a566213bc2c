/*
 * Turns a document tree into the tagged little-endian bytes that json_read_bson takes.
 * write_object and write_value call each other down the tree and append to the caller's vector as
 * they go, so a container's count goes out before its entries. The first refusal sets the error
 * text and the calls above it return at once; json_write_bson then cuts the vector back to the
 * length it had on entry.
 */
#include "Json/bson_writer.h"

#include "Json/json_bson.h"

namespace {

class bson_writer_t {
public:
    explicit bson_writer_t(std::vector<uint8_t>& out) : out_(out) {}

    bool write_object(const json_object_t& o, int depth) {
        if (depth > json_max_depth)
            return fail("nesting deeper than 256");
        if (!write_count(o.members.size()))
            return false;
        for (const json_member_t& m : o.members) {
            write_u32(m.key.value);
            if (!write_value(m.value, depth))
                return false;
        }
        return true;
    }

    std::string error;

private:
    bool fail(const char* what) {
        error = what;
        return false;
    }

    void write_u32(uint32_t v) {
        // Low byte first, whatever the machine's own byte order: 0x01020304 goes out as 04 03 02
        // 01.
        out_.push_back(uint8_t(v));
        out_.push_back(uint8_t(v >> 8));
        out_.push_back(uint8_t(v >> 16));
        out_.push_back(uint8_t(v >> 24));
    }

    bool write_count(size_t n) {
        if (n > UINT32_MAX)
            return fail("more than 2^32 - 1 entries in one container");
        write_u32(uint32_t(n));
        return true;
    }

    // Writes the tag, then the payload. `depth` is that of the container holding the value, so a
    // nested container counts as one deeper.
    bool write_value(const json_value_t& v, int depth) {
        switch (v.kind()) {
        case json_kind_float:
            out_.push_back(bson_tag_float);
            write_u32(v.payload());
            return true;
        case json_kind_string: {
            const std::string& s = *v.string();
            // The length goes out in two bytes, low byte first, so 65535 is the most they can
            // hold; a length of 300 becomes 2C 01.
            if (s.size() > 0xFFFF)
                return fail("a string longer than 65535 bytes");
            out_.push_back(bson_tag_string);
            out_.push_back(uint8_t(s.size()));
            out_.push_back(uint8_t(s.size() >> 8));
            out_.insert(out_.end(), s.begin(), s.end());
            return true;
        }
        case json_kind_hash:
            out_.push_back(bson_tag_hash);
            write_u32(v.payload());
            return true;
        case json_kind_bool:
            out_.push_back(bson_tag_bool);
            out_.push_back(v.as_bool() ? 1 : 0);
            return true;
        case json_kind_int:
            out_.push_back(bson_tag_int);
            write_u32(v.payload());
            return true;
        case json_kind_object:
            // A borrowed object whose owner freed it reads as null: it is written as none.
            if (!v.object()) {
                out_.push_back(bson_tag_none);
                return true;
            }
            out_.push_back(bson_tag_object);
            return write_object(*v.object(), depth + 1);
        case json_kind_array: {
            // Objects get this check in write_object; an array's elements are written right here,
            // so the array has to check its own depth.
            if (depth + 1 > json_max_depth)
                return fail("nesting deeper than 256");
            out_.push_back(bson_tag_array);
            const json_array_t& a = *v.array();
            if (!write_count(a.elements.size()))
                return false;
            for (const json_value_t& e : a.elements)
                if (!write_value(e, depth + 1))
                    return false;
            return true;
        }
        case json_kind_null:
        case json_kind_none:
        default:
            out_.push_back(bson_tag_none);
            return true;
        }
    }

    std::vector<uint8_t>& out_;
};

} // namespace

bool json_write_bson(const json_object_t& root, std::vector<uint8_t>& out, std::string* error) {
    // The vector may already hold other bytes, and a failure must drop just what was appended
    // after them.
    size_t start = out.size();
    bson_writer_t writer(out);
    if (!writer.write_object(root, 1)) {
        out.resize(start);
        if (error)
            *error = writer.error;
        return false;
    }
    return true;
}
