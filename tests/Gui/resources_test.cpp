/*
 * Exercises the renderer's named resources on a started test device: textures, models, materials,
 * state blocks, shaders and layer ids. Loaders read an entry from a stream and register it by
 * name, find functions look the records up, and release_resources(n) drops textures and models of
 * level n and above. Each test starts after resources_init, whose default texture counts as one
 * managed texture, and the census of device objects shows whether anything was left behind. The
 * last test sends a package through the job system to the loaders, those of sounds and fonts
 * included.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/job_system.h"
#include "Core/memfile.h"
#include "Core/package.h"
#include "Core/package_entry.h"
#include "Gui/font.h"
#include "Platform/Audio/mp3_writer.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_formats.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/model_data.h"
#include "Render/render_fixture.h"
#include "Render/render_world.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "Sound/sound.h"

namespace {

namespace gpu = platform;

// The device has to be started before resources_init, which makes the default texture, and
// resources are shut down before the base class's own teardown. Some tests shut them down
// themselves, so resources_shutdown must bear a second call from TearDown.
class Resources : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
    }
    void TearDown() override {
        qor3d::resources_shutdown();
        RenderTest::TearDown();
    }

    // The type numbers are those a loaded texture reports: 3 for 2D, 4 for volume, 5 for cube.
    // Volumes use depth; the other kinds pass 1.
    static std::vector<uint8_t> dds(uint32_t type, uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                                    uint32_t levels) {
        gpu::dds_image_t image;
        image.resource_type = type;
        image.format = format;
        image.width = width;
        image.height = height;
        image.depth = depth;
        image.levels = levels;
        return gpu::dds_write(image);
    }
    static std::vector<uint8_t> texture_2d(uint32_t size) { return dds(3, gpu::gpu_fmt::a8r8g8b8, size, size, 1, 1); }

    static void load_texture(const char* name, const std::vector<uint8_t>& bytes, uint32_t level) {
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h(name);
        qor3d::load_texture(h, stream, level);
    }
    static void load_model(const char* name, uint32_t level) {
        // The stream is left unopened, so the record is registered without nodes; tests that need
        // nodes add them through model_record.
        binary_stream_t stream;
        qor3d::load_model(name, stream, level);
    }
    // The width of the named texture's top level; 0 when it has no 2D texture.
    static uint32_t width_of(const char* name) {
        const qor3d::texture_record_t* t = qor3d::find_texture(name);
        if (!t || !t->texture || t->texture->get_type() != gpu::gpu_rtype::texture)
            return 0;
        return static_cast<gpu::gpu_texture_t*>(t->texture.get())->level(0)->desc().width;
    }
    // Cube and volume textures are counted apart from 2D ones by the census, hence the sum. After
    // resources_init it is 1, for the default texture.
    static uint32_t managed_textures() {
        return gpu::gpu_census(gpu::gpu_kind::texture, gpu::gpu_pool::managed) +
               gpu::gpu_census(gpu::gpu_kind::cube_texture, gpu::gpu_pool::managed) +
               gpu::gpu_census(gpu::gpu_kind::volume_texture, gpu::gpu_pool::managed);
    }
};

TEST_F(Resources, TheDefaultTextureIsOneTransparentBlackTexelUntilShutdown) {
    const qor3d::texture_record_t& d = qor3d::default_texture();
    EXPECT_EQ(d.resource_type, 3u);
    ASSERT_TRUE(d.texture);
    ASSERT_EQ(d.texture->get_type(), gpu::gpu_rtype::texture);
    auto* t = static_cast<gpu::gpu_texture_t*>(d.texture.get());
    EXPECT_EQ(t->get_level_count(), 1u);
    EXPECT_EQ(t->format(), gpu::gpu_fmt::a8r8g8b8);
    EXPECT_EQ(t->pool(), gpu::gpu_pool::managed);
    EXPECT_EQ(t->usage(), 0u);
    EXPECT_EQ(t->level(0)->desc().width, 1u);
    EXPECT_EQ(t->level(0)->desc().height, 1u);
    EXPECT_EQ(t->level(0)->pixel(0, 0), 0u);
    EXPECT_EQ(managed_textures(), 1u);

    // This frees the texture behind d and t, so the test asks default_texture again instead of
    // using them.
    qor3d::resources_shutdown();
    EXPECT_FALSE(qor3d::default_texture().texture);
    EXPECT_EQ(managed_textures(), 0u);
}

TEST_F(Resources, LayerIdsKeepTheFixedLayersFirstAndNumberTheRestInOrderOfUse) {
    qor3d::clear_layer_ids();
    // Ids 0 and 1 are held for LIGHTINDEX and SHADOWMAP, so the first other name gets 2.
    EXPECT_EQ(qor3d::layer_id("OPAQUE"), 2); // used before the start-up names them
    qor3d::resources_init("render");
    EXPECT_EQ(qor3d::layer_id("LIGHTINDEX"), 0);
    EXPECT_EQ(qor3d::layer_id("SHADOWMAP"), 1);
    EXPECT_EQ(qor3d::layer_id("TRANSPARENT"), 3);
    EXPECT_EQ(qor3d::layer_id("OPAQUE"), 2);
    EXPECT_EQ(qor3d::layer_count(), 4u);
    // Forgetting the ids frees 2 for whichever name comes first, so TRANSPARENT, 3 a moment ago,
    // now gets it.
    qor3d::clear_layer_ids();
    EXPECT_EQ(qor3d::layer_id("TRANSPARENT"), 2);
    qor3d::clear_layer_ids();
}

TEST_F(Resources, DdsEntriesMakeTexturesOfTheirKindWithTheFileSizesLevelsAndFormat) {
    struct kind_t {
        const char* name;
        uint32_t type, format, width, height, depth, levels;
    };
    // Three rows carry full mip chains: 16 x 8 halves through 8 x 4, 4 x 2 and 2 x 1 to 1 x 1,
    // which is 5 levels; 8 gives 4 and 4 gives 3. The block row has a single level.
    const kind_t kinds[] = {
        {"textures/flat", 3, gpu::gpu_fmt::a8r8g8b8, 16, 8, 1, 5},
        {"textures/block", 3, gpu::gpu_fmt::dxt1, 8, 8, 1, 1},
        {"textures/sky", 5, gpu::gpu_fmt::dxt1, 8, 8, 1, 4},
        {"textures/fog", 4, gpu::gpu_fmt::a8l8, 4, 4, 4, 3},
    };
    for (const kind_t& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::vector<uint8_t> file = dds(k.type, k.format, k.width, k.height, k.depth, k.levels);
        ASSERT_FALSE(file.empty());
        load_texture(k.name, file, 0);
        const qor3d::texture_record_t* r = qor3d::find_texture(k.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->resource_type, k.type);
        ASSERT_TRUE(r->texture);
        gpu::gpu_base_texture_t& t = *r->texture.get();
        EXPECT_EQ(t.get_type(), k.type);
        EXPECT_EQ(t.get_level_count(), k.levels);
        EXPECT_EQ(t.format(), k.format);
        EXPECT_EQ(t.pool(), gpu::gpu_pool::managed);
        // The top level's size, and its first bytes are the file's pixels.
        const uint8_t* top = nullptr;
        if (k.type == 3) {
            const gpu::gpu_surface_t* s = static_cast<gpu::gpu_texture_t&>(t).level(0);
            EXPECT_EQ(s->desc().width, k.width);
            EXPECT_EQ(s->desc().height, k.height);
            top = s->bits();
        } else if (k.type == 5) {
            const gpu::gpu_surface_t* s = static_cast<gpu::gpu_cube_texture_t&>(t).face_level(0, 0);
            EXPECT_EQ(s->desc().width, k.width);
            top = s->bits();
        } else {
            const gpu::gpu_volume_texture_t::level_t* v = static_cast<gpu::gpu_volume_texture_t&>(t).level(0);
            EXPECT_EQ(v->desc.width, k.width);
            EXPECT_EQ(v->desc.height, k.height);
            EXPECT_EQ(v->desc.depth, k.depth);
            top = v->memory.get();
        }
        ASSERT_NE(top, nullptr);
        // Eight bytes fit in the first row of each kind: one DXT1 block, two a8r8g8b8 texels or
        // four a8l8 texels, so row padding cannot disturb the comparison.
        EXPECT_EQ(std::memcmp(top, file.data() + gpu::dds_header_size, 8), 0);
    }
    EXPECT_EQ(managed_textures(), 1u + std::size(kinds));

    // A second entry of a name is skipped: the first texture stays.
    const gpu::gpu_base_texture_t* first = qor3d::find_texture("textures/flat")->texture.get();
    load_texture("textures/flat", texture_2d(4), 1);
    EXPECT_EQ(qor3d::find_texture("textures/flat")->texture.get(), first);
    EXPECT_EQ(managed_textures(), 1u + std::size(kinds));
}

TEST_F(Resources, TheFileIsReadFromTheStreamPositionInMemoryAndOnDisk) {
    // The three bytes in front act as data that precedes the entry. A loader that rewound the
    // stream would find them where the DDS header belongs.
    std::vector<uint8_t> bytes = {'p', 'a', 'd'};
    const std::vector<uint8_t> file = texture_2d(4);
    bytes.insert(bytes.end(), file.begin(), file.end());

    binary_stream_t memory;
    memory.open_memory(bytes.data(), uint32_t(bytes.size()));
    uint8_t skipped[3];
    memory.read(skipped, 3);
    stringhash in_memory("textures/in_memory");
    qor3d::load_texture(in_memory, memory, 0);
    EXPECT_EQ(width_of("textures/in_memory"), 4u);

    folder_.write("on_disk.dds", std::string(bytes.begin(), bytes.end()));
    binary_stream_t disk;
    ASSERT_TRUE(disk.open(folder_.path("on_disk.dds").c_str(), "rb"));
    disk.read(skipped, 3);
    stringhash on_disk("textures/on_disk");
    qor3d::load_texture(on_disk, disk, 0);
    EXPECT_EQ(width_of("textures/on_disk"), 4u);

    // A stream that is not open registers the name without a texture.
    binary_stream_t none;
    stringhash unopened("textures/unopened");
    qor3d::load_texture(unopened, none, 0);
    ASSERT_NE(qor3d::find_texture("textures/unopened"), nullptr);
    EXPECT_FALSE(qor3d::find_texture("textures/unopened")->texture);
}

TEST_F(Resources, LevelsKeepTheFirstLoadAndReleaseFromTheGivenLevelUp) {
    // The name stays tied to level 2 as well as to the 8 x 8 texture: the later level 0 load
    // changes neither, as release_resources(1) dropping it shows.
    load_texture("t", texture_2d(8), 2);
    load_texture("t", texture_2d(16), 0);
    EXPECT_EQ(width_of("t"), 8u); // the level-2 texture stays
    load_texture("kept", texture_2d(2), 0);
    load_texture("beyond", texture_2d(2), 4); // no such level: nothing registered
    EXPECT_EQ(qor3d::find_texture("beyond"), nullptr);

    // Levels run from 0 to 3, so releasing from 4 touches nothing, and from 3 leaves t at level 2.
    qor3d::release_resources(4);
    EXPECT_EQ(width_of("t"), 8u);
    qor3d::release_resources(3);
    EXPECT_EQ(width_of("t"), 8u);
    qor3d::release_resources(1);
    EXPECT_EQ(qor3d::find_texture("t"), nullptr);
    EXPECT_EQ(width_of("kept"), 2u);
    EXPECT_EQ(managed_textures(), 2u); // "kept" and the default texture

    // The name is free again after the release, so this load registers t at level 0, where
    // release_resources(1) no longer reaches it.
    load_texture("t", texture_2d(16), 0);
    EXPECT_EQ(width_of("t"), 16u);
    qor3d::release_resources(1);
    EXPECT_EQ(width_of("t"), 16u);
    qor3d::release_resources(0);
    EXPECT_EQ(qor3d::find_texture("t"), nullptr);
    EXPECT_EQ(qor3d::find_texture("kept"), nullptr);
    EXPECT_EQ(managed_textures(), 1u);
}

// The renderer's kept look-ups (the frame's textures, materials and sampler blocks) find what loads after
// they were bound, and let go of what a release or the shutdown takes: none reads a freed record.
TEST_F(Resources, KeptLookUpsFindWhatLoadsLaterAndLetGoOfWhatGoes) {
    // Bound while the names are unknown. A look-up that kept its first null answer would fail the
    // checks after loading.
    const qor3d::texture_ref_t texture("late");
    const qor3d::material_ref_t material("late.mtl");
    const qor3d::samplerstate_ref_t block("late.ssb");
    EXPECT_EQ(texture.get(), nullptr);
    EXPECT_EQ(material.get(), nullptr);
    EXPECT_EQ(block.get(), nullptr);

    load_texture("late", texture_2d(4), 1);
    // Materials and state blocks load without a level, so they share this helper. The name sits in
    // a variable because the loaders take it by non-const reference.
    auto load_text = [](const char* name, const char* text, void (*loader)(stringhash&, binary_stream_t&)) {
        binary_stream_t stream;
        stream.open_memory(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
        stringhash h(name);
        loader(h, stream);
    };
    load_text("late.mtl", "{}", qor3d::load_material);
    load_text("late.ssb", R"({"SAMP_ADDRESSU": "TADDRESS_CLAMP"})", qor3d::load_samplerstate_block);
    EXPECT_EQ(texture.get(), qor3d::find_texture("late"));
    ASSERT_NE(texture.get(), nullptr);
    EXPECT_EQ(material.get(), qor3d::find_material("late.mtl"));
    EXPECT_NE(material.get(), nullptr);
    ASSERT_NE(block.get(), nullptr);
    EXPECT_EQ(block.get()->address_u, 3u);

    // The texture was loaded at level 1 and goes; its reference must notice the release and not
    // return the old record.
    qor3d::release_resources(1);
    EXPECT_EQ(texture.get(), nullptr);
    EXPECT_NE(material.get(), nullptr) << "materials and blocks are not tied to levels";
    qor3d::resources_shutdown();
    EXPECT_EQ(material.get(), nullptr);
    EXPECT_EQ(block.get(), nullptr);
    qor3d::resources_init("render");
}

// A kept layer id is asked again once the ids were forgotten and handed out anew.
TEST_F(Resources, AKeptLayerIdFollowsTheIdsHandedOutAgain) {
    qor3d::clear_layer_ids();
    qor3d::layer_id("FIRST");
    const qor3d::layer_ref_t second("SECOND");
    EXPECT_EQ(second.get(), 3);
    qor3d::clear_layer_ids();
    // After the clear SECOND is the first name asked for, so a reference that kept its old 3 would
    // disagree with layer_id.
    EXPECT_EQ(second.get(), 2);
    EXPECT_EQ(qor3d::layer_id("SECOND"), 2);
    qor3d::clear_layer_ids();
}

TEST_F(Resources, DamagedDdsEntriesLeaveTheRecordWithoutATexture) {
    // The images are tiny because the loops below load each file once per byte and then three more
    // times per byte.
    const std::vector<uint8_t> files[] = {
        dds(3, gpu::gpu_fmt::a8r8g8b8, 4, 4, 1, 3),
        dds(5, gpu::gpu_fmt::x8r8g8b8, 2, 2, 1, 2),
        dds(4, gpu::gpu_fmt::a8l8, 2, 2, 2, 2),
    };
    for (const std::vector<uint8_t>& file : files) {
        // Every truncation: a record, no texture, no device object.
        for (size_t n = 0; n < file.size(); ++n) {
            load_texture("cut", std::vector<uint8_t>(file.begin(), file.begin() + long(n)), 1);
            const qor3d::texture_record_t* r = qor3d::find_texture("cut");
            ASSERT_NE(r, nullptr) << n;
            EXPECT_FALSE(r->texture) << n;
            EXPECT_EQ(r->resource_type, 0u) << n;
            EXPECT_EQ(managed_textures(), 1u) << n;
            // Frees the name for the next round; otherwise the first record would stay and the
            // later files would be skipped.
            qor3d::release_resources(1);
        }
        // Flipped bytes: a texture or none, whose type the record names.
        for (size_t i = 0; i < file.size(); ++i)
            for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                // The flips change the lowest bit, the highest bit or the whole byte. Damage in
                // the pixels can leave a loadable file while damage in the header may not, so
                // either result is accepted if the record agrees with it.
                std::vector<uint8_t> damaged = file;
                damaged[i] ^= flip;
                load_texture("flip", damaged, 1);
                const qor3d::texture_record_t* r = qor3d::find_texture("flip");
                ASSERT_NE(r, nullptr);
                if (r->texture) {
                    EXPECT_EQ(r->texture->get_type(), r->resource_type) << i;
                } else {
                    EXPECT_EQ(r->resource_type, 0u) << i;
                }
                qor3d::release_resources(1);
            }
    }
    EXPECT_EQ(managed_textures(), 1u);
}

TEST_F(Resources, ModelsAreRegisteredByLevelAndFoundOnlyWithNodes) {
    load_model("models/ship", 2);
    model_data_t* ship = qor3d::model_record("models/ship");
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(qor3d::find_model("models/ship"), nullptr); // no nodes: as if absent
    // model_record hands out the stored record itself, so the nodes added here make it visible to
    // find_model.
    ship->nodes.resize(2);
    EXPECT_EQ(qor3d::find_model("models/ship"), ship);

    load_model("models/ship", 0); // the first one stays
    EXPECT_EQ(qor3d::model_record("models/ship"), ship);
    EXPECT_EQ(ship->nodes.size(), 2u);
    qor3d::release_resources(4);
    EXPECT_EQ(qor3d::find_model("models/ship"), ship);
    // Level 2 is dropped, and ship points at a record that no longer exists; the test looks the
    // name up afresh.
    qor3d::release_resources(1);
    EXPECT_EQ(qor3d::model_record("models/ship"), nullptr);

    load_model("models/ship", 0);
    ASSERT_NE(qor3d::model_record("models/ship"), nullptr);
    qor3d::release_resources(1);
    EXPECT_NE(qor3d::model_record("models/ship"), nullptr);
    EXPECT_EQ(qor3d::model_record("models/missing"), nullptr);
}

TEST_F(Resources, BindModelCopiesTheLoadedModelAndKeepsTheInstanceInItsList) {
    load_model("models/ship", 1);
    model_data_t* loaded = qor3d::model_record("models/ship");
    ASSERT_NE(loaded, nullptr);
    loaded->nodes.resize(3);
    loaded->nodes[1].name = stringhash("gun");
    loaded->bounds.min = {-1, -2, -3};
    loaded->bounds.max = {1, 2, 3};

    render_world_t world;
    model_data_t a, b, c;
    for (model_data_t* m : {&a, &b, &c})
        m->set_render_list(&world.models);
    // The list and its members must agree in both directions: entry i holds render_index i and
    // points back at this list. Removing one instance can move others, so their indices have to be
    // updated too.
    auto consistent = [&] {
        for (uint32_t i = 0; i < world.models.size(); ++i)
            if (world.models[i]->render_index != i || world.models[i]->render_list != &world.models)
                return false;
        return true;
    };

    // The copy must not overwrite the instance's own render_list and render_index with those of
    // the loaded model, which is in no list.
    EXPECT_TRUE(qor3d::bind_model(a, "models/ship"));
    EXPECT_EQ(a.nodes.size(), 3u);
    EXPECT_EQ(a.nodes[1].name, stringhash("gun"));
    EXPECT_EQ(a.bounds.max, loaded->bounds.max);
    EXPECT_EQ(a.model, stringhash("models/ship"));
    EXPECT_EQ(loaded->model, stringhash()); // the loaded model itself keeps no name
    EXPECT_EQ(a.render_list, &world.models);
    EXPECT_EQ(world.models.size(), 3u);
    EXPECT_TRUE(consistent());

    // A missing name clears the instance, records the name and leaves it out of the list.
    EXPECT_FALSE(qor3d::bind_model(a, "models/missing"));
    // a was filled by the previous bind, so these checks show that old nodes and bounds are
    // cleared and not kept under the new name.
    EXPECT_TRUE(a.nodes.empty());
    EXPECT_FALSE(a.bounds.is_valid());
    EXPECT_EQ(a.model, stringhash("models/missing"));
    EXPECT_EQ(a.render_list, nullptr);
    EXPECT_EQ(world.models.size(), 2u);
    EXPECT_TRUE(consistent());

    // An instance in no list stays in none; copies never take the registration.
    model_data_t d;
    EXPECT_TRUE(qor3d::bind_model(d, "models/ship"));
    EXPECT_EQ(d.render_list, nullptr);
    // b is still in the list; a copy that inherited its registration would claim a slot whose
    // pointer leads to b.
    model_data_t copy = b;
    EXPECT_EQ(copy.render_list, nullptr);
    // a has already left through the failed bind, so removing b and c empties the list.
    for (model_data_t* m : {&b, &c})
        m->set_render_list(nullptr);
    EXPECT_TRUE(world.models.empty());
}

TEST_F(Resources, ShutdownAndDeviceShutdownLeaveNoDeviceObject) {
    for (uint32_t level = 0; level < 4; ++level)
        load_texture(("level" + std::to_string(level)).c_str(), dds(5, gpu::gpu_fmt::a8r8g8b8, 4, 4, 1, 1), level);
    EXPECT_EQ(managed_textures(), 5u);
    // Shader objects holding device shaders in every slot, and a state block.
    gpu::shader_code_layout_t code_layout;
    const std::vector<uint8_t> vs = gpu::shader_code_write(code_layout);
    qorrender::vertex_shader_t& shader = qor3d::vertex_shader_entry("lit.hlsl#main#1");
    ASSERT_TRUE(gpu::gpu_succeeded(gpu().create_vertex_shader(vs.data(), vs.size(), shader.variants[0].shader.put())));
    // Each slot now refers to the same device shader, which the census counts once. The count can
    // fall to 0 only when shutdown clears all the slots, not just the first.
    shader.variants.fill(shader.variants[0]);
    stringhash rsb("opaque.rsb");
    binary_stream_t stream;
    stream.open_memory("{}", 2);
    qor3d::load_renderstate_block(rsb, stream);
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::vertex_shader), 1u);

    qor3d::resources_shutdown();
    EXPECT_EQ(managed_textures(), 0u);
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::vertex_shader), 0u);
    EXPECT_EQ(qor3d::vertex_shader_registry_size(), 0u);
    EXPECT_EQ(qor3d::renderstate_block_count(), 0u);
    qorrender::device_shutdown();
    EXPECT_EQ(gpu::gpu_census_total(), 0u);
}

// Every extension of the package dispatch reaches its subsystem under the right hash and level.
TEST_F(Resources, APackageEntryOfEachExtensionReachesItsLoader) {
    struct entry_t {
        std::string path;
        std::string data;
    };
    const std::vector<uint8_t> texture = texture_2d(4);
    // Sounds are kept only when the audio system can read them.
    const std::vector<uint8_t> mp3 = platform::mp3_write_silence(3, 44100, 1);
    sound_system_init(nullptr);
    // Names are looked up in different forms: textures, models, sounds and fonts by path without
    // extension, shader sources and state blocks by file name without folder. The two font entries
    // share the name fonts/menu.
    const std::vector<entry_t> entries = {
        {"textures/wall.dds", std::string(texture.begin(), texture.end())},
        {"models/ship.sph", ""},
        {"shaders/basic.hlsl", "float4 main() : COLOR { return 0; }"},
        {"states/opaque.rsb", R"({"RS_CULLMODE": "CULL_NONE"})"},
        {"states/clamp_point.ssb", R"({"SAMP_ADDRESSU": "TADDRESS_CLAMP"})"},
        {"materials/guitexture.mtl", "{}"},
        {"sounds/shot.mp3", std::string(mp3.begin(), mp3.end())},
        {"fonts/menu.dat", "glyphs"},
        {"fonts/menu.ttf", "outlines"},
    };
    std::vector<uint8_t> package;
    for (const entry_t& e : entries)
        ASSERT_TRUE(package_entry_write(package, e.path, e.data.data(), e.data.size()));
    folder_.write("all.bin", std::string(package.begin(), package.end()));

    // The loop polls on the process clock: the real one here, so the workers get the processor.
    platform::clock_source* test_clock = platform::set_clock(nullptr);
    // The job system runs for the whole load and is stopped before the test clock returns, so no
    // worker sees the clocks change.
    job_system_start();
    // The 2 is the level the entries are registered at, as the releases below confirm.
    package_load(folder_.path("all.bin").c_str(), 2, nullptr, nullptr, 0);
    job_system_shutdown();
    platform::set_clock(test_clock);

    EXPECT_EQ(width_of("textures/wall"), 4u);
    EXPECT_NE(qor3d::model_record("models/ship"), nullptr);
    ASSERT_NE(qor3d::find_shader_source("basic.hlsl"), nullptr);
    // Index 2 is the shader row of entries, so reordering the table breaks this check.
    EXPECT_EQ(*qor3d::find_shader_source("basic.hlsl"), entries[2].data);
    ASSERT_NE(qor3d::find_renderstate_block("opaque.rsb"), nullptr);
    EXPECT_EQ(qor3d::find_renderstate_block("opaque.rsb")->cull_mode, 1u);
    ASSERT_NE(qor3d::find_samplerstate_block("clamp_point.ssb"), nullptr);
    EXPECT_EQ(qor3d::find_samplerstate_block("clamp_point.ssb")->address_u, 3u);
    EXPECT_NE(sound_find("sounds/shot"), nullptr);
    EXPECT_NE(font_find("fonts/menu"), nullptr);

    // All of it at level 2: releasing level 3 keeps it, level 2 drops it.
    qor3d::release_resources(3);
    sound_release_levels(3);
    font_release_levels(3);
    EXPECT_NE(qor3d::find_texture("textures/wall"), nullptr);
    EXPECT_NE(sound_find("sounds/shot"), nullptr);
    EXPECT_NE(font_find("fonts/menu"), nullptr);
    qor3d::release_resources(2);
    sound_release_levels(2);
    font_release_levels(2);
    EXPECT_EQ(qor3d::find_texture("textures/wall"), nullptr);
    EXPECT_EQ(qor3d::model_record("models/ship"), nullptr);
    EXPECT_EQ(sound_find("sounds/shot"), nullptr);
    EXPECT_EQ(font_find("fonts/menu"), nullptr);
    // Shader sources and the list of loaded package names are shared beyond this test, so they are
    // emptied here for the next one.
    qor3d::clear_shader_sources();
    loaded_package_names.clear();
    sound_system_shutdown();
}

} // namespace
