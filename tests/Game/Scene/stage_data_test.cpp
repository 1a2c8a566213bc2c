// The stage scene's data: its 47 reflected properties, a copy, the attract record and the render values
// it writes.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <string>

#include "Core/binary_stream.h"
#include "Core/property_types.h"
#include "Core/random.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/input.h"
#include "Platform/Gpu/dds_format.h"
#include "Render/render_fixture.h"
#include "Render/shader_constants.h"
#include "support/stage_fixture.h"

namespace {

using S = kelodrav_scene_t;

// Says which kind of hint a descriptor is expected to carry. The test below tells only two things
// from it: whether the hint pointer may be null, and, for range, which numbers it must hold. For
// file and labels any non-null hint passes.
enum hint_kind { none, range, file, labels };

// One expected property. The default is a predicate instead of a value because the fields differ
// in type (floats, vectors, strings, hashes), so each row reads its own field and compares it in
// that field's type.
struct property_row_t {
    const char* name;
    uint32_t type;
    hint_kind hint;
    std::function<bool(const S&)> default_holds;
    // Filled in only by the rows whose hint is range, and read only for them; the other rows leave
    // it out.
    range_hint_t range{};
};

// Exact comparison, with no tolerance. Having a float2 parameter on the right also lets the rows
// pass {}, which cannot stand as an operand of ==.
bool same(const float2& a, const float2& b) { return a.x == b.x && a.y == b.y; }

// Expected default of elso_sor in both text records. The rows compare it by content, so a single
// changed character in the scene's default fails both.
const char* const verse1 = "Bus duledekeiden, Husztnak romvara megallek; Csend vala, felleg alol szallt fel az ejjeli hold.";

// Order matters here: row i is compared with property_at(i), so a property inserted in the middle
// of the scene's list needs its row at the same place, or every later row that moved is reported
// too.
TEST(StageSceneFactory, TheFortySevenPropertiesInOrderWithTypesExtrasAndDefaults) {
    const property_row_t rows[] = {
        {"dual_axis_control", 11, none, [](const S& s) { return s.dual_axis_control == 0; }},
        {"versus_hp", 0, none, [](const S& s) { return s.versus_hp == 10; }},
        {"players_hurt_each_other", 11, none, [](const S& s) { return s.players_hurt_each_other == 0; }},
        {"visszajatszas", 11, none, [](const S& s) { return s.visszajatszas == 0; }},
        {"time_to_complete", 1, none, [](const S& s) { return s.time_to_complete == 180.0f; }},
        {"water_level", 1, none, [](const S& s) { return s.water_level == -999.0f; }},
        {"reflection_cube", 9, file, [](const S& s) { return s.reflection_cube.value == stringhash("textures/cubemap1").value; }},
        {"ocean_speed", 1, range, [](const S& s) { return s.ocean_speed == 1.0f; }, {0, 2, 1000}},
        {"ocean_tiling", 1, range, [](const S& s) { return s.ocean_tiling == 0.001f; }, {0, 0.01f, 1000}},
        {"ocean_detail_tiling", 1, range, [](const S& s) { return s.ocean_detail_tiling == 0.01f; }, {0, 0.1f, 1000}},
        {"ocean_normalstrength", 1, range, [](const S& s) { return s.ocean_normalstrength == 0.001f; }, {0, 1, 1000}},
        {"ocean_amplitude", 1, range, [](const S& s) { return s.ocean_amplitude == 100.0f; }, {0, 1000000, 1000}},
        {"ocean_reflectivity", 1, range, [](const S& s) { return s.ocean_reflectivity == 1.0f; }, {0, 1, 1000}},
        {"ocean_distortion", 1, range, [](const S& s) { return s.ocean_distortion == 0.1f; }, {0, 1, 1000}},
        {"ocean_depth_fade", 1, none, [](const S& s) { return s.ocean_depth_fade == 75.0f; }},
        {"ocean_color", 12, none, [](const S& s) { return s.ocean_color == float4(0, 0, 0, 1); }},
        {"bloom_exposure", 1, none, [](const S& s) { return s.bloom_exposure == 1.0f; }},
        {"bloom_intensity", 1, none, [](const S& s) { return s.bloom_intensity == 1.0f; }},
        {"paint_steps", 1, none, [](const S& s) { return s.paint_steps == 4.0f; }},
        {"paint_steepness", 1, none, [](const S& s) { return s.paint_steepness == 4.0f; }},
        {"paint_intensity", 1, none, [](const S& s) { return s.paint_intensity == 0.0f; }},
        {"normal_buffer_distance", 1, none, [](const S& s) { return s.normal_buffer_distance == 500.0f; }},
        {"shadow_planes", 5, none, [](const S& s) { return s.shadow_planes == float3(0, 650, 800); }},
        {"shadow_drop", 1, none, [](const S& s) { return s.shadow_drop == 0.0f; }},
        {"mirror_drop", 1, none, [](const S& s) { return s.mirror_drop == 0.0f; }},
        {"caustics_filename", 8, none, [](const S& s) { return s.caustics_filename.empty(); }},
        {"caustics_speed", 1, none, [](const S& s) { return s.caustics_speed == 16.0f; }},
        {"qor_vegetation", 6, none, [](const S& s) { return s.qor_vegetation == float4(0.1f, 0.1f, 2, 4); }},
        {"player_startpos_singleplayer", 4, none, [](const S& s) { return same(s.player_startpos_singleplayer, {}); }},
        {"player1_startpos_multiplayer", 4, none, [](const S& s) { return same(s.player1_startpos_multiplayer, {}); }},
        {"player2_startpos_multiplayer", 4, none, [](const S& s) { return same(s.player2_startpos_multiplayer, {}); }},
        {"palya_eleje_szoveg.nulladik_sor", 8, none, [](const S& s) { return s.palya_eleje_szoveg.nulladik_sor.empty(); }},
        {"palya_eleje_szoveg.elso_sor", 8, none, [](const S& s) { return s.palya_eleje_szoveg.elso_sor == verse1; }},
        {"palya_eleje_szoveg.masodik_sor", 8, none, [](const S& s) { return s.palya_eleje_szoveg.masodik_sor.size() > 50; }},
        {"palya_eleje_szoveg.harmadik_sor", 8, none,
         [](const S& s) { return s.palya_eleje_szoveg.harmadik_sor.ends_with("mit er?..."); }},
        {"palya_kozepe_szoveg.nulladik_sor", 8, none, [](const S& s) { return s.palya_kozepe_szoveg.nulladik_sor.empty(); }},
        {"palya_kozepe_szoveg.elso_sor", 8, none, [](const S& s) { return s.palya_kozepe_szoveg.elso_sor == verse1; }},
        {"palya_kozepe_szoveg.masodik_sor", 8, none,
         [](const S& s) { return s.palya_kozepe_szoveg.masodik_sor == s.palya_eleje_szoveg.masodik_sor; }},
        {"palya_kozepe_szoveg.harmadik_sor", 8, none,
         [](const S& s) { return s.palya_kozepe_szoveg.harmadik_sor == s.palya_eleje_szoveg.harmadik_sor; }},
        {"prologue_stage", 11, none, [](const S& s) { return s.prologue_stage == 0; }},
        {"story_mode_params_start.player_plane_index", 17, labels,
         [](const S& s) { return s.story_mode_params_start.player_plane_index == 0; }},
        {"story_mode_params_start.character_index", 17, labels,
         [](const S& s) { return s.story_mode_params_start.character_index == 0; }},
        {"story_mode_params_start.gunner_index", 17, labels,
         [](const S& s) { return s.story_mode_params_start.gunner_index == 0; }},
        {"story_mode_params_end.player_plane_index", 17, labels,
         [](const S& s) { return s.story_mode_params_end.player_plane_index == 0; }},
        {"story_mode_params_end.character_index", 17, labels,
         [](const S& s) { return s.story_mode_params_end.character_index == 0; }},
        {"story_mode_params_end.gunner_index", 17, labels,
         [](const S& s) { return s.story_mode_params_end.gunner_index == 0; }},
        {"stage_bullet_atlas", 9, file,
         [](const S& s) { return s.stage_bullet_atlas.value == stringhash("textures/bullet_atlas").value; }},
    };
    // Ties the table to the literal 47 used as the loop bound below, so a dropped row stops the
    // build instead of letting the loop read past the array.
    static_assert(std::size(rows) == 47);
    entity_metaobject_t* m = kelodrav_scene_t::get_factory();
    // An assertion that ends the test, because the loop asks for the descriptors 0 to 46 and
    // dereferences each one.
    ASSERT_EQ(m->property_count(), 47u);
    // The inherited scene properties belong to the base metaobject; the 47 counted here start with
    // the stage's own dual_axis_control.
    EXPECT_EQ(m->base, scene_t::get_factory());
    auto scene = std::make_unique<kelodrav_scene_t>();
    for (uint32_t i = 0; i < 47; ++i) {
        const property_row_t& r = rows[i];
        const property_descriptor_t* d = m->property_at(i);
        // The descriptor is compared by name hash, so a mismatch could only print numbers; the
        // index and the readable name are streamed to tell which row failed.
        EXPECT_EQ(d->name_hash.value, stringhash(r.name).value) << i << " " << r.name;
        EXPECT_EQ(d->type_id, r.type) << r.name;
        EXPECT_TRUE(r.default_holds(*scene)) << r.name;
        EXPECT_EQ(d->hint != nullptr, r.hint != none) << r.name;
        // The check above records a missing hint but lets the loop go on, so the pointer is tested
        // again before it is cast and read.
        if (r.hint == range && d->hint) {
            const auto* h = static_cast<const range_hint_t*>(d->hint);
            EXPECT_EQ(h->minimum, r.range.minimum) << r.name;
            EXPECT_EQ(h->maximum, r.range.maximum) << r.name;
            EXPECT_EQ(h->steps, r.range.steps) << r.name;
        }
    }
    // The colours of the two text records are not among the 47 rows, so their defaults are checked
    // directly, as are the record length and the two indices that start at -1.
    EXPECT_EQ(scene->palya_eleje_szoveg.color, float4(1, 1, 1, 1));
    EXPECT_EQ(scene->palya_kozepe_szoveg.color, float4(0, 0, 0, 1));
    EXPECT_EQ(scene->attract_record.count, 50000);
    EXPECT_EQ(scene->killed_player, -1);
    EXPECT_EQ(scene->last_checkpoint, -1);
}

TEST(StageSceneFactory, ADocumentSetsTheTextRecordsAndTheStoryParameters) {
    // A dotted key reaches a field inside a nested record. The values differ from the defaults in
    // the table above (both indices start at 0), so a key that was silently ignored would show.
    entity_t* root = create_from_text(R"({"kelodrav_scene_t": {"name": "stage",
        "palya_kozepe_szoveg.elso_sor": "a line", "story_mode_params_end.gunner_index": 2,
        "story_mode_params_start.character_index": 2, "ocean_color": [0.1, 0.2, 0.3, 0.4]}})");
    ASSERT_NE(root, nullptr);
    auto* s = static_cast<kelodrav_scene_t*>(root);
    EXPECT_EQ(s->palya_kozepe_szoveg.elso_sor, "a line");
    EXPECT_EQ(s->story_mode_params_end.gunner_index, 2);
    EXPECT_EQ(s->story_mode_params_start.character_index, 2);
    EXPECT_EQ(s->ocean_color, float4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(s->hud_scene.get(), nullptr) << "no HUD document";
    // The tree made from the text has no fixture to own it, so the test destroys it itself.
    destroy_tree(root);
}

