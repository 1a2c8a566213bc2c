#pragma once
// Cases of the differential test of translated shader-model-3 code: a vertex and a pixel shader's
// assembly with what their draw needs besides (the seed of sm3_draw.h's data, the colour targets, flat
// shading).
//
// The file keeps them as text, one after another:
//   # a comment
//   case NAME
//   seed 1234
//   targets 2          (default 1)
//   flat               (flat shading)
//   vs
//   ...the vertex shader's lines...
//   ps
//   ...the pixel shader's lines...
//   end
#include <cstdint>
#include <string>
#include <vector>

namespace sm3_oracle {

struct shader_case_t {
    std::string name;
    uint64_t seed = 0;
    uint32_t targets = 1;
    bool flat = false;
    std::string vs, ps;
};

// False with the line and reason when the text is not such a file.
bool read_cases(const std::string& text, std::vector<shader_case_t>& out, std::string& why);
std::string write_case(const shader_case_t& c);

// A program's lines, without their line ends.
std::vector<std::string> text_lines(const std::string& text);

} // namespace sm3_oracle
