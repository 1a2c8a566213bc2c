#pragma once
// Meshes: the drawable geometry of a model node. A mesh is a bounding box and parts; each part is one
// indexed triangle list with its own vertex and index buffer, a material, texture bindings resolved to
// sampler slots at load time, and for skinned geometry its bones. Meshes live inside the loaded model
// that read them; instances of the model share them.
#include <cstdint>
#include <vector>

#include "Core/Math/matrix.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/gpu_ref.h"
#include "Render/indexbuffer.h"
#include "Render/render_world.h"
#include "Render/vertexbuffer.h"

class binary_stream_t;

namespace qor3d {

struct material_t;
struct texture_record_t;

// 68 bytes in the file: the offset matrix, then the index of the node that moves the bone.
struct mesh_bone_t {
    float4x4 offset;
    uint32_t node = 0;
};

// The binding holds its own reference to the texture: a model of a lower lifetime level may bind a
// texture of a higher one, which a scene switch releases while the model stays.
struct texture_binding_t {
    uint32_t slot = 0; // the global sampler slot
    gpu_ref<platform::gpu_base_texture_t> texture;
};

// Skinning matrices go to the shader for at most this many bones of a part.
constexpr uint32_t max_skinning_bones = 50;

struct mesh_part_t {
    vertexbuffer_t vertices;
    indexbuffer_t indices;
    const material_t* material = nullptr; // null when the named material is not loaded
    // The most non-zero bone weights of any vertex, minus one (0 to 3); 0 without bones.
    uint32_t influences_minus_one = 0;
    std::vector<texture_binding_t> texture_bindings;
    std::vector<mesh_bone_t> bones;

    // One part of a mesh in the model file. Bindings whose texture is not loaded are dropped; the
    // default texture takes each of the diffuse, normal and opacity samplers that the material
    // samples and no binding filled. False when the file is damaged (a count or a name longer
    // than the bytes left, an index past the part's vertices).
    bool read(binary_stream_t& stream);
    // Draws the part with its material's pass for the layer; nothing without a complete pass.
    void draw(uint32_t layer) const;
};

class mesh_t : public renderobject_t {
public:
    bool is_mesh() const override { return true; }
    // Bounds, then the parts. False when the file is damaged; the parts read so far stay.
    bool read(binary_stream_t& stream) override;
    // Each part in order.
    void draw(uint32_t layer) override;
    // The layer mask: the OR of the part materials' layer masks. Called again after game code
    // swaps part materials (every instance of the model shows the swap).
    void update_material_flags();

    std::vector<mesh_part_t> parts;
    // Every node index that a bone of a part names, once each, in first-seen order.
    std::vector<uint32_t> bone_nodes;
};

} // namespace qor3d