TEST(StageSceneFactory, ACopyTakesPropertiesTextsAndTheAttractRecordButNoHudOrClones) {
    stage_fixture_t fixture(R"("folder_t": {"name": "effect"})");
    kelodrav_scene_t* stage = fixture.stage;
    fixture.set_hud(R"({"gui_scene_t": {"name": "hud"}})");
    stage->time_to_complete = 42.0f;
    stage->palya_eleje_szoveg.harmadik_sor = "third";
    // The last of the 50000 frames is marked, so a copy that took only the front part of the
    // record would fail.
    stage->attract_record.frames[49999].buttons = 0x1234;
    fixture.activate();
    stage->spawn_clone(stage->find_by_name("effect"), float4x4::identity_matrix());
    fixture.update();
    // Makes sure the original really has a spawned clone; without it the empty lists expected of
    // the copy would prove nothing.
    ASSERT_EQ(stage->spawned.entries.size(), 1u);

    auto* copy = static_cast<kelodrav_scene_t*>(kelodrav_scene_t::get_factory()->clone(*stage));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->time_to_complete, 42.0f);
    EXPECT_EQ(copy->palya_eleje_szoveg.harmadik_sor, "third");
    EXPECT_EQ(copy->attract_record.frames[49999].buttons, 0x1234);
    EXPECT_EQ(copy->hud_scene.get(), nullptr);
    EXPECT_TRUE(copy->spawned.entries.empty());
    EXPECT_TRUE(copy->pending_spawns.entries.empty());
    // The copy is destroyed before current_stage is compared, so that check covers both making the
    // copy and destroying it.
    destroy_tree(copy);
    EXPECT_EQ(current_stage, stage) << "the copy was never current";
}

