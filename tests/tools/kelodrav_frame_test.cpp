// The whole program drawing its frames: a render package and a file table made with the content tool
// hold everything the frame, the ocean, the shadow pass and the cursor name, and a main menu with a
// model, a point light and a GUI texture. The device's report shows every pass drawing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Json/json_text.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/model_file.h"
#include "Render/shader_cache.h"
#include "support/scoped_env.h"
#include "tool_runner.h"

namespace {

namespace gpu = platform;

// The three sources share one body and differ only in the trailing comment, which keeps their
// texts distinct. The text matters twice: make_render_package() writes it into the package, and
// variant() passes it to the cache file name. Both take it from these constants, so an edit here
// reaches both places.
constexpr const char* scene_source = "float4 main() : COLOR { return 1; } // scene";
constexpr const char* frame_source = "float4 main() : COLOR { return 1; } // frame";
constexpr const char* gui_source = "float4 main() : COLOR { return 1; } // gui";

// make_render_package() gives the scene material an entry for each of these names, all eleven with
// the same state block and shaders. The draw counts expected below therefore depend on which
// layers a pass asks for, not on what the entries hold.
const char* const scene_layers[] = {"OPAQUE",         "ALPHATEST",          "TRANSPARENT", "BACKTRANSPARENT",
                                    "SOFT",           "POSTOPAQUE",         "HIGHLIGHT",   "POSTPOSTOPAQUE",
                                    "POSTPOSTPOSTOPAQUE", "SHADOWMAP",      "CHEAP"};

// A test fills two source folders, "package" and "table", through the make_ helpers, then pack()
// turns them into the two files of "run", the working folder of the program. The helpers share no
// state but the files under root_, so what a test leaves out is simply absent from its packages.
class KelodravFrame : public testing::Test {
protected:
    // The process id in the folder's name keeps test processes running side by side apart.
    // Clearing the folder first removes what an interrupted run with the same id may have left,
    // which would otherwise be packed with the new files.
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("kd_kelodrav_frame_test_" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        for (const char* d : {"run", "runtime", "package", "table"})
            std::filesystem::create_directories(root_ / d);
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        // The profile and its cloud copy stay in the test's folder.
        env_.set("APPDATA", (root_ / "appdata").string());
        env_.set("KELODRAV_CLOUD_DIR", (root_ / "cloud").string());
    }
    // Runs after a fatal assertion in the test body too, so a failed run leaves no folder behind.
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Makes the missing parent folders, so callers can name nested paths freely. Binary mode keeps
    // the bytes as given, and the temporary stream closes at the end of its statement, so the file
    // is complete before a tool reads it.
    void write(const std::string& folder, const std::string& relative, const std::string& bytes) {
        const std::filesystem::path p = root_ / folder / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // For the bytes the DDS, shader and model writers return: copied into a string and handed to
    // the overload above, embedded zeros included, since the string is built from a range.
    void write(const std::string& folder, const std::string& relative, const std::vector<uint8_t>& bytes) {
        write(folder, relative, std::string(bytes.begin(), bytes.end()));
    }

    // Compiled code of one shader variant into the file table's cache folder.
    void variant(const char* profile, const char* source, const char* entry,
                 const gpu::shader_code_layout_t& code_layout) {
        // The name is made from the profile, the source text, the entry point and 0. The source
        // and entry have to be those a material of the package names, or the code is filed under a
        // name that material does not lead to.
        write("table", qor3d::shader_cache_file_name(profile, source, entry, 0), gpu::shader_code_write(code_layout));
    }

    // The render package: state blocks and shader sources sort before the materials that name them.
    void make_render_package() {
        // Five names with one content: the frame asks for these blocks by name, and the test does
        // not depend on how they filter.
        for (const char* block : {"clamp_bilinear", "quality", "wrap_trilinear", "clamp_point", "wrap_point"})
            write("package", std::string("blocks/") + block + ".ssb", R"({"SAMP_MINFILTER": "TEXF_LINEAR"})");
        write("package", "blocks/scene.rsb", R"({"RS_CULLMODE": "CULL_CCW"})");
        write("package", "blocks/fullscreen.rsb", R"({"RS_CULLMODE": "CULL_NONE", "RS_ZENABLE": "ZB_FALSE"})");
        write("package", "blocks/gui.rsb", R"({"RS_CULLMODE": "CULL_NONE", "RS_ALPHABLENDENABLE": true})");
        write("package", "code/scene.hlsl", scene_source);
        write("package", "code/frame.hlsl", frame_source);
        write("package", "code/gui.hlsl", gui_source);

        // The commas rest on scene[1]. While the string is just "{", index 1 is its terminating
        // null, so the first layer gets no comma; from then on index 1 is the quote opening
        // "OPAQUE", and each later layer is preceded by ", ". The closing brace is added as the
        // file is written.
        std::string scene = "{";
        for (const char* layer : scene_layers)
            scene += std::string(scene[1] ? ", " : "") + "\"" + layer +
                     R"(": {"RENDERSTATEBLOCK": "scene.rsb", "VERTEXSHADER": ["scene.hlsl", "vs_scene"], "PIXELSHADER": ["scene.hlsl", "ps_scene"]})";
        write("package", "materials/scene.mtl", scene + "}");
        // Each material's pixel shader entry is "ps_" and the material's own name, so "upscale"
        // asks for ps_upscale. The table of samplers further down builds its entries the same way
        // and has to list the same five names.
        for (const char* m : {"depthtolinear", "upscale", "bloomcut", "gaussian", "fsquad"})
            write("package", std::string("materials/") + m + ".mtl",
                  R"({"OPAQUE": {"RENDERSTATEBLOCK": "fullscreen.rsb", "VERTEXSHADER": ["frame.hlsl", "vs_fullscreen"], "PIXELSHADER": ["frame.hlsl", "ps_)" +
                      std::string(m) + "\"]}}");
        // The menu's panel names this material. Its state block is the one here that turns alpha
        // blending on.
        write("package", "materials/guitexture.mtl",
              R"({"OPAQUE": {"RENDERSTATEBLOCK": "gui.rsb", "VERTEXSHADER": ["gui.hlsl", "vs_gui"], "PIXELSHADER": ["gui.hlsl", "ps_gui"]}})");

