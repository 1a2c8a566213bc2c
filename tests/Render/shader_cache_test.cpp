/*
 * Tests the way of compiled shader variants from cache files to drawing. The tests write code
 * bytes from a described layout of constants, samplers and inputs, store them on disk or in the
 * in-memory file table, load them through qor3d and inspect the result. Loading maps constant
 * names to engine registers and sampler names to slots, creates the device shader, and repeats the
 * variants over the 64 slots of a shader object. Counts of live device shaders show that failed,
 * replaced and cleared shaders are released. Shader objects hold device shaders, so the registries
 * are cleared before the device goes.
 */
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Platform/Gpu/gpu_system.h"
#include "Render/shader_cache.h"
#include "Render/vertexbuffer.h"
#include "state_layer_fixture.h"

using namespace platform;

namespace {

constexpr const char* source_text = "float4 main() : COLOR { return 1; }";

// Index and count are the registers that the shader itself reads, while rows, columns and elements
// describe the declared type. The two can disagree, as for an array read only in part, and several
// tests depend on that. More than one row makes the constant a matrix.
shader_layout_constant_t float_constant(std::string name, uint16_t index, uint16_t count, uint16_t rows = 1,
                                      uint16_t columns = 4, uint16_t elements = 1) {
    return {std::move(name),
            register_set::float4,
            index,
            count,
            rows > 1 ? parameter_class::matrix_columns : parameter_class::vector,
            parameter_type::float_,
            rows,
            columns,
            elements,
            {}};
}

shader_layout_constant_t sampler(std::string name, uint16_t index, uint16_t count = 1) {
    return {std::move(name), register_set::sampler, index, count, parameter_class::object, parameter_type::sampler2d,
            1, 1, 1, {}};
}

// The default input is position 0, so vertex code built without explicit inputs gets an input mask
// of 1.
std::vector<uint8_t> code(bool vertex, std::vector<shader_layout_constant_t> constants,
                          std::vector<shader_layout_input_t> inputs = {{gpu_declusage::position, 0, 0}}) {
    shader_code_layout_t code_layout;
    code_layout.vertex = vertex;
    code_layout.constants = std::move(constants);
    code_layout.inputs = std::move(inputs);
    return shader_code_write(code_layout);
}

// A code that tells itself apart from others by a constant named after it.
std::vector<uint8_t> marked_code(bool vertex, const std::string& mark) { return code(vertex, {float_constant(mark, 0, 1)}); }

using range_t = std::array<uint32_t, 3>;
// Turns the ranges into plain arrays that can be compared as one list. Each holds the engine
// register, the shader register and the count, in the order in which the loader stored them.
std::vector<range_t> ranges(const qorrender::shader_variant_t& v) {
    std::vector<range_t> out;
    for (const qorrender::constant_range_t& r : v.constant_ranges)
        out.push_back({r.global_register, r.shader_register, r.count});
    return out;
}

using binding_t = std::array<uint32_t, 2>;
// Does the same for samplers, with the engine slot first and the shader's sampler register second.
std::vector<binding_t> bindings(const qorrender::shader_variant_t& v) {
    std::vector<binding_t> out;
    for (const qorrender::sampler_binding_t& b : v.sampler_bindings)
        out.push_back({b.slot, b.sampler_register});
    return out;
}

// The register a name already has (asking again never allocates).
uint32_t reg(const char* name) { return qorrender::register_constant(stringhash(name), 1); }
uint32_t slot(const char* name) { return qorrender::register_sampler(stringhash(name), 1); }

// The profile is hashed into the cache file name, so vertex and pixel code with the same source,
// entry and variant number lie in separate files.
const char* profile(bool vertex) { return vertex ? "vs_3_0" : "ps_3_0"; }

// Fixture that starts and ends with an empty in-memory file table. The table is searched before
// the disk, so an entry left by another test would hide the files written here.
class ShaderCache : public StateLayerTest {
protected:
    void SetUp() override {
        memfile_clear();
        StateLayerTest::SetUp();
    }
    void TearDown() override {
        // The registries own shader objects that hold device shaders, so they are emptied before
        // the base fixture is torn down.
        qor3d::clear_shader_registries();
        memfile_clear();
        StateLayerTest::TearDown();
    }

    // The cache file of a variant on disk, below the working folder.
    void on_disk(bool vertex, const char* entry, uint32_t n, const std::vector<uint8_t>& bytes,
                 const char* source = source_text) {
        // The name comes from the same function that the tests check for the loader's files.
        // Writing the same variant again replaces its bytes, which the damage test uses for each
        // of its loads.
        folder_.write(qor3d::shader_cache_file_name(profile(vertex), source, entry, n), bytes);
    }
    // The same in the in-memory file table.
    void in_memory(bool vertex, const char* entry, uint32_t n, const std::vector<uint8_t>& bytes) {
        // Packs the bytes as one entry under the cache name, writes the package to a file and
        // loads that into the table. The package file has a name of its own, so a lookup of the
        // cache name on disk does not find it.
        std::vector<uint8_t> package;
        const std::string name = qor3d::shader_cache_file_name(profile(vertex), source_text, entry, n);
        ASSERT_TRUE(package_entry_write(package, name, bytes.data(), bytes.size()));
        // The serial number gives each package a separate file, also across tests in one run.
        static int serial = 0;
        ASSERT_TRUE(memfile_load(folder_.write("memfile_" + std::to_string(++serial) + ".bin", package).c_str()));
    }

