#include "Platform/Gpu/gl_conventions.h"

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

} // namespace

std::string gl_adapt_vertex_shader(const std::string& text) {
    std::string out = text;
    if (!rename_main(out))
        return {};
    out += "\nuniform vec4 kd_half_pixel;\n"
           "void main()\n"
           "{\n"
           "    kd_main();\n"
           "    vec4 p = gl_Position;\n"
           "    gl_Position = vec4(p.x + p.w * kd_half_pixel.x, p.w * kd_half_pixel.y - p.y, 2.0 * p.z - p.w, p.w);\n"
           "}\n";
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
