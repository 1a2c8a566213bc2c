// The render resources' rows of the package dispatch: textures and models by path and level,
// shader sources, state blocks and materials by file name.
#include "Core/package.h"
#include "Render/material.h"
#include "Render/resources.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"

namespace {

const package_loader_registration_t dds_row{
    name_hash("dds"), [](stringhash& n, binary_stream_t& s, uint32_t level) { qor3d::load_texture(n, s, level); }};
const package_loader_registration_t sph_row{
    name_hash("sph"), [](stringhash& n, binary_stream_t& s, uint32_t level) { qor3d::load_model(n, s, level); }};
const package_loader_registration_t hlsl_row{name_hash("hlsl"),
                                             [](stringhash& n, binary_stream_t& s, uint32_t) { qor3d::load_hlsl(n, s); }};
const package_loader_registration_t rsb_row{
    name_hash("rsb"), [](stringhash& n, binary_stream_t& s, uint32_t) { qor3d::load_renderstate_block(n, s); }};
const package_loader_registration_t ssb_row{
    name_hash("ssb"), [](stringhash& n, binary_stream_t& s, uint32_t) { qor3d::load_samplerstate_block(n, s); }};
const package_loader_registration_t mtl_row{name_hash("mtl"),
                                            [](stringhash& n, binary_stream_t& s, uint32_t) { qor3d::load_material(n, s); }};

} // namespace