    // The census counts device objects and not holders, so a shader shared by many slots counts
    // once.
    static uint32_t vertex_shaders_alive() { return gpu_census(gpu_kind::vertex_shader); }
    static uint32_t pixel_shaders_alive() { return gpu_census(gpu_kind::pixel_shader); }
};

// Works for both shader kinds because it reads only the fields they share. The input mask and
// signature exist for vertex variants and are checked separately where they matter.
template <class Shader>
void expect_empty(const Shader& shader) {
    EXPECT_EQ(shader.flags, 0u);
    for (uint32_t i = 0; i < qorrender::shader_variant_count; ++i) {
        const auto& v = shader.variants[i];
        EXPECT_FALSE(v.shader) << "slot " << i;
        EXPECT_FALSE(v.code) << "slot " << i;
        EXPECT_TRUE(v.constant_ranges.empty() && v.sampler_bindings.empty()) << "slot " << i;
        EXPECT_EQ(v.first_register + v.register_count, 0u) << "slot " << i;
    }
}

// ---- the cache file

TEST_F(ShaderCache, FileNamesAreLowerCaseHexadecimalWithoutPaddingAndTheSuffix) {
    // Hashes: "vs_3_0" 564442de, "ps_3_0" 5142abd8, the source c4e33ccf, "main" c0dc02c7, "entry8510" 560152.
    EXPECT_EQ(qor3d::shader_cache_file_name("vs_3_0", source_text, "main", 3),
              "render/cache/564442de_c4e33ccf_c0dc02c7_3_windows.psc");
    // Variant 10 appears as the hexadecimal digit a, and the entry's hash shows only six digits
    // because leading zeros are dropped.
    EXPECT_EQ(qor3d::shader_cache_file_name("ps_3_0", source_text, "entry8510", 10),
              "render/cache/5142abd8_c4e33ccf_560152_a_windows.psc");
    // A null entry is accepted and contributes a hash of 0.
    EXPECT_EQ(qor3d::shader_cache_file_name("ps_3_0", source_text, nullptr, 0),
              "render/cache/5142abd8_c4e33ccf_0_0_windows.psc");
}

TEST_F(ShaderCache, TheInMemoryFileTableComesBeforeTheDisk) {
    // Both places hold the same file name with differently named constants, so the mapped register
    // tells which copy was read.
    on_disk(true, "main", 3, marked_code(true, "sc_from_disk"));
    in_memory(true, "main", 3, marked_code(true, "sc_from_memory"));
    qorrender::vertex_shader_variant_t v;
    EXPECT_EQ(qor3d::vertex_shader_variant_load(v, source_text, "main", 3), qorrender::shader_flag::loaded);
    EXPECT_EQ(ranges(v), (std::vector<range_t>{{reg("sc_from_memory"), 0, 1}}));
    EXPECT_TRUE(v.shader);

    // Once the table is empty, the same call falls back to the file on disk. The variant is
    // reused, so its old range must be replaced and not added to.
    memfile_clear();
    EXPECT_EQ(qor3d::vertex_shader_variant_load(v, source_text, "main", 3), qorrender::shader_flag::loaded);
    EXPECT_EQ(ranges(v), (std::vector<range_t>{{reg("sc_from_disk"), 0, 1}}));

    // The variant still holds the previous shader here. A failed load has to clear it and not just
    // report 0.
    EXPECT_EQ(qor3d::vertex_shader_variant_load(v, source_text, "main", 4), 0u) << "no file";
    EXPECT_FALSE(v.shader);
    EXPECT_FALSE(v.code);
    EXPECT_TRUE(v.constant_ranges.empty());
}

// ---- reflection

TEST_F(ShaderCache, ConstantsAndSamplersMapOntoTheEngineRegistersAndSlots) {
    // The mix holds two float constants that should be mapped, three constants that should be
    // skipped for different reasons, one sampler known to the engine and one that is not.
    std::vector<shader_layout_constant_t> constants = {
        float_constant("sc_map_matrix", 4, 4, 4, 4),
        float_constant("sc_map_pair", 10, 2, 1, 4, 2),
        float_constant("sc_map_defaulted", 20, 1),
        {"sc_map_flag", register_set::bool_, 0, 1, parameter_class::scalar, parameter_type::bool_, 1, 1, 1, {}},
        {"sc_map_loops", register_set::int4, 0, 1, parameter_class::vector, parameter_type::int_, 1, 4, 1, {}},
        sampler("QOR_TEXTURE_NORMAL", 1),
        sampler("sc_map_height", 0),
    };
    // Carrying a default value is what keeps this constant from being mapped. Its type and
    // register would otherwise be acceptable.
    constants[2].default_value = shader_default_floats({1, 2, 3, 4});
    on_disk(true, "main", 0, code(true, constants));

    auto shader = std::make_unique<qorrender::vertex_shader_t>();
    qor3d::vertex_shader_load(*shader, source_text, "main", 1);
    const qorrender::vertex_shader_variant_t& v = shader->variants[0];
    ASSERT_TRUE(v.shader);
    EXPECT_EQ(ranges(v), (std::vector<range_t>{{reg("sc_map_matrix"), 4, 4}, {reg("sc_map_pair"), 10, 2}}))
        << "defaulted, bool and int constants are not mapped";
    // The variant records one span around all its ranges. They cover registers 4 to 7 and 10 to
    // 11, so the span starts at 4 and is 12 - 4 = 8 long, although only 6 of those registers are
    // mapped.
    EXPECT_EQ(v.first_register, 4u);
    EXPECT_EQ(v.register_count, 8u);
    // The known name resolves to the engine's own slot and also raises the samples_normal flag
    // below. The other sampler just gets a slot under its own name.
    EXPECT_EQ(bindings(v), (std::vector<binding_t>{{qorrender::engine_shader_names().normal_sampler, 1},
                                                   {slot("sc_map_height"), 0}}));
    EXPECT_EQ(shader->flags, qorrender::shader_flag::loaded | qorrender::shader_flag::samples_normal);
}

TEST_F(ShaderCache, TheEngineTextureSamplersSetTheirFlags) {
    // In the expected flags 1 stands for loaded, and 2, 4 and 8 are added for the diffuse, normal
    // and opacity samplers. In the last row the name is known but the register is out of range, so
    // the sampler is dropped together with its flag.
    struct case_t {
        const char* name;
        uint16_t sampler_register;
        uint32_t flags;
    } cases[] = {
        {"QOR_TEXTURE_DIFFUSE", 0, 1 | 2}, {"QOR_TEXTURE_NORMAL", 3, 1 | 4}, {"QOR_TEXTURE_OPACITY", 15, 1 | 8},
        {"sc_flag_other", 0, 1},           {"QOR_TEXTURE_NORMAL", 16, 1}, // past the pixel samplers: not mapped
    };
    int serial = 0;
    for (const case_t& c : cases) {
        // A separate entry name per case gives each its own files, so variant 1 is really missing
        // at the first object load.
        const std::string entry = "flags" + std::to_string(++serial);
        on_disk(false, entry.c_str(), 0, code(false, {sampler(c.name, c.sampler_register)}));
        qorrender::pixel_shader_variant_t v;
        EXPECT_EQ(qor3d::pixel_shader_variant_load(v, source_text, entry.c_str(), 0), c.flags) << entry;
        qorrender::pixel_shader_t shader;
        // Two variants are requested while only variant 0 exists. The object must not keep the
        // flags gained from the one that loaded.
        qor3d::pixel_shader_load(shader, source_text, entry.c_str(), 2);
        EXPECT_EQ(shader.flags, 0u) << entry << ": variant 1 is missing";
        // Variant 1 samples nothing, yet the object's flags still include the sampler bit of
        // variant 0.
        on_disk(false, entry.c_str(), 1, code(false, {}));
        qor3d::pixel_shader_load(shader, source_text, entry.c_str(), 2);
        EXPECT_EQ(shader.flags, c.flags) << entry;
    }
}

TEST_F(ShaderCache, AConstantKeepsRoomForAllItHolds) {
    // The names must be new to the register table. A name registered earlier would already have
    // its registers, and the growth measured below would come out too small.
    const std::string stem = std::string("sc_room_") + std::to_string(fresh_name("room").value);
    const std::string scalar = stem + "_scalar", mat3 = stem + "_mat3", partial = stem + "_partial",
                      float3s = stem + "_float3s", mat4 = stem + "_mat4";
    on_disk(true, "main", 0,
            code(true, {
                           float_constant(scalar, 0, 1, 1, 1),         // 4 bytes: one register, not none
                           float_constant(mat3, 1, 3, 3, 3),           // 36 bytes: three registers, not two
                           float_constant(partial, 4, 2, 1, 4, 8),     // an array of 8 read in part: 8
                           float_constant(float3s, 12, 10, 1, 3, 10),  // ten float3: their 10 registers
                           float_constant(mat4, 22, 4, 4, 4),          // 64 bytes: 4
                       }));
    const uint32_t before = qorrender::constant_registers_used();
    qorrender::vertex_shader_variant_t v;
    ASSERT_EQ(qor3d::vertex_shader_variant_load(v, source_text, "main", 0), qorrender::shader_flag::loaded);
    // Room is reserved by declared size and not by what the shader reads, 26 registers in all.
    // They are handed out in table order without gaps, so the constants start at offsets 0, 1, 4,
    // 12 and 22 from the first.
    EXPECT_EQ(qorrender::constant_registers_used() - before, 1u + 3 + 8 + 10 + 4);
    const uint32_t first = reg(scalar.c_str());
    EXPECT_EQ(first, before);
    EXPECT_EQ(reg(mat3.c_str()), first + 1);
    EXPECT_EQ(reg(partial.c_str()), first + 4);
    EXPECT_EQ(reg(float3s.c_str()), first + 12);
    EXPECT_EQ(reg(mat4.c_str()), first + 22);
    // The third range belongs to the partly read array. It starts at shader register 4 and copies
    // 2 of the 8 reserved registers.
    EXPECT_EQ(ranges(v)[2], (range_t{first + 4, 4, 2})) << "the range copies what the shader reads";
}

// The engine's skinning constant (3,200 bytes) is larger than the small table naming it; only a
// default would take bytes of the table, so the variant loads and maps all 200 registers.
TEST_F(ShaderCache, ASkinningConstantLargerThanItsTableLoads) {
    // Fifty matrices of four registers each make 200. Starting at register 4 they end at 204,
    // which is still inside the 256 vertex registers.
    on_disk(true, "skinned", 0, code(true, {float_constant("bone_matrices", 4, 200, 4, 4, 50)}));
    qorrender::vertex_shader_t shader;
    qor3d::vertex_shader_load(shader, source_text, "skinned", 1);
    EXPECT_EQ(shader.flags, qorrender::shader_flag::loaded);
    ASSERT_TRUE(shader.variants[0].shader);
    EXPECT_EQ(ranges(shader.variants[0]),
              (std::vector<range_t>{{qorrender::engine_shader_names().bone_matrices, 4, 200}}));
    EXPECT_EQ(shader.variants[0].first_register, 4u);
    EXPECT_EQ(shader.variants[0].register_count, 200u);
}

TEST_F(ShaderCache, ConstantsAndSamplersOutsideTheProfileAreNotMapped) {
    // The rows sit on both sides of each limit. Vertex constants must end by register 256, so 252
    // + 4 fits and 253 + 4 does not. Pixel constants must end by 224, so 220 + 4 fits and 221 + 4
    // does not. Pixel samplers end at 16, so 14 + 3 is too far, and vertex samplers end at 4. A
    // count of zero is never mapped.
    struct case_t {
        bool vertex;
        shader_layout_constant_t constant;
        bool mapped;
    } cases[] = {
        {true, float_constant("sc_out_a", 252, 4), true},   {true, float_constant("sc_out_b", 253, 4), false},
        {false, float_constant("sc_out_c", 220, 4), true},  {false, float_constant("sc_out_d", 221, 4), false},
        {true, float_constant("sc_out_e", 0, 1, 1, 4, 300), false}, // 300 registers do not fit 256
        {true, float_constant("sc_out_f", 0, 0), false},            // occupies no register
        {false, sampler("sc_out_g", 15), true},             {false, sampler("sc_out_h", 16), false},
        {false, sampler("sc_out_i", 14, 3), false},         {true, sampler("sc_out_j", 3), true},
        {true, sampler("sc_out_k", 4), false},              {true, sampler("sc_out_l", 0, 0), false},
    };
    // A table large enough to describe 300 registers: a defaulted array, itself never mapped.
    shader_layout_constant_t padding = float_constant("sc_out_padding", 0, 1, 1, 4, 300);
    // The size is 4 bytes for each of 4 components in 300 registers, 4,800 bytes. Because the
    // constant has a default it is skipped, so it does not disturb the count of mapped entries
    // below.
    padding.default_value.resize(4 * 4 * 300);
    for (const case_t& c : cases) {
        // The constant's name also serves as the entry name, which gives each case its own cache
        // file.
        on_disk(c.vertex, c.constant.name.c_str(), 0, code(c.vertex, {c.constant, padding}));
        qorrender::shader_variant_t v;
        // Engine registers and slots are shared by all shaders, so a rejected constant must not
        // use any up. The counts are taken before the load to show that.
        const uint32_t used = qorrender::constant_registers_used(), slots = qorrender::sampler_slots_used();
        // A constant or sampler outside the limits is left out without failing the load. The
        // variant still counts as loaded.
        EXPECT_EQ(qor3d::shader_variant_load(v, profile(c.vertex), source_text, c.constant.name.c_str(), 0),
                  qorrender::shader_flag::loaded)
            << c.constant.name;
        EXPECT_EQ(v.constant_ranges.size() + v.sampler_bindings.size(), c.mapped ? 1u : 0u) << c.constant.name;
        if (!c.mapped) {
            EXPECT_EQ(qorrender::constant_registers_used(), used) << c.constant.name << " registered nothing";
            EXPECT_EQ(qorrender::sampler_slots_used(), slots) << c.constant.name << " registered nothing";
            EXPECT_EQ(v.register_count, 0u) << c.constant.name;
        }
    }
}

TEST_F(ShaderCache, CodeWhoseConstantTableCannotBeReadCountsAsNone) {
    shader_code_layout_t code_layout;
    // Leaves the table out of otherwise valid code. Without it nothing can be mapped, so the load
    // reports 0 and drops the code bytes as well.
    code_layout.constant_table = false;
    code_layout.inputs = {{gpu_declusage::position, 0, 0}};
    on_disk(true, "main", 0, shader_code_write(code_layout));
    qorrender::shader_variant_t v;
    EXPECT_EQ(qor3d::shader_variant_load(v, "vs_3_0", source_text, "main", 0), 0u);
    EXPECT_FALSE(v.code);
    qorrender::vertex_shader_t shader;
    qor3d::vertex_shader_load(shader, source_text, "main", 1);
    expect_empty(shader);
    EXPECT_EQ(vertex_shaders_alive(), 0u);

    // An empty table is readable: the variant loads with nothing mapped.
    code_layout.constant_table = true;
    on_disk(true, "main", 0, shader_code_write(code_layout));
    qor3d::vertex_shader_load(shader, source_text, "main", 1);
    EXPECT_EQ(shader.flags, qorrender::shader_flag::loaded);
    // One variant was loaded and is repeated over all slots, so even the last slot has a shader.
    EXPECT_TRUE(shader.variants[63].shader);
    EXPECT_EQ(shader.variants[0].register_count, 0u);
}

// ---- shader objects

TEST_F(ShaderCache, VariantsRepeatOverTheSixtyFourSlotsSharingCodeAndShader) {
    // Each variant has a constant named after its number, which lets the loop below tell which
    // variant a slot received.
    for (uint32_t i = 0; i < 3; ++i) {
        on_disk(true, "main", i, marked_code(true, "sc_repeat_" + std::to_string(i)));
        on_disk(false, "main", i, marked_code(false, "sc_repeat_" + std::to_string(i)));
    }
    auto vertex = std::make_unique<qorrender::vertex_shader_t>();
    auto pixel = std::make_unique<qorrender::pixel_shader_t>();
    qor3d::vertex_shader_load(*vertex, source_text, "main", 3);
    qor3d::pixel_shader_load(*pixel, source_text, "main", 3);
    // There are 64 slots but only 3 device shaders of each kind, because the repeated slots share
    // the shader and its code.
    EXPECT_EQ(vertex_shaders_alive(), 3u);
    EXPECT_EQ(pixel_shaders_alive(), 3u);
    EXPECT_EQ(vertex->flags, qorrender::shader_flag::loaded);
    EXPECT_EQ(pixel->flags, qorrender::shader_flag::loaded);
    EXPECT_NE(vertex->variants[0].shader, vertex->variants[1].shader);
    EXPECT_NE(vertex->variants[1].shader, vertex->variants[2].shader);
    // Slot j holds variant j % 3. For example, slot 62 repeats variant 2 and slot 63 repeats
    // variant 0.
    for (uint32_t j = 0; j < qorrender::shader_variant_count; ++j) {
        const qorrender::vertex_shader_variant_t &v = vertex->variants[j], &from = vertex->variants[j % 3];
        ASSERT_TRUE(v.shader) << j;
        EXPECT_EQ(v.shader, from.shader) << j;
        EXPECT_EQ(v.code, from.code) << j;
        EXPECT_EQ(ranges(v), (std::vector<range_t>{{reg(("sc_repeat_" + std::to_string(j % 3)).c_str()), 0, 1}})) << j;
        EXPECT_EQ(v.register_count, 1u) << j;
        EXPECT_EQ(v.input_mask, 1u) << j;
        EXPECT_EQ(v.signature_id, from.signature_id) << j;
        EXPECT_EQ(pixel->variants[j].shader, pixel->variants[j % 3].shader) << j;
        EXPECT_EQ(pixel->variants[j].code, pixel->variants[j % 3].code) << j;
    }
    // The slots hold the only references to the shaders, so destroying both objects must bring the
    // census to zero.
    vertex.reset();
    pixel.reset();
    EXPECT_EQ(vertex_shaders_alive() + pixel_shaders_alive(), 0u);
}

TEST_F(ShaderCache, AMissingVariantEmptiesTheWholeObject) {
    // Variant 1 is left out between two that exist, so the load fails after variant 0 has already
    // been read.
    for (uint32_t i : {0u, 2u}) {
        on_disk(true, "main", i, marked_code(true, "sc_missing"));
        on_disk(false, "main", i, marked_code(false, "sc_missing"));
    }
    auto vertex = std::make_unique<qorrender::vertex_shader_t>();
    auto pixel = std::make_unique<qorrender::pixel_shader_t>();
    qor3d::vertex_shader_load(*vertex, source_text, "main", 3);
    qor3d::pixel_shader_load(*pixel, source_text, "main", 3);
    expect_empty(*vertex);
    expect_empty(*pixel);
    for (const qorrender::vertex_shader_variant_t& v : vertex->variants) {
        EXPECT_EQ(v.input_mask, 0u);
        // The empty signature is -1, since 0 is a valid id.
        EXPECT_EQ(v.signature_id, -1);
    }
    EXPECT_EQ(vertex_shaders_alive() + pixel_shaders_alive(), 0u) << "variant 0's shaders are released";

    // Reloading a loaded object the same way empties it as well.
    on_disk(true, "main", 1, marked_code(true, "sc_missing"));
    qor3d::vertex_shader_load(*vertex, source_text, "main", 3);
    EXPECT_EQ(vertex_shaders_alive(), 3u);
    // Variant 2 disappears while the object is loaded. The reload finds variants 0 and 1 but must
    // fail as a whole, and the three shaders of the earlier load must not survive it.
    std::filesystem::remove(folder_.path(qor3d::shader_cache_file_name("vs_3_0", source_text, "main", 2)));
    qor3d::vertex_shader_load(*vertex, source_text, "main", 3);
    expect_empty(*vertex);
    EXPECT_EQ(vertex_shaders_alive(), 0u);

    // A pixel shader without a source text is empty whatever files there are.
    on_disk(false, "main", 0, marked_code(false, "sc_missing"), nullptr);
    qor3d::pixel_shader_load(*pixel, nullptr, "main", 1);
    expect_empty(*pixel);
}

TEST_F(ShaderCache, VariantCountsOutsideOneToSixtyFourAreClamped) {
    // All 64 files exist, so the number of shaders created depends on the clamped count alone.
    for (uint32_t i = 0; i < qorrender::shader_variant_count; ++i)
        on_disk(true, "main", i, marked_code(true, "sc_clamp_" + std::to_string(i)));
    auto shader = std::make_unique<qorrender::vertex_shader_t>();

    // Zero and negative counts are raised to 1, and variant 0 then fills every slot.
    for (int32_t count : {0, -5}) {
        qor3d::vertex_shader_load(*shader, source_text, "main", count);
        EXPECT_EQ(vertex_shaders_alive(), 1u) << count << " loads variant 0 alone";
        for (const qorrender::vertex_shader_variant_t& v : shader->variants)
            EXPECT_EQ(v.shader, shader->variants[0].shader) << count;
    }

    qor3d::vertex_shader_load(*shader, source_text, "main", 100);
    EXPECT_EQ(vertex_shaders_alive(), 64u) << "100 loads 64 variants";
    for (uint32_t i = 0; i < qorrender::shader_variant_count; ++i)
        EXPECT_EQ(ranges(shader->variants[i]),
                  (std::vector<range_t>{{reg(("sc_clamp_" + std::to_string(i)).c_str()), 0, 1}}))
            << i;
    EXPECT_EQ(qor3d::shader_variant_count_clamped(65), 64);
    // Since the key uses the count before clamping, counts of 64 and 100 are separate registry
    // entries even though both load the same 64 variants.
    EXPECT_EQ(qor3d::shader_registry_key("water.hlsl", "vs_main", 100), "water.hlsl#vs_main#100")
        << "the key keeps the count as written";
}

TEST_F(ShaderCache, InputSemanticsMakeTheMaskAndEqualMasksShareASignature) {
    // A bit's position is eight times the usage's element code plus the index. Position 0 gives
    // bit 0, normal 0 gives 3 * 8 = 24, texture coordinate 1 gives 4 * 8 + 1 = 33 and colour 3
    // gives 7 * 8 + 3 = 59. The two sample inputs give no bit.
    const std::vector<shader_layout_input_t> inputs = {
        {gpu_declusage::position, 0, 0}, {gpu_declusage::normal, 0, 1},  {gpu_declusage::texcoord, 1, 2},
        {gpu_declusage::color, 3, 3},    {gpu_declusage::sample, 11, 4}, {gpu_declusage::sample, 12, 5},
    };
    on_disk(true, "a", 0, code(true, {float_constant("sc_sig_a", 0, 1)}, inputs));
    // Has the same inputs as the first code but another constant in another register. Equal
    // signatures therefore show that only the input mask decides.
    on_disk(true, "b", 0, code(true, {float_constant("sc_sig_b", 3, 1)}, inputs));
    on_disk(true, "c", 0, code(true, {}, {{gpu_declusage::position, 0, 0}, {gpu_declusage::blendweight, 0, 1}}));
    qorrender::vertex_shader_variant_t a, b, c;
    ASSERT_NE(qor3d::vertex_shader_variant_load(a, source_text, "a", 0), 0u);
    ASSERT_NE(qor3d::vertex_shader_variant_load(b, source_text, "b", 0), 0u);
    ASSERT_NE(qor3d::vertex_shader_variant_load(c, source_text, "c", 0), 0u);
    // Eight bits a usage in the element codes' order, one an index; a sample has no code.
    EXPECT_EQ(a.input_mask, uint64_t(1) | uint64_t(1) << 24 | uint64_t(1) << 33 | uint64_t(1) << 59);
    EXPECT_EQ(b.input_mask, a.input_mask);
    EXPECT_EQ(b.signature_id, a.signature_id);
    // Position 0 sets bit 0 and blend weight 0 sets bit 8, which together make 0x101.
    EXPECT_EQ(c.input_mask, 0x101u);
    EXPECT_NE(c.signature_id, a.signature_id);
    EXPECT_GE(a.signature_id, 0);
    // Ids stay below the number of signatures, so they can index a table of that size.
    EXPECT_LT(uint32_t(std::max(a.signature_id, c.signature_id)), qor3d::input_signature_count());
    // Taken before the lookup, so that a known mask wrongly added again would show as growth.
    const uint32_t count = qor3d::input_signature_count();
    EXPECT_EQ(qor3d::input_signature_id(a.input_mask), a.signature_id);
    EXPECT_EQ(qor3d::input_signature_count(), count) << "a known mask adds nothing";
}

// Indices up to 7 keep to their usage: texture coordinate 4 is not tangent 0, nor colour 4 fog 0. An
// input that no element can supply (an index past 7, a usage without an element code) has no bit, and
// marks the shader as reading what nothing supplies.
TEST_F(ShaderCache, AnInputIndexOfFourOrMoreKeepsToItsUsage) {
    // The rows probe the borders between usages. Texture coordinates occupy bits 32 to 39, so
    // index 7 gives 39 and tangent 0 follows at 40, while colour 4 gives 56 + 4 = 60. In the f0
    // row no input has a bit, which leaves a mask of 0. In the p0 row position keeps its bit
    // although fog marks the shader as unsupplied.
    const struct {
        const char* entry;
        std::vector<shader_layout_input_t> inputs;
        uint64_t mask;
        bool unsupplied;
    } rows[] = {
        {"t4", {{gpu_declusage::texcoord, 4, 0}}, uint64_t(1) << 36, false},
        {"g0", {{gpu_declusage::tangent, 0, 0}}, uint64_t(1) << 40, false},
        {"t7", {{gpu_declusage::texcoord, 7, 0}}, uint64_t(1) << 39, false},
        {"c4", {{gpu_declusage::color, 4, 0}}, uint64_t(1) << 60, false},
        {"f0", {{gpu_declusage::fog, 0, 0}, {gpu_declusage::texcoord, 8, 1}, {gpu_declusage::psize, 0, 2}}, 0, true},
        {"p0", {{gpu_declusage::position, 0, 0}, {gpu_declusage::fog, 0, 1}}, 1, true},
    };
    std::vector<int32_t> signatures;
    for (const auto& r : rows) {
        on_disk(true, r.entry, 0, code(true, {}, r.inputs));
        qorrender::vertex_shader_variant_t v;
        ASSERT_NE(qor3d::vertex_shader_variant_load(v, source_text, r.entry, 0), 0u) << r.entry;
        EXPECT_EQ(v.input_mask, r.mask) << r.entry;
        EXPECT_EQ(v.unsupplied_input, r.unsupplied) << r.entry;
        signatures.push_back(v.signature_id);
    }
    // The six masks all differ, so each pair must differ in signature too. That includes the mask
    // of 0, which gets an id of its own.
    for (size_t i = 0; i < signatures.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(signatures[i], signatures[j]) << rows[i].entry << " " << rows[j].entry;
}

TEST_F(ShaderCache, CodeTheDeviceRefusesGivesNoShader) {
    refusals_expected = true;
    // The code is readable and has a valid constant table, but it is of the wrong kind for its
    // file. The failure therefore comes when the device shader is created and not when the file is
    // read.
    on_disk(true, "main", 0, marked_code(false, "sc_refused")); // pixel code in a vertex file
    on_disk(false, "main", 0, marked_code(true, "sc_refused"));
    qorrender::vertex_shader_variant_t v;
    EXPECT_EQ(qor3d::vertex_shader_variant_load(v, source_text, "main", 0), 0u);
    EXPECT_FALSE(v.shader);
    // The kinds differ here. A refused vertex variant returns 0, while a refused pixel variant
    // still returns loaded with a null shader, so a caller loading a single pixel variant has to
    // test the shader itself. Loading the whole object, as below, leaves it empty.
    qorrender::pixel_shader_variant_t p;
    EXPECT_EQ(qor3d::pixel_shader_variant_load(p, source_text, "main", 0), qorrender::shader_flag::loaded)
        << "the pixel variant reports its code";
    EXPECT_FALSE(p.shader);
    qorrender::pixel_shader_t pixel;
    qor3d::pixel_shader_load(pixel, source_text, "main", 1);
    expect_empty(pixel);
}

TEST_F(ShaderCache, DamagedFilesRunCleanAndTruncatedOnesLoadNoShader) {
    refusals_expected = true;
    for (bool vertex : {true, false}) {
        // Holds a matrix, a vector, a sampler and two inputs, so that cuts and changed bytes can
        // fall into each kind of entry.
        const std::vector<uint8_t> whole =
            code(vertex,
                 {float_constant("sc_damage_m", 0, 4, 4, 4), float_constant("sc_damage_v", 8, 1),
                  sampler("QOR_TEXTURE_DIFFUSE", 0)},
                 {{gpu_declusage::position, 0, 0}, {gpu_declusage::texcoord, 0, 1}});
        const uint32_t file_registers = vertex ? gpu_vertex_shader_float_registers : gpu_pixel_shader_float_registers;
        // Replaces the cache file, loads it into a local object and tells whether slot 0 got a
        // shader. The object is destroyed on return, so no shader is carried from one attempt to
        // the next.
        auto load = [&](const std::vector<uint8_t>& bytes) {
            on_disk(vertex, "main", 0, bytes);
            if (vertex) {
                qorrender::vertex_shader_t shader;
                qor3d::vertex_shader_load(shader, source_text, "main", 1);
                return bool(shader.variants[0].shader);
            }
            qorrender::pixel_shader_t shader;
            qor3d::pixel_shader_load(shader, source_text, "main", 1);
            // Damage can alter the register numbers in the table. Whatever is still mapped must
            // end inside the register file, for instance at 224 or below if that is the pixel
            // limit.
            for (const qorrender::constant_range_t& r : shader.variants[0].constant_ranges)
                EXPECT_LE(r.shader_register + r.count, file_registers);
            return bool(shader.variants[0].shader);
        };
        // The undamaged bytes must load first, otherwise the failures below would prove nothing
        // about truncation.
        ASSERT_TRUE(load(whole));
        // Tries every shorter length, from an empty file to one that lacks only its last byte.
        for (size_t size = 0; size < whole.size(); ++size)
            EXPECT_FALSE(load(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(size))))
                << (vertex ? "vertex" : "pixel") << " truncated to " << size;
        // Changes one byte at a time, by its lowest bit, its highest bit or all bits. The result
        // of the load is ignored because some changes leave usable code. What counts is that
        // loading finishes and the mapped pixel ranges stay within bounds.
        for (size_t at = 0; at < whole.size(); ++at)
            for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                std::vector<uint8_t> damaged = whole;
                damaged[at] ^= flip;
                load(damaged);
            }
    }
    EXPECT_EQ(vertex_shaders_alive() + pixel_shaders_alive(), 0u);
}

