/*
 * Answers questions about compiled shader code through a reference-counted constant table and a
 * list of input semantics. get_shader_constant_table parses the code once into data_, and the
 * table's methods then only look things up there. Handles are addresses of entries in
 * data_.constants, and the reported names, creator and defaults point into data_ too, so they last
 * no longer than the table.
 */
#include "Platform/Gpu/shader_reflection.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace platform {

// Deletes the table when the last reference goes, so the caller must not touch it after a return
// of 0. The count starts at 1, which belongs to whoever received the new table.
uint32_t shader_constant_table_t::release() {
    if (references_ == 0)
        return 0;
    const uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

gpu_result shader_constant_table_t::get_desc(shader_constant_table_desc_t* out) const {
    if (!out)
        return gpu_err_invalid_call;
    out->creator = data_.creator.c_str();
    out->version = data_.version;
    out->constants = uint32_t(data_.constants.size());
    return gpu_ok;
}

shader_constant_handle shader_constant_table_t::get_constant(shader_constant_handle parent, uint32_t index) const {
    if (parent || index >= data_.constants.size())
        return nullptr;
    return &data_.constants[index];
}

shader_constant_handle shader_constant_table_t::get_constant_by_name(shader_constant_handle parent,
                                                                     const char* name) const {
    if (parent || !name)
        return nullptr;
    for (const shader_constant_info_t& c : data_.constants)
        if (c.name == name)
            return &c;
    return nullptr;
}

gpu_result shader_constant_table_t::get_constant_desc(shader_constant_handle constant, shader_constant_desc_t* out,
                                                      uint32_t* count) const {
    const auto* c = static_cast<const shader_constant_info_t*>(constant);
    const std::less<const shader_constant_info_t*> before;
    // Accepts only addresses within the constants array. std::less gives a total order even for
    // pointers to unrelated objects, where the built-in < does not promise one.
    const bool ours = !before(c, data_.constants.data()) && before(c, data_.constants.data() + data_.constants.size());
    if (!constant || !ours || !out || (count && *count < 1))
        return gpu_err_invalid_call;
    out->name = c->name.c_str();
    out->register_set = c->register_set;
    out->register_index = c->register_index;
    out->register_count = c->register_count;
    out->parameter_class = c->parameter_class;
    out->parameter_type = c->parameter_type;
    out->rows = c->rows;
    out->columns = c->columns;
    out->elements = c->elements;
    out->struct_members = c->struct_members;
    out->bytes = c->bytes;
    // default_offset counts bytes from the start of the stored block.
    out->default_value = c->has_default ? data_.block.data() + c->default_offset : nullptr;
    if (count)
        *count = 1;
    return gpu_ok;
}

gpu_result get_shader_constant_table(const void* code, size_t size, shader_constant_table_t** out) {
    if (!out)
        return gpu_err_invalid_call;
    *out = nullptr;
    if (!code)
        return gpu_err_invalid_call;
    auto* table = new shader_constant_table_t();
    bool found = false;
    const bool read = shader_constant_table_read(code, size, table->data_, found);
    // read false means damaged code; read true with found false means code without a table. Either
    // way the half-made table is freed and *out stays null.
    if (!read || !found) {
        delete table;
        return read ? gpu_err_not_found : gpu_err_invalid_data;
    }
    *out = table;
    return gpu_ok;
}

gpu_result get_shader_input_semantics(const void* code, size_t size, shader_semantic_t* semantics, uint32_t* count) {
    if (!code || !count)
        return gpu_err_invalid_call;
    std::vector<shader_semantic_t> found;
    if (!shader_input_semantics_read(code, size, found))
        return gpu_err_invalid_data;
    if (semantics) {
        // Too little room copies nothing and leaves *count as it was, so a caller learns the
        // needed number only by passing null semantics.
        if (*count < found.size())
            return gpu_err_invalid_call;
        std::copy(found.begin(), found.end(), semantics);
    }
    *count = uint32_t(found.size());
    return gpu_ok;
}

} // namespace platform
