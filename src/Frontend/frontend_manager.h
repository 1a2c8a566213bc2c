#pragma once
// The frontend manager: the one object, with static storage, that owns every frontend screen and the
// one dialog. It creates the screens once in a fixed registry, opens them on its stack or among its
// overlays, routes each update's input to exactly one screen, steps them all, fades the side covers and
// the menu music of the frontend GUI scene, plays the menu sounds and keeps the audio pause mask with
// which screens and widgets hold the game. The application drives it (Start after each scene-list
// switch, Update at the end of every update, IsUserActive for the cursor, OnFocusChanged), the GUI
// scenes attach and detach themselves, and the screens call it directly; the layers below reach it
// through what they declare (frontend_state, gui_hooks, frontend_hooks), which link_frontend fills.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/entity.h"
#include "Frontend/leaderboard.h"
#include "Frontend/profile_system.h"
#include "Gui/frontend_state.h"
#include "Json/stringhash.h"
#include "Platform/Audio/audio_handles.h"

class cUIScreen;
class cUIDialog;
class gui_scene_t;
class gui_elem_t;
class sound_entity_t;

// What the layers below read of the manager (focus_lost, last_input_device, the audio
// pause mask, the attached GUI scene, the cover and layout margins) is its base record.
class cUI : public frontend_state_t {
public:
    // The frontend's states.
    enum State : int32_t {
        None = 0,
        StartScreen = 1,
        AttractText = 2,
        MainMenu = 3,
        StartingStage = 4,
        ChapterText = 5,
        MonologueText = 6,
        InGame = 7,
        PostStageText = 8,
        Evaluation = 9,
        ChallengeComplete = 10,
        Unlock = 11,
        ReturningToMenu = 12,
        Exit = 14,
    };
    // Notices the start screen shows (3 none) and the menus the main menu reopens (2 none).
    static constexpr int32_t no_notice = 3;
    static constexpr int32_t no_redirect = 2;
    static constexpr float cover_step = 1.0f / 15.0f;
    static constexpr float music_step = 1.0f / 120.0f;
    static constexpr float music_full = 0.5f;
    // How long StartingStage and ReturningToMenu wait, once the scene list they queued is in, for its
    // frontend GUI scene to attach: then a stage goes back to the main menu (with an error dialog) and
    // the main menu ends the program. A scene that did not load at all ends the wait at once.
    static constexpr int32_t scene_wait_seconds = 10;
    static constexpr int32_t scene_wait_updates = scene_wait_seconds * 60;

    cUI();
    ~cUI();
    // A fresh manager in place of this one (tests); the screens of this one go.
    cUI(cUI&&) noexcept;
    cUI& operator=(cUI&&) noexcept;

    // ---- lifecycle and the application's hooks
    // The dialog and the registry's screens in their order, each parked; then the manager's own pause
    // bit, the lowest clear one after the screens'. Screens left from before go first.
    void CreateScreens();
    // Deletes the dialog and every screen; empties the registry, stack and overlays; zeroes the pause
    // words and the state.
    void DestroyScreens();
    // Once, while the state is 0 and a GUI scene without disable_gui is attached: creates the screens,
    // binds the scene's nodes and requests StartScreen (InGame for an in-game scene).
    void Start();
    // The per-update work: dialogs that must show, the state machine, the last input device, input to
    // the dialog or the focused top screen, every screen's step, covers, music, pad vibration.
    void Update();
    // Closes and forgets everything (program end); only once the frontend has a state.
    void Shutdown();
    // A GUI scene became current, or is going away: the screens open on it rebind or let go.
    void OnSceneLoaded(gui_scene_t* scene);
    void OnSceneUnloaded(gui_scene_t* scene);
    // Finds the covers, the menu music, the three menu sound nodes and the nine menu sounds.
    void BindSceneNodes();
    void ClearSceneNodes();
    // The dialog, or the focused top screen, takes input and the mouse moved within the idle time.
    bool IsUserActive() const;
    // clock_ms, or the machine's millisecond clock when none is set.
    uint64_t NowMs() const;
    // The window lost (true) or regained (false) activation, or the profile system paused; from state 1.
    void OnFocusChanged(bool inactive);
    // The kind of input device used last: 0 a pad, 1 the mouse, 2 the keyboard (or touch).
    int32_t GetLastInputDevice() const { return last_input_device; }
    bool IsInputAccepted() const;
    // A screen's step (transition; Update while open; UpdateFocused while focused) and its input.
    void UpdateScreen(cUIScreen* screen);
    void SendInput(cUIScreen* screen);

