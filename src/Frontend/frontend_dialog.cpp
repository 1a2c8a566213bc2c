// The one dialog's plumbing: opening it over the top screen (or in place of an open one, whose owner
// hears "Broken"), taking it down, and handing its answer to the screen on top of the stack.
#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"

bool cUI::IsDialogOpen() const { return dialog && dialog->IsOpen(); }

bool cUI::DialogHasFocus() const { return dialog && dialog->HasFocus(); }

void cUI::ShowDialog(int32_t type, const std::string& label, const std::string& text, const std::string& id,
                     int32_t value) {
    if (!dialog)
        return;
    frontend_report_dialog(id);
    if (!dialog->IsOpen()) {
        if (cUIScreen* top = TopScreen())
            top->LoseFocus();
        dialog->Open(0);
    } else {
        // The old owner hears that its dialog went; the dialog stays up for the new request.
        replacing_dialog_ = true;
        dialog->ReportBroken();
        replacing_dialog_ = false;
        DialogGoes();
    }
    dialog->Show(type, label, text, id, value);
    frontend_report_dialog_shown(dialog->title.get(), dialog->message.get());
    if (!dialog->HasFocus())
        dialog->GiveFocus();
}

void cUI::CloseDialog() {
    if (IsDialogOpen())
        dialog->ReportBroken();
}

void cUI::DismissDialog() {
    if (IsDialogOpen())
        DialogGoes();
    if (dialog) {
        dialog->LoseFocus();
        dialog->Close();
    }
    if (cUIScreen* top = TopScreen())
        top->GiveFocus();
}

void cUI::OnDialogResult(stringhash result, const std::string& id, int32_t value) {
    // The id belongs to the dialog, which forgets it when it closes.
    const std::string owner_id = id;
    frontend_report_answer(owner_id, result);
    if (replacing_dialog_) {
        PassDialogResultToTop(result, owner_id, value);
        return;
    }
    // The manager's own dialogs first; an answer they keep goes no further.
    if (OnOwnDialogResult(result, owner_id))
        return;
    // Yes to a failed post's dialog sends the post again once the answered dialog is down, so that a
    // retry failing at once shows its own dialog.
    const bool retry_post = result == ui_dialog_result::yes && owner_id == leaderboard_error_dialog_id;
    // With nobody to answer, the dialog stays up.
    if (stack.empty()) {
        if (retry_post)
            SendLeaderboardPost();
        return;
    }
    if (dialog) {
        DialogGoes();
        dialog->LoseFocus();
        dialog->Close();
    }
    stack.back()->GiveFocus();
    PassDialogResultToTop(result, owner_id, value);
    if (retry_post)
        SendLeaderboardPost();
}

void cUI::DialogGoes() {
    // While the save error's dialog is up the stage is held for its answer; gone unanswered (replaced,
    // taken down, closed with the screens), nobody is left to answer it.
    if (dialog && dialog->id == save_error_dialog_id)
        save_error_user = -1;
}

void cUI::PassDialogResultToTop(stringhash result, const std::string& id, int32_t value) {
    if (cUIScreen* top = TopScreen())
        top->OnDialogResult(result, id, value);
}
