#include "Platform/Gpu/gl_conventions.h"

#include <cctype>
#include <cstring>
#include <sstream>

namespace platform {
namespace {

// The compiled main function becomes kd_main; a new main calls it and converts.
bool rename_main(std::string& text) {
    const std::string main = "void main()";
    const size_t at = text.find(main);
    if (at == std::string::npos || text.find(main, at + 1) != std::string::npos)
        return false;
    text.replace(at, main.size(), "void kd_main()");
    return true;
}

// `layout(location = N) in vec4 NAME;`, spaced as it may be: its location and name.
bool vec4_input(const std::string& line, std::string& location, std::string& name) {
    size_t i = 0;
    const auto skip_space = [&] {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
    };
    const auto take = [&](const char* word) {
        skip_space();
        const size_t n = std::strlen(word);
        if (line.compare(i, n, word) != 0)
            return false;
        i += n;
        return true;
    };
    const auto run = [&](bool word) {
        skip_space();
        const size_t from = i;
        while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) ||
                                   (word && (std::isalpha(static_cast<unsigned char>(line[i])) || line[i] == '_'))))
            ++i;
        return line.substr(from, i - from);
    };
    if (!take("layout") || !take("(") || !take("location") || !take("="))
        return false;
    location = run(false);
    if (location.empty() || !take(")") || !take("in ") || !take("vec4 "))
        return false;
    name = run(true);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) || !take(";"))
        return false;
    skip_space();
    return i == line.size();
}

// The four-component inputs become globals of their names, which main fills from the attributes
// before the compiled main runs: GL reads the packed 10-bit kinds with four components, w from their
// two top bits, where the platform reads w as 1. Returns main's lines that fill them.
std::string take_vec4_inputs(std::string& text) {
    std::istringstream lines(text);
    std::string out, line, fill, location, name;
    while (std::getline(lines, line)) {
        if (line.find("layout") != std::string::npos && vec4_input(line, location, name)) {
            const std::string attribute = "kd_attribute_" + location;
            out += "layout(location = " + location + ") in vec4 " + attribute + ";\nvec4 " + name + " = vec4(0.0);\n";
            fill += "    " + name + " = (" + std::string(gl_w_one_uniform) + " >> " + location + " & 1) != 0 ? vec4(" +
                    attribute + ".xyz, 1.0) : " + attribute + ";\n";
        } else {
            out += line + '\n';
        }
    }
    if (fill.empty())
        return {};
    text = std::move(out);
    return fill;
}

} // namespace

std::string gl_adapt_vertex_shader(const std::string& text) {
    std::string out = text;
    if (!rename_main(out))
        return {};
    const std::string fill = take_vec4_inputs(out);
    if (!fill.empty())
        out += "\nuniform int " + std::string(gl_w_one_uniform) + ";";
    // The point's size: the shader's own output where it writes one, else the state's.
    const std::string size = out.find("out vec4 kd_v_PSIZE0;") != std::string::npos ? "kd_v_PSIZE0.x"
                             : out.find("gl_PointSize") != std::string::npos        ? "gl_PointSize"
                                                                                     : "kd_point.x";
    out += "\nuniform vec4 kd_half_pixel;\n"
           "uniform vec4 kd_point;\n"
           "void main()\n"
           "{\n" +
           fill +
           "    kd_main();\n"
           "    float size = min(max(" + size + ", kd_point.y), kd_point.z);\n"
           "    gl_PointSize = max(size, 1.0);\n"
           "    vec4 p = gl_Position;\n"
           "    gl_Position = kd_point.w != 0.0 && !(size > 0.0) ? vec4(2.0, 2.0, 2.0, 1.0)\n"
           "        : vec4(p.x + p.w * kd_half_pixel.x, p.w * kd_half_pixel.y - p.y, 2.0 * p.z - p.w, p.w);\n"
           "}\n";
    return out;
}

std::string gl_compare_samplers(const std::string& text, const std::vector<std::string>& names) {
    std::string out = text;
    for (const std::string& name : names) {
        const std::string line = "uniform sampler2D " + name + ";";
        const size_t at = out.find(line);
        if (at != std::string::npos)
            out.replace(at, line.size(), "uniform sampler2DShadow " + name + ";");
    }
    return out;
}

std::string gl_adapt_pixel_shader(const std::string& text) {
    if (text.find("kd_color0") == std::string::npos)
        return text; // no colour to test
    std::string out = text;
    if (!rename_main(out))
        return {};
    // The platform compares the colour's alpha as a byte with the reference; functions as its numbers:
    // 1 never, 2 less, 3 equal, 4 less or equal, 5 greater, 6 not equal, 7 greater or equal, 8 always.
    out += "\nuniform vec4 kd_alpha_test;\n"
           "void main()\n"
           "{\n"
           "    kd_main();\n"
           "    int f = int(kd_alpha_test.x);\n"
           "    if (f != 0) {\n"
           "        float a = floor(clamp(kd_color0.a, 0.0, 1.0) * 255.0 + 0.5), r = kd_alpha_test.y;\n"
           "        bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||\n"
           "                    (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);\n"
           "        if (!pass)\n"
           "            discard;\n"
           "    }\n"
           "}\n";
    return out;
}

GLenum gl_cull_face(uint32_t cull_mode) {
    switch (cull_mode) {
    case 2:
        return GL_FRONT; // the platform's clockwise faces are GL's counter-clockwise, its front
    case 3:
        return GL_BACK;
    default:
        return 0;
    }
}

} // namespace platform