// ---- the attract record

TEST(AttractRecord, RecordingClearsStartStopsAtTheEndAndReplayPastItLeavesThePadAlone) {
    auto record = std::make_unique<kdr_attract_record_t>();
    record->resize(kdr_attract_record_t::capacity);
    pad_state_t pad;
    pad.buttons = 0x1011; // start, d-pad up and A
    pad.axes[0] = 12;
    pad.axes[1] = -3;
    pad.axes[4] = 100;
    int32_t cursor = 0;
    // The last argument chooses the direction: false stores the pad in the frame at the cursor,
    // true writes that frame to the pad. Either way the cursor advances by one.
    attract_step(*record, cursor, &pad, false);
    EXPECT_EQ(cursor, 1);
    // 0x1011 without the start bit 0x0010 leaves 0x1001.
    EXPECT_EQ(record->frames[0].buttons, 0x1001);
    EXPECT_EQ(record->frames[0].left_trigger, 100);

    pad_state_t replayed;
    // Recording moved the cursor to 1, so it is put back to replay frame 0 into a fresh pad whose
    // values can then only come from the record.
    cursor = 0;
    attract_step(*record, cursor, &replayed, true);
    EXPECT_EQ(replayed.buttons, 0x1001) << "a replay never pauses";
    EXPECT_EQ(replayed.axes[0], 12);
    EXPECT_EQ(replayed.axes[1], -3);
    EXPECT_EQ(replayed.axes[4], 100);

    // The frames end at capacity - 1, so this step has nowhere to store the pad; it must still
    // count.
    cursor = kdr_attract_record_t::capacity;
    attract_step(*record, cursor, &pad, false);
    EXPECT_EQ(cursor, kdr_attract_record_t::capacity + 1) << "the cursor runs on";
    pad_state_t untouched;
    untouched.buttons = 0x0200;
    attract_step(*record, cursor, &untouched, true);
    EXPECT_EQ(untouched.buttons, 0x0200);
    // Past the end a null pad is accepted as well. The three steps from capacity, one recording
    // and two replaying, leave the cursor at capacity + 3.
    attract_step(*record, cursor, nullptr, true);
    EXPECT_EQ(cursor, kdr_attract_record_t::capacity + 3);

    // Frame 12 lies beyond the count of 10 but inside the new one of 20, so growing must clear its
    // old 7; otherwise stale input would be replayed.
    record->count = 10;
    record->frames[12].buttons = 7;
    record->resize(20);
    EXPECT_EQ(record->frames[12].buttons, 0) << "the frames from the old count are zeroed";
}