        for (const char* t : {"textures/texturewire", "textures/texturewire2", "foam", "textures/c64_0",
                              "textures/c64_1", "textures/dither4x4", "black", "white", "spot"})
            write("package", std::string(t) + ".dds", gpu::dds_write(gpu::dds_image_t{}));
        // One image serves both cursors: 256 x 32 for the first, then only the width changes, so
        // the finger cursor is 64 x 32.
        gpu::dds_image_t cursor;
        cursor.width = 256;
        cursor.height = 32;
        write("package", "textures/gui/mouse/cursor.dds", gpu::dds_write(cursor));
        cursor.width = 64;
        write("package", "textures/gui/mouse/finger_cursor.dds", gpu::dds_write(cursor));

        // A triangle of the scene material.
        model_file_t model;
        // One node with one mesh of one part. The bounds are a cube of 40 units a side around the
        // origin, while the triangle itself lies flat in the plane z = 0 inside it.
        model.nodes.resize(1);
        model.nodes[0].name = "box";
        model.nodes[0].mesh.emplace();
        model.nodes[0].mesh->bounds = {{-20, -20, -20}, {20, 20, 20}};
        model_file_part_t part;
        part.vertex_count = 3;
        part.format = 0x02; // position float3
        const float vertices[9] = {-20, -20, 0, 20, -20, 0, 0, 20, 0};
        // Nine floats, 36 bytes, make 12 bytes for each of the three vertices, which is what a
        // format of one float3 position needs. Changing the format or the vertex count means
        // changing this data with it.
        part.vertex_data.resize(sizeof vertices);
        std::memcpy(part.vertex_data.data(), vertices, sizeof vertices);
        part.indices = {0, 1, 2};
        part.material = "scene.mtl";
        model.nodes[0].mesh->parts.push_back(part);
        // The path is the one the menu's model names as its object.
        write("package", "models/box.sph", model_file_write(model));

