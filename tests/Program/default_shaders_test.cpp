// The default content's compiled shaders as its file table holds them: each cache file carries the
// program the content build compiled from the entry's HLSL and, beside it, the entry's own token
// stream, which translates for its stage and writes the stage's outputs (not code made from the
// interface alone), so either source draws every shader.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/memfile.h"
#include "Json/stringhash.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"
#include "Platform/Gpu/sm3_translate.h"

namespace {

// Whether an instruction of the stream writes the stage's result: a vertex shader an output register
// (register type 6), a pixel shader a colour output (type 8). The register type is split across a
// parameter token's bits 28-30 and 11-12.
bool writes_its_outputs(const uint8_t* bytes, const platform::shader_code_t& code) {
    const uint32_t wanted = code.vertex() ? 6 : 8;
    for (const platform::shader_code_t::instruction_t& ins : code.instructions) {
        if (ins.opcode == platform::shader_dcl_opcode || ins.length == 0)
            continue;
        uint32_t dest = 0;
        std::memcpy(&dest, bytes + (ins.token + 1) * 4, 4);
        if ((((dest >> 28) & 7) | ((dest >> 8) & 0x18)) == wanted)
            return true;
    }
    return false;
}

TEST(DefaultShaders, EachCarriesItsProgramBesideATokenStreamThatTranslates) {
    memfile_init();
    ASSERT_TRUE(memfile_load(KELODRAV_CONTENT_DIR "/memfile.bin"));
    std::vector<uint32_t> names;
    const stringhash psc = hash_string("psc");
    memfile_collect_by_extension(names, psc);
    // Every entry point of content/render/code.
    EXPECT_EQ(names.size(), 20u);
    size_t vertex = 0;
    for (uint32_t name : names) {
        SCOPED_TRACE(std::to_string(name));
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t size = 0;
        ASSERT_TRUE(memfile_find(stringhash(name), psc, &bytes, &size));
        platform::shader_code_t code;
        ASSERT_TRUE(platform::shader_code_read(bytes.get(), size, code));
        vertex += code.vertex();
        platform::shader_program_t program;
        bool found = false;
        ASSERT_TRUE(platform::shader_program_read(bytes.get(), size, program, found));
        EXPECT_TRUE(found) << "no program";
        EXPECT_EQ(program.vertex, code.vertex());
        platform::sm3_translation_t translation;
        std::string why;
        EXPECT_TRUE(platform::sm3_translate(bytes.get(), size, translation, why)) << why;
        EXPECT_EQ(translation.program.vertex, code.vertex());
        EXPECT_TRUE(writes_its_outputs(bytes.get(), code)) << "the token stream writes no result of its stage";
    }
    EXPECT_EQ(vertex, 7u);
    memfile_clear();
}

} // namespace