TEST(AttractRecord, AReplayingStageFeedsPlayer0sPadEveryUpdateAndBeginRewindsTheCursor) {
    stage_fixture_t fixture;
    kelodrav_scene_t* stage = fixture.stage;
    // This switch turns the stage from recording to replaying. The first two frames get different
    // buttons, so a cursor that stood still would be noticed.
    stage->visszajatszas = 1;
    stage->attract_record.frames[0].buttons = 0x0100;
    stage->attract_record.frames[1].buttons = 0x0200;
    fixture.activate();
    fixture.hold_ships();
    // The pad is found through the ship's own pad_index, the one the replay has to write to.
    pad_state_t* pad = get_pad(stage->players[0]->pad_index);
    ASSERT_NE(pad, nullptr);
    stage->update();
    EXPECT_EQ(pad->buttons, 0x0100);
    stage->update();
    EXPECT_EQ(pad->buttons, 0x0200);
    EXPECT_EQ(stage->attract_cursor, 2);
    // Activating an active stage must not rewind: the cursor stays at 2, and only deactivate
    // followed by activate brings it back to 0.
    fixture.activate();
    EXPECT_EQ(stage->attract_cursor, 2) << "already active";
    stage->deactivate();
    fixture.activate();
    EXPECT_EQ(stage->attract_cursor, 0);
    // The pad comes from get_pad and not from the fixture, so the replayed buttons are cleared
    // before something else reads them.
    pad->buttons = 0;
}

