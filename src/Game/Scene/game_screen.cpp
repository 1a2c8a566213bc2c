/*
 * Runs the HUD screen over a stage: it builds the GUI, keeps references to its elements, and moves
 * a phase machine on once per frame. OnOpen calls BeginStage, which enters Blackout or FadeIn, and
 * the fade-in ends in Playing. A requested restart turns into a fade-out, and WaitingForRestart
 * leads back to BeginStage. Update steps the widgets and panels before the phase, while
 * HandleInput opens the in-game menu or feeds the prologue widgets. Other code reaches the screen
 * through the global game_screen, set for as long as the object lives.
 */
#include "Game/Scene/game_screen.h"

#include <cmath>
#include <numbers>

#include "App/application.h"
#include "Game/Scene/attract_demo.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/hud_context.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Game/frontend_link.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_text.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

cUIGameScreen* game_screen = nullptr;

namespace {

constexpr float frame_step = 1.0f / 60.0f;
constexpr int32_t start_button = 4;
constexpr int esc_key = 1;

// A key or mouse button newly pressed, or any pad's button or stick off its rest.
bool player_input_seen(const ui_input_t& in) {
    if (in.pad && !in.pad->is_idle())
        return true;
    if (in.keyboard)
        for (int key = 1; key < 256; ++key)
            if (in.keyboard->key_pressed(key))
                return true;
    if (in.mouse)
        for (int button = 0; button < 8; ++button)
            if (in.mouse->button_pressed(button))
                return true;
    return false;
}

} // namespace

const kdr_global_data_fields_t& hud_game_data() {
    // The defaults give callers a valid reference before the global data exists. Fetch it anew for
    // each use: a reference kept from that time would go on reading the defaults.
    static const kdr_global_data_fields_t defaults;
    return kdr_global_data ? static_cast<const kdr_global_data_fields_t&>(*kdr_global_data) : defaults;
}

cUIGameScreen::cUIGameScreen()
    : cUIScreen("game_screen", ui_screen_flag::fade | ui_screen_flag::instant | ui_screen_flag::kind_info,
                ui_screen_flag::covers | ui_screen_flag::given_x) {
    typer_fader.set_rates(3.0f, 3.0f);
    subtitle_fader.set_rates(3.0f, 3.0f);
    enemy_fader.set_rates(3.0f, 3.0f);
    stage_info_fader.set_rates(3.0f, 3.0f);
    cutscene_blinker.set_speeds(2.0f, 2.0f);
    game_screen = this;
}

cUIGameScreen::~cUIGameScreen() {
    // Only the registered screen clears the pointer, so destroying an older screen leaves a newer
    // one in place.
    if (game_screen == this)
        game_screen = nullptr;
}

bool cUIGameScreen::CountsAsActivity() {
    return route_selector.state == hud_route_selector_t::opening || route_selector.state == hud_route_selector_t::open ||
           instruction_panel.IsShowing();
}

void cUIGameScreen::ParkGui() {
    cUIScreen::ParkGui();
    // BeginStage later hands this bit to frontend_set_audio_pause to lift the pause.
    pause_bit = frontend_alloc_audio_pause_bit(true);
}

// A zero step without focus freezes whatever advances by it, the FadeIn timer included.
float cUIGameScreen::TransitionStep() { return HasFocus() ? cUIScreen::TransitionStep() : 0.0f; }