// ---- registries and drawing

TEST_F(ShaderCache, RegistriesShareObjectsByKeyUntilCleared) {
    const std::string key = qor3d::shader_registry_key("water.hlsl", "main", 2);
    EXPECT_EQ(key, "water.hlsl#main#2");
    EXPECT_EQ(qor3d::find_vertex_shader(key), nullptr);
    // Tells a new entry from a found one. It is true for the first request and must be set back to
    // false by the second.
    bool created = false;
    qorrender::vertex_shader_t& vertex = qor3d::vertex_shader_entry(key, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(&qor3d::vertex_shader_entry(key, &created), &vertex);
    EXPECT_FALSE(created);
    EXPECT_EQ(qor3d::find_vertex_shader(key), &vertex);
    EXPECT_EQ(qor3d::find_pixel_shader(key), nullptr) << "the kinds keep apart";
    qorrender::pixel_shader_t& pixel = qor3d::pixel_shader_entry(key);
    EXPECT_EQ(qor3d::find_pixel_shader(key), &pixel);
    // Only the count in the key differs, and that is enough for a new entry. The reference to the
    // first entry is used again below, so adding entries must not move existing ones.
    qor3d::vertex_shader_entry(qor3d::shader_registry_key("water.hlsl", "main", 3));
    EXPECT_EQ(qor3d::vertex_shader_registry_size(), 2u);
    EXPECT_EQ(qor3d::pixel_shader_registry_size(), 1u);

    for (uint32_t i = 0; i < 2; ++i) {
        on_disk(true, "main", i, marked_code(true, "sc_registry"));
        on_disk(false, "main", i, marked_code(false, "sc_registry"));
    }
    qor3d::vertex_shader_load(vertex, source_text, "main", 2);
    qor3d::pixel_shader_load(pixel, source_text, "main", 2);
    // Making the shaders current leaves the state cache pointing at registry entries, which is the
    // situation that clearing has to handle.
    qorrender::set_vertex_shader(&vertex);
    qorrender::set_pixel_shader(&pixel);
    EXPECT_EQ(vertex_shaders_alive() + pixel_shaders_alive(), 4u);

    // Destroys the entries, so the references taken above must not be used afterwards. The checks
    // that follow go through the key and the counters instead.
    qor3d::clear_shader_registries();
    EXPECT_EQ(qorrender::current_vertex_variant(), nullptr) << "the state cache lets go of them";
    EXPECT_EQ(qorrender::current_pixel_variant(), nullptr);
    EXPECT_EQ(qor3d::find_vertex_shader(key), nullptr);
    EXPECT_EQ(qor3d::vertex_shader_registry_size() + qor3d::pixel_shader_registry_size(), 0u);
    EXPECT_EQ(vertex_shaders_alive() + pixel_shaders_alive(), 0u);
}

TEST_F(ShaderCache, ALoadedShaderDrawsWithItsConstantsAndSamplersInPlace) {
    // The shader registers are chosen to be uneven: the tint at 6, the matrix at 0, the colour at
    // 3 and the sampler at 2. A draw that ignored the mapping would put the values in the wrong
    // places.
    on_disk(true, "main", 0, code(true, {float_constant("sc_draw_tint", 6, 1), float_constant("viewProjMtx", 0, 4, 4, 4)}));
    on_disk(false, "main", 0, code(false, {float_constant("sc_draw_color", 3, 1), sampler("QOR_TEXTURE_DIFFUSE", 2)}));
    qorrender::vertex_shader_t& vertex = qor3d::vertex_shader_entry(qor3d::shader_registry_key("a.hlsl", "main", 1));
    qorrender::pixel_shader_t& pixel = qor3d::pixel_shader_entry(qor3d::shader_registry_key("a.hlsl", "main", 1));
    qor3d::vertex_shader_load(vertex, source_text, "main", 1);
    qor3d::pixel_shader_load(pixel, source_text, "main", 1);
    EXPECT_EQ(ranges(vertex.variants[0])[1], (range_t{qorrender::engine_shader_names().view_proj_mtx, 0, 4}))
        << "an engine name keeps its registers";

    const float4 tint{1, 2, 3, 4}, color{5, 6, 7, 8};
    // The values go to engine registers by name, without knowledge of any shader. The draw copies
    // them to the registers recorded in the variants' ranges.
    qorrender::set_constant_float4("sc_draw_tint", tint);
    qorrender::set_constant_float4("sc_draw_color", color);
    auto texture = make_texture();
    // The texture is set on the engine's diffuse slot, and the binding must carry it to sampler
    // register 2 of the pixel shader.
    qorrender::set_texture(qorrender::engine_shader_names().diffuse_sampler, texture.get(), nullptr);
    {
        vertexbuffer_t vb(3, 0x03);
        qorrender::reset_vertex_streams();
        qorrender::set_vertex_stream(vb);
        qorrender::set_vertex_shader(&vertex);
        qorrender::set_pixel_shader(&pixel);
        qorrender::draw(gpu_pt::triangle_list, 0, 1);
        // The streams are reset before the block ends, so none still refers to the vertex buffer
        // when it is destroyed.
        qorrender::reset_vertex_streams();
    }
    const gpu_device_state_t& s = gpu().state();
    // Compares 16 bytes, the four floats of one register, directly in the device's state.
    EXPECT_EQ(std::memcmp(s.vertex_constants[6], &tint, 16), 0);
    EXPECT_EQ(std::memcmp(s.pixel_constants[3], &color, 16), 0);
    EXPECT_EQ(s.vertex_shader, vertex.variants[0].shader.get());
    EXPECT_EQ(s.pixel_shader, pixel.variants[0].shader.get());
    EXPECT_EQ(s.textures[2], texture.get());
}

TEST_F(ShaderCache, NothingOutlivesTheRegistriesAndTheDevice) {
    for (uint32_t i = 0; i < 4; ++i) {
        on_disk(true, "main", i, marked_code(true, "sc_outlive"));
        on_disk(false, "main", i, marked_code(false, "sc_outlive"));
    }
    const std::string key = qor3d::shader_registry_key("b.hlsl", "main", 4);
    // The same key serves both kinds, since each kind has its own registry.
    qor3d::vertex_shader_load(qor3d::vertex_shader_entry(key), source_text, "main", 4);
    qor3d::pixel_shader_load(qor3d::pixel_shader_entry(key), source_text, "main", 4);
    qorrender::set_vertex_shader(qor3d::find_vertex_shader(key));
    qorrender::set_pixel_shader(qor3d::find_pixel_shader(key));
    // Four variants of each kind make 8 device shaders, however many slots share them.
    EXPECT_EQ(vertex_shaders_alive() + pixel_shaders_alive(), 8u);
    qorrender::end_frame(false);
    // The order matters: the registries give up their shaders while the device still exists, and
    // then the device goes.
    qor3d::clear_shader_registries();
    qorrender::device_shutdown();
    // This total covers all kinds of objects, so it also shows that the device's own buffers and
    // other resources are gone.
    EXPECT_EQ(gpu_census_total(), 0u);
}

} // namespace