    // ---- registry, stack and overlays
    cUIScreen* FindScreen(const char* name) const;
    cUIScreen* FindScreenByHash(stringhash hash) const;
    // Opens the registered screen of that name; an unknown name does nothing.
    void PushScreen(const char* name, bool replace_top);
    void PushScreenByHash(stringhash hash, bool replace_top);
    // A stack screen opens on top (cascading 40 to the right of a given_x top, else at the left
    // cover's width), the one below losing focus; a screen without the stack flag joins the overlays.
    void OpenScreen(cUIScreen* screen, bool replace_top);
    // "Back" from the top stack screen; nothing on an empty stack. In MainMenu with two screens it
    // asks for the start screen instead.
    void PopScreen();
    // A stack screen closes where it stands (focus moves only when it was the top); an overlay closes
    // and leaves the overlay list. A screen in neither does nothing.
    void CloseScreen(cUIScreen* screen);
    void CloseScreenByName(const char* name);
    void CloseScreenByHash(stringhash hash);
    void CloseAllScreens(bool release_gui);
    void PopToRoot();
    void TrimStackToRoot();
    cUIScreen* TopScreen() const { return stack.empty() ? nullptr : stack.back(); }
    // OnEvent on every registered screen in registry order.
    void BroadcastEvent(stringhash id, const char* param, int32_t value);
    // The element of that name in the attached scene; null without one.
    entity_t* FindGuiNode(const char* name) const;
    // The attached scene's "change_user" element shows the active user's name in its first text
    // element ("menu:main:logged:title" and the name), or that nobody is signed in.
    void UpdateUserLabel();

    // ---- menu sounds, music and the audio pause mask
    // 1 confirm, 2 move, 3 refused: the scene's node, else the sound; 4 the six start-game sounds.
    void PlayMenuSound(int32_t kind);
    void SetMenuMusicWanted(bool on) { music_wanted = on; }
    void RestartMenuMusic();
    void UpdateMusicFade();
    // Sets or clears bits of the mask unless they are already so, then pauses "local_music" while a
    // music-pausing bit is set and "effect" and "voice" while any bit is, un-muted at pitch 1.
    void SetAudioPause(uint32_t bits, bool on);
    void PauseGameAudio(bool on) { SetAudioPause(own_pause_bit, on); }
    void ToggleAudioPause(uint32_t bits) { SetAudioPause(bits, (audio_pause_mask & bits) == 0); }
    // The lowest bit not handed out yet, 0 when all 32 are.
    uint32_t AllocAudioPauseBit(bool also_music);
    void FreeAudioPauseBit(uint32_t bits);

    // ---- the dialog
    // The ids of the manager's dialogs that others name too.
    static constexpr const char* save_error_dialog_id = "UI::Save/Error";
    static constexpr const char* leaderboard_error_dialog_id = "UI::Leaderboard/Error";
    // Opens the dialog over the top screen, or replaces the open one (its owner gets "Broken").
    void ShowDialog(int32_t type, const std::string& label, const std::string& text, const std::string& id,
                    int32_t value);
    // Takes an open dialog down; its owner gets "Broken".
    void CloseDialog();
    // Closes the dialog and gives the focus back to the top screen (none on an empty stack).
    void DismissDialog();
    // Every answer of the dialog.
    void OnDialogResult(stringhash result, const std::string& id, int32_t value);
    void PassDialogResultToTop(stringhash result, const std::string& id, int32_t value);
    bool IsDialogOpen() const;
    bool DialogHasFocus() const;