void cUIGameScreen::Build() {
    cUIScreen::Build();
    gui_elem_t* root = gui_root.get();
    if (!root)
        return;
    subtitle_node = entity_ref_t<gui_elem_t>(hud_find(root, "subtitle_items"));
    enemy_node = entity_ref_t<gui_elem_t>(hud_find(root, "enemy"));
    boss_node = entity_ref_t<gui_elem_t>(hud_find(root, "boss"));
    cutscene_node = entity_ref_t<gui_elem_t>(hud_find(root, "cutscene_text"));
    stage_info_node = entity_ref_t<gui_elem_t>(hud_find(root, "stage_info"));
    gui_elem_t* main = hud_find(root, "gui_main");
    main_node = entity_ref_t<gui_elem_t>(main);
    set_alpha(main, 0.0f);
    // The raw and eased values start at zero together with the element's own alpha, so all three
    // agree before the first update.
    main_alpha_raw = main_alpha_eased = 0.0f;
    gui_elem_t* route_node = hud_find(root, "prologue_route_selector");
    gui_elem_t* instructions_node = hud_find(root, "prologue_instructions");

    BindPlayerPanel(main ? as_gui_elem(main->find_by_name("playerui_0")) : nullptr);

    gui_elem_t* typer_node = hud_find(root, "texttyper");
    typer.bind(typer_node);
    typer_fader.attach(typer_node);
    typer_fader.set(0.0f);

    gui_elem_t* time_extend = hud_find(main, "time_extend");
    time_extend_node = entity_ref_t<gui_elem_t>(time_extend);
    time_extend_int_text = hud_ref<gui_text_t>(hud_find(time_extend, "integerpart_text"));
    time_extend_frac_text = hud_ref<gui_text_t>(hud_find(time_extend, "fractionalpart_text"));
    gui_elem_t* extra = hud_find(main, "extra");
    gui_elem_t* time_extend_texture = hud_find(extra, "time_extend_texture");
    gui_elem_t* shield_texture = hud_find(extra, "shield_texture");

    gui_elem_t* start_fade = hud_find(root, "start_fade_texture");
    start_fade_node = entity_ref_t<gui_elem_t>(start_fade);
    set_alpha(start_fade, 0.0f);
    gui_elem_t* white = hud_find(root, "fade_white_texture");
    white_fade_node = entity_ref_t<gui_elem_t>(white);
    set_alpha(white, 0.0f);
    // The white cover stays visible at alpha 0, as Update only changes its alpha; the black one
    // below is hidden until a restart shows it.
    if (white)
        white->set_visible(true);
    gui_elem_t* black = hud_find(root, "fade_texture");
    black_fade_node = entity_ref_t<gui_elem_t>(black);
    set_alpha(black, 0.0f);
    if (black)
        black->set_visible(false);

    boss_bar.Bind(boss_node.get());
    route_selector.Bind(route_node);
    if (instructions_node)
        instruction_panel.Bind(instructions_node);

    subtitle_fader.attach(subtitle_node.get());
    subtitle_fader.set(0.0f);
    enemy_fader.attach(enemy_node.get());
    enemy_fader.set(0.0f);
    stage_info_fader.attach(stage_info_node.get());
    stage_info_fader.set(0.0f);
    cutscene_blinker.attach(cutscene_node.get());
    extra_fader.attach(extra);
    extra_fader.blink_rise_speed = extra_fader.blink_dip_speed = 3.0f;
    extra_fader.set(1.0f);
    time_extend_fader.attach(time_extend);
    time_extend_fader.set(0.0f);
    time_extend_texture_fader.attach(time_extend_texture);
    time_extend_texture_fader.set(0.0f);
    shield_texture_fader.attach(shield_texture);
    shield_texture_fader.set(0.0f);

    // While a restart is awaited the panels are left alone; StepPhase makes the same two calls
    // once the stage has dealt with the request.
    if (phase != WaitingForRestart) {
        ResetPanels();
        SetupPlayerPanel();
    }
}

void cUIGameScreen::OnReleaseGui() {
    typer.clear();
    // References taken in Build are dropped here. A node or fader added there needs an entry in
    // these lists too, or it would keep its old reference after the GUI is gone.
    for (entity_ref_t<gui_elem_t>* node :
         {&subtitle_node, &enemy_node, &boss_node, &cutscene_node, &stage_info_node, &main_node, &time_extend_node,
          &start_fade_node, &white_fade_node, &black_fade_node})
        *node = {};
    time_extend_int_text = {};
    time_extend_frac_text = {};
    for (hud_fader_t* f : {&typer_fader, &subtitle_fader, &enemy_fader, &stage_info_fader, &extra_fader,
                           &time_extend_fader, &time_extend_texture_fader, &shield_texture_fader})
        f->element = {};
    cutscene_blinker.element = {};
    boss_bar.Release();
    route_selector.Release();
    instruction_panel.Release();
    player_panel.Forget();
}

void cUIGameScreen::OnOpen() {
    cUIScreen::OnOpen();
    const cProfileSettings* settings = GetActiveSettings();
    if (application)
        application->final_filter_mode = art_filter_mode(settings->GetArtFilter());
    if (current_camera)
        current_camera->shake_enabled = settings->IsOptionSet(cProfileSettings::screen_shake_bit);
    // Update lowers this group's volume during a stage swap, so a newly opened screen puts it back
    // to full.
    set_sound_group_volume(5, 1.0f);
    BeginStage();
    // The menu opens after BeginStage because that call resumes the game audio and resets the
    // phase, which would otherwise happen on top of an open menu.
    if (hud_focus_lost() || frontend_signed_out_pending() || frontend_profile_pause_requested())
        OpenIngameMenu();
}

