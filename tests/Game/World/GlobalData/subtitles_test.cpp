/*
 * Follows subtitles from the text of a file to the screen and the sound groups. The first tests
 * call the parsing functions directly: a speaker tag is split into portrait and side, a language
 * index picks a file suffix, and a JSON document, whole or damaged, is turned into dialogs of
 * timed lines. The others run a manager inside a stage, where a trigger names a dialog, each
 * update advances its time, and the line that is due sets texts, portrait and volumes. These share
 * global data, settings and sound groups, so the fixture builds them before each test and puts
 * them back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/random.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Game/World/GlobalData/subtitles.h"
#include "Gui/gui_text.h"
#include "Gui/gui_texture.h"
#include "Json/json_text.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Gpu/dds_format.h"
#include "Render/render_fixture.h"
#include "Render/resources.h"
#include "Sound/sound.h"
#include "support/stage_fixture.h"

namespace {

// ---- the file and its lines

TEST(Subtitles, TheSpeakerNamesThePortraitAndItsSide) {
    // Each row is one first text and what it splits into. The tag's first character chooses the
    // side: K, B and Y give the right, stay in the name and add "_right", while other first
    // characters are dropped and give the left. The rest is lower-cased with backslashes turned to
    // slashes, so "_Mira\Old" becomes "mira/old".
    const struct {
        const char* text1;
        const char* path; // "" for no portrait
        // Also true where there is no portrait at all, so the side alone does not tell whether a
        // speaker was found.
        bool left;
        const char* shown;
    } rows[] = {
        {"<Koss> Hello", "textures/gui/koss_right", false, "Hello"},
        {"<_dryad> Hi", "textures/gui/dryad", true, "Hi"},
        {"<Zed> x", "textures/gui/ed", true, "x"},     // Z is no letter of the right
        {"<Amy> a", "textures/gui/my", true, "a"},     // nor is A
        {"<Bob> b", "textures/gui/bob_right", false, "b"},
        {"<Yvo> y", "textures/gui/yvo_right", false, "y"},
        {"<koss> k", "textures/gui/oss", true, "k"},   // lower case is a marker
        {"<_Mira\\Old> m", "textures/gui/mira/old", true, "m"},
        {"<Koss>Hello", "textures/gui/koss_right", false, "ello"}, // the separator is any character
        {"<Koss>", "textures/gui/koss_right", false, ""},          // pieces past the end are empty
        {"<K>", "textures/gui/k_right", false, ""},
        {"<>", "textures/gui/", true, ""},
        {"<_> t", "textures/gui/", true, "t"},
        {"Hello", "", true, "Hello"},     // no speaker: shown whole
        {"<Koss Hello", "", true, "<Koss Hello"},
        {"", "", true, ""},
    };
    for (const auto& r : rows) {
        const subtitle_speaker_t s = subtitle_split_speaker(r.text1);
        EXPECT_EQ(s.portrait_path, r.path) << r.text1;
        // No speaker means a default-constructed hash. The bare tags "<>" and "<_>" still count as
        // a speaker and hash the folder path "textures/gui/".
        EXPECT_EQ(s.portrait, *r.path ? stringhash(r.path) : stringhash()) << r.text1;
        EXPECT_EQ(s.left, r.left) << r.text1;
        EXPECT_EQ(s.text, r.shown) << r.text1;
    }
}

// Indices 0 to 9 have their own suffix. The calls with 10 and -1 sit just outside both ends and
// fall back to English.
TEST(Subtitles, TheFileCarriesTheLanguagesSuffix) {
    EXPECT_EQ(subtitle_file_path("subtitles/stage1", 0), "subtitles/stage1_eng.sub");
    EXPECT_EQ(subtitle_file_path("subtitles/stage1", 1), "subtitles/stage1_ger.sub");
    EXPECT_EQ(subtitle_file_path("subtitles/stage1", 9), "subtitles/stage1_chi.sub");
    EXPECT_EQ(subtitle_file_path("subtitles/stage1", 10), "subtitles/stage1_eng.sub");
    EXPECT_EQ(subtitle_file_path("subtitles/stage1", -1), "subtitles/stage1_eng.sub");
}

TEST(Subtitles, DialogsAndLinesInDocumentOrderAndWhatIsOutsideTheFormat) {
    // Of the seven entries under the first "intro" two survive: a line needs a numeric start, a
    // numeric end and a string as first text. The name "intro" appears twice to show that the
    // parser keeps equal keys apart.
    auto doc = json_parse_text(R"({
        "intro": {"keys": [
            {"start time": 0, "end time": 2.5, "text 1": "<Koss> Hello", "text 2": "there"},
            {"start time": 1, "end time": "3", "text 1": "<Koss> no end"},
            {"end time": 3, "text 1": "<Koss> no start"},
            {"start time": 1, "end time": 3, "text 1": 7},
            {"start time": 1, "end time": 3},
            "not a line",
            {"start time": 3.5, "end time": 4, "text 1": "<_dryad> Hi", "text 2": 12}]},
        "no keys": {"lines": []},
        "keys not a list": {"keys": {"start time": 0}},
        "not an object": 5,
        "intro": {"keys": []}})");
    ASSERT_NE(doc, nullptr);
    std::vector<subtitle_dialog_t> dialogs;
    std::vector<std::string> paths;
    // The list of portrait paths is an optional output; the damage test below leaves it out.
    subtitle_read_document(*doc, dialogs, &paths);
    // Every member of the document makes a dialog, even one whose value is the number 5, so
    // positions match the order in the file.
    ASSERT_EQ(dialogs.size(), 5u);
    EXPECT_EQ(dialogs[0].name, stringhash("intro"));
    EXPECT_EQ(dialogs[4].name, stringhash("intro"));
    ASSERT_EQ(dialogs[0].lines.size(), 2u);
    const subtitle_line_t& a = dialogs[0].lines[0];
    EXPECT_EQ(a.text1, "Hello");
    EXPECT_EQ(a.text2, "there");
    EXPECT_EQ(a.start_time, 0.0f);
    EXPECT_EQ(a.end_time, 2.5f);
    EXPECT_EQ(a.portrait, stringhash("textures/gui/koss_right"));
    EXPECT_FALSE(a.portrait_left);
    const subtitle_line_t& b = dialogs[0].lines[1];
    EXPECT_EQ(b.text1, "Hi");
    // A second text of the wrong type reads as empty and the line stays, whereas a wrong first
    // text drops the line.
    EXPECT_EQ(b.text2, "");
    EXPECT_TRUE(b.portrait_left);
    EXPECT_EQ(paths, (std::vector<std::string>{"textures/gui/koss_right", "textures/gui/dryad"}));
    // Starts at 1 because only the first dialog has lines; the second "intro" is neither merged
    // with it nor replaces it.
    for (size_t i = 1; i < dialogs.size(); ++i)
        EXPECT_TRUE(dialogs[i].lines.empty()) << i;
}

// Every prefix of a document, and the document with bytes flipped or replaced by noise, reads as
// dialogs or none; a line kept always has its texts and times.
TEST(Subtitles, DamagedFilesGiveDialogsOrNone) {
    const std::string text = R"({"intro": {"keys": [{"start time": 0, "end time": 2, "text 1": "<Koss> Hello",
        "text 2": "there"}, {"start time": 1.5, "end time": 3, "text 1": "<_dryad> Hi"}]},
        "outro": {"keys": [{"start time": 0, "end time": 1, "text 1": "<Zed> bye"}]}})";
    // Returns the number of dialogs, 0 when the text does not parse. Only the undamaged text has a
    // fixed answer; the damaged inputs ignore the result, since either outcome is acceptable.
    const auto check = [](const std::string& bytes) {
        auto doc = json_parse_text(bytes);
        std::vector<subtitle_dialog_t> dialogs;
        if (doc)
            subtitle_read_document(*doc, dialogs);
        // A text is cut from the input, so one longer than the whole input would hold bytes from
        // somewhere else.
        for (const subtitle_dialog_t& d : dialogs)
            for (const subtitle_line_t& l : d.lines)
                EXPECT_LE(l.text1.size(), bytes.size());
        return dialogs.size();
    };
    EXPECT_EQ(check(text), 2u);
    for (size_t n = 0; n < text.size(); ++n)
        check(text.substr(0, n));
    // A fixed start value gives the same damage in each run, so a failure can be repeated.
    uint32_t seed = 7;
    for (int round = 0; round < 2000; ++round) {
        // Each round starts from the intact text and harms one byte: odd rounds flip a single bit,
        // even rounds replace the whole byte.
        std::string damaged = text;
        seed = random_step(seed);
        const size_t at = seed % damaged.size();
        seed = random_step(seed);
        damaged[at] = round % 2 ? char(damaged[at] ^ (1 << (seed % 8))) : char(seed & 0xFF);
        check(damaged);
    }
    std::string noise(512, '\0');
    for (char& c : noise)
        c = char((seed = random_step(seed)) & 0xFF);
    check(noise);
    // The brace makes the parser begin on an object before it meets the noise.
    check("{" + noise);
}

// ---- the manager in a stage

constexpr const char* hud = R"({"scene_t": {"name": "hud", "child": {
    "gui_elem_t": {"name": "subtitle_items", "child": {
        "gui_text_t": {"name": "subtitle 1", "pos": [400, 500, 0.5], "text": ""},
        "gui_text_t": {"name": "subtitle 2", "pos": [400, 530, 0], "text": ""},
        "gui_texture_t": {"name": "subtitle picture", "width": 60, "height": 60},
        "gui_texture_t": {"name": "subtitle picture2", "width": 70, "height": 70}}}}}})";

// The subtitle file of the tests, in German.
constexpr const char* german = R"({
    "intro": {"keys": [{"start time": 0, "end time": 2, "text 1": "<Koss> Hello", "text 2": "there"}]},
    "left": {"keys": [{"start time": 0, "end time": 2, "text 1": "<_dryad> Hi"}]},
    "narrow": {"keys": [{"start time": 0, "end time": 2, "text 1": "<Zed> x"}]},
    "nobody": {"keys": [{"start time": 0, "end time": 2, "text 1": "<_nobody> who"}]},
    "overlap": {"keys": [{"start time": 0, "end time": 2, "text 1": "<Koss> first"},
                         {"start time": 1, "end time": 3, "text 1": "<_dryad> second"}]},
    "twice": {"keys": [{"start time": 0, "end time": 2, "text 1": "<Koss> early"}]},
    "twice": {"keys": [{"start time": 0, "end time": 2, "text 1": "<Koss> late"}]}})";

// A started device with the portrait textures, the sound system, the global data in German, the
// subtitle file in the working folder, and a stage whose HUD holds the subtitle elements.
class SubtitleManager : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
        // The widths are odd so that halving leaves a fraction: (129 + 92) / 2 is 110.5, (101 -
        // 92) / 2 is 4.5 and (3 - 92) / 2 is -44.5. The positions expected later therefore tell
        // truncation from rounding.
        texture("textures/gui/koss_right", 129, 64);
        texture("textures/gui/dryad", 101, 50);
        texture("textures/gui/ed", 3, 3);
        platform::reset_audio_config();
        platform::audio_output_config().drivers.push_back({48000, platform::audio_speaker_mode::stereo, 2});
        ASSERT_TRUE(sound_system_init(nullptr));
        *GetActiveSettings() = cProfileSettings{};
        // Index 1 selects the "_ger" suffix, the only language for which a file is written below.
        ensure_global_data().language_index = 1;
        folder_.write("subtitles/stage1_ger.sub", german);
    }
    // The stage goes first, while the sound system, the resources and the global data that its
    // entities use still exist.
    void TearDown() override {
        fixture.reset();
        sound_system_shutdown();
        platform::reset_audio_config();
        qor3d::resources_shutdown();
        delete kdr_global_data;
        // Cleared after the delete so that the next test does not find a dangling pointer and gets
        // fresh global data.
        kdr_global_data = nullptr;
        *GetActiveSettings() = cProfileSettings{};
        RenderTest::TearDown();
    }

    // `trigger`: further members of the trigger below the manager.
    void make(const std::string& hud_text = hud, const std::string& file = "subtitles/Stage1.sub",
              const std::string& trigger = "") {
        fixture.reset(); // an earlier stage puts the globals back to none as it goes: before the new one
        // The trigger that begin_dialog uses is a child of the manager; "stray" stands beside it.
        // The extra members are pasted straight after the name, so they must begin with a comma.
        fixture = std::make_unique<stage_fixture_t>(R"("kdr_subtitle_manager_t": {"name": "subtitles",
            "subtitle_file": ")" + file + R"(", "child": {"kdr_subtitle_trigger_t": {"name": "trigger")" + trigger +
                                                    R"(}}},
            "kdr_subtitle_trigger_t": {"name": "stray", "dialog_name": "intro"})");
        fixture->set_hud(hud_text);
        fixture->activate();
        manager = fixture->find<kdr_subtitle_manager_t>("subtitles");
        hud_root = fixture->stage->hud_scene.get();
    }
    // Points the one trigger at another dialog and fires it by hand, so a single stage can play
    // several dialogs in turn.
    void begin_dialog(const char* dialog) {
        kdr_subtitle_trigger_t* t = fixture->find<kdr_subtitle_trigger_t>("trigger");
        t->dialog_name = stringhash(dialog);
        t->fire();
    }
    template <class T>
    T* element(const char* name) const {
        // The cast is unchecked: T must be the element's real class. One test builds "subtitle
        // picture2" as a plain gui_elem_t, and picture(false) must not be used there.
        return static_cast<T*>(hud_root->find_by_name(name));
    }
    gui_text_t* text(int i) const { return element<gui_text_t>(i == 1 ? "subtitle 1" : "subtitle 2"); }
    gui_texture_t* picture(bool left) const { return element<gui_texture_t>(left ? "subtitle picture" : "subtitle picture2"); }
    static float effects_volume() { return sound_groups.effect_code_nonplayer->volume(); }
    static float music_volume() { return sound_groups.music_code->volume(); }

    // Builds an image of the given size in memory and loads it under the name's hash, so no
    // texture files are needed. The bytes live until the load has returned, since the stream is
    // opened on them.
    static void texture(const char* name, uint32_t width, uint32_t height) {
        platform::dds_image_t image;
        image.width = width;
        image.height = height;
        const std::vector<uint8_t> bytes = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h(name);
        qor3d::load_texture(h, stream, 1);
    }

    std::unique_ptr<stage_fixture_t> fixture;
    // This and hud_root point into the stage that the fixture owns; each make() replaces them, so
    // copies taken earlier must not be used after it.
    kdr_subtitle_manager_t* manager = nullptr;
    entity_t* hud_root = nullptr;
};

TEST_F(SubtitleManager, ItReadsTheFileOfTheLanguage) {
    make();
    // The path is lower-cased and loses its extension, ready for the language suffix.
    EXPECT_EQ(manager->subtitle_file, "subtitles/stage1");
    EXPECT_EQ(manager->dialogs.size(), 7u);
    EXPECT_EQ(manager->current_dialog, -1);
    kdr_global_data->language_index = 0; // no English file
    // Loading again first drops the seven dialogs already held, so a missing file leaves none
    // instead of the old language.
    manager->load_subtitles();
    EXPECT_TRUE(manager->dialogs.empty());
    kdr_global_data->language_index = 12; // reads "_eng" too
    manager->load_subtitles();
    EXPECT_TRUE(manager->dialogs.empty());
    make(hud, "");
    EXPECT_TRUE(manager->dialogs.empty());
}

TEST_F(SubtitleManager, ALineShowsItsTextsBesideItsPortrait) {
    make();
    fixture->update();
    EXPECT_FALSE(element<gui_elem_t>("subtitle_items")->is_visible());
    begin_dialog("intro");
    // The dialog becomes current as the trigger fires; the HUD follows with the next update.
    EXPECT_EQ(manager->current_dialog, 0);
    fixture->update();
    EXPECT_TRUE(element<gui_elem_t>("subtitle_items")->is_visible());
    EXPECT_TRUE(text(1)->is_visible());
    EXPECT_EQ(text(1)->get_text(), "Hello");
    EXPECT_EQ(text(2)->get_text(), "there");
    gui_texture_t* right = picture(false);
    EXPECT_TRUE(right->is_visible());
    EXPECT_FALSE(picture(true)->is_visible());
    EXPECT_EQ(right->current_texture, stringhash("textures/gui/koss_right"));
    // The picture takes the size of its texture in place of the 70 by 70 in the HUD document.
    EXPECT_EQ(right->get_width(), 129.0f);
    EXPECT_EQ(right->get_height(), 64.0f);
    // Left of a portrait on the right: 400 - trunc((129 + 92) / 2).
    EXPECT_EQ(text(1)->get_position(), float3(290, 500, 0.5f));
    EXPECT_EQ(text(2)->get_position(), float3(290, 530, 0));

    begin_dialog("left");
    fixture->update();
    EXPECT_TRUE(picture(true)->is_visible());
    EXPECT_FALSE(picture(false)->is_visible());
    EXPECT_EQ(picture(true)->current_texture, stringhash("textures/gui/dryad"));
    EXPECT_EQ(text(1)->get_text(), "Hi");
    // Counted from the document's 400, not from the 290 of the previous line, so shifts do not add
    // up from line to line.
    EXPECT_EQ(text(1)->get_position().x, 404.0f); // 400 + trunc((101 - 92) / 2)
    EXPECT_FALSE(text(2)->is_visible());           // no second text

    begin_dialog("narrow"); // 3 wide: no portrait, and the text moves by trunc(-44.5)
    fixture->update();
    EXPECT_FALSE(picture(true)->is_visible());
    EXPECT_EQ(picture(true)->current_texture, stringhash("textures/gui/ed"));
    EXPECT_EQ(text(1)->get_position().x, 356.0f);

    begin_dialog("nobody"); // no such texture: the picture keeps its width
    fixture->update();
    // Unlike the 3 wide texture before it, a texture that is not found does not hide the picture.
    // The text shift still uses the kept width of 3, which gives 400 - 44 again.
    EXPECT_TRUE(picture(true)->is_visible());
    EXPECT_EQ(picture(true)->get_width(), 3.0f);
    EXPECT_EQ(text(1)->get_position().x, 356.0f);
}

TEST_F(SubtitleManager, ALaterLineOverwritesAndTheLastOfEqualNamesWins) {
    make();
    begin_dialog("overlap");
    // At 1.5 s both lines are due, the first until 2 s and the second from 1 s. They are applied
    // in file order, so the second one's text and side remain.
    fixture->update(90); // 1.5 s of dialog time
    EXPECT_EQ(text(1)->get_text(), "second");
    EXPECT_TRUE(picture(true)->is_visible());
    EXPECT_FALSE(picture(false)->is_visible());
    // 210 frames in all make 3.5 s, beyond the second line's end at 3 s.
    fixture->update(120); // past both: nothing shows, the dialog stays current
    EXPECT_FALSE(element<gui_elem_t>("subtitle_items")->is_visible());
    EXPECT_EQ(manager->current_dialog, 4);

    begin_dialog("twice");
    // The file has seven dialogs, indexed from 0, and the two named "twice" are 5 and 6.
    EXPECT_EQ(manager->current_dialog, 6);
    EXPECT_EQ(manager->dialog_time, 0.0f);
    fixture->update();
    EXPECT_EQ(text(1)->get_text(), "late");
    // The dialog runs on the stage's time scale.
    fixture->set_time_scale(0.5f);
    const float before = manager->dialog_time;
    fixture->update();
    EXPECT_FLOAT_EQ(manager->dialog_time - before, 0.5f / 60.0f);
}

TEST_F(SubtitleManager, WithSubtitlesSwitchedOffNothingStartsOrResumes) {
    make();
    // Bit 15 of the options switches subtitles on; default settings have it set, as the other
    // tests rely on.
    GetActiveSettings()->options &= ~(1u << 15);
    begin_dialog("intro");
    EXPECT_EQ(manager->current_dialog, -1);
    fixture->update(3);
    EXPECT_FALSE(text(1)->is_visible());
    EXPECT_EQ(effects_volume(), 1.0f);
    GetActiveSettings()->options |= 1u << 15;
    fixture->update();
    // A dialog refused while the switch was off is not remembered, so switching back on does not
    // bring it up.
    EXPECT_EQ(manager->current_dialog, -1);
    EXPECT_FALSE(text(1)->is_visible());

    // Switched off while a line shows: hidden, the dialog stands, the volumes stay where they are.
    begin_dialog("intro");
    fixture->update(10);
    // Taken after ten frames, in the middle of the fade, so the check below shows that the volume
    // moves neither further down nor back up.
    const float ducked = effects_volume();
    const float time = manager->dialog_time;
    GetActiveSettings()->options &= ~(1u << 15);
    fixture->update(10);
    EXPECT_FALSE(text(1)->is_visible());
    EXPECT_EQ(manager->dialog_time, time);
    EXPECT_EQ(effects_volume(), ducked);
}

TEST_F(SubtitleManager, EffectsAndMusicEaseDownWhileALineShowsAndBackAfter) {
    make();
    begin_dialog("intro");
    // The volume falls by about 0.01 a frame, so 35 frames cover the way from 1 to 0.65. Float
    // rounding leaves it a trace above, and the 36th frame lands exactly on the limit.
    fixture->update(35);
    EXPECT_GT(effects_volume(), 0.65f);
    EXPECT_LT(effects_volume(), 0.6501f);
    fixture->update();
    EXPECT_EQ(effects_volume(), 0.65f);
    EXPECT_EQ(music_volume(), 0.65f);
    int frames = 0; // to the end of the line (2 s): the first frame without it steps up
    while (text(1)->is_visible() && frames < 200) {
        EXPECT_EQ(effects_volume(), 0.65f);
        fixture->update();
        ++frames;
    }
    // The line lasts 120 frames and 36 have run. One frame of tolerance covers the rounding in the
    // summed frame times.
    EXPECT_NEAR(frames, 120 - 36, 1);
    // The loop's last update already made the first step up, so 34 more make 35; as on the way
    // down, one further frame reaches the exact end value.
    fixture->update(34); // 35 frames back up
    EXPECT_LT(effects_volume(), 1.0f);
    EXPECT_GT(effects_volume(), 0.9999f);
    fixture->update();
    EXPECT_EQ(effects_volume(), 1.0f);
    EXPECT_EQ(music_volume(), 1.0f);
}

// The trigger fires as every trigger does: here at its first update, or when sent "trigger"; one that
// is not of the mode being played switches off and starts nothing.
TEST_F(SubtitleManager, ATriggerStartsItsDialogWhenItFires) {
    make(hud, "subtitles/Stage1.sub", R"(, "dialog_name": "left", "trigger_on_activate": true)");
    // Activating the stage does not fire the trigger yet; that waits for the first update.
    EXPECT_EQ(manager->current_dialog, -1);
    fixture->update();
    EXPECT_EQ(manager->current_dialog, 1);
    EXPECT_FALSE(fixture->find<kdr_subtitle_trigger_t>("trigger")->is_active()); // done, it switches off

    make(hud, "subtitles/Stage1.sub", R"(, "dialog_name": "intro")");
    fixture->update(3);
    EXPECT_EQ(manager->current_dialog, -1); // no camera has passed it
    fixture->find<kdr_subtitle_trigger_t>("trigger")->handle_message(stringhash("trigger"), nullptr);
    EXPECT_EQ(manager->current_dialog, 0);

    // Set before the stage is made, because the trigger is already switched off once activation is
    // over.
    ensure_global_data().game_mode = 0; // arcade: a story trigger is not of this run
    make(hud, "subtitles/Stage1.sub", R"(, "dialog_name": "intro", "type": 0, "trigger_on_activate": true)");
    kdr_subtitle_trigger_t* story = fixture->find<kdr_subtitle_trigger_t>("trigger");
    EXPECT_FALSE(story->is_active());
    story->handle_message(stringhash("trigger"), nullptr);
    fixture->update();
    EXPECT_EQ(manager->current_dialog, -1);
}

TEST_F(SubtitleManager, WithoutItsHudElementsOrManagerNothingShows) {
    // All five names are present, but "subtitle picture2" is of the wrong class. One unusable
    // element is enough to stop the manager: time stands still and the volumes are not lowered.
    make(R"({"scene_t": {"name": "hud", "child": {"gui_text_t": {"name": "subtitle 1"},
        "gui_text_t": {"name": "subtitle 2"}, "gui_texture_t": {"name": "subtitle picture"},
        "gui_elem_t": {"name": "subtitle picture2"}, "gui_elem_t": {"name": "subtitle_items"}}}})");
    begin_dialog("intro");
    fixture->update(50); // the right portrait is no texture element
    EXPECT_EQ(manager->dialog_time, 0.0f);
    EXPECT_EQ(effects_volume(), 1.0f);
    EXPECT_TRUE(text(1)->is_visible()); // untouched: its document shows it

    // A trigger that is not below a manager starts nothing.
    make();
    // "stray" names the existing dialog "intro", so it is the lack of a manager above it that
    // keeps the dialog from starting.
    fixture->find<kdr_subtitle_trigger_t>("stray")->fire();
    EXPECT_EQ(manager->current_dialog, -1);
}

} // namespace