    // ---- states
    // requested := state, follow-up := follow_up (0 none).
    void RequestState(int32_t state, int32_t follow_up);
    // Back to the start screen, which shows the notice (0 sign-in changed, 2 online state changed; the
    // smaller pending one wins); nothing before the frontend has a request.
    void ReturnToStartScreen(int32_t notice);
    // Back to the main menu, reopening the menus of the smaller redirect; nothing while a notice is
    // pending or before the frontend has a request.
    void ReturnToMainMenu(int32_t redirect);
    // Starts the run's next stage (advance) or the current one again; MainMenu when the run is over.
    void StartGame(bool advance);
    // After the attract text: the arcade's first stage plays itself from its record in the content
    // (attract_demo.h), so the game is requested. False, with nothing changed, when the content has no
    // demo for it: the start screen comes back.
    bool StartAttractDemo();
    // A run asked to start on a stage the content's list lacks: said on standard error, and the main
    // menu shows the stage error dialog.
    void StageNotListed();
    int32_t GetState() const { return current_state; }
    // One step: the entry of the requested state that the current one accepts, or a wait; then the
    // follow-up becomes the request once the requested state is reached.
    void UpdateStateMachine();
    // Counts an update of a wait for a scene; true (the request replaced, the reason on standard
    // error) when the wait is over without the scene: its list did not load, or the bound has passed.
    bool SceneWaitEnded();
    // The entry operations; each sets the current state to its own.
    void EnterStartScreen();
    void EnterAttractText();
    void EnterMainMenu();
    void EnterStartingStage();
    void EnterChapterText();
    void EnterMonologueText();
    void EnterInGame();
    void EnterPostStageText();
    void EnterEvaluation();
    void EnterChallengeComplete();
    void EnterUnlock();
    void EnterReturningToMenu();
    void EnterExit();

    // A profile event the profile system reports through the game's callback: the event number, the
    // user (-1 none) and its data or null.
    void OnProfileEvent(int32_t event, int32_t user, const cProfileEventData* data);

    // ---- the leaderboard post of a finished run
    // The manager's listener: a member object that hands the service's results to its manager.
    class cPRLeaderboardCallback : public cPRLeaderboardCallbackBase {
    public:
        explicit cPRLeaderboardCallback(cUI* manager) : owner(manager) {}
        // A moved manager keeps its own listener: the owner is never taken from another.
        cPRLeaderboardCallback(const cPRLeaderboardCallback&) = delete;
        cPRLeaderboardCallback& operator=(const cPRLeaderboardCallback&) { return *this; }
        void OnResult(int32_t operation, const cLeaderboardResult& result) override;
        cUI* owner;
    };
    // What the last post sent, kept for the error dialog's retry until the next post.
    struct remembered_post_t {
        int32_t user = -1;
        bool story = false;
        int32_t board = -1;
        uint64_t score = 0;
        uint64_t second = 0; // the stage's chronome outside story mode
    };
    // A run ended with score: posted to its board with the checkpoint restarts in the last three
    // digits; nothing for 0.
    void PostLeaderboardScore(uint64_t score);
    // Sends the remembered post; refused (and reported) while an earlier post still waits for its
    // answer, which that post keeps waiting for.
    void SendLeaderboardPost();
    // The post ended: 0 ok, else an error code, which the "UI::Leaderboard/Error" dialog reports.
    void OnLeaderboardPostResult(int32_t error);
    // A result of the leaderboard service; only a post's (operation 1) is the manager's.
    void OnLeaderboardResult(int32_t operation, const cLeaderboardResult& result);

