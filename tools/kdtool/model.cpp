#include <cstdio>

#include "Render/model_data.h"
#include "Render/model_file.h"
#include "commands.h"
#include "file_io.h"

namespace {

std::string format_codes(vertex_format_t format) {
    std::string codes;
    char code[4];
    for (uint32_t i = 0; i < vertex_format_element_count(format); ++i) {
        std::snprintf(code, sizeof code, "%02x", unsigned((format >> (8 * i)) & 0xFF));
        if (i)
            codes += ' ';
        codes += code;
    }
    return codes.empty() ? "none" : codes;
}

void print_part(uint32_t index, const model_file_part_t& p) {
    std::printf("      part %u  vertices %u  format %s  stride %u  indices %zu  material 0x%08x  bindings %zu  "
                "bones %zu\n",
                index, p.vertex_count, format_codes(p.format).c_str(), vertex_format_stride(p.format),
                p.indices.size(), model_file_name_hash(p.material).value, p.bindings.size(), p.bones.size());
    for (const model_file_binding_t& b : p.bindings)
        std::printf("        binding  sampler 0x%08x  texture 0x%08x\n", model_file_name_hash(b.sampler).value,
                    model_file_name_hash(b.texture).value);
    if (!p.bones.empty()) {
        std::printf("        bone nodes");
        for (const qor3d::mesh_bone_t& b : p.bones)
            std::printf(" %u", b.node);
        std::printf("\n");
    }
}

} // namespace

int cmd_model(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("model: give IN.sph");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("model: " + args[0] + ": " + why);
    model_file_t model;
    model_file_error_t error;
    switch (model_file_read(bytes.data(), bytes.size(), model, &error)) {
    case model_file_status::damaged:
        return kdtool_fail("model: " + args[0] + ": damaged at byte " + std::to_string(error.offset) + ": " +
                           error.reason);
    case model_file_status::other_version:
        return kdtool_fail("model: " + args[0] + ": version " + std::to_string(model.version) +
                           ", the game reads only version 8");
    case model_file_status::ok:
        break;
    }

    std::printf("version %u\nnodes %zu\n", model.version, model.nodes.size());
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const model_file_node_t& n = model.nodes[i];
        std::printf("  node %zu  name 0x%08x  parent %d  subtree %u%s  mesh %s\n", i,
                    model_file_name_hash(n.name).value, int32_t(n.parent), n.subtree & node_subtree_mask,
                    n.subtree & node_hidden_bit ? " hidden" : "", n.mesh ? "yes" : "no");
        if (!n.mesh)
            continue;
        std::printf("    parts %zu\n", n.mesh->parts.size());
        for (size_t p = 0; p < n.mesh->parts.size(); ++p)
            print_part(uint32_t(p), n.mesh->parts[p]);
    }
    std::printf("animations %zu\n", model.animations.size());
    for (const model_file_animation_t& a : model.animations)
        std::printf("  animation 0x%08x  rate %g  length %g  tracks %zu\n", model_file_name_hash(a.name).value,
                    double(a.rate), double(a.length), a.tracks.size());
    return 0;
}