void cUIGameScreen::OnBeginClose() {
    cUIScreen::OnBeginClose();
    // The filter mode belongs to the application and would outlast this screen if it were not
    // reset.
    if (application)
        application->final_filter_mode = 0;
}

void cUIGameScreen::OnSystemOverlay(bool shown) {
    cUIScreen::OnSystemOverlay(shown);
    const bool swap_under_way = application && application->pending_scene_index == 1;
    // The menu opens only when the overlay appears, not when it goes, and only in the phases from
    // Blackout to Playing with no swap pending.
    if (shown && !swap_under_way && phase >= Blackout && phase <= Playing)
        OpenIngameMenu();
}

void cUIGameScreen::BeginStage() {
    const kdr_global_data_fields_t& g = hud_game_data();
    // Only a story stage started from its beginning gets the blackout. A checkpoint restart shows
    // either in the global flag or in this screen's own flag while the phase is still
    // WaitingForRestart, so the test must run before the phase is overwritten.
    if (is_story_mode() && !g.restarting_at_checkpoint && !(phase == WaitingForRestart && restart_from_checkpoint)) {
        phase = Blackout;
        phase_timer = g.story_stage_blackout_time;
    } else {
        phase = FadeIn;
        phase_timer = g.gamescreen_fadein_time;
    }
    // The screen is used again for a restart, so what the previous attempt left behind is cleared
    // here.
    near_top = near_bottom = false;
    low_time_armed = true;
    fast_forward_seen = false;
    cutscene_countdown = 0;
    if (gui_elem_t* start = start_fade_node.get()) {
        start->set_visible(true);
        // The cover starts opaque for both entry phases; Blackout holds it there and FadeIn clears
        // it.
        set_alpha(start, 1.0f);
    }
    if (gui_elem_t* black = black_fade_node.get())
        black->set_visible(false);
    if (gui_elem_t* white = white_fade_node.get()) {
        white->set_visible(true);
        set_alpha(white, 0.0f);
    }
    if (application)
        application->post_color = {1.0f, 1.0f, 1.0f, 1.0f};
    typer.hide_texts();
    frontend_pause_game_audio(false);
    frontend_set_audio_pause(pause_bit, false);
    // The prologue's instructions switch the panels and weapons on one by one.
    if (kelodrav_scene_t* stage = current_stage; stage && is_story_prologue() && g.story_route != 1) {
        stage->secondary_panel_enabled = stage->gunner_panel_enabled = stage->primary_panel_enabled = false;
        stage->hud_panel_flag = stage->secondary_weapon_enabled = stage->gunner_enabled = false;
    }
    run_tracker().begin_stage();
}

void cUIGameScreen::Update() {
    cUIScreen::Update();
    const uint32_t mask = hud_audio_pause_mask();
    kelodrav_scene_t* stage = current_stage;
    // The typer, the boss bar and the swap fade stand still while any pause bit is set. The panels
    // and the phase step below run regardless and make their own checks.
    if (mask == 0) {
        typer.update();
        boss_bar.Update();
        if (stage) {
            set_alpha(white_fade_node.get(), stage->swap_fade);
            // Sound fades against the picture: a swap_fade of 0.25 leaves the volume at 0.75.
            // Outside Playing the volume is left to the phase code.
            if (phase == Playing)
                set_sound_group_volume(5, 1.0f - stage->swap_fade);
        }
    }
    // While the in-game menu holds the game the prologue widgets stand still, and step aside: the
    // menu's card and its keys are what the player reads then.
    const bool menu_holds = (mask & frontend_ingame_menu_pause_bit()) != 0;
    // Both widgets are told every frame, so they also come back by themselves on the first frame
    // after the menu lets go.
    route_selector.StepAside(menu_holds);
    instruction_panel.StepAside(menu_holds);
    if (!menu_holds) {
        route_selector.Update();
        instruction_panel.Update();
    }
    UpdatePanels();
    update_player_panel();
    // The demo ends when its cursor reaches the end of the record or the stage reports a game
    // over.
    if (attract_demo_running() && stage && phase >= Blackout && phase <= Playing &&
        (stage->attract_cursor >= attract_demo_record().count || stage->game_over != 0))
        StopAttractDemo();
    StepPhase();
    // Phase, pause mask and stage are read again because the steps above may have changed them;
    // the frame that ends the fade-in already counts. Each call adds a fixed sixtieth of a second.
    if (phase == Playing && hud_audio_pause_mask() == 0 && current_stage)
        update_stage_tracker(frame_step, current_stage->play_active);
}