// ---- render values

TEST(StageRender, TheStageWritesItsRenderValuesAndTheSlowMotionLook) {
    stage_fixture_t fixture;
    kelodrav_scene_t* stage = fixture.stage;
    application_t& app = *fixture.app;
    fixture.activate();
    EXPECT_EQ(app.fog_color, float4(0.5f, 0.5f, 0.5f, 0.0f));
    EXPECT_EQ(app.fog_planes[1], 100000.0f);
    EXPECT_EQ(app.shadow_type, 2);
    // Both bloom values are set away from the stage's default of 1, so finding 0.5 after the
    // update shows that at normal speed the stage leaves them alone. The mirror level is the
    // opposite case: its 3 must be overwritten.
    app.bloom_exposure = 0.5f;
    app.bloom_intensity = 0.5f;
    app.mirror_level = 3.0f;
    fixture.update();
    const float4* paint = qorrender::constant_by_name(stringhash("qor_constant_paint"));
    ASSERT_NE(paint, nullptr);
    // The default paint_steps, paint_steepness and paint_intensity, in that order, with 0 in the
    // last component.
    EXPECT_EQ(*paint, float4(4, 4, 0, 0));
    EXPECT_EQ(*qorrender::constant_by_name(stringhash("qor_vegetation")), float4(0.1f, 0.1f, 2, 4));
    EXPECT_EQ(app.mirror_level, FLT_MAX);
    EXPECT_EQ(app.ocean_parameters.depth_scale, 75.0f);
    EXPECT_EQ(app.shadow_planes[2], 800.0f);
    EXPECT_EQ(app.game_time, stage->stage_time);
    // s = 1: no tint, the bloom as the keyframes left it.
    EXPECT_EQ(app.grayscale_mode, 1.0f);
    EXPECT_EQ(app.blur_strength, 1.0f);
    for (float v : {app.image_brightness, app.image_saturation, app.blur_brightness, app.blur_saturation})
        EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(app.post_color, float4(1, 1, 1, 1));
    EXPECT_EQ(app.bloom_exposure, 0.5f);
    EXPECT_EQ(app.bloom_intensity, 0.5f);

    // The two steps are called directly, without an update, so they start from the values checked
    // above. At half speed the exposure rises from 0.5 to 0.75 while the intensity falls from 0.5
    // to 0.25.
    stage->time_scale = 0.5f;
    stage->apply_slow_motion_look();
    stage->apply_bloom_drift();
    EXPECT_EQ(app.grayscale_mode, 0.5f);
    EXPECT_FLOAT_EQ(app.blur_strength, 0.6f);
    EXPECT_FLOAT_EQ(app.image_saturation, 1.25f);
    EXPECT_EQ(app.blur_saturation, 0.5f);
    EXPECT_FLOAT_EQ(app.bloom_exposure, 0.75f);
    EXPECT_FLOAT_EQ(app.bloom_intensity, 0.25f);
}

