/*
 * Serialises a shader's program text into a comment block of compiled code and reads it back.
 * shader_program_write makes the payload alone; shader_program_attach puts it, with a comment
 * token and the tag, after the code's leading comments; shader_program_read walks the code's
 * comments for the tag and checks each field before using it. Attach calls read first, so code
 * that already carries a block does not get a second one. Positions in the walked comments count
 * 32-bit words, while the copies work in bytes.
 */
#include "Platform/Gpu/shader_program.h"

#include <cstring>

namespace platform {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(v >> shift));
}

// The result is always false, so a reader can return the call itself; error may be null when the
// caller wants no reason.
bool fail(shader_read_error_t* error, size_t offset, const char* reason) {
    if (error) {
        error->offset = offset;
        error->reason = reason;
    }
    return false;
}

} // namespace

std::vector<uint8_t> shader_program_write(const shader_program_t& program) {
    std::vector<uint8_t> out;
    put32(out, shader_program_version);
    put32(out, program.vertex ? 0 : 1);
    put32(out, uint32_t(program.attributes.size()));
    for (const shader_program_attribute_t& a : program.attributes) {
        const uint8_t record[4] = {a.location, a.usage, a.usage_index, 0};
        out.insert(out.end(), record, record + 4);
    }
    put32(out, uint32_t(program.text.size()));
    out.insert(out.end(), program.text.begin(), program.text.end());
    // The size word keeps the unpadded length, so a reader drops these zeros: 5 bytes of text are
    // stored as 8, with 5 in the word before them.
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

std::vector<uint8_t> shader_program_attach(const void* code, size_t size, const shader_program_t& program) {
    shader_code_t walked;
    shader_program_t carried;
    bool found = false;
    if (!shader_code_read(code, size, walked) || !shader_program_read(code, size, carried, found) || found)
        return {};
    const std::vector<uint8_t> block = shader_program_write(program);
    // The 1 is the tag's word. The sum has to fit the 15 bits a comment token gives its length, so
    // the payload is at most 0x7FFE words.
    if (1 + block.size() / 4 > 0x7FFF)
        return {};
    // After the version token and the comments that follow it.
    const auto* bytes = static_cast<const uint8_t*>(code);
    size_t at = 1;
    // c.first is the word after a comment's token, so a comment continues the leading run when its
    // token stands at word at. With at 1, a comment of first 2 and length 10 moves at to 12; the
    // next one counts only if its first is 13.
    for (const shader_code_t::comment_t& c : walked.comments)
        if (c.first == at + 1)
            at = c.first + c.length;
    std::vector<uint8_t> out(bytes, bytes + at * 4);
    put32(out, shader_comment_opcode | uint32_t(1 + block.size() / 4) << 16);
    put32(out, shader_program_fourcc);
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), bytes + at * 4, bytes + size);
    return out;
}

bool shader_program_read(const void* code, size_t size, shader_program_t& out, bool& found,
                         shader_read_error_t* error) {
    out = {};
    found = false;
    shader_code_t walked;
    if (!shader_code_read(code, size, walked, error))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(code);
    for (const shader_code_t::comment_t& c : walked.comments) {
        uint32_t tag = 0;
        if (c.length >= 1)
            std::memcpy(&tag, bytes + c.first * 4, 4);
        if (tag != shader_program_fourcc)
            continue;
        found = true;
        const size_t start = (c.first + 1) * 4;
        const size_t end = start + size_t(c.length - 1) * 4;
        size_t at = start;
        const auto word = [&](uint32_t& v) {
            // at never passes end, so the unsigned difference cannot wrap.
            if (end - at < 4)
                return false;
            std::memcpy(&v, bytes + at, 4);
            at += 4;
            return true;
        };
        uint32_t version = 0, stage = 0, attributes = 0, text_bytes = 0;
        if (!word(version) || version != shader_program_version)
            return fail(error, at, "program block of an unknown version");
        if (!word(stage) || stage > 1 || (stage == 0) != walked.vertex())
            return fail(error, at, "program block of the other stage");
        out.vertex = stage == 0;
        if (!word(attributes) || attributes > shader_program_max_attributes || (attributes && !out.vertex))
            return fail(error, at, "program attribute count out of range");
        if (end - at < size_t(attributes) * 4)
            return fail(error, at, "program attributes past the block");
        for (uint32_t i = 0; i < attributes; ++i, at += 4) {
            const shader_program_attribute_t a{bytes[at], bytes[at + 1], bytes[at + 2]};
            if (a.location >= shader_program_max_attributes || a.usage > 13 || a.usage_index > 15)
                return fail(error, at, "program attribute out of range");
            out.attributes.push_back(a);
        }
        if (!word(text_bytes) || text_bytes > shader_program_max_text || text_bytes > end - at)
            return fail(error, at, "program text past the block");
        const char* text = reinterpret_cast<const char*>(bytes + at);
        if (std::memchr(text, 0, text_bytes))
            return fail(error, at, "program text holds a NUL");
        out.text.assign(text, text_bytes);
        // Only the first tagged comment is read; later ones are not looked at.
        return true;
    }
    return true;
}

} // namespace platform
