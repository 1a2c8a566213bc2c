// The screen stack and the overlays: opening screens on top of each other (each new menu 40 units to
// the right of the one below, the one below keeping its place but losing focus), going back, closing
// screens and overlays. The dialog keeps the focus over all of it while it has it.
#include <algorithm>

#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/Widgets/ui_screen.h"

namespace {

// Counts the screens above an index: with three on the stack, index 0 gives 2 and the top gives 0.
int32_t depth_of(size_t index, size_t count) { return int32_t(count - index - 1); }

} // namespace

void cUI::PushScreenByHash(stringhash hash, bool replace_top) {
    if (cUIScreen* screen = FindScreenByHash(hash))
        OpenScreen(screen, replace_top);
}

void cUI::PushScreen(const char* name, bool replace_top) { PushScreenByHash(stringhash(name), replace_top); }

void cUI::OpenScreen(cUIScreen* screen, bool replace_top) {
    if (!screen)
        return;
    frontend_report_opened(screen->name);
    // Overlays never take the focus.
    if (!screen->IsStackScreen()) {
        frontend_make_room(overlays);
        // Overlays open at x 0 and none of the stack screens is told, so focus and depths stay as
        // they are.
        overlays.push_back(screen);
        screen->Open(0);
        return;
    }
    int32_t x = 0;
    if (replace_top) {
        if (cUIScreen* top = TopScreen()) {
            // The old top leaves the stack before its focus and close calls run, so TopScreen() no
            // longer returns it while they do. The replacement opens at x 0.
            stack.pop_back();
            top->LoseFocus();
            top->Close();
        }
    } else {
        // Only a non-fade screen with given_x gets an offset. Over a top that has given_x or
        // chain_x and opened at 100, it opens at 140 with the fallback margin; over any other top,
        // or an empty stack, it starts at left_cover_width.
        if (!screen->IsFade() && (screen->flags & ui_screen_flag::given_x)) {
            cUIScreen* top = TopScreen();
            if (top && (top->flags & (ui_screen_flag::given_x | ui_screen_flag::chain_x)))
                x = top->open_x + (kdr_global_data ? kdr_global_data->screen_slide_margin : 40);
            else
                x = int32_t(left_cover_width);
        }
        if (cUIScreen* top = TopScreen(); top && !DialogHasFocus())
            top->LoseFocus();
    }
    // Runs before the new screen is added, so the depths leave it out: two screens already open
    // are told 1 and 0.
    for (size_t i = 0; i < stack.size(); ++i)
        stack[i]->OnScreenPushed(screen, depth_of(i, stack.size()));
    frontend_make_room(stack);
    stack.push_back(screen);
    screen->Open(x);
    if (!DialogHasFocus())
        screen->GiveFocus();
}

void cUI::PopScreen() {
    if (stack.empty())
        return;
    // "Back" from the main menu over the start screen leaves the menus through the state machine.
    if (current_state == MainMenu && stack.size() == 2) {
        // Nothing is popped here. The stack shrinks when the state machine takes the request and
        // EnterStartScreen calls PopToRoot.
        RequestState(StartScreen, None);
        return;
    }
    cUIScreen* top = stack.back();
    stack.pop_back();
    // Read once before the screen calls, so that taking focus from the old top and giving it to
    // the next one follow the same answer.
    const bool dialog_focus = DialogHasFocus();
    if (!dialog_focus)
        top->LoseFocus();
    top->Close();
    if (!dialog_focus && !stack.empty())
        stack.back()->GiveFocus();
}

void cUI::CloseScreen(cUIScreen* screen) {
    if (!screen)
        return;
    if (!screen->IsStackScreen()) {
        auto it = std::find(overlays.begin(), overlays.end(), screen);
        if (it == overlays.end())
            return;
        overlays.erase(it);
        screen->Close();
        return;
    }
    auto it = std::find(stack.begin(), stack.end(), screen);
    if (it == stack.end())
        return;
    // Has to be worked out before the erase, which invalidates the iterator.
    const bool was_top = it + 1 == stack.end();
    stack.erase(it);
    const bool dialog_focus = DialogHasFocus();
    // The top gives up focus unless the dialog holds it; a screen further down does so only if it
    // has focus itself.
    if (was_top ? !dialog_focus : screen->HasFocus())
        screen->LoseFocus();
    screen->Close();
    // The closed screen is already gone, so depths count the remaining stack, and screens below
    // the closed one are told as well.
    for (size_t i = 0; i < stack.size(); ++i)
        stack[i]->OnScreenPopped(screen, depth_of(i, stack.size()));
    if (was_top && !dialog_focus && !stack.empty())
        stack.back()->GiveFocus();
}

void cUI::CloseScreenByHash(stringhash hash) { CloseScreen(FindScreenByHash(hash)); }

void cUI::CloseScreenByName(const char* name) { CloseScreenByHash(stringhash(name)); }

// Empties the stack from the top down, then the overlays, then closes the dialog. With
// release_gui, every registered screen is also force-released, open or not, which has to come
// after the closing.
void cUI::CloseAllScreens(bool release_gui) {
    const bool dialog_focus = DialogHasFocus();
    bool top = true;
    while (!stack.empty()) {
        cUIScreen* screen = stack.back();
        stack.pop_back();
        if (top && !dialog_focus)
            screen->LoseFocus();
        top = false;
        screen->Close();
    }
    while (!overlays.empty()) {
        cUIScreen* screen = overlays.back();
        overlays.pop_back();
        screen->Close();
    }
    if (dialog) {
        if (dialog->HasFocus())
            dialog->LoseFocus();
        if (dialog->IsOpen()) {
            DialogGoes();
            dialog->Close();
        }
    }
    if (!release_gui)
        return;
    for (const auto& screen : registry)
        screen->ForceRelease();
    if (dialog)
        dialog->ForceRelease();
}

// Focus goes straight from the old top to the root; the screens between are closed without
// receiving it.
void cUI::PopToRoot() {
    if (stack.size() <= 1)
        return;
    const bool dialog_focus = DialogHasFocus();
    if (!dialog_focus)
        stack.back()->LoseFocus();
    while (stack.size() > 1) {
        cUIScreen* screen = stack.back();
        stack.pop_back();
        screen->Close();
    }
    if (!dialog_focus)
        stack.front()->GiveFocus();
}

// Unlike PopToRoot, this moves no focus and force-releases each screen right after closing it.
void cUI::TrimStackToRoot() {
    while (stack.size() > 1) {
        cUIScreen* screen = stack.back();
        stack.pop_back();
        screen->Close();
        screen->ForceRelease();
    }
}
