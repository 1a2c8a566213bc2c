#include "Json/json_bson.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>


namespace {

class bson_reader_t {
public:
    bson_reader_t(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    bool read_object(json_object_t& o, int depth) {
        if (depth > json_max_depth)
            return fail("nesting deeper than 256");
        uint32_t count = 0;
        if (!read_u32(count))
            return false;
        // A member takes at least a key and a tag: refuse counts the bytes left cannot hold.
        if (count > (size_ - pos_) / 5 || !claim(size_t(count) * 5))
            return fail_count(count);
        o.members.resize(count);
        for (json_member_t& m : o.members) {
            uint32_t key = 0;
            if (!read_u32(key))
                return false;
            m.key = stringhash(key);
            if (!read_tagged(m.value, depth))
                return false;
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool fail(const char* what) {
        char message[128];
        std::snprintf(message, sizeof message, "%s at byte offset %zu", what, pos_);
        error_ = message;
        return false;
    }

    bool fail_count(uint32_t count) {
        char message[128];
        std::snprintf(message, sizeof message, "count %u is more than the %zu bytes left can hold at byte offset %zu",
                      count, size_ - pos_, pos_ - 4);
        error_ = message;
        return false;
    }

    // Every member and element of every container takes bytes of its own, so the least sizes of all counts
    // claimed in one document add up to no more than the document. Checking each count against the bytes
    // left alone lets nested containers claim the same bytes again and allocate far beyond the file.
    bool claim(size_t least_bytes) {
        if (least_bytes > size_ - claimed_)
            return false;
        claimed_ += least_bytes;
        return true;
    }

    bool need(size_t n) {
        if (size_ - pos_ < n)
            return fail("document ends early");
        return true;
    }

    bool read_u32(uint32_t& v) {
        if (!need(4))
            return false;
        v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
            uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }

    bool read_array(json_array_t& a, int depth) {
        if (depth > json_max_depth)
            return fail("nesting deeper than 256");
        uint32_t count = 0;
        if (!read_u32(count))
            return false;
        if (count > size_ - pos_ || !claim(count))
            return fail_count(count);
        a.elements.resize(count);
        for (json_value_t& v : a.elements)
            if (!read_tagged(v, depth))
                return false;
        return true;
    }

    // One tag and its payload; `depth` is that of the container the value sits in.
    bool read_tagged(json_value_t& v, int depth) {
        if (!need(1))
            return false;
        uint8_t tag = data_[pos_++];
        uint32_t word = 0;
        switch (tag) {
        case bson_tag_float:
            if (!read_u32(word))
                return false;
            v.set_float(std::bit_cast<float>(word));
            return true;
        case bson_tag_string: {
            if (!need(2))
                return false;
            size_t length = size_t(data_[pos_]) | size_t(data_[pos_ + 1]) << 8;
            pos_ += 2;
            if (!need(length))
                return false;
            const char* text = reinterpret_cast<const char*>(data_ + pos_);
            const void* nul = std::memchr(text, 0, length);
            v.set_string(std::string_view(text, nul ? size_t(static_cast<const char*>(nul) - text) : length));
            pos_ += length;
            return true;
        }
        case bson_tag_hash:
            if (!read_u32(word))
                return false;
            v.set_hash(word);
            return true;
        case bson_tag_bool:
            if (!need(1))
                return false;
            v.set_bool(data_[pos_++] != 0);
            return true;
        case bson_tag_int:
            if (!read_u32(word))
                return false;
            v.set_int(int32_t(word));
            return true;
        case bson_tag_object:
            return read_object(v.make_object(), depth + 1);
        case bson_tag_array:
            return read_array(v.make_array(), depth + 1);
        case bson_tag_zero_float:
            v.set_float(0.0f);
            return true;
        case bson_tag_zero_int:
            v.set_int(0);
            return true;
        default:
            // Tag 4 and unknown tags carry nothing: the value stays none.
            return true;
        }
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    size_t claimed_ = 0; // the least bytes of every member and element counted so far
    std::string error_;
};

} // namespace

std::unique_ptr<json_object_t> json_read_bson(const void* data, size_t size, std::string* error) {
    auto root = std::make_unique<json_object_t>();
    bson_reader_t reader(data, size);
    if (!reader.read_object(*root, 1)) {
        if (error)
            *error = reader.error();
        return nullptr;
    }
    return root;
}