    // Every screen, in creation order; owns them. The dialog is apart.
    std::vector<std::unique_ptr<cUIScreen>> registry;
    std::string user_name;
    int32_t current_state = None;
    int32_t requested_state = None;
    int32_t follow_up_state = None;
    int32_t pending_notice = no_notice; // 0 sign-in changed, 2 online state changed
    int32_t main_menu_redirect = no_redirect; // 0 the challenge menu, 1 the versus menu
    int32_t scene_waited = 0;         // updates StartingStage or ReturningToMenu has waited for its scene
    bool stage_error_pending = false; // a stage did not start: the main menu says so in a dialog
    std::vector<cUIScreen*> stack;    // open stack screens, bottom first
    std::vector<cUIScreen*> overlays; // open screens without the stack flag
    std::unique_ptr<cUIDialog> dialog;
    bool signed_out_pending = false;
    bool resign_dialog_shown = false;
    entity_ref_t<sound_entity_t> menu_music;
    bool music_wanted = true;
    bool music_fade_enabled = false;
    float music_volume = 0.0f; // 0 to 0.5; the node plays at twice that
    entity_ref_t<sound_entity_t> move_sound_node;    // "menu_click"
    entity_ref_t<sound_entity_t> confirm_sound_node; // "menu_click_2"
    entity_ref_t<sound_entity_t> refused_sound_node; // "menu_failure"
    platform::audio_sound_t move_sound;
    platform::audio_sound_t confirm_sound;
    platform::audio_sound_t refused_sound;
    platform::audio_sound_t start_game_sounds[6]; // c, l, lfe, ls, r, rs
    entity_ref_t<gui_elem_t> left_cover;
    float left_cover_fade = 0.0f;
    float left_cover_width = 0.0f;
    entity_ref_t<gui_elem_t> right_cover;
    float right_cover_fade = 0.0f;
    uint32_t allocated_pause_bits = 0;
    uint32_t music_pause_bits = 0; // allocated bits that also pause "local_music"
    uint32_t own_pause_bit = 0;
    int32_t save_error_user = -1; // set only while the save error's dialog is up
    cPRLeaderboardCallback leaderboard_listener{this};
    remembered_post_t remembered_post;
    std::vector<cLeaderboardPost> post_list; // the post being sent
    uint64_t last_mouse_activity = 0; // milliseconds of clock_ms
    // The millisecond clock of the mouse's idle time: the machine's, or in a scripted run one that
    // counts its updates, so that the cursor shows at the same updates however fast the run goes.
    int64_t (*clock_ms)() = nullptr;

private:
    // The manager's own dialogs' answers (the save error, the resign question). True when the answer
    // goes no further.
    bool OnOwnDialogResult(stringhash result, const std::string& id);
    // The open dialog is about to go, answered or not: what waits for its answer stops waiting.
    void DialogGoes();
    // A post failed or was refused: the in-game menu over a focused game, and the Yes/No dialog whose
    // Yes sends the remembered post again.
    void ShowLeaderboardPostError();

    // Set while ShowDialog reports the replaced dialog's "Broken": the dialog stays open.
    bool replacing_dialog_ = false;

    void UpdateLastInputDevice();
    void UpdateCovers();
    void StopVibration();
};

extern cUI frontend_manager;

// The names of the registry's screens, in its creation order.
std::vector<std::string> frontend_registry_names();

// Bit 6 of a profile's state word: the user is signed in to the online platform.
constexpr uint32_t profile_signed_in_bit = 0x40;

// The application's focus-changed handler (the profile system and then OnFocusChanged), which the
// program sets at start-up; profile events 20 and 21 hold and release the game through it.
extern void (*application_focus_handler)(bool inactive);

// The growth of the manager's screen arrays: a full one gets room for four more besides the next
// entry; they never shrink, so opening and closing screens allocates nothing once they have grown.
template <class T>
void frontend_make_room(std::vector<T>& v) {
    if (v.size() == v.capacity())
        v.reserve(v.size() + 1 + 4);
}
