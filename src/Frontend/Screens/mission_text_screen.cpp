/*
 * Runs a page of story text as a small state machine. Build finds the nodes, OnOpen picks the
 * text, voice and portrait from the frontend's state, and OnTransitionDone starts the fade once
 * the opening transition is over. UpdateFocused then steps through FadeIn, Reading and FadeOut,
 * with a Hold before them after a stage, and ApplyFade turns the one value fade into cover, button
 * and music levels. Input only sets skip_requested, which the states act on when they are ready.
 * At the end of the fade-out the screen closes and Finish chooses the next state.
 */
#include "Frontend/Screens/mission_text_screen.h"

#include <cstdio>

#include "App/application.h"
#include "Core/text_database.h"
#include "Frontend/Screens/credits_screen.h"
#include "Frontend/Screens/screen_nodes.h"
#include "Frontend/frontend_manager.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/checkpoint.h"
#include "Game/World/CameraTriggers/stage_flow_triggers.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_state.h"
#include "Gui/gui_textformatter.h"
#include "Gui/gui_texture.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/resources.h"
#include "Sound/sound.h"
#include "Sound/sound_entity.h"

namespace {

// The timer counts updates, not measured time: each takes off 1/60, so a timer of 2.0 lasts about
// 120 updates.
constexpr float frame = 1.0f / 60.0f;
constexpr int32_t voice_category = 2;
constexpr int32_t no_premix = 12;
constexpr float layout_height = 544.0f;

// Makes a channel group audible again before a voice-over. Pitch and pause are reset only on
// request, so a caller can leave a paused group paused; a null group is skipped.
void release_group(platform::audio_channel_group_t* g, bool pitch, bool unpause) {
    if (!g)
        return;
    g->set_mute(false);
    if (pitch)
        g->set_pitch(1.0f);
    if (unpause)
        g->set_paused(false);
}

void pause_voice_group(bool paused) {
    if (sound_groups.voice)
        sound_groups.voice->set_paused(paused);
}

int32_t manager_state() { return frontend_manager.GetState(); }

} // namespace

cUIMissionTextScreen::cUIMissionTextScreen(const char* screen_name, uint32_t set_flags, uint32_t clear_flags)
    : cUIScreen(screen_name, set_flags | ui_screen_flag::fade | ui_screen_flag::instant,
                clear_flags | ui_screen_flag::given_x | ui_screen_flag::covers) {}

const char* cUIMissionTextScreen::VoiceFolder() {
    // 1, the default, is the English voice-over.
    return sound_voice_language_index == 1 ? "sounds/voiceover_english/story/" : "sounds/voiceover/story/";
}

// One key gives both the text and the voice: key "a" looks up "wall_of_text:a" and the sound "a"
// in the voice folder. An unknown text leaves the page empty instead of showing the previous one.
void cUIMissionTextScreen::SetStoryText(const std::string& key) {
    if (gui_textformatter_t* f = formatter.get()) {
        // The key is bounded so the formatted key fits whatever the data holds.
        char wall_key[256];
        // At most 13 characters of prefix, 200 of key and the terminator are written, 214 of the
        // 256 bytes.
        std::snprintf(wall_key, sizeof wall_key, "wall_of_text:%.200s", key.c_str());
        const char* text = text_database.lookup(wall_key);
        f->set_text(text ? text : "");
    }
    voice = sound_find(stringhash((std::string(VoiceFolder()) + key).c_str()));
}

void cUIMissionTextScreen::Build() {
    gui_elem_t* root = gui_root.get();
    story_text = find_screen_node<gui_elem_t>(root, "story_text");
    portrait = find_screen_node<gui_texture_t>(root, "story_portrait");
    formatter = find_screen_node<gui_textformatter_t>(story_text.get(), "text_formatter");
    fade_out = find_screen_node<gui_elem_t>(story_text.get(), "fade_out");
    start_mission_button = find_screen_node<gui_elem_t>(root, "start_mission_button");
    music = find_screen_node<sound_entity_t>(root, "music");
    const kdr_global_data_t& g = ensure_global_data();
    if (manager_state() == cUI::AttractText) {
        // Each pass replaces the text and voice of the one before, so the last key stays set until
        // OnOpen chooses the page to show.
        for (const std::string& key : g.attracttexts)
            SetStoryText(key);
        show_node(start_mission_button.get(), false);
    } else {
        for (const std::string* key : {&g.chapter_text, &g.act_monologue_in, &g.act_monologue_out})
            if (!key->empty())
                SetStoryText(*key);
        show_node(start_mission_button.get(), true);
        // The button is visible but fully transparent, so that later steps can bring it in by
        // alpha alone.
        set_node_alpha(start_mission_button.get(), 0.0f);
    }
}

