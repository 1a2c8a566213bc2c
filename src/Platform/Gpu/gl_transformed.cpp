/*
 * Builds the text of a vertex shader for vertices already in screen space, along with the
 * attribute list that feeds it. Each element other than a position becomes an input; positiont
 * sets gl_Position and the rest are copied to varyings.
 */
#include "Platform/Gpu/gl_transformed.h"

#include "Platform/Gpu/gl_varyings.h"

namespace platform {

gl_transformed_program_t gl_transformed_vertices(const std::vector<gpu_vertex_element_t>& elements) {
    gl_transformed_program_t p;
    std::string inputs, outputs, body;
    for (size_t k = 0; k < elements.size(); ++k) {
        const gpu_vertex_element_t& e = elements[k];
        const std::string attribute = "kd_element" + std::to_string(k);
        if (e.usage == gpu_declusage::position)
            continue; // no input of a pixel shader
        // The location is the element's index in the declaration, so a skipped position leaves a
        // gap instead of shifting later elements.
        inputs += "layout(location = " + std::to_string(k) + ") in vec4 " + attribute + ";\n";
        p.attributes.push_back({uint8_t(k), e.usage, e.usage_index});
        // With kd_screen (0, 0, 800, 600), x = 400 gives 0 and y = 0 gives 1, before the
        // multiplication by w that GL's divide undoes.
        if (e.usage == gpu_declusage::positiont) {
            // rhw is 1 / w: the position goes back to clip space, w restored for the interpolation.
            body += "    vec4 t = " + attribute + ";\n"
                    "    float w = t.w != 0.0 ? 1.0 / t.w : 1.0;\n"
                    "    gl_Position = vec4(((t.x - kd_screen.x) * 2.0 / kd_screen.z - 1.0) * w,\n"
                    "                       (1.0 - (t.y - kd_screen.y) * 2.0 / kd_screen.w) * w, t.z * w, w);\n";
            continue;
        }
        const std::string varying = gl_varying_name(e.usage, e.usage_index);
        outputs += "out vec4 " + varying + ";\n";
        body += "    " + varying + " = " + attribute + ";\n";
    }
    // The body spells kd_screen out, so gl_screen_uniform must hold that same name.
    p.text = "#version 330\n// transformed vertices\n" + inputs + outputs + "uniform vec4 " + gl_screen_uniform +
             ";\nvoid main()\n{\n" + body + "}\n";
    return p;
}

} // namespace platform