TEST(StageRender, TheOceanSpectrumIsMadeAgainOnlyWhenTheAmplitudeChanges) {
    stage_fixture_t fixture;
    kelodrav_scene_t* stage = fixture.stage;
    fixture.activate();
    fixture.update();
    // The random seed serves as the witness: making the spectrum draws random numbers, so an
    // unchanged seed means it was not made again. It is read after a first update, which leaves
    // the initial spectrum out of the comparison.
    const uint32_t seed = random_seed;
    fixture.update(3);
    EXPECT_EQ(random_seed, seed) << "the same amplitude draws nothing";
    // Any value other than the default 100 would do; the new one must also arrive as the ocean's
    // gain.
    stage->ocean_amplitude = 250.0f;
    fixture.update();
    EXPECT_NE(random_seed, seed);
    EXPECT_EQ(fixture.app->ocean.gain, 250.0f);
}

class StageCaustics : public RenderTest {};

TEST_F(StageCaustics, SixteenFramesAtSpeedSixteenCycleOnceAStageSecond) {
    ASSERT_TRUE(start());
    // The resources must be up before the textures are loaded. The inner block ends before the
    // shutdown below, so the fixture and the textures its stage refers to are released while the
    // resources still exist.
    qor3d::resources_init("render");
    {
        stage_fixture_t fixture;
        kelodrav_scene_t* stage = fixture.stage;
        platform::dds_image_t image;
        // The pictures are never looked at, only which texture is chosen, so one tiny image serves
        // for all sixteen.
        image.width = image.height = 4;
        const std::vector<uint8_t> bytes = platform::dds_write(image);
        for (int i = 0; i < 16; ++i) {
            binary_stream_t stream;
            stream.open_memory(bytes.data(), uint32_t(bytes.size()));
            char name[64];
            // Gives the names c00 to c15, the two-digit numbering that the stage looks up from its
            // prefix.
            std::snprintf(name, sizeof name, "textures/caustics/c%02d", i);
            stringhash h(name);
            qor3d::load_texture(h, stream, 1);
        }
        // Only the common prefix is given; activation has to find the sixteen numbered textures by
        // itself. The count is asserted because the loop indexes the list.
        stage->caustics_filename = "textures/caustics/c";
        fixture.activate();
        ASSERT_EQ(stage->caustics_textures.size(), 16u);
        application_t& app = *fixture.app;
        for (int frame = 1; frame <= 60; ++frame) {
            fixture.update();
            // At a stage time of 0.5 this gives int(8) % 16 = 8, and at 1.0 it gives 16 % 16 = 0,
            // back at the first texture.
            const int expected = int(16.0f * stage->stage_time) % 16;
            EXPECT_EQ(app.caustics_texture.get(), stage->caustics_textures[size_t(expected)].get()) << frame;
        }
        // The phase itself is not wrapped to 0..16; only the texture index is, so after the 60
        // frames it reads 16 and goes on growing.
        EXPECT_NEAR(app.caustics_phase, 16.0f, 1e-3f) << "one cycle in a second";
        // A third of the speed: a cycle takes three seconds of frames.
        ensure_global_data().gamespeed_multiplier = 1.0f / 3.0f;
        // Since the phase keeps growing, the slow cycle is measured as a difference: 180 frames
        // are three seconds, at a third of the speed one stage second, so again 16.
        const float start_phase = app.caustics_phase;
        fixture.update(180);
        EXPECT_NEAR(app.caustics_phase - start_phase, 16.0f, 1e-2f);
        // Drops the reduced game speed so that it does not outlast the test, and clears the
        // pointer so that nobody uses the deleted object.
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }
    qor3d::resources_shutdown();
}

} // namespace
