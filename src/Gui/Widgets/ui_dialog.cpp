/*
 * Shows a message box with one, two or no buttons and reports the player's answer through a GUI
 * hook. Build binds the elements, Show stores the content and fills them, and HandleInput turns a
 * click, confirm or cancel into a result that fits the type. The owner's id and value travel with
 * that result so the receiver can tell which request was answered. type says what may be answered
 * now, while last_type and the stored texts outlive the closing so the elements can be filled
 * again.
 */
#include "Gui/Widgets/ui_dialog.h"

#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_state.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

namespace {

constexpr int key_escape = 1;
constexpr int32_t confirm_helpline_button = 12;
constexpr int32_t back_helpline_button = 13;
constexpr stringhash title_name = name_hash("title");
constexpr stringhash message_name = name_hash("message");
constexpr stringhash yes_name = name_hash("yes_button");
constexpr stringhash no_name = name_hash("no_button");
constexpr stringhash ok_name = name_hash("ok_centered_button");

template <class T>
entity_ref_t<T> find_element(entity_t* root, stringhash name) {
    entity_t* e = root ? root->find_by_name_hash(name) : nullptr;
    // An element of another class is treated like a missing one, which keeps the cast valid; the
    // code that uses these references tests for null.
    return entity_ref_t<T>(e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr);
}

void show(gui_elem_t* e, bool on) {
    if (e)
        e->set_visible(on);
}

bool clicked(gui_elem_t* button, float x, float y) { return button && button->hit_test(x, y, true); }

} // namespace

cUIDialog::cUIDialog() : cUIScreen("dialog_box", ui_screen_flag::kind_info | ui_screen_flag::kind_menu, ui_screen_flag::given_x) {}

int32_t cUIDialog::GetOpenX() {
    const float width = gui_state ? gui_state->gui_width : gui_space_width;
    // Centres a box 800 wide: a GUI width of 1280 gives (1280 - 800) / 2 = 240. A width below 800
    // gives a negative position.
    return (int32_t(width) - 800) / 2;
}

void cUIDialog::Build() {
    gui_elem_t* root = gui_root.get();
    title = find_element<gui_text_t>(root, title_name);
    message = find_element<gui_textformatter_t>(root, message_name);
    yes_button = find_element<gui_elem_t>(root, yes_name);
    no_button = find_element<gui_elem_t>(root, no_name);
    ok_button = find_element<gui_elem_t>(root, ok_name);
    // Bound again while closing (or closed), the elements show the last dialog, not their document's text.
    if (type == type_none && last_type != type_none)
        ShowContent(last_type);
}

void cUIDialog::Show(int32_t dialog_type, const std::string& label, const std::string& message_text,
                     const std::string& owner_id, int32_t owner_value) {
    type = dialog_type;
    id = owner_id;
    value = owner_value;
    last_type = dialog_type;
    label_text = label;
    text = message_text;
    // Must come after the assignments above, since ShowContent reads label_text and text from the
    // members.
    ShowContent(dialog_type);
}

void cUIDialog::ShowContent(int32_t shown) {
    if (gui_text_t* t = title.get()) {
        t->set_visible(true);
        t->set_text(label_text.c_str());
    }
    if (gui_textformatter_t* m = message.get()) {
        m->set_visible(true);
        m->set_text(text.c_str());
    }
    // A type outside these three, such as a waiting notice, shows no button at all.
    const bool two_buttons = shown == type_yes_no || shown == type_retry_continue;
    show(yes_button.get(), two_buttons);
    show(no_button.get(), two_buttons);
    show(ok_button.get(), shown == type_ok);
}

void cUIDialog::SendResult(stringhash result) {
    if (gui_hooks.dialog_result)
        gui_hooks.dialog_result(result, id, value);
}

// Answering does not itself change type; input goes on being answered until OnBeginClose clears
// it.
void cUIDialog::Answer(stringhash result) {
    if (gui_hooks.play_menu_sound)
        gui_hooks.play_menu_sound(1);
    SendResult(result);
}

void cUIDialog::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);

    // The input object supplies the cursor's y in GUI space, so without it clicks are passed over.
    // A click that hits no button falls through to the confirm and cancel tests.
    if (menu_input::click(in) && input) {
        const float x = float(in.mouse->cursor_x), y = float(input->get_mouse_gui_y());
        if (type == type_ok && clicked(ok_button.get(), x, y))
            return Answer(ui_dialog_result::ok);
        // Both two-button types share the same elements; the type alone decides whether the left
        // result is yes or retry and the other no or cont.
        if (type == type_yes_no || type == type_retry_continue) {
            const bool retry = type == type_retry_continue;
            if (clicked(yes_button.get(), x, y))
                return Answer(retry ? ui_dialog_result::retry : ui_dialog_result::yes);
            if (clicked(no_button.get(), x, y))
                return Answer(retry ? ui_dialog_result::cont : ui_dialog_result::no);
        }
    }

    // Confirm is tested before cancel and each answer returns, so an update with both pressed
    // sends one result, the confirming one.
    const bool confirm = IsHelplineButton(confirm_helpline_button, true) || menu_input::confirm_pressed(in) ||
                         menu_input::key_pressed(in, menu_input::key_enter) ||
                         menu_input::key_pressed(in, menu_input::key_space);
    if (confirm) {
        if (type == type_ok)
            return Answer(ui_dialog_result::ok);
        if (type == type_yes_no)
            return Answer(ui_dialog_result::yes);
        if (type == type_retry_continue)
            return Answer(ui_dialog_result::retry);
    }

    const int cancel_button = input ? input->cancel_button : 13;
    const bool cancel = IsHelplineButton(back_helpline_button, true) || (in.pad && in.pad->button_pressed(cancel_button)) ||
                        menu_input::key_pressed(in, key_escape);
    if (!cancel)
        return;
    // An OK dialog takes cancel as OK; a waiting notice ignores it.
    if (type == type_ok)
        Answer(ui_dialog_result::ok);
    else if (type == type_yes_no)
        Answer(ui_dialog_result::no);
    else if (type == type_retry_continue)
        Answer(ui_dialog_result::cont);
}

// Drops just the element references. The type and texts stay, which lets Build fill a newly bound
// GUI.
void cUIDialog::OnReleaseGui() {
    title = {};
    message = {};
    yes_button = {};
    no_button = {};
    ok_button = {};
}

void cUIDialog::OnBeginClose() {
    // With type_none no branch of HandleInput answers, so a dialog that is closing sends no second
    // result. last_type is left alone for Build.
    type = type_none;
    id.clear();
    value = 0;
}
