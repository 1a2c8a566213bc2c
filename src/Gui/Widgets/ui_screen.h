#pragma once
// cUIScreen: the base of every frontend screen (the start screen, the menus, the dialog, the HUD, the
// information and result screens). A screen owns no GUI of its own: its look is the tree under the
// element of the frontend GUI scene that bears the screen's name. The frontend manager creates each
// screen once, opens and closes it on its stack or among its overlays, gives it the input of an update
// while it has focus and steps it every update. The screen binds its GUI root when it opens, slides it
// in x (or fades it by alpha), lays out its title label and help line, reports the help-line button the
// mouse clicked, and lets the GUI go once it has closed.
//
// The frontend works in a virtual GUI space 1280 units wide; a screen's x is the x of its GUI root.
// Elements are held by id (an element deleted while bound reads as absent and is skipped) and looked
// up by name once per binding, never per update.
#include <cstdint>
#include <string>

#include "Core/entity.h"
#include "Gui/Widgets/gui_helpline.h"
#include "Gui/gui_elem.h"
#include "Json/stringhash.h"

struct ui_input_t;
struct cProfileEventData;

namespace ui_screen_flag {
constexpr uint32_t fade = 0x1;      // opens and closes by alpha; otherwise slides in x
constexpr uint32_t instant = 0x2;   // with fade: a transition ends on the next update
constexpr uint32_t given_x = 0x4;   // a slide screen opens at the x its pusher passes
constexpr uint32_t chain_x = 0x8;   // cascades like given_x when the manager pushes the next screen
constexpr uint32_t open = 0x10;     // set when it starts opening, cleared when it starts closing
constexpr uint32_t stack = 0x20;    // pushed on the manager's stack; otherwise an overlay
constexpr uint32_t focus = 0x40;    // receives input
constexpr uint32_t kind_info = 0x80;
constexpr uint32_t kind_menu = 0x100;
constexpr uint32_t covers = 0x200;  // the side covers fade in while it is the top of the stack
constexpr uint32_t targets_only = 0x400; // menus: the cursor skips entries that lead nowhere
// What every screen starts from before its own set and clear bits: covers, stack and given_x.
constexpr uint32_t defaults = covers | stack | given_x;
} // namespace ui_screen_flag

// The element of that name in the attached frontend GUI scene; null without one.
entity_t* ui_find_gui_node(const char* name);

class cUIScreen {
public:
    static constexpr float gui_space_width = 1280.0f;
    // The y of a title label without a "label_alatet" to follow, and what a text label adds to it.
    static constexpr float label_y = 50.0f;
    static constexpr float text_label_drop = 29.0f;

    // flags := (covers | stack | given_x | set_flags) & ~clear_flags.
    cUIScreen(const char* screen_name, uint32_t set_flags, uint32_t clear_flags);
    cUIScreen(const cUIScreen&) = delete;
    cUIScreen& operator=(const cUIScreen&) = delete;