        gpu::shader_code_layout_t vs;
        vs.inputs = {{gpu::gpu_declusage::position, 0, 0}};
        variant("vs_3_0", scene_source, "vs_scene", vs);
        // Pixel shaders declare the textures they sample, so the device sees a pass that samples the
        // target it draws into.
        const auto sampling = [](const std::vector<const char*>& names) {
            // Samplers are numbered in the order of the names: for "upscale", QOR_TEXTURE_HALFSOFT
            // gets 0 and QOR_TEXTURE_HALFDEPTH gets 1. An empty list gives a pixel shader that
            // declares no constants.
            gpu::shader_code_layout_t ps;
            ps.vertex = false;
            uint16_t sampler = 0;
            for (const char* name : names)
                ps.constants.push_back({name, gpu::register_set::sampler, sampler++, 1, gpu::parameter_class::object,
                                        gpu::parameter_type::sampler2d, 1, 1, 1, {}});
            return ps;
        };
        gpu::shader_code_layout_t ps = sampling({"QOR_TEXTURE_DIFFUSE", "QOR_TEXTURE_REFLECTION"});
        variant("ps_3_0", scene_source, "ps_scene", ps);
        // The layout is reused: the scene's vertex shader is already written, so replacing the
        // whole input list changes only the full-screen one.
        vs.inputs = {{gpu::gpu_declusage::position, 0, 0}, {gpu::gpu_declusage::texcoord, 0, 1}};
        variant("vs_3_0", frame_source, "vs_fullscreen", vs);
        const std::pair<const char*, std::vector<const char*>> fullscreen[] = {
            {"depthtolinear", {"QOR_TEXTURE_MSAADEPTH"}},
            {"upscale", {"QOR_TEXTURE_HALFSOFT", "QOR_TEXTURE_HALFDEPTH"}},
            {"bloomcut", {"QOR_TEXTURE_FRAMEBUFFER"}},
            {"gaussian", {"QOR_TEXTURE_BLOOM"}},
            {"fsquad", {"QOR_TEXTURE_FRAMEBUFFER", "QOR_TEXTURE_BLOOM"}},
        };
        // Incremented before use, so the five shaders get 2 to 6 filler instructions in table
        // order and no two of them have the same count.
        uint32_t distinct = 1;
        for (const auto& [m, samplers] : fullscreen) {
            ps = sampling(samplers);
            ps.filler_instructions = ++distinct;
            variant("ps_3_0", frame_source, (std::string("ps_") + m).c_str(), ps);
        }
        // Starting from an empty layout drops the samplers and the filler count left by the last
        // full-screen shader. The GUI's one texture is added below, once its vertex shader is
        // written.
        ps = sampling({});
        vs.inputs = {{gpu::gpu_declusage::position, 0, 0}, {gpu::gpu_declusage::color, 0, 1},
                     {gpu::gpu_declusage::texcoord, 0, 2}};
        variant("vs_3_0", gui_source, "vs_gui", vs);
        ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", gpu::register_set::sampler, 0, 1, gpu::parameter_class::object,
                                gpu::parameter_type::sampler2d, 1, 1, 1, {}});
        variant("ps_3_0", gui_source, "ps_gui", ps);
    }

    // The main menu: a GUI scene holding the model, a point light reaching it and a white panel.
    void make_main_menu() {
        // The lamp stands 50 units above and 50 in front of the model's origin, about 71 away,
        // less than its scale of 100. The model file, the panel's texture and its material come
        // from make_render_package(); a test that skips that helper has a menu naming things its
        // package lacks.
        write("table", "mainmenu.json", R"({"gui_scene_t": {"name": "main_menu", "child": {
            "model_t": {"name": "box", "object": "models/box.sph",
                        "initial_local_matrix": {"p": [0, 0, 200], "r": [0, 0, 0], "s": [1, 1, 1]}},
            "light_t": {"name": "lamp", "light_type": 2, "color": [1, 0.8, 0.6, 0],
                        "initial_local_matrix": {"p": [0, 50, 150], "r": [0, 0, 0], "s": [100, 100, 100]}},
            "gui_texture_t": {"name": "panel", "texture_name": "white", "material_name": "guitexture.mtl",
                              "width": 200, "height": 100, "pos": [100, 100, 0], "visible": true,
                              "color": [1, 1, 1, 1]}}}})");
        // The converter's output goes here, and write() makes folders only for the files it writes
        // itself.
        std::filesystem::create_directories(root_ / "table" / "scenes");
        tool_result made =
            run_tool(KDTOOL_PATH, {"json2bson", (root_ / "table" / "mainmenu.json").string(),
                                   (root_ / "table" / "scenes" / "guiscene_mainmenu.bson").string()});
        ASSERT_EQ(made.status, 0) << made.err;
        // pack() hands over the whole table folder, so the JSON source is taken out once converted
        // and only the BSON enters the file table.
        std::filesystem::remove(root_ / "table" / "mainmenu.json");
        // The start screen takes input from the first frame, which would show the mouse cursor for
        // its idle time of wall-clock milliseconds: an idle time of 0 keeps the frames alike.
        write("table", "global.json", R"({"kdr_global_data_t": {"mouse_idle_time_msec": 0}})");
        tool_result data = run_tool(KDTOOL_PATH, {"json2bson", (root_ / "table" / "global.json").string(),
                                                  (root_ / "table" / "scenes" / "global_data.bson").string()});
        ASSERT_EQ(data.status, 0) << data.err;
        std::filesystem::remove(root_ / "table" / "global.json");
    }

    // The last step before the program runs: a file written to either folder after this does not
    // reach the packages.
    void pack() {
        tool_result packed =
            run_tool(KDTOOL_PATH, {"pack", (root_ / "package").string(), (root_ / "run" / "render.bin").string()});
        ASSERT_EQ(packed.status, 0) << packed.err;
        tool_result table =
            run_tool(KDTOOL_PATH, {"memfile", (root_ / "table").string(), (root_ / "run" / "memfile.bin").string()});
        ASSERT_EQ(table.status, 0) << table.err;
    }

    std::string read(const std::string& relative) { return read_file_bytes((root_ / relative).string()); }

    std::filesystem::path root_;
    scoped_env_t env_;
};

