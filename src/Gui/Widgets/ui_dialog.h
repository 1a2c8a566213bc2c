#pragma once
// cUIDialog: the frontend's one modal message box, a title, a message and up to two buttons over
// whatever screen is on top. The frontend manager owns the one instance, opens it with a type, a title
// key, a message, an id and a value, gives it all input while it is open, and hands its answer (a
// result hash) back to whoever opened it with that id and value. Its GUI root is "dialog_box"; it
// slides and always opens at GetOpenX, and the manager keeps it apart from its stack.
#include <cstdint>
#include <string>

#include "Gui/Widgets/ui_screen.h"

class gui_text_t;
class gui_textformatter_t;

// The answers. "Broken": the dialog was replaced by another one, or closed by the manager, before
// an answer. "Cancel" belongs to the family; no dialog gives it.
namespace ui_dialog_result {
constexpr stringhash broken = name_hash("UIDialog/Broken");
constexpr stringhash ok = name_hash("UIDialog/OK");
constexpr stringhash cancel = name_hash("UIDialog/Cancel");
constexpr stringhash yes = name_hash("UIDialog/Yes");
constexpr stringhash no = name_hash("UIDialog/No");
constexpr stringhash retry = name_hash("UIDialog/Retry");
constexpr stringhash cont = name_hash("UIDialog/Continue");
} // namespace ui_dialog_result

class cUIDialog : public cUIScreen {
public:
    // 0 none (closed or closing), 1 OK, 2 Yes/No, 3 Retry/Continue, 4 no buttons (a waiting notice
    // that only its owner closes).
    enum type_t : int32_t { type_none = 0, type_ok = 1, type_yes_no = 2, type_retry_continue = 3, type_wait = 4 };

    cUIDialog();

    // Takes the request and writes it into the elements the GUI has: the title key, the message
    // markup, yes and no for types 2 and 3, OK for type 1.
    void Show(int32_t dialog_type, const std::string& label, const std::string& text, const std::string& owner_id,
              int32_t owner_value);
    // Hands the answer with the owner's id and value to the frontend manager.
    void SendResult(stringhash result);
    // Tells the owner that its dialog went before an answer (replaced, or closed by the manager).
    void ReportBroken() { SendResult(ui_dialog_result::broken); }

    // Centred: (the GUI width, truncated, - 800) / 2.
    int32_t GetOpenX() override;
    // Finds the five elements; closing, it puts the last dialog back into them (a rebound GUI).
    void Build() override;
    // A click on a button, then confirm (help-line 12, the pad's confirm button, Enter, Space), then
    // cancel (help-line 13, the pad's cancel button, Esc).
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;
    void OnBeginClose() override;

    entity_ref_t<gui_text_t> title;
    entity_ref_t<gui_textformatter_t> message;
    entity_ref_t<gui_elem_t> yes_button;
    entity_ref_t<gui_elem_t> no_button;
    entity_ref_t<gui_elem_t> ok_button; // "ok_centered_button"
    int32_t type = type_none;
    std::string id;
    int32_t value = 0;
    int32_t last_type = type_none; // the type of the last dialog shown; never reset
    std::string label_text;        // the title key of the last dialog shown
    std::string text;              // the message of the last dialog shown

private:
    // Writes label_text, text and the buttons of `shown` into the elements that are there.
    void ShowContent(int32_t shown);
    // Plays the confirm sound and answers.
    void Answer(stringhash result);
};
