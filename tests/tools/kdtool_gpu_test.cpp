/*
 * Checks what kdtool dds and kdtool shader print for images and shader code, and how they refuse
 * damaged files. Inputs are built in memory with dds_write, shader_code_write and
 * shader_program_write, then changed at known offsets by patched or cut short, so the expected
 * error offsets follow from the layout. Further tests cover the OpenGL program block, the escaping
 * of control bytes on the way to the terminal, and the path from assembly source through "shader
 * asm" to the listing and the GLSL.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Core/file_fixture.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"
#include "tool_runner.h"

namespace {

using namespace platform;

// Takes the bytes by value, so the caller's good copy stays unchanged and can be patched again for
// the next case. Four bytes are overwritten in the machine's own byte order with no range check:
// at + 4 must not pass the end.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

TEST(KdtoolDds, PrintsTheImageInformation) {
    scratch_folder_t dir("kdtool_dds");
    dds_image_t cube;
    cube.resource_type = gpu_rtype::cube_texture;
    cube.format = gpu_fmt::dxt5;
    cube.width = cube.height = 64;
    // Seven levels are the full chain for 64 texels: 64, 32, 16, 8, 4, 2, 1.
    cube.levels = 7;
    tool_result r = run_tool(KDTOOL_PATH, {"dds", dir.write("sky.dds", dds_write(cube))});
    ASSERT_EQ(r.status, 0) << r.err;
    // The number after DXT5 is its four-character code read as a little-endian word, 0x35545844; a
    // format without such a code, like A8R8G8B8 below, shows its plain format number.
    EXPECT_EQ(r.out, "type cube texture (5)\nwidth 64\nheight 64\ndepth 1\nlevels 7\nformat DXT5 (894720068)\n");
    EXPECT_EQ(r.err, "");

    // levels is left at its default, which the listing shows as 1.
    dds_image_t volume;
    volume.resource_type = gpu_rtype::volume_texture;
    volume.format = gpu_fmt::a8r8g8b8;
    volume.width = 8;
    volume.height = 4;
    volume.depth = 2;
    r = run_tool(KDTOOL_PATH, {"dds", dir.write("fog.dds", dds_write(volume))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "type volume texture (4)\nwidth 8\nheight 4\ndepth 2\nlevels 1\nformat A8R8G8B8 (21)\n");
}

TEST(KdtoolDds, DamageIsItsByteOffsetAndStatusOne) {
    scratch_folder_t dir("kdtool_dds_bad");
    dds_image_t flat;
    flat.width = flat.height = 16;
    // Levels 0 to 3 take 1024 + 256 + 64 + 16 = 1360 bytes at four bytes a texel. After the
    // 128-byte header, level 4 therefore starts at 1488, the offset expected when the file loses
    // its last byte.
    flat.levels = 5;
    const std::vector<uint8_t> good = dds_write(flat);
    // The DX10 case needs two patches: the flag at 80 says that a four-character code is present,
    // and the word at 84 is that code, whose bytes in the file read D, X, 1, 0. The width field is
    // at byte 16, so a bad width is reported there.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } rows[] = {
        {{"dds"}, "give IN.dds"},
        {{"dds", dir.path("missing.dds")}, "missing.dds"},
        {{"dds", dir.write("cut.dds", std::vector<uint8_t>(good.begin(), good.end() - 1))},
         "damaged at byte 1488: the data is short of level 4"},
        {{"dds", dir.write("dx10.dds", patched(patched(good, 80, 4), 84, 0x30315844))}, "damaged at byte 84: a DX10"},
        {{"dds", dir.write("wide.dds", patched(good, 16, 20000))}, "damaged at byte 16"},
    };
    for (const auto& row : rows) {
        tool_result r = run_tool(KDTOOL_PATH, row.args);
        EXPECT_EQ(r.status, 1) << row.says;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        // The first newline being the last character means the error is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The shader description shared by the tests below. It is returned by value, so a test can change
// its own copy; the defaults left in place make it a vs_3_0 shader with a constant table.
shader_code_layout_t code_layout() {
    shader_code_layout_t s;
    // worldMtx fills the four registers 0 to 3, so tint follows at 4; the sampler counts in a
    // register set of its own. Sizes are 16 bytes a float4 register, so 64 for the matrix and 16
    // for tint, which alone carries a default value.
    s.constants = {
        {"worldMtx", register_set::float4, 0, 4, parameter_class::matrix_columns, parameter_type::float_, 4, 4, 1, {}},
        {"QOR_TEXTURE_DIFFUSE", register_set::sampler, 1, 1, parameter_class::object, parameter_type::sampler2d, 1, 1,
         1, {}},
        {"tint", register_set::float4, 4, 1, parameter_class::vector, parameter_type::float_, 1, 4, 1,
         shader_default_floats({1, 1, 1, 1})},
    };
    // The numbers are the usage index and then the register: the second input is texcoord 1 in v1,
    // listed as dcl_texcoord1 v1.
    s.inputs = {{gpu_declusage::position, 0, 0}, {gpu_declusage::texcoord, 1, 1}};
    return s;
}

TEST(KdtoolShader, PrintsVersionConstantsAndInputs) {
    scratch_folder_t dir("kdtool_shader");
    tool_result r = run_tool(KDTOOL_PATH, {"shader", dir.write("a.psc", shader_code_write(code_layout()))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "version vs_3_0\n"
                     "constants 3\n"
                     "  worldMtx  float4  index 0  count 4  size 64  default no\n"
                     "  QOR_TEXTURE_DIFFUSE  sampler  index 1  count 1  size 4  default no\n"
                     "  tint  float4  index 4  count 1  size 16  default yes\n"
                     "inputs 2\n"
                     "  position 0\n"
                     "  texcoord 1\n"
                     "program: none (made without the shader compiler)\n"
                     "instructions 4\n"
                     "  dcl_position v0\n"
                     "  dcl_texcoord1 v1\n"
                     "  dcl_2d s1\n"
                     "  mov r0, v0\n");

    // Without a constant table no constants can be listed, yet dcl_2d s1 still appears, because
    // that line is read from the instructions and not from the table. The sampler is still in the
    // layout, so it is still declared in the code.
    shader_code_layout_t bare = code_layout();
    bare.vertex = false;
    bare.major = 2;
    bare.constant_table = false;
    bare.inputs.clear();
    r = run_tool(KDTOOL_PATH, {"shader", dir.write("b.psc", shader_code_write(bare))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "version ps_2_0\nconstants: none (no constant table)\ninputs 0\n"
                     "program: none (made without the shader compiler)\ninstructions 2\n  dcl_2d s1\n  mov r0, v0\n");
}

// The engine's skinning constant is larger than the small table that names it: only a default would
// take bytes of the table, so the file is whole.
TEST(KdtoolShader, ASkinnedShaderIsNotDamaged) {
    scratch_folder_t dir("kdtool_shader_skinned");
    shader_code_layout_t skinned;
    // Fifty matrices of four registers make the count of 200, and 200 x 16 gives the listed size
    // of 3200 bytes.
    skinned.constants = {{"bone_matrices", register_set::float4, 4, 200, parameter_class::matrix_columns,
                          parameter_type::float_, 4, 4, 50, {}}};
    skinned.inputs = {{gpu_declusage::position, 0, 0}, {gpu_declusage::blendweight, 0, 1}};
    tool_result r = run_tool(KDTOOL_PATH, {"shader", dir.write("skinned.psc", shader_code_write(skinned))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "version vs_3_0\n"
                     "constants 1\n"
                     "  bone_matrices  float4  index 4  count 200  size 3200  default no\n"
                     "inputs 2\n"
                     "  position 0\n"
                     "  blendweight 0\n"
                     "program: none (made without the shader compiler)\n"
                     "instructions 3\n"
                     "  dcl_position v0\n"
                     "  dcl_blendweight v1\n"
                     "  mov r0, v0\n");
}

// The program the content build compiles for the OpenGL backend: its attributes and its text; a
// damaged block is damage like any other.
TEST(KdtoolShader, PrintsTheOpenGlProgram) {
    scratch_folder_t dir("kdtool_shader_program");
    shader_code_layout_t layout = code_layout();
    shader_program_t program;
    program.attributes = {{0, gpu_declusage::position, 0}, {1, gpu_declusage::texcoord, 1}};
    program.text = "#version 330\nvoid main()\n{\n}\n";
    // The tag and the block go together: the tag marks the bytes as an OpenGL program, and
    // shader_program_write gives them their form.
    layout.program_tag = shader_program_fourcc;
    layout.program = shader_program_write(program);
    const std::vector<uint8_t> code = shader_code_write(layout);
    tool_result r = run_tool(KDTOOL_PATH, {"shader", dir.write("p.psc", code)});
    ASSERT_EQ(r.status, 0) << r.err;
    // The 29 bytes are the text alone, 13 + 12 + 2 + 2 for its four lines with their newlines; the
    // attributes are not counted in.
    const std::string tail = "program 29 bytes, attributes 2\n"
                             "  location 0  position 0\n"
                             "  location 1  texcoord 1\n"
                             "#version 330\nvoid main()\n{\n}\n";
    // The subtraction below is unsigned and would wrap if the output were shorter than the tail,
    // so this has to end the test first.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);

    // The program's version word, the first after its tag.
    const uint8_t tag[4] = {'K', 'D', 'G', 'L'};
    // If the tag is not found, search returns the end and version_at becomes size + 4. The
    // assertion after it then stops the test before patched could write outside the bytes.
    const size_t version_at = size_t(std::search(code.begin(), code.end(), tag, tag + 4) - code.begin()) + 4;
    ASSERT_LT(version_at, code.size());
    r = run_tool(KDTOOL_PATH, {"shader", dir.write("q.psc", patched(code, version_at, 9))});
    EXPECT_EQ(r.status, 1);
    // The reported offset is the byte just after the version word: for a word at 100 it would be
    // 104.
    EXPECT_NE(r.err.find("damaged at byte " + std::to_string(version_at + 4) + ": program block of an unknown version"),
              std::string::npos)
        << r.err;
}

// A crafted file's names and program text reach the terminal without its control bytes: the escapes
// that would recolour it, set its title or clear it show as \xNN, as a script error shows a word; the
// program's lines stay lines.
TEST(KdtoolShader, ACraftedFilePutsNoEscapeOnTheTerminal) {
    scratch_folder_t dir("kdtool_shader_escapes");
    shader_code_layout_t layout = code_layout();
    layout.constants[0].name = "world\x1b[31mMtx";
    shader_program_t program;
    program.attributes = {{0, gpu_declusage::position, 0}};
    // The literal is split after \x9b because a hex escape takes in all the hex digits that follow
    // it, and the 2 of "2J" would become part of it. The text mixes escape sequences, a carriage
    // return, a tab, a quote, a backslash, a C1 control in UTF-8, a whole UTF-8 character and a
    // byte that belongs to none.
    program.text = "#version 330\n\x1b]0;owned\x07void main()\r\n{\t\"q\\ \xc2\x9b" "2J \xc3\xa9 \xff}\x1b[2J";
    layout.program_tag = shader_program_fourcc;
    layout.program = shader_program_write(program);
    const std::string path = dir.write("e.psc", shader_code_write(layout));
    // The listing shows the text as a script error shows a word.
    tool_result r = run_tool(KDTOOL_PATH, {"shader", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // The casts matter where char is signed: a byte such as 0xC3 would otherwise be negative and
    // its value misreported in the message.
    for (char c : r.out)
        ASSERT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F))
            << "byte " << int(static_cast<unsigned char>(c)) << " in " << r.out;
    // In the listing even the tab, the quote, the backslash and the valid two-byte character are
    // escaped; only newlines pass through. The program text has no final newline, and the listing
    // ends with one.
    const std::string tail = "\n#version 330\n"
                             "\\x1b]0;owned\\x07void main()\\x0d\n"
                             "{\\x09\\x22q\\x5c \\xc2\\x9b2J \\xc3\\xa9 \\xff}\\x1b[2J\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_NE(r.out.find("  world\\x1b[31mMtx  float4  index 0"), std::string::npos) << r.out;
    // The GLSL as the backend gives it to GL: tabs, quotes, backslashes and whole UTF-8 characters as they
    // are, the other control bytes (a C1 control written in UTF-8 too) and a byte of no character escaped.
    r = run_tool(KDTOOL_PATH, {"shader", "glsl", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // main appears as kd_main here, while the listing above keeps the name stored in the file.
    EXPECT_NE(r.out.find("#version 330\n\\x1b]0;owned\\x07void kd_main()\\x0d\n"
                         "{\t\"q\\ \\xc2\\x9b2J \xc3\xa9 \\xff}\\x1b[2J"),
              std::string::npos)
        << r.out;
    // These look through the whole output, so a raw escape or carriage return outside the matched
    // part fails too.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST(KdtoolShader, DamageIsItsByteOffsetAndStatusOne) {
    scratch_folder_t dir("kdtool_shader_bad");
    const std::vector<uint8_t> good = shader_code_write(code_layout());
    // Dropping four bytes removes exactly the last token, the end token, so the damage is reported
    // at the new end of the file. In the name case the constant table starts at byte 12 and its
    // header takes 28 bytes, so byte 40 is the first constant's name offset; 0xFFFF points past
    // the table.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } rows[] = {
        {{"shader"}, "give IN.psc"},
        {{"shader", dir.path("none.psc")}, "none.psc"},
        {{"shader", dir.write("cut.psc", std::vector<uint8_t>(good.begin(), good.end() - 4))},
         "damaged at byte " + std::to_string(good.size() - 4) + ": no end token"},
        {{"shader", dir.write("name.psc", patched(good, 12 + 28, 0xFFFF))}, "damaged at byte 40: constant name"},
    };
    for (const auto& row : rows) {
        tool_result r = run_tool(KDTOOL_PATH, row.args);
        EXPECT_EQ(r.status, 1) << row.says;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

} // namespace

// Assembly to code as the cache holds it: the constant table from the listing's block, the program the
// OpenGL backend would draw; mistakes and code OpenGL would not draw are refused with a clear line.
TEST(KdtoolShader, AssemblesShaderModel3Assembly) {
    scratch_folder_t dir("kdtool_shader_asm");
    // The names exist only in the comment block at the top, since the instructions know just c2
    // and s0. The assembler must read that block, or the constant table would have no names to
    // give.
    const std::string source = dir.write("tint.asm", std::string(R"(// Registers:
//   Name  Reg Size
//   tint  c2     1
//   QOR_TEXTURE_DIFFUSE s0 1
ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
texld r0, v0, s0
mul oC0, r0, c2
)"));
    const std::string out = dir.path("tint.psc");
    tool_result r = run_tool(KDTOOL_PATH, {"shader", "asm", source, out});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool(KDTOOL_PATH, {"shader", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The constants keep the order of the comment block and take their indexes from its registers,
    // c2 as 2 and s0 as 0. The declaration dcl_texcoord0 is listed as dcl_texcoord, without its
    // usage index of 0.
    EXPECT_EQ(r.out, "version ps_3_0\n"
                     "constants 2\n"
                     "  tint  float4  index 2  count 1  size 16  default no\n"
                     "  QOR_TEXTURE_DIFFUSE  sampler  index 0  count 1  size 4  default no\n"
                     "inputs 1\n"
                     "  texcoord 0\n"
                     "program: none (made without the shader compiler)\n"
                     "instructions 4\n"
                     "  dcl_texcoord v0.xy\n"
                     "  dcl_2d s0\n"
                     "  texld r0, v0, s0\n"
                     "  mul oC0, r0, c2\n");
    r = run_tool(KDTOOL_PATH, {"shader", "glsl", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // Pins the start of the output: the origin note, the sampler with its register, then the
    // version line.
    EXPECT_EQ(r.out.rfind("// translated from the token stream\n//   sampler ps_s0  register 0\n#version 330\n", 0), 0u)
        << r.out;
    // This is the translation of "mul oC0, r0, c2": the colour output becomes kd_color0, and c2
    // becomes element 2 of the pixel shader's constant array.
    EXPECT_NE(r.out.find("    kd_color0 = r0 * kd_ps_c[2];\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("void kd_main()"), std::string::npos) << r.out; // as the backend wraps it

    const std::string wrong = dir.write("wrong.asm", std::string("ps_3_0\nmov oC0, r0.q\n"));
    r = run_tool(KDTOOL_PATH, {"shader", "asm", wrong, dir.path("wrong.psc")});
    EXPECT_EQ(r.status, 1);
    // Assembly mistakes are placed by source line, counted from 1, and not by a byte offset as in
    // a compiled file.
    EXPECT_EQ(r.err, "kdtool: shader asm: " + wrong + ":2: bad swizzle: .q\n");
    // A mistake names the file's words as a script error shows a word: no control byte reaches the
    // terminal.
    const std::string crafted = dir.write("crafted.asm", std::string("ps_3_0\nmov oC0, r\x1b]0;owned\x07\n"));
    r = run_tool(KDTOOL_PATH, {"shader", "asm", crafted, dir.path("crafted.psc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kdtool: shader asm: " + crafted + ":2: bad register: r\\x1b]0;owned\\x07\n");
    // A vertex shader has no derivatives.
    const std::string refused = dir.write("refused.asm", std::string("vs_3_0\ndcl_position o0\ndsx r0, c0\nmov o0, r0\n"));
    // The source is valid assembly, so the refusal comes from the later OpenGL check; its message
    // therefore gives a byte offset in the assembled code along with the instruction.
    r = run_tool(KDTOOL_PATH, {"shader", "asm", refused, dir.path("refused.psc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kdtool: shader asm: " + refused + ": assembled, but OpenGL would not draw it: dsx in a vertex "
                     "shader (texldl samples there) (instruction at byte 88: dsx r0, c0)\n");
    // The OpenGL check has to come before the output is kept, so a refused shader leaves no file
    // that could be taken for a good one.
    EXPECT_FALSE(std::filesystem::exists(dir.path("refused.psc")));
    // A second ret at the top level before a label is code like any other.
    const std::string rets = dir.write("rets.asm", std::string("ps_3_0\ndef c0, 0, 1, 0, 1\nmov oC0, c0\nret\nret\n"
                                                                "label l0\nret\n"));
    // Status 0 means that the source passed both steps, the assembler and the OpenGL check that
    // refused the shader above.
    r = run_tool(KDTOOL_PATH, {"shader", "asm", rets, dir.path("rets.psc")});
    EXPECT_EQ(r.status, 0) << r.err;
}
