#pragma once
// What a compiled shader says of itself: its constant table (names, register sets and ranges, sizes,
// defaults) and the semantics of its inputs. Both read damaged code without reading past its end and
// refuse it with invalid-data; the code's size is always given.
#include <cstddef>
#include <cstdint>

#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_bytecode.h"

namespace platform {

// A constant of a table; null for none.
using shader_constant_handle = const void*;

struct shader_constant_table_desc_t {
    const char* creator = nullptr;
    uint32_t version = 0;
    uint32_t constants = 0;
};

struct shader_constant_desc_t {
    const char* name = nullptr;
    uint32_t register_set = 0;
    uint32_t register_index = 0;
    uint32_t register_count = 0;
    uint32_t parameter_class = 0;
    uint32_t parameter_type = 0;
    uint32_t rows = 0, columns = 0, elements = 0, struct_members = 0;
    uint32_t bytes = 0;                 // 4 x rows x columns x elements
    const void* default_value = nullptr; // inside the table, or null when the constant has none
};

class shader_constant_table_t {
public:
    uint32_t add_ref() { return ++references_; }
    uint32_t release();

    // The table as stored in the code (after its 'CTAB' tag).
    const void* get_buffer_pointer() const { return data_.block.data(); }
    uint32_t get_buffer_size() const { return uint32_t(data_.block.size()); }

    gpu_result get_desc(shader_constant_table_desc_t* out) const;
    // The constant at an index of the top level (parent null); null outside. Members of structures
    // are not offered.
    shader_constant_handle get_constant(shader_constant_handle parent, uint32_t index) const;
    shader_constant_handle get_constant_by_name(shader_constant_handle parent, const char* name) const;
    // count: in, the room in out (at least 1); out, the descriptions written (1).
    gpu_result get_constant_desc(shader_constant_handle constant, shader_constant_desc_t* out, uint32_t* count) const;

private:
    friend gpu_result get_shader_constant_table(const void* code, size_t size, shader_constant_table_t** out);
    shader_constant_table_t() = default;
    shader_constant_table_data_t data_;
    uint32_t references_ = 1;
};

// invalid-data for damaged code; not-found when the code holds no constant table.
gpu_result get_shader_constant_table(const void* code, size_t size, shader_constant_table_t** out);

// semantics null: count receives the number of inputs. Else count (in) is the room in semantics
// and receives the number written. At most 64 inputs; more, or damaged code, is invalid-data.
gpu_result get_shader_input_semantics(const void* code, size_t size, shader_semantic_t* semantics, uint32_t* count);

} // namespace platform
