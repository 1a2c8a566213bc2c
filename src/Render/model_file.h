#pragma once
// The model file ("sph", little-endian) as plain data, with a writer and a reader that need no device:
// the content tool prints models with it and tests build their model files with it. The game reads
// the same layout into meshes and device buffers with model_data_t::read, which accepts exactly the
// files this reader accepts.
//
// Layout: version (8); node count; per node: has-mesh word and the mesh, name, local matrix (16
// floats), subtree word, parent (0xFFFFFFFF for the root); has-animations word, and when it is not 0
// the animation count and the animations: name, rate, length, track count, and per track its node
// and the position (float3), rotation (float4) and scale (float3) keys, each channel a count and its
// keys. A mesh: bounds minimum and maximum, part count, and per part: vertex count, format (8
// bytes), data size and the data (none when the count is 0), index count, an unused word and the
// 16-bit indices (each below the part's vertex count), the material name, the binding count and per
// binding a sampler and a texture name, the bone count and per bone its offset matrix and node. A
// name is a u32 length and that many bytes; only its hash counts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Math/aabb.h"
#include "Core/Math/matrix.h"
#include "Json/stringhash.h"
#include "Render/mesh.h"

struct model_file_binding_t {
    std::string sampler;
    std::string texture;
};

struct model_file_part_t {
    uint32_t vertex_count = 0;
    vertex_format_t format = 0;
    // Written as they stand, with their length as the data size (which may differ from count x
    // stride); absent from the file when the vertex count is 0.
    std::vector<uint8_t> vertex_data;
    std::vector<uint16_t> indices;
    uint32_t index_word = 0; // the word after the index count, unused by the game
    std::string material;
    std::vector<model_file_binding_t> bindings;
    std::vector<qor3d::mesh_bone_t> bones;
};

struct model_file_mesh_t {
    aabb_t bounds;
    std::vector<model_file_part_t> parts;
};

struct model_file_node_t {
    std::optional<model_file_mesh_t> mesh;
    std::string name;
    float4x4 local = float4x4::identity_matrix();
    uint32_t subtree = 1;
    uint32_t parent = 0xFFFFFFFF;
};

struct model_file_track_t {
    uint32_t node = 0;
    std::vector<float3> positions;
    std::vector<float4> rotations;
    std::vector<float3> scales;
};

struct model_file_animation_t {
    std::string name;
    float rate = 0;
    float length = 0;
    std::vector<model_file_track_t> tracks;
};

struct model_file_t {
    uint32_t version = 8;
    std::vector<model_file_node_t> nodes;
    bool has_animations = false; // written as 1 and followed by the animations even when there are none
    std::vector<model_file_animation_t> animations;
};

std::vector<uint8_t> model_file_write(const model_file_t& model);

enum class model_file_status { ok, other_version, damaged };

struct model_file_error_t {
    size_t offset = 0; // where the damage was found
    std::string reason;
};

// Reads a whole file. Names keep their bytes (a name's hash stops at a NUL inside them). Another
// version reads only the version; a damaged file fills `error` and leaves `out` partly read. Bytes
// after the end are ignored, as the game ignores them.
model_file_status model_file_read(const void* data, size_t size, model_file_t& out, model_file_error_t* error = nullptr);

// The hash the game keeps for a name.
stringhash model_file_name_hash(const std::string& name);