    // The 29 operations subclasses refine, in their fixed order.
    virtual ~cUIScreen();
    // Whether a user at this screen counts as active (the manager's idle test).
    virtual bool CountsAsActivity() { return true; }
    // Parks the element named like the screen: alpha 0 for a fade screen, x 1280 for a slide screen.
    virtual void ParkGui();
    virtual void OnStart() {}
    // Where a slide screen opens when the pusher's x is not taken.
    virtual int32_t GetOpenX() { return 0; }
    // Called on the top stack screen every update before the input; the answer is not used.
    virtual int32_t PreInput() { return -1; }
    // One step of the open or close transition; at its end the closed screen lets its GUI go. A screen
    // that opened or closed without its root ends the transition at its first step.
    virtual void UpdateTransition();
    virtual void OnTransitionDone() {}
    // Forgets the GUI without touching it (the manager's shutdown).
    virtual void ClearGui();
    virtual void OnOpen() {}
    // Finds the screen's own elements; BindGui calls it after the standard ones.
    virtual void Build() {}
    virtual void OnFocus();
    // Every update while open: the ear element and, without focus, the help line ease out.
    virtual void Update();
    // Every update while focused, after Update: the help line eases in.
    virtual void UpdateFocused();
    // The help line's click and the right mouse button (the help line's back button).
    virtual void HandleInput(const ui_input_t& input);
    virtual void ReleaseInputLatch(const ui_input_t& input);
    virtual void OnDialogResult(stringhash /*result*/, const std::string& /*id*/, int32_t /*value*/) {}
    virtual void OnEvent(stringhash /*id*/, const char* /*param*/, int32_t /*value*/) {}
    virtual void OnFocusLost() {}
    virtual void OnReleaseGui() {}
    virtual void OnBeginClose() {}
    // Before the manager pushes screen (depth 0 the top) and after it pops one.
    virtual void OnScreenPushed(cUIScreen* /*screen*/, int32_t /*depth*/) {}
    virtual void OnScreenPopped(cUIScreen* /*screen*/, int32_t /*depth*/) {}
    // The system overlay (an inactive window, a paused profile system) came or went.
    virtual void OnSystemOverlay(bool /*shown*/) {}
    virtual void OnReserved() {}
    virtual void OnProfileEvent(int32_t /*event*/, int32_t /*user*/, const cProfileEventData* /*data*/) {}
    virtual bool HasFocus() const { return (flags & ui_screen_flag::focus) != 0; }
    // Transition progress per update: 1/120 for a fade screen, 1/30 for a slide screen.
    virtual float TransitionStep();
    virtual void SetAlpha(float alpha);

    // Binds the GUI, sets the open x (0 for a fade screen; x with given_x; else GetOpenX) and starts
    // or reverses the opening transition.
    void Open(int32_t x);
    void Close();
    void GiveFocus();
    void LoseFocus();
    // Finds the root and the standard elements, activates the root and lays them out; nothing while
    // the root it holds is there. Without a root the screen stays unbound.
    void BindGui();
    void ReleaseGui();
    // Lets the GUI of a screen that is not open go at once (a closing one without its root included),
    // without the end of its transition.
    void ForceRelease();
    // Shows child n of the ear element (-1: none) and eases the ear element in.
    void SelectEar(int32_t n);
    bool IsHelplineButton(int32_t button, bool need_click) const {
        return helpline_button == button && (helpline_clicked || !need_click);
    }
    // The x that places element within the screen's width: mode 0 at value, 1 centred, 2 right-aligned
    // with the margin value; relative to its GUI ancestors below the root. Other modes leave x_out.
    void AlignElement(float& x_out, gui_elem_t* element, int32_t mode, float value);
    void AlignElementX(gui_elem_t* element, int32_t mode, float value);

    bool IsOpen() const { return (flags & ui_screen_flag::open) != 0; }
    bool IsFade() const { return (flags & ui_screen_flag::fade) != 0; }
    bool IsStackScreen() const { return (flags & ui_screen_flag::stack) != 0; }
    // A root is held (it may have been deleted since).
    bool IsBound() const { return gui_root.id() != 0; }

    std::string name;
    stringhash name_hash;
    uint32_t flags = 0;
    entity_ref_t<gui_elem_t> gui_root;
    entity_ref_t<gui_elem_t> label;  // the root's first direct child named "label"
    entity_ref_t<gui_elem_t> rose;
    entity_ref_t<gui_elem_t> helpline;
    entity_ref_t<gui_helpline_t> helpline_menu; // the help line when it is a gui_helpline_t
    int32_t open_x = int32_t(gui_space_width);
    bool transition_running = false;
    float progress = 0.0f; // 1 down to 0 during a transition
    entity_ref_t<gui_elem_t> ful; // the ear element, held only while the screen builds
    float ful_target_alpha = 0.0f;
    int32_t helpline_button = -1;
    bool helpline_clicked = false;
    bool input_latch = false;
    float available_width = gui_space_width;

protected:
    // Sets the root's alpha or x for the transition's progress.
    void ApplyTransition();
    // Takes the help line of the root's subtree and places it at the right edge.
    void BindHelpline(gui_elem_t* root);

private:
    void RestartTransition();
    void ForgetElements();
    // OnTransitionDone, then the closed screen lets its GUI go.
    void FinishTransition();

    // The transition began without a root: its first step ends it.
    bool ends_unbound_ = false;
};
