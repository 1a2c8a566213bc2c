/*
 * Drives a device through draws, named events, a loss, resets and a refused call, releases it, and
 * checks the JSON report written at that moment. The path comes from an environment variable, and
 * a second test checks that nothing is written when it is unset. Counters are read through the
 * JSON parser, while parts of the raw text are compared too, which pins order, spacing and
 * escaping. The expected numbers are sums over the whole first test, so an added call can change
 * several of them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Core/file_fixture.h"
#include "Json/json_text.h"
#include "Platform/Gpu/gpu_test_fixture.h"
#include "support/scoped_env.h"

namespace {

using namespace platform;

// A missing or non-integer member reads as 0xFFFFFFFF, so that it cannot pass for a counter
// expected to be 0, such as misuses.
uint32_t member(const json_object_t& o, const char* key) {
    const json_value_t* v = o.find(stringhash(key));
    return v && v->kind() == json_kind_int ? v->as_uint() : 0xFFFFFFFF;
}

// A file that cannot be opened gives an empty string, which the JSON parse then reports.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(GpuTest, ReleasingTheDeviceWritesTheReportWithWhatStillLives) {
    scratch_folder_t dir("gpu_report");
    scoped_env_t env;
    // The fixture's device already exists here, so the variable has to be looked up after its
    // creation.
    env.set("KELODRAV_GPU_REPORT", dir.path("gpu.json"));

    gpu_texture_t* kept = texture(16, 16);
    gpu_texture_t* bound = texture(16, 16);
    device->set_texture(0, bound);
    bound->release(); // only the device holds it now
    gpu_vertex_buffer_t* vb = nullptr;
    // 96 bytes at a stride of 24 are four vertices, just what the strip of two triangles below
    // needs.
    ASSERT_EQ(device->create_vertex_buffer(96, 0, 0, gpu_pool::managed, &vb), gpu_ok);
    device->set_stream_source(0, vb, 0, 24);
    const gpu_vertex_element_t position[] = {{0, 0, gpu_decltype::float3, 0, gpu_declusage::position, 0}, gpu_decl_end};
    gpu_vertex_declaration_t* decl = nullptr;
    ASSERT_EQ(device->create_vertex_declaration(position, &decl), gpu_ok);
    device->set_vertex_declaration(decl);
    decl->release();
    // Two draws into the back buffer and one into a smaller target, then one more into the back
    // buffer: its line stays first. The target is gone before the report and keeps its line. The
    // draws of a named event count toward the innermost one open, across targets; a name met again
    // adds to its line.
    gpu_texture_t* target = target_texture(32, 16, gpu_fmt::r5g6b5);
    gpu_surface_t* back_buffer = nullptr;
    ASSERT_EQ(device->get_render_target(0, &back_buffer), gpu_ok);
    device->begin_scene();
    // begin_event returns the level of the event it opens and end_event that of the one it closes,
    // counted from 0; -1 means that nothing was opened or closed.
    EXPECT_EQ(device->begin_event("pass"), 0);
    device->draw_primitive(gpu_pt::triangle_list, 0, 1);
    EXPECT_EQ(device->begin_event("bullets \"a\""), 1);
    device->draw_primitive(gpu_pt::triangle_strip, 0, 2);
    EXPECT_EQ(device->end_event(), 1);
    device->set_render_target(0, target->level(0));
    // Counts toward the small target and toward "pass", which is the innermost open event again.
    device->draw_primitive(gpu_pt::triangle_list, 0, 1);
    EXPECT_EQ(device->end_event(), 0);
    EXPECT_EQ(device->end_event(), -1); // none open
    device->set_render_target(0, back_buffer);
    EXPECT_EQ(device->begin_event("bullets \"a\""), 0);
    device->draw_primitive(gpu_pt::triangle_list, 0, 1);
    EXPECT_EQ(device->end_event(), 0);
    device->end_scene();
    for (uint32_t depth = 0; depth < gpu_device_t::max_event_depth; ++depth)
        EXPECT_EQ(device->begin_event("deep"), int32_t(depth));
    // The levels 0 to max_event_depth - 1 are all taken. The refused event leaves no line in the
    // report and needs no end_event.
    EXPECT_EQ(device->begin_event("too deep"), -1);
    // Tests before it decrements, so the body sees max_event_depth - 1 down to 0 and the unsigned
    // counter never wraps inside it.
    for (uint32_t depth = gpu_device_t::max_event_depth; depth-- > 0;)
        EXPECT_EQ(device->end_event(), int32_t(depth));
    // get_render_target handed out a reference, which has to be given back.
    back_buffer->release();
    target->release();
    device->present(nullptr, nullptr, nullptr, nullptr);
    device->schedule_loss(0, 0);
    // Comes after the scheduled loss and is not counted: the report shows one frame and one loss.
    device->present(nullptr, nullptr, nullptr, nullptr);
    // Unbound first, so that the release below drops the last reference and the buffer does not
    // count as alive.
    device->set_stream_source(0, nullptr, 0, 0);
    vb->release();
    device->draw_primitive(gpu_pt::triangle_list, 0, 1); // outside a scene: refused
    // The lost device reset into a full-screen mode, then again into the same one: two resets, and the
    // report lists the mode it was made with and the one it changed to.
    gpu_present_parameters_t full = windowed(window);
    full.windowed = 0;
    full.back_buffer_width = 1280;
    full.back_buffer_height = 720;
    full.back_buffer_format = gpu_fmt::x8r8g8b8;
    full.fullscreen_refresh_rate = 60;
    // Copied before the first reset, so the second asks for the same mode whatever the first may
    // write into full.
    gpu_present_parameters_t again = full;
    ASSERT_EQ(device->reset(&full), gpu_ok);
    ASSERT_EQ(device->reset(&again), gpu_ok);

    EXPECT_FALSE(std::filesystem::exists(dir.path("gpu.json")));
    device->release();
    // Leaves the fixture no pointer to the released device.
    device = nullptr;
    const std::string text = read_text(dir.path("gpu.json"));
    std::string error;
    auto doc = json_parse_text(text, &error);
    ASSERT_TRUE(doc) << error << "\n" << text;
    EXPECT_EQ(member(*doc, "frames_presented"), 1u);
    EXPECT_EQ(member(*doc, "draw_calls"), 4u);
    // Two textures, the vertex buffer, the declaration and the target; the back buffer is not
    // counted.
    EXPECT_EQ(member(*doc, "objects_created"), 5u);
    EXPECT_EQ(member(*doc, "objects_alive"), 1u); // the kept texture; the bound one went with the device
    EXPECT_EQ(member(*doc, "device_losses"), 1u);
    // The draw outside the scene. The event calls that returned -1 add neither here nor to
    // misuses.
    EXPECT_EQ(member(*doc, "refused_calls"), 1u);
    EXPECT_EQ(member(*doc, "misuses"), 0u);
    EXPECT_EQ(member(*doc, "resets"), 2u);
    // The eight counters above plus display_modes, targets and events; a new report field has to
    // raise this number.
    EXPECT_EQ(doc->members.size(), 11u);
    EXPECT_NE(text.find(R"("resets": 2, "display_modes": [{"width": 640, "height": 480, "windowed": 1, "refresh_rate": 0}, )"
                        R"({"width": 1280, "height": 720, "windowed": 0, "refresh_rate": 60}], "targets": [)"),
              std::string::npos)
        << text;
    const json_value_t* targets = doc->find(stringhash("targets"));
    ASSERT_TRUE(targets && targets->array());
    ASSERT_EQ(targets->array()->size(), 2u);
    // The back buffer got three draws, two in the first part and one after the switch back; with
    // the target's one they make the four draw calls.
    const struct {
        uint32_t width, height, format, draws;
    } lines[] = {{640, 480, gpu_fmt::a8r8g8b8, 3}, {32, 16, gpu_fmt::r5g6b5, 1}};
    for (size_t i = 0; i < 2; ++i) {
        const json_object_t* line = targets->array()->elements[i].object();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(member(*line, "width"), lines[i].width) << i;
        EXPECT_EQ(member(*line, "height"), lines[i].height) << i;
        EXPECT_EQ(member(*line, "format"), lines[i].format) << i;
        EXPECT_EQ(member(*line, "draws"), lines[i].draws) << i;
        EXPECT_EQ(line->members.size(), 4u);
    }
    EXPECT_NE(text.find("\"targets\": [{\"width\": 640, \"height\": 480,"), std::string::npos) << text;
    // "deep" has a line with no draws, so opening an event is enough to be listed. The quotes in
    // the other name must come out escaped.
    EXPECT_NE(text.find(R"("events": [{"name": "pass", "draws": 2}, {"name": "bullets \"a\"", "draws": 2}, )"
                        R"({"name": "deep", "draws": 0}], "refused_calls")"),
              std::string::npos)
        << text;
    // Released after the report, which therefore counts it as alive; a texture may outlive its
    // device.
    kept->release();
}

TEST_F(GpuTest, NoReportWithoutTheVariable) {
    scratch_folder_t dir("gpu_no_report");
    scoped_env_t env;
    env.unset("KELODRAV_GPU_REPORT");
    // A report written under a relative name would land in this empty folder and be noticed.
    // Declared after dir, so the old working folder is restored before the scratch folder is
    // removed.
    working_folder_t here(dir.path());
    device->release();
    device = nullptr;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