void cUIMissionTextScreen::OnOpen() {
    state = Opening;
    fade = 1.0f;
    music_enabled = true;
    set_node_alpha(start_mission_button.get(), 0.0f);
    skip_requested = false;
    skipped_by_player = false;
    monologue_shown = false;
    show_node(portrait.get(), false);
    kdr_global_data_t& g = ensure_global_data();
    const bool japanese_text = g.language_index == japanese;
    gui_textformatter_t* f = formatter.get();
    const int32_t s = manager_state();
    if (s == cUI::AttractText) {
        if (f)
            f->set_vertical(japanese_text);
        // Nothing to show: back to the start screen at once.
        if (g.attracttexts.empty()) {
            frontend_manager.RequestState(cUI::StartScreen, cUI::None);
            // Done keeps OnTransitionDone from starting a fade, and the skip flag makes
            // HandleInput ignore presses while the state change is under way.
            state = Done;
            skip_requested = true;
        } else {
            // The index outlives the screen, so it may not fit the current list; it then starts
            // again at the first text.
            if (g.attract_text_index < 0 || size_t(g.attract_text_index) >= g.attracttexts.size())
                g.attract_text_index = 0;
            SetStoryText(g.attracttexts[size_t(g.attract_text_index)]);
            // Moves on for the next visit: with three texts, index 2 shows the last one and stores
            // 0.
            g.attract_text_index = (g.attract_text_index + 1) % int32_t(g.attracttexts.size());
        }
    } else if (s == cUI::ChapterText) {
        music_enabled = false;
        if (f)
            f->set_vertical(false);
        SetStoryText(g.chapter_text);
    } else if (s == cUI::MonologueText || s == cUI::PostStageText) {
        if (f)
            f->set_vertical(japanese_text);
        const bool opening = s == cUI::MonologueText;
        SetStoryText(opening ? g.act_monologue_in : g.act_monologue_out);
        monologue_shown = true;
        if (gui_texture_t* p = portrait.get()) {
            p->set_texture(stringhash(("textures/gui/portraits/" + (opening ? g.monologue_in_head : g.monologue_out_head)).c_str()));
            p->set_visible(true);
        }
    }
    // Layout measures the text and tests the portrait's visibility, so it must follow the choices
    // above. The attract text keeps the position its layout data gave it.
    if (s != cUI::AttractText)
        Layout();
    if (!voice_channel && voice)
        StartVoice();
    if (music_enabled)
        if (sound_entity_t* m = music.get()) {
            m->activate(false);
            m->play(float3{0, 0, 0});
        }
    // With fade at 1 this sets the music just started to volume 0; it grows louder as the cover
    // clears.
    ApplyFade();
}

void cUIMissionTextScreen::Layout() {
    gui_textformatter_t* f = formatter.get();
    if (!f)
        return;
    f->update_layout();
    const float width = gui_state ? gui_state->gui_width : gui_space_width;
    const float text_w = f->get_text_width(), text_h = f->get_text_height();
    float3 p = f->get_position();
    // Centres the text block. A text 400 high gets y = (544 - 400) / 2 = 72, and the button below
    // it y = 72 + 400 + 60 = 532.
    p.x = (width - text_w) * 0.5f;
    p.y = (layout_height - text_h) * 0.5f;
    f->set_position(p);
    if (gui_elem_t* b = start_mission_button.get()) {
        float3 bp = b->get_position();
        bp.y = p.y + text_h + 60.0f;
        b->set_position(bp);
    }
    gui_texture_t* portrait_node = portrait.get();
    if (!portrait_node || !portrait_node->is_visible())
        return;
    auto* tex = dynamic_cast<platform::gpu_texture_t*>(qor3d::texture_of(portrait_node->texture));
    platform::gpu_surface_desc_t desc;
    // The portrait is sized from its texture's top level; without that size it is hidden rather
    // than drawn at a wrong one.
    if (!tex || tex->get_level_desc(0, &desc) != platform::gpu_ok) {
        portrait_node->set_visible(false);
        return;
    }
    // Three quarters of the texture's size: 256 pixels wide gives 192, and the left edge then lies
    // 202 left of the text. The width must be set before the position, which is computed from it.
    portrait_node->set_width(0.75f * float(desc.width));
    portrait_node->set_height(0.75f * float(desc.height));
    float3 pp = portrait_node->get_position();
    pp.x = p.x - portrait_node->get_width() - 10.0f;
    pp.y = p.y - 20.0f;
    portrait_node->set_position(pp);
}