void cUIGameScreen::StepPhase() {
    const kdr_global_data_fields_t& g = hud_game_data();
    switch (phase) {
    case Blackout:
        // Without focus the timer stops, so the blackout does not run out unseen.
        if (hud_focus_lost())
            break;
        phase_timer -= frame_step;
        set_alpha(start_fade_node.get(), 1.0f);
        if (phase_timer <= 0.0f) {
            phase = FadeIn;
            phase_timer = g.gamescreen_fadein_time;
        }
        break;
    case FadeIn: {
        if (hud_focus_lost())
            break;
        // Versus mode is tested first and takes its fixed speed whatever the story values say.
        const float speed = is_versus_mode()       ? 10.0f
                            : is_story_prologue() ? g.prologue_fadein_speedmultiplier
                                                  : g.stage_fadein_speedmultiplier;
        // The speed divides the length of the fade: at 10 a timer of 1 needs only 0.1 of summed
        // transition steps.
        phase_timer -= TransitionStep() * speed;
        gui_elem_t* start = start_fade_node.get();
        if (phase_timer <= 0.0f) {
            set_alpha(start, 0.0f);
            if (start)
                start->set_visible(false);
            set_sound_group_volume(5, 1.0f);
            phase = Playing;
        } else {
            // As the timer runs from 1 to 0 the alpha follows a quarter sine: 1 at the start,
            // about 0.71 at 0.5 and 0 at the end, so the cover lifts slowly at first and faster
            // later.
            set_alpha(start, std::sin(phase_timer * std::numbers::pi_v<float> / 2.0f));
        }
        break;
    }
    case RestartRequested:
        phase = FadeOut;
        end_kind = EndRestart;
        // The fade starts from clear black whatever the phase before left in the timer (a restart from
        // the blackout would otherwise end at once, one from the fade-in last longer).
        phase_timer = 0.0f;
        if (gui_elem_t* black = black_fade_node.get()) {
            black->set_visible(true);
            set_alpha(black, 0.0f);
        }
        // The start cover may still be opaque when the restart comes during a blackout or fade-in;
        // clearing it leaves the fade to the black element alone.
        set_alpha(start_fade_node.get(), 0.0f);
        typer.skip();
        break;
    case WaitingForRestart:
        // The stage clears the request when it is done; until then nothing is rebuilt. Without a
        // stage there is nothing to wait for.
        if (current_stage && current_stage->restart_requested)
            break;
        // A positive timer serves as a one-shot flag: this frame zeroes it, and the next one
        // passes on to the rebuild.
        if (phase_timer > 0.0f) {
            phase_timer = 0.0f; // one more frame
            break;
        }
        ResetPanels();
        SetupPlayerPanel();
        // BeginStage replaces the phase, so this case runs its rebuild once per restart.
        BeginStage();
        break;
    case FadeOut:
        StepFadeOut();
        break;
    default:
        break;
    }
}

void cUIGameScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    // The demo's ship flies from its record, not from these (the merged pads are the players' own).
    if (attract_demo_running()) {
        // The input that ends the demo is used up by the return below, so the same press cannot
        // also open the menu.
        if (phase >= Blackout && phase <= Playing && player_input_seen(in))
            StopAttractDemo();
        return;
    }
    if (phase >= Blackout && phase <= Playing) {
        const bool start = in.pad && in.pad->button_pressed(start_button);
        const bool esc = in.keyboard && in.keyboard->key_pressed(esc_key);
        if (start || esc) {
            if (gui_hooks.play_menu_sound)
                gui_hooks.play_menu_sound(1);
            OpenIngameMenu();
            // Returning here keeps the press that opened the menu from reaching the prologue
            // widgets as well.
            return;
        }
    }
    // At most one widget gets the input in a frame, and the route selector goes before the
    // instructions.
    if (route_selector.state == hud_route_selector_t::opening || route_selector.state == hud_route_selector_t::open)
        route_selector.HandleInput(in);
    else if (instruction_panel.IsShowing())
        instruction_panel.HandleInput(in);
}