// A missing key or a value that is not an integer gives 0xFFFFFFFF, not 0, so the checks that
// expect 0 fail when the report lacks the figure.
uint32_t member(const json_object_t& o, const char* key) {
    const json_value_t* v = o.find(stringhash(key));
    return v && v->kind() == json_kind_int ? v->as_uint() : 0xFFFFFFFF;
}

TEST_F(KelodravFrame, DrawsEveryPassOfTheMainMenuAndReleasesEverything) {
    make_render_package();
    make_main_menu();
    pack();
    // The summary line expected below spells this number out as "4 frames presented", so the two
    // change together.
    constexpr uint32_t frames = 4;
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", std::to_string(frames));
    env_.set("KELODRAV_GPU_REPORT", (root_ / "gpu.json").string());
    tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    const std::string text = read("gpu.json");
    std::string error;
    std::unique_ptr<json_object_t> report = json_parse_text(text, &error);
    ASSERT_TRUE(report) << error << "\n" << text;
    // Exactly the limit: the run folder holds no logo package, whose frames would be presented on
    // top of it.
    EXPECT_EQ(member(*report, "frames_presented"), frames) << text;
    EXPECT_EQ(member(*report, "objects_alive"), 0u) << text;
    EXPECT_EQ(member(*report, "device_losses"), 0u) << text;
    EXPECT_EQ(member(*report, "refused_calls"), 0u) << text;
    EXPECT_EQ(member(*report, "misuses"), 0u) << text;
    // The summary line tells the same.
    EXPECT_EQ(r.out, "kelodrav: 4 frames presented, " + std::to_string(member(*report, "draw_calls")) +
                         " draws, 1 scene root loaded, 0 sounds made, 0 objects alive, 0 calls refused, 0 misuses"
                         "; 0 stages started, 0 finished, score 0, 0 enemies destroyed, 0 bullets fired by the players, "
                         "0 by the enemies, 0 rewinds used, 0 snapshots saved; 0 content files damaged; profile not "
                         "saved\n");

    // Render size 1920 x 1080 (the desktop's), half 960 x 540, the shadow map 4096. Per frame: the model's
    // node into the shadow map; eight main-colour draws (OPAQUE, ALPHATEST and POSTOPAQUE, since a
    // model's nodes leave HIGHLIGHT to highlighted ones, three late layers, the upscale and
    // TRANSPARENT); its depth; the linear depth; SOFT and three blur rounds into B; the bright cut and
    // three rounds into A; the composite and the GUI panel into the final image.
    struct target_t {
        // Draws are counted per frame here, while the report holds the totals of the whole run.
        uint32_t width, height, format, draws;
    };
    // Compared by position, so the order matters: two pairs of rows agree in size and format, the
    // main colour with the final image and B with A. The rows add up to 21 draws a frame.
    const target_t expected[] = {
        {4096, 4096, gpu::gpu_fmt::null_target, 1}, {1920, 1080, gpu::gpu_fmt::a8r8g8b8, 8},
        {1920, 1080, gpu::gpu_fmt::null_target, 1}, {960, 540, gpu::gpu_fmt::g16r16f, 1},
        {960, 540, gpu::gpu_fmt::a8r8g8b8, 4},      {960, 540, gpu::gpu_fmt::a8r8g8b8, 4},
        {1920, 1080, gpu::gpu_fmt::a8r8g8b8, 2},
    };
    const json_value_t* targets = report->find(stringhash("targets"));
    ASSERT_TRUE(targets && targets->array()) << text;
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(targets->array()->size(), std::size(expected)) << text;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const json_object_t* t = targets->array()->elements[i].object();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(member(*t, "width"), expected[i].width) << i;
        EXPECT_EQ(member(*t, "height"), expected[i].height) << i;
        EXPECT_EQ(member(*t, "format"), expected[i].format) << i;
        // For the main colour, 8 draws over 4 frames make 32.
        EXPECT_EQ(member(*t, "draws"), expected[i].draws * frames) << i;
    }
}

// One state block is all the package holds, and the table has the scenes but no shader code. The
// menu still loads and its frames are presented, with nothing drawn, refused or left alive.
TEST_F(KelodravFrame, RendersWithARenderPackageMissingEverythingTheFrameNames) {
    write("package", "blocks/scene.rsb", R"({"RS_CULLMODE": "CULL_CCW"})");
    make_main_menu();
    pack();
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "3");
    env_.set("KELODRAV_GPU_REPORT", (root_ / "gpu.json").string());
    tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string text = read("gpu.json");
    // The comma after the 0 belongs to the match: it ends the number, so the count has to be 0
    // itself. These searches also fix the order of neighbouring keys in the report, and the last
    // one its closing brace.
    EXPECT_NE(text.find("\"frames_presented\": 3, \"draw_calls\": 0,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"objects_alive\": 0,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"refused_calls\": 0, \"misuses\": 0}"), std::string::npos) << text;
}

} // namespace
