/*
 * Reads and writes compiled shader token streams. shader_code_read walks the 32-bit tokens once
 * and records where comments and instructions lie; the other readers call it first and then visit
 * only those places, relying on its bounds checks. Offsets inside a constant table count from the
 * start of its block, while reported errors count from the start of the code. The writer goes the
 * other way and appends the version token, optional comment blocks, declarations, filler moves and
 * the end token to a byte vector.
 */
#include "Platform/Gpu/shader_bytecode.h"

#include <cstring>

#include "Platform/Gpu/sm3_decode.h"

namespace platform {
namespace {

// The index counts tokens, not bytes, and the caller must have checked it. memcpy allows input
// that is not aligned to four bytes.
uint32_t token_at(const uint8_t* bytes, size_t index) {
    uint32_t t;
    std::memcpy(&t, bytes + index * 4, 4);
    return t;
}

// Returns false in every case so that a reader can report and leave in one statement; callers may
// pass no error struct.
bool fail(shader_read_error_t* error, size_t offset, const char* reason) {
    if (error) {
        error->offset = offset;
        error->reason = reason;
    }
    return false;
}

constexpr uint32_t last_opcode = 0x60; // the highest instruction number of shader model 3
// Lies above last_opcode, so the walk has to admit it separately.
constexpr uint32_t phase_opcode = 0xFFFD;
constexpr uint32_t def_opcode = 0x51;

// A NUL-terminated text that starts at offset and ends inside the block.
bool block_string(const std::vector<uint8_t>& block, uint32_t offset, std::string& out) {
    // This test also keeps the length given to memchr from wrapping below zero.
    if (offset >= block.size())
        return false;
    const void* nul = std::memchr(block.data() + offset, 0, block.size() - offset);
    if (!nul)
        return false;
    out.assign(reinterpret_cast<const char*>(block.data() + offset), static_cast<const uint8_t*>(nul) - block.data() - offset);
    return true;
}

// Like u32_at, this checks no bounds; the table reader proves the range before each use.
uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

} // namespace

// On failure `out` keeps what was read up to the damage, so callers should use it only after true.
bool shader_code_read(const void* data, size_t size, shader_code_t& out, shader_read_error_t* error) {
    out = {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t n = data ? size / 4 : 0; // a partial last token is never read
    if (n == 0)
        return fail(error, 0, "shorter than the version token");
    out.version = token_at(bytes, 0);
    // The high half tells the shader kind and the low half the version: 0xFFFE0300 is a vertex
    // shader 3.0.
    const uint32_t kind = out.version >> 16;
    if (kind != 0xFFFE && kind != 0xFFFF)
        return fail(error, 0, "not a vertex or pixel shader version token");
    if (out.major() < 1 || out.major() > 3)
        return fail(error, 0, "shader version not supported");
    size_t i = 1;
    for (;;) {
        if (i >= n)
            return fail(error, n * 4, "no end token");
        const uint32_t t = token_at(bytes, i);
        // Must come before the opcode test below, which would reject 0xFFFF as no instruction.
        if (t == shader_end_token)
            break;
        const uint32_t opcode = t & 0xFFFF;
        if (opcode == shader_comment_opcode) {
            // Bits 16 to 30 hold the payload length. The token 0x0003FFFE at index 1 has its
            // payload at indices 2 to 4, and the walk goes on at 5.
            const uint32_t length = (t >> 16) & 0x7FFF;
            if (i + 1 + length > n)
                return fail(error, i * 4, "comment past the end");
            out.comments.push_back({i + 1, length});
            i += 1 + length;
            continue;
        }
        // A set high bit marks a parameter token; finding one here means the walk is out of step
        // with the instructions.
        if ((t & 0x80000000u) || (opcode > last_opcode && opcode != phase_opcode))
            return fail(error, i * 4, "not an instruction");
        uint32_t length = 0;
        if (out.major() >= 2) {
            // From model 2 on the token names its own length: 0x02000001 is a mov with two
            // parameters.
            length = (t >> 24) & 0xF;
        } else if (opcode == def_opcode) {
            // Literals cannot be counted by their high bit, which is a float's sign: 1.0 is
            // 0x3F800000 and would end the count early.
            length = 5; // register and four literal floats
        } else {
            // Model 1 stores no length, so parameters are counted by their set high bit up to the
            // next instruction or the end of the data.
            while (i + 1 + length < n && (token_at(bytes, i + 1 + length) & 0x80000000u))
                ++length;
        }
        if (i + 1 + length > n)
            return fail(error, i * 4, "instruction past the end");
        out.instructions.push_back({i, opcode, length});
        i += 1 + length;
    }
    // Bytes after the end token are ignored.
    out.tokens = i + 1;
    return true;
}

bool shader_constant_table_read(const void* data, size_t size, shader_constant_table_data_t& out, bool& found,
                                shader_read_error_t* error) {
    out = {};
    found = false;
    shader_code_t code;
    if (!shader_code_read(data, size, code, error))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (const shader_code_t::comment_t& c : code.comments) {
        // The length is tested first, so that no tag is read from an empty comment.
        if (c.length < 1 || token_at(bytes, c.first) != shader_ctab_fourcc)
            continue;
        // Set before the table is checked: a damaged table gives a false result with found true.
        found = true;
        // The tag takes the first payload token. A payload at token 2 puts the block at byte 12.
        out.block_offset = (c.first + 1) * 4;
        out.block.assign(bytes + out.block_offset, bytes + out.block_offset + size_t(c.length - 1) * 4);
        const std::vector<uint8_t>& b = out.block;
        const size_t at = out.block_offset;
        // The header is seven words, and the fixed reads below need all of them.
        if (b.size() < 28)
            return fail(error, at, "constant table header cut short");
        const uint32_t creator = u32_at(b, 4);
        out.version = u32_at(b, 8);
        const uint32_t count = u32_at(b, 12);
        const uint32_t info = u32_at(b, 16);
        out.flags = u32_at(b, 20);
        const uint32_t target = u32_at(b, 24);
        if (!block_string(b, creator, out.creator))
            return fail(error, at + 4, "creator name outside the table");
        // Records take 20 bytes each. The sum is done in 64 bits because a huge count would wrap
        // in 32; passing it also bounds the reserve and every record read below.
        if (uint64_t(info) + uint64_t(count) * 20 > b.size())
            return fail(error, at + 12, "constant records outside the table");
        // Offset 0 means that no target is named, whereas the creator is required.
        if (target && !block_string(b, target, out.target))
            return fail(error, at + 24, "target name outside the table");
        out.constants.reserve(count);
        for (uint32_t j = 0; j < count; ++j) {
            const size_t r = size_t(info) + size_t(j) * 20;
            shader_constant_info_t k;
            if (!block_string(b, u32_at(b, r), k.name))
                return fail(error, at + r, "constant name outside the table");
            k.register_set = u16_at(b, r + 4);
            k.register_index = u16_at(b, r + 6);
            k.register_count = u16_at(b, r + 8);
            if (k.register_set > register_set::sampler)
                return fail(error, at + r + 4, "unknown register set");
            const uint32_t type_info = u32_at(b, r + 12);
            // Types are 16-byte records of their own, reached through an offset that needs its own
            // check.
            if (uint64_t(type_info) + 16 > b.size())
                return fail(error, at + r + 12, "constant type outside the table");
            k.parameter_class = u16_at(b, type_info);
            k.parameter_type = u16_at(b, type_info + 2);
            k.rows = u16_at(b, type_info + 4);
            k.columns = u16_at(b, type_info + 6);
            k.elements = u16_at(b, type_info + 8);
            k.struct_members = u16_at(b, type_info + 10);
            // A constant without a default stores nothing of its size in the table.
            const uint64_t constant_bytes = 4ull * k.rows * k.columns * k.elements;
            // Three 16-bit factors times 4 stay below 2^50, so the 64-bit product is exact. An
            // array of ten 4x4 matrices gives 4 * 4 * 4 * 10 = 640 bytes.
            if (constant_bytes > UINT32_MAX)
                return fail(error, at + type_info, "constant size past 32 bits");
            k.bytes = uint32_t(constant_bytes);
            k.default_offset = u32_at(b, r + 16);
            // Offset 0 falls in the header, so it can stand for no default.
            k.has_default = k.default_offset != 0;
            if (k.has_default && uint64_t(k.default_offset) + k.bytes > b.size())
                return fail(error, at + r + 16, "default value outside the table");
            out.constants.push_back(std::move(k));
        }
        // The first constant table decides; later comments are not looked at.
        return true;
    }
    return true;
}

namespace {

// A declaration as the decoder reads it, of any shader model (its two words are the same in all).
bool declaration_at(const uint8_t* bytes, const shader_code_t::instruction_t& ins, sm3::instruction_t& out) {
    // Requiring two parameters also keeps the three-token copy below inside the stream.
    if (ins.opcode != shader_dcl_opcode || ins.length != 2)
        return false;
    uint32_t tokens[3];
    std::memcpy(tokens, bytes + ins.token * 4, sizeof tokens);
    // Rebuilds the first token with a parameter count of 2, since model 1 leaves it out:
    // 0x0000001F becomes 0x0200001F.
    tokens[0] = (tokens[0] & 0xFFFF) | 2u << 24;
    std::string reason;
    // The decoder's reason is dropped: callers pass over a declaration that does not decode
    // instead of failing.
    return sm3::decode_instruction(tokens, 2, out, reason);
}

} // namespace

bool shader_input_semantics_read(const void* data, size_t size, std::vector<shader_semantic_t>& out,
                                 shader_read_error_t* error) {
    out.clear();
    shader_code_t code;
    if (!shader_code_read(data, size, code, error))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (const shader_code_t::instruction_t& ins : code.instructions) {
        sm3::instruction_t d;
        if (!declaration_at(bytes, ins, d) || d.dest.type != shader_register_input)
            continue;
        shader_semantic_t s{d.usage, d.usage_index};
        if (s.usage > 13)
            return fail(error, (ins.token + 1) * 4, "unknown input usage");
        // Tested before the push, so the 64th declaration is still taken and the 65th fails.
        if (out.size() == shader_max_input_semantics)
            return fail(error, ins.token * 4, "more than 64 input declarations");
        out.push_back(s);
    }
    return true;
}

bool shader_sampler_registers_read(const void* data, size_t size, uint32_t& mask, shader_read_error_t* error) {
    mask = 0;
    shader_code_t code;
    if (!shader_code_read(data, size, code, error))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (const shader_code_t::instruction_t& ins : code.instructions) {
        sm3::instruction_t d;
        if (!declaration_at(bytes, ins, d) || d.dest.type != shader_register_sampler)
            continue;
        // Keeps the shift below within the 16 mask bits. Registers 0 and 3 give a mask of 9, and a
        // repeated declaration changes nothing.
        if (d.dest.number >= shader_max_samplers)
            return fail(error, (ins.token + 2) * 4, "sampler register past 15");
        mask |= 1u << d.dest.number;
    }
    return true;
}

// ---- writer

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

// Both setters overwrite bytes that must already exist; they never grow the vector.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void set16(std::vector<uint8_t>& out, size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); }

} // namespace

uint32_t shader_version_token(const shader_code_layout_t& code_layout) {
    return (code_layout.vertex ? 0xFFFE0000u : 0xFFFF0000u) | uint32_t(code_layout.major) << 8 | code_layout.minor;
}

// Lays out the header, the constant records, the type records, then defaults and last the strings.
// With two constants the records start at 28 and 48, the types at 68 and 84, and the rest at 100.
// Returns an empty vector if the result is too long for a comment.
std::vector<uint8_t> shader_constant_table_comment(const shader_code_layout_t& code_layout) {
    const uint32_t version = shader_version_token(code_layout);
    const size_t n = code_layout.constants.size();
    std::vector<uint8_t> b(28 + 20 * n + 16 * n, 0);
    set32(b, 0, 28);
    set32(b, 8, version);
    set32(b, 12, uint32_t(n));
    set32(b, 16, 28);
    // Returns the offset of the appended text. It may move the vector's storage, which is harmless
    // in the nested calls below because set32 asks for the data pointer only afterwards.
    auto add_string = [&](const std::string& s) {
        const uint32_t at = uint32_t(b.size());
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return at;
    };
    for (size_t j = 0; j < n; ++j) {
        const shader_layout_constant_t& c = code_layout.constants[j];
        const size_t r = 28 + 20 * j;
        const size_t t = 28 + 20 * n + 16 * j;
        set16(b, r + 4, c.register_set);
        set16(b, r + 6, c.register_index);
        set16(b, r + 8, c.register_count);
        set32(b, r + 12, uint32_t(t));
        set16(b, t, c.parameter_class);
        set16(b, t + 2, c.parameter_type);
        set16(b, t + 4, c.rows);
        set16(b, t + 6, c.columns);
        set16(b, t + 8, c.elements);
        // Without a default the record keeps its 0, which the reader takes as none.
        if (!c.default_value.empty()) {
            set32(b, r + 16, uint32_t(b.size()));
            b.insert(b.end(), c.default_value.begin(), c.default_value.end());
            // Padding keeps the next default on a four-byte boundary; names follow in a separate
            // loop because their lengths would break it.
            while (b.size() % 4)
                b.push_back(0);
        }
    }
    for (size_t j = 0; j < n; ++j)
        set32(b, 28 + 20 * j, add_string(code_layout.constants[j].name));
    set32(b, 4, add_string(code_layout.creator));
    std::string target = code_layout.target;
    if (target.empty())
        target = std::string(code_layout.vertex ? "vs_" : "ps_") + char('0' + code_layout.major) + "_" +
                 char('0' + code_layout.minor);
    set32(b, 24, add_string(target));
    while (b.size() % 4)
        b.push_back(0);
    // The extra 1 is the tag token. The length field has 15 bits, so the table may take at most
    // 0x7FFE words.
    if (1 + b.size() / 4 > 0x7FFF)
        return {}; // longer than a comment can say
    std::vector<uint8_t> comment;
    put32(comment, shader_comment_opcode | uint32_t(1 + b.size() / 4) << 16);
    put32(comment, shader_ctab_fourcc);
    comment.insert(comment.end(), b.begin(), b.end());
    return comment;
}

std::vector<uint8_t> shader_code_write(const shader_code_layout_t& code_layout) {
    std::vector<uint8_t> out;
    put32(out, shader_version_token(code_layout));
    if (code_layout.constant_table) {
        const std::vector<uint8_t> comment = shader_constant_table_comment(code_layout);
        // An oversized table makes the whole result empty rather than leaving the table out.
        if (comment.empty())
            return {};
        out.insert(out.end(), comment.begin(), comment.end());
    }
    if (!code_layout.program.empty()) {
        // Padded in a copy, because a comment's length counts whole tokens and the layout is
        // const.
        std::vector<uint8_t> block = code_layout.program;
        while (block.size() % 4)
            block.push_back(0);
        if (1 + block.size() / 4 > 0x7FFF)
            return {}; // longer than a comment can say
        put32(out, shader_comment_opcode | uint32_t(1 + block.size() / 4) << 16);
        put32(out, code_layout.program_tag);
        out.insert(out.end(), block.begin(), block.end());
    }
    // Shader model 2 and later keep the parameter count in the instruction token.
    const auto instruction = [&](uint32_t opcode, uint32_t params) {
        put32(out, opcode | (code_layout.major >= 2 ? params << 24 : 0));
    };
    for (const shader_layout_input_t& in : code_layout.inputs) {
        instruction(shader_dcl_opcode, 2);
        // The usage sits in the low bits and its index from bit 16: texcoord 5 with index 2 gives
        // 0x80020005.
        put32(out, 0x80000000u | in.usage | uint32_t(in.usage_index) << 16);
        // Register 3 gives 0x900F0003, where 0xF0000 selects all four components.
        put32(out, 0x80000000u | shader_register_input << 28 | 0x000F0000u | (in.register_number & 0x7FF));
    }
    // Samplers: the texture type (2D) in the first token; the register type's high bits sit at 11-12.
    for (const shader_layout_constant_t& c : code_layout.constants) {
        if (c.register_set != register_set::sampler || code_layout.major < 2)
            continue;
        // Counted in 32 bits, so an index plus count above 65535 does not wrap.
        for (uint32_t r = c.register_index; r < uint32_t(c.register_index) + c.register_count; ++r) {
            instruction(shader_dcl_opcode, 2);
            put32(out, 0x80000000u | 2u << 27);
            // Only three type bits fit below the marker bit 31, so type 10 is split into 2 at bit
            // 28 and 1 at bit 11; sampler 0 gives 0xA00F0800.
            put32(out, 0x80000000u | (shader_register_sampler & 7) << 28 | (shader_register_sampler >> 3) << 11 |
                           0x000F0000u | (r & 0x7FF));
        }
    }
    for (uint32_t i = 0; i < code_layout.filler_instructions; ++i) {
        instruction(0x01, 2);                                  // mov
        // The register number is masked to 11 bits, so move 2048 writes r0 again.
        put32(out, 0x800F0000u | (i & 0x7FF));                 // rN (temporary), all components
        put32(out, 0x80E40000u | shader_register_input << 28); // v0.xyzw
    }
    put32(out, shader_end_token);
    return out;
}

// Four values make 16 bytes, just what a constant of one row, four columns and one element needs.
std::vector<uint8_t> shader_default_floats(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    size_t at = 0;
    for (float v : values) {
        std::memcpy(out.data() + at, &v, 4);
        at += 4;
    }
    return out;
}

} // namespace platform