void cUIMissionTextScreen::StartVoice() {
    const sound_channel_groups_t& g = sound_groups;
    // Music and voice groups are resumed, while the effect groups only lose their mute and pitch
    // change and stay paused if they were.
    release_group(g.local_music, false, true);
    release_group(g.effect, true, false);
    release_group(g.voice, true, true);
    release_group(g.music_code, false, true);
    release_group(g.effect_code_player, true, false);
    release_group(g.effect_code_nonplayer, true, false);
    release_group(g.voice_code, true, true);
    voice_channel = sound_play(voice_category, voice, 1.0f, 0, false, false, false, no_premix);
    // The voice waits for the end of the fade-in.
    pause_voice_group(true);
}

// No channel, a failed query and a finished sound all give false, so a page without a voice-over
// counts as read to its end.
bool cUIMissionTextScreen::VoicePlaying() const {
    bool playing = false;
    return voice_channel && voice_channel.is_playing(&playing) == platform::audio_result::ok && playing;
}

// The cover follows fade and the rest its inverse: at 0.25 the cover's alpha is 0.25 and the
// music's volume 0.75. On monologue pages the button follows too, which overrides any easing done
// earlier in the same update.
void cUIMissionTextScreen::ApplyFade() {
    set_node_alpha(fade_out.get(), fade);
    if (monologue_shown)
        set_node_alpha(start_mission_button.get(), 1.0f - fade);
    if (music_enabled)
        if (sound_entity_t* m = music.get())
            m->set_volume(1.0f - fade);
}

void cUIMissionTextScreen::StartFade() {
    state = FadeIn;
    fade = 1.0f;
    if (music_enabled)
        if (sound_entity_t* m = music.get())
            m->play(float3{0, 0, 0});
}

void cUIMissionTextScreen::OnTransitionDone() {
    // Only the Opening state may start the fade, so a late or repeated call changes nothing.
    if (!IsOpen() || state != Opening)
        return;
    if (manager_state() == cUI::PostStageText) {
        state = Hold;
        // After a stage the cover stays closed for two more seconds, about 120 updates, before the
        // text appears.
        timer = 2.0f;
    } else {
        StartFade();
    }
}

void cUIMissionTextScreen::UpdateFocused() {
    cUIScreen::UpdateFocused();
    const int32_t s = manager_state();
    switch (state) {
    case Hold:
        timer -= frame;
        if (timer <= 0.0f)
            StartFade();
        break;
    case FadeIn:
        // The fade-out goes on from the current value: a skip at 0.6 rises from 0.6 to 1 in about
        // 48 steps of 1/120, without a jump in the cover.
        if (skip_requested) {
            state = FadeOut;
            break;
        }
        fade -= fade_step;
        if (fade <= 0.0f) {
            fade = 0.0f;
            state = Reading;
            // Releases the group that StartVoice paused, so the reading starts only when the text
            // is fully uncovered.
            pause_voice_group(false);
            if (s == cUI::ChapterText)
                timer = 3.0f;
        }
        break;
    case Reading:
        // The chapter card ends by its timer, about 180 updates, and the attract text with its
        // voice. The other pages wait for the player and show the start button once the voice is
        // over.
        if (s == cUI::ChapterText) {
            timer -= frame;
            if (timer <= 0.0f)
                skip_requested = true;
        } else if (!VoicePlaying()) {
            if (s == cUI::AttractText)
                skip_requested = true;
            else
                ease_node_alpha(start_mission_button.get(), 1.0f, 0.1f);
        }
        if (skip_requested) {
            state = FadeOut;
            fade = 0.0f;
        }
        break;
    case FadeOut:
        fade += fade_step;
        // On monologue pages ApplyFade already takes the button out with the fade, so easing is
        // needed only elsewhere.
        if (!monologue_shown)
            ease_node_alpha(start_mission_button.get(), 0.0f, 0.1f);
        if (fade < 1.0f) {
            if (VoicePlaying())
                voice_channel.set_volume((1.0f - fade) * 0.5f);
        } else {
            fade = 1.0f;
            // Done is set before closing so that this branch runs once. Finish works from the
            // manager's state, the global data and skipped_by_player, not from the screen's nodes.
            state = Done;
            if (VoicePlaying())
                voice_channel.set_volume(0.0f);
            frontend_manager.CloseScreen(this);
            Finish();
        }
        break;
    default: break;
    }
    ApplyFade();
}

