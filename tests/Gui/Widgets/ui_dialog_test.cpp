/*
 * Checks how cUIDialog shows itself and turns input into an answer, against a small GUI tree
 * parsed from text and attached as the frontend scene. A test opens the dialog on that scene,
 * feeds it a key, pad button or mouse press, and calls HandleInput; the result comes back through
 * gui_hooks.dialog_result, which the fixture records in a shared list. The scene has to be
 * attached before the dialog opens or binds, since it finds its elements by name there. Later
 * tests cover closing, moving to another scene, and scenes that lack some or all elements.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Gui/Widgets/ui_dialog.h"
#include "Gui/gui_scene.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "widgets_fixture.h"

namespace {

// One call of the dialog_result hook; the id is held as a string of its own, so it can be checked
// after the call has returned.
struct answer_t {
    stringhash result;
    std::string id;
    int32_t value;
};

// The dialog over a frontend scene whose "dialog_box" (at y 100) holds the five elements: yes at x
// 100, no at x 400, OK at x 250, each 100 x 40.
class Dialog : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so the failure
        // has to be tested for here before going on.
        if (HasFatalFailure())
            return;
        // Id 0 names nothing: the first entity of the run must not take it.
        entity_id_map_reserve_zero();
        // The list is static and outlives each test's fixture object, so answers of an earlier
        // test would otherwise be counted in this one.
        answers.clear();
        // The lambda captures nothing: it reaches the list only because that is a static member.
        gui_hooks.dialog_result = [](stringhash result, const std::string& id, int32_t value) {
            answers.push_back({result, id, value});
        };
    }

    // The elements text is spliced in as the children of "dialog_box", so it must be a
    // comma-separated list of members without outer braces. Each call builds a new tree and makes
    // it the attached scene in place of the former one.
    gui_scene_t* scene(const std::string& elements = all_elements) {
        gui_scene_t* s = tree<gui_scene_t>(R"({"gui_scene_t": {"child": {"gui_elem_t": {"name": "dialog_box",
            "pos": [0, 100, 0], "child": {)" + elements + "}}}}}");
        frontend.attached_scene = entity_ref_t<gui_scene_t>(s);
        return s;
    }
    // Title and message start hidden, so finding them visible later proves that the dialog turned
    // them on. The element type is the key, hence the repeated "gui_texture_t" keys, one for each
    // button.
    static inline const std::string all_elements = R"(
        "gui_text_t": {"name": "title", "visible": false},
        "gui_textformatter_t": {"name": "message", "visible": false},
        "gui_texture_t": {"name": "yes_button", "pos": [100, 200, 0], "width": 100, "height": 40},
        "gui_texture_t": {"name": "no_button", "pos": [400, 200, 0], "width": 100, "height": 40},
        "gui_texture_t": {"name": "ok_centered_button", "pos": [250, 200, 0], "width": 100, "height": 40})";

    // Opens the dialog as the manager does: open, focus, show; then lets it slide in.
    void show(int32_t type, const char* id = "owner", int32_t value = 7) {
        dialog.Open(0);
        dialog.GiveFocus();
        dialog.Show(type, "dialog:test:label", "<k/dialog:test:text>", id, value);
        // Thirty updates are the full length of a slide, so the root is at rest when this returns
        // and clicks can be aimed at its final place.
        for (int i = 0; i < 30; ++i)
            dialog.UpdateTransition();
    }
    // A click on the dialog's element at GUI (x, y) of the root's space.
    void click_on(float x, float y) {
        // The cursor needs screen coordinates, so the root's current x is added. With the root at
        // rest at 240, the yes button's centre (150, 220) becomes cursor x 390 and y 100 + 220 +
        // 88 = 408.
        const float root_x = dialog.gui_root.get()->position.x;
        put_cursor(int32_t(root_x + x), int32_t(100 + y) + 88);
        hold_mouse(true);
    }
    static bool visible(gui_scene_t* s, const char* name) { return as_gui_elem(s->find_by_name(name))->is_visible(); }

    cUIDialog dialog;
    static inline std::vector<answer_t> answers;
};

TEST_F(Dialog, ItSlidesInCentredAndShowsTheButtonsOfItsType) {
    gui_scene_t* s = scene();
    // The plain screen defaults are 0x224 (see ui_screen_test.cpp); this value is those with 0x180
    // set and 0x4 cleared.
    EXPECT_EQ(dialog.flags, 0x3A0u);
    EXPECT_EQ(dialog.name, "dialog_box");
    struct {
        int32_t type;
        bool yes_no, ok;
    } rows[] = {{1, false, true}, {2, true, false}, {3, true, false}, {4, false, false}};
    // The rows share one dialog that isn't closed in between, so each Show must also undo the row
    // before: type 2 has to hide the OK button of type 1, and type 4 the yes and no buttons of
    // type 3.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        show(row.type);
        // show() passes 0 to Open, so the resting x of 240 comes from the dialog and not from the
        // caller.
        EXPECT_EQ(dialog.open_x, 240);
        EXPECT_EQ(dialog.gui_root.get()->position.x, 240.0f);
        EXPECT_EQ(dialog.type, row.type);
        EXPECT_EQ(dialog.last_type, row.type);
        EXPECT_TRUE(visible(s, "title"));
        EXPECT_TRUE(visible(s, "message"));
        EXPECT_EQ(static_cast<gui_text_t*>(s->find_by_name("title"))->get_text(), "dialog:test:label");
        EXPECT_EQ(static_cast<gui_textformatter_t*>(s->find_by_name("message"))->get_markup(), "<k/dialog:test:text>");
        EXPECT_EQ(visible(s, "yes_button"), row.yes_no);
        EXPECT_EQ(visible(s, "no_button"), row.yes_no);
        EXPECT_EQ(visible(s, "ok_centered_button"), row.ok);
    }
}

// One table of type x input -> answer; every answer plays the confirm sound first.
TEST_F(Dialog, EachTypeAnswersItsInputs) {
    scene();
    enum input_kind { enter, space, pad_confirm, pad_confirm_swapped, esc, pad_cancel, right_click, click_yes, click_no, click_ok, click_nothing };
    // A default hash marks the rows in which the input must give no answer at all.
    const stringhash none;
    struct {
        int32_t type;
        input_kind in;
        stringhash result;
    } rows[] = {
        {1, enter, ui_dialog_result::ok},        {1, esc, ui_dialog_result::ok},
        {1, pad_cancel, ui_dialog_result::ok},   {1, click_ok, ui_dialog_result::ok},
        {1, click_yes, none},                     {1, right_click, ui_dialog_result::ok},
        {2, space, ui_dialog_result::yes},       {2, esc, ui_dialog_result::no},
        {2, click_yes, ui_dialog_result::yes},   {2, click_no, ui_dialog_result::no},
        {2, click_ok, none},                      {2, right_click, ui_dialog_result::no},
        {3, enter, ui_dialog_result::retry},     {3, space, ui_dialog_result::retry},
        {3, pad_confirm, ui_dialog_result::retry}, {3, pad_confirm_swapped, ui_dialog_result::retry},
        {3, click_yes, ui_dialog_result::retry}, {3, esc, ui_dialog_result::cont},
        {3, pad_cancel, ui_dialog_result::cont}, {3, click_no, ui_dialog_result::cont},
        {3, click_nothing, none},
        {4, enter, none}, {4, space, none}, {4, pad_confirm, none}, {4, esc, none}, {4, pad_cancel, none},
        {4, right_click, none}, {4, click_yes, none}, {4, click_ok, none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " input " << int(row.in));
        show(row.type, "owner", 7);
        // Cleared after show(), so that only what HandleInput causes is counted.
        answers.clear();
        menu_sound_calls = 0;
        // Both bindings are set for every row, so a swap doesn't leak into the next one. In the
        // swapped row button 13 confirms, and type 3 must answer retry; a dialog with a fixed 13
        // for cancel would answer cont.
        input->confirm_button = row.in == pad_confirm_swapped ? 13 : 12;
        input->cancel_button = row.in == pad_confirm_swapped ? 12 : 13;
        switch (row.in) {
        case enter: hold_key(28, true); break;
        case space: hold_key(57, true); break;
        case pad_confirm: hold_pad(12, true); break;
        case pad_confirm_swapped: hold_pad(13, true); break;
        case esc: hold_key(1, true); break;
        case pad_cancel: hold_pad(13, true); break;
        // No cursor is placed here: it stays where an earlier row left it, and the right button
        // must answer the same wherever that is.
        case right_click: mouse().current.buttons[1] = 1; break;
        // The points are the centres of the three buttons, whose x ranges are 100-200, 400-500 and
        // 250-350. They don't overlap, so a click meant for a hidden button can't land on a
        // visible one.
        case click_yes: click_on(150, 220); break;
        case click_no: click_on(450, 220); break;
        case click_ok: click_on(300, 220); break;
        // y 20 lies above the buttons, which start at y 200, and x 700 is to the right of them
        // all.
        case click_nothing: click_on(700, 20); break;
        }
        dialog.HandleInput(ui());
        if (row.result == none) {
            EXPECT_TRUE(answers.empty());
            EXPECT_EQ(menu_sound_calls, 0);
        } else {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].result, row.result);
            EXPECT_EQ(answers[0].id, "owner");
            EXPECT_EQ(answers[0].value, 7);
            EXPECT_EQ(menu_sound_calls, 1);
            EXPECT_EQ(last_menu_sound, 1);
        }
        // Nothing held into the next row.
        hold_key(28, false), hold_key(57, false), hold_key(1, false);
        hold_pad(12, false), hold_pad(13, false);
        hold_mouse(false);
        mouse().current.buttons[1] = 0;
        // Moves the input on with everything released, so that the next row's press counts as a
        // new one even when it uses the same key or button.
        next_update();
    }
}

TEST_F(Dialog, ClosingForgetsTheOwnerAndARebindShowsTheLastDialogAgain) {
    gui_scene_t* first = scene();
    show(2, "keep", 3);
    // Answers without any input, using the id and value stored by Show.
    dialog.ReportBroken();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, ui_dialog_result::broken);
    EXPECT_EQ(answers[0].id, "keep");
    EXPECT_EQ(answers[0].value, 3);

    dialog.Close();
    EXPECT_EQ(dialog.type, 0);
    EXPECT_EQ(dialog.id, "");
    EXPECT_EQ(dialog.value, 0);
    // last_type survives Close, unlike type, id and value; it is what tells a later binding which
    // buttons to show.
    EXPECT_EQ(dialog.last_type, 2);
    // Ten of thirty updates leave the closing slide unfinished, so the dialog is still bound when
    // its GUI is released.
    for (int i = 0; i < 10; ++i)
        dialog.UpdateTransition();
    // The scene goes half-way through the slide; the next one gets the last dialog's content.
    dialog.ReleaseGui();
    EXPECT_EQ(dialog.title.get(), nullptr);
    (void)first;
    // The new scene must be attached before BindGui. Its title is a fresh element without text, so
    // the label found below can only have come from the dialog.
    gui_scene_t* second = scene();
    dialog.BindGui();
    // Binding again restores what is shown but not the owner's request: type stays 0 after Close.
    EXPECT_EQ(dialog.type, 0);
    EXPECT_EQ(static_cast<gui_text_t*>(second->find_by_name("title"))->get_text(), "dialog:test:label");
    EXPECT_TRUE(visible(second, "yes_button"));
    EXPECT_TRUE(visible(second, "no_button"));
    EXPECT_FALSE(visible(second, "ok_centered_button"));
}

// A dialog GUI without some of its elements shows what it has.
TEST_F(Dialog, MissingElementsAreSkipped) {
    // The only button starts hidden, so its visibility after show(3) comes from the dialog,
    // although title, message and the yes button are absent.
    gui_scene_t* s = scene(R"("gui_texture_t": {"name": "no_button", "width": 10, "height": 10, "visible": false})");
    show(3);
    EXPECT_TRUE(visible(s, "no_button"));
    // Enter must answer retry even though the yes button, which gives the same answer when
    // clicked, doesn't exist here.
    hold_key(28, true);
    dialog.HandleInput(ui());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, ui_dialog_result::retry);

    // This scene lacks even the "dialog_box" root, so a second dialog opens with nothing to bind;
    // Show must still record its type.
    gui_scene_t* empty = tree<gui_scene_t>(R"({"gui_scene_t": {}})");
    frontend.attached_scene = entity_ref_t<gui_scene_t>(empty);
    cUIDialog unbound;
    unbound.Open(0);
    unbound.Show(1, "a", "b", "c", 1);
    EXPECT_EQ(unbound.type, 1);
}

} // namespace
