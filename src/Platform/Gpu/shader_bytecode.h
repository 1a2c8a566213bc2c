#pragma once
// Compiled shader code: the token stream of a vertex or pixel shader (a version token, instructions
// and comments, an end token), the constant table that the compiler leaves in a comment ('CTAB'),
// and the input declarations. The readers are bounded by the bytes given: damage (a short stream,
// a record, name or default outside its block, an instruction past the end, no end token) is
// reported with the byte offset where it was found, and nothing past the end is read.
// The writer beside them makes such code for fixtures.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t shader_end_token = 0x0000FFFF;
constexpr uint32_t shader_comment_opcode = 0xFFFE;
constexpr uint32_t shader_dcl_opcode = 0x1F;
constexpr uint32_t shader_ctab_fourcc = 0x42415443; // 'CTAB', low byte first
constexpr uint32_t shader_register_input = 1;
constexpr uint32_t shader_register_sampler = 10;
constexpr uint32_t shader_max_samplers = 16;
constexpr uint32_t shader_max_input_semantics = 64;

// Constant register sets.
namespace register_set {
constexpr uint16_t bool_ = 0, int4 = 1, float4 = 2, sampler = 3;
}
// Parameter classes and types of the constant table.
namespace parameter_class {
constexpr uint16_t scalar = 0, vector = 1, matrix_rows = 2, matrix_columns = 3, object = 4, struct_ = 5;
}
namespace parameter_type {
constexpr uint16_t void_ = 0, bool_ = 1, int_ = 2, float_ = 3, string = 4, texture = 5, sampler = 10,
                   sampler1d = 11, sampler2d = 12, sampler3d = 13, samplercube = 14;
}

struct shader_read_error_t {
    size_t offset = 0; // byte offset of the damage
    std::string reason;
};

struct shader_code_t {
    uint32_t version = 0;
    bool vertex() const { return (version >> 16) == 0xFFFE; }
    uint32_t major() const { return (version >> 8) & 0xFF; }
    uint32_t minor() const { return version & 0xFF; }
    size_t tokens = 0; // up to and including the end token
    struct comment_t {
        size_t first = 0; // token index of the payload
        uint32_t length = 0;
    };
    struct instruction_t {
        size_t token = 0; // token index of the instruction
        uint32_t opcode = 0;
        uint32_t length = 0; // parameter tokens
    };
    std::vector<comment_t> comments;
    std::vector<instruction_t> instructions;
};

// Walks the stream from its version token to its end token.
bool shader_code_read(const void* data, size_t size, shader_code_t& out, shader_read_error_t* error = nullptr);

struct shader_constant_info_t {
    std::string name;
    uint16_t register_set = 0, register_index = 0, register_count = 0;
    uint16_t parameter_class = 0, parameter_type = 0, rows = 0, columns = 0, elements = 0, struct_members = 0;
    uint32_t bytes = 0; // 4 x rows x columns x elements
    bool has_default = false;
    uint32_t default_offset = 0; // in the table block; the default's bytes lie inside it
};

struct shader_constant_table_data_t {
    uint32_t version = 0;
    uint32_t flags = 0;
    std::string creator;
    std::string target;
    std::vector<shader_constant_info_t> constants;
    std::vector<uint8_t> block; // the table as stored after 'CTAB'; offsets are relative to it
    size_t block_offset = 0;   // where the block starts in the code
};

// found is false (and the call true) when the code holds no constant table. Only a default value
// occupies bytes of the table, so only a default is held against the table's size; a constant's
// size must fit 32 bits.
bool shader_constant_table_read(const void* data, size_t size, shader_constant_table_data_t& out, bool& found,
                                shader_read_error_t* error = nullptr);

struct shader_semantic_t {
    uint32_t usage = 0;       // declaration usage: position 0, normal 3, texcoord 5, color 10, ...
    uint32_t usage_index = 0;
};

// The usage and index of each input register declaration, in code order (at most 64).
bool shader_input_semantics_read(const void* data, size_t size, std::vector<shader_semantic_t>& out,
                                 shader_read_error_t* error = nullptr);

// Bit s of `mask` for each sampler register s (0 to 15) the code declares.
bool shader_sampler_registers_read(const void* data, size_t size, uint32_t& mask,
                                   shader_read_error_t* error = nullptr);

// ---- writer

struct shader_layout_constant_t {
    std::string name;
    uint16_t register_set = register_set::float4;
    uint16_t register_index = 0, register_count = 1;
    uint16_t parameter_class = parameter_class::vector, parameter_type = parameter_type::float_;
    uint16_t rows = 1, columns = 4, elements = 1;
    std::vector<uint8_t> default_value; // empty: none; else 4 x rows x columns x elements bytes
};

struct shader_layout_input_t {
    uint8_t usage = 0, usage_index = 0;
    uint16_t register_number = 0;
};

// Sampler constants are declared in the code as well (a 2D sampler each register), as compilers do.
struct shader_code_layout_t {
    bool vertex = true;
    uint8_t major = 3, minor = 0;
    bool constant_table = true;
    std::string creator = "kelodrav shader writer";
    std::string target; // empty: "vs_3_0" or "ps_3_0" after the version
    std::vector<shader_layout_constant_t> constants;
    std::vector<shader_layout_input_t> inputs;
    uint32_t filler_instructions = 1; // moves after the declarations
    // A comment block after the constant table: a tag word, then these bytes (a whole number of words;
    // shader_program_write makes them). Empty: none.
    uint32_t program_tag = 0;
    std::vector<uint8_t> program;
};

std::vector<uint8_t> shader_code_write(const shader_code_layout_t& code_layout);

// The constant table of a layout as its comment block stores it after the 'CTAB' tag (a whole number
// of words): the layout's constants, creator and target.
std::vector<uint8_t> shader_constant_table_block(const shader_code_layout_t& code_layout);

// Values a constant's default holds, as bytes.
std::vector<uint8_t> shader_default_floats(std::initializer_list<float> values);

} // namespace platform
