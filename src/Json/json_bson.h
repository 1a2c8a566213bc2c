#pragma once
// The binary document form (.bson): little-endian, no header. An object is a u32 member count and then,
// per member, a u32 key hash, a u8 tag and its payload; an array is a u32 count and tagged elements.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Json/json_value.h"

enum bson_tag_t : uint8_t {
    bson_tag_float = 0,  // f32
    bson_tag_string = 1, // u16 length L, L bytes; the text ends at the first NUL among them
    bson_tag_hash = 2,   // u32
    bson_tag_bool = 3,   // u8, non-zero is true
    bson_tag_none = 4,   // no payload; so is every tag not listed here
    bson_tag_int = 5,    // i32
    bson_tag_object = 6,
    bson_tag_array = 7,
    bson_tag_zero_float = 100, // no payload: float 0.0
    bson_tag_zero_int = 101,   // no payload: int 0
};

// Reads the object at offset 0. Every read is bounded by the buffer: a document that runs past its end,
// claims more entries than its bytes can hold or nests deeper than 256 gives null, and *error (when given)
// says what is wrong and at which byte offset. Bytes after the object are ignored.
std::unique_ptr<json_object_t> json_read_bson(const void* data, size_t size, std::string* error = nullptr);