void cUIMissionTextScreen::Finish() {
    const kdr_global_data_t& g = ensure_global_data();
    switch (manager_state()) {
    case cUI::AttractText:
        // Read to its end, the attract text goes on to the demo when the content has one.
        if (skipped_by_player || !frontend_manager.StartAttractDemo())
            frontend_manager.RequestState(cUI::StartScreen, cUI::None);
        break;
    case cUI::ChapterText:
        // The monologue page is visited only when the chapter has a key for it.
        frontend_manager.RequestState(g.act_monologue_in.empty() ? cUI::InGame : cUI::MonologueText, cUI::None);
        break;
    case cUI::MonologueText: frontend_manager.RequestState(cUI::InGame, cUI::None); break;
    case cUI::PostStageText:
        // The narrower case comes first: stage 7 on route 1 continues in the second scene, and on
        // another route it leads to the credits. Other stages go to the evaluation, and stage 0
        // goes straight on through StartGame.
        if (g.story_stage == 7 && g.story_route == 1) {
            SwapToSecondScene();
            frontend_manager.RequestState(cUI::InGame, cUI::None);
        } else if (g.story_stage == 7) {
            if (credits_screen_object)
                credits_screen_object->SetFromGame();
            frontend_manager.PushScreen("credits_screen", false);
        } else if (g.story_stage != 0) {
            frontend_manager.RequestState(cUI::Evaluation, cUI::None);
        } else {
            frontend_manager.StartGame(true);
        }
        break;
    default: break;
    }
}

void cUIMissionTextScreen::SwapToSecondScene() {
    application_t* app = application;
    // The swap needs two scenes with the first still the root, so calling it again after the swap
    // does nothing.
    if (!app || app->scene_count < 2 || !app->scenes[0] || !app->scenes[1] || app->root_scene != app->scenes[0])
        return;
    app->root_scene->deactivate();
    app->root_scene = app->scenes[1];
    app->root_scene->activate(false);
    // The swap trigger counts only as the child of a checkpoint, whose children are then triggered
    // in the new scene, before the tree is updated.
    if (current_stage)
        if (entity_t* t = current_stage->find_by_class(kdr_stage_swap_trigger_t::static_class_index()))
            if (t->parent && t->parent->is_kind_of(kdr_checkpoint_t::static_class_index()))
                static_cast<kdr_checkpoint_t*>(t->parent)->trigger_children();
    app->root_scene->update_tree();
}

void cUIMissionTextScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    // The first request wins: once the text has ended by itself, a later press cannot mark it as
    // skipped by the player.
    if (skip_requested)
        return;
    using namespace menu_input;
    // The attract text gives way to any pad activity, while the story pages want the confirm
    // button.
    const bool pad = manager_state() == cUI::AttractText ? (in.pad && !in.pad->is_idle()) : confirm_pressed(in);
    const bool touch = !input_latch && in.touch && in.touch->any_new_contact();
    if (pad || touch || click(in) || key_pressed(in, key_enter) || key_pressed(in, key_space) ||
        key_pressed(in, key_escape))
        skip_requested = skipped_by_player = true;
}

void cUIMissionTextScreen::OnFocus() {
    cUIScreen::OnFocus();
    // Focus pauses the channel itself; the wait for the fade-in is held by the voice group, so
    // regaining focus does not lift it.
    if (voice_channel)
        voice_channel.set_paused(false);
}

void cUIMissionTextScreen::OnFocusLost() {
    if (voice_channel)
        voice_channel.set_paused(true);
}

void cUIMissionTextScreen::OnBeginClose() {
    state = Idle;
    // skipped_by_player is left alone, because Finish still reads it after CloseScreen.
    skip_requested = false;
}

void cUIMissionTextScreen::OnReleaseGui() {
    voice = {};
    // The channel is stopped while its handle is still held; the music likewise, before its
    // reference is cleared.
    if (voice_channel)
        voice_channel.stop();
    voice_channel = {};
    if (music_enabled)
        if (sound_entity_t* m = music.get()) {
            m->stop();
            m->deactivate();
        }
    music = {};
    story_text = {};
    portrait = {};
    formatter = {};
    fade_out = {};
}
