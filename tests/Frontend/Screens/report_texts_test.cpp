#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/text_database.h"
#include "Frontend/Screens/unlock_screen.h"
#include "Frontend/frontend_report.h"
#include "Frontend/profile_data.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/font_fixture.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "Platform/Gpu/gpu_system.h"
#include "Render/device.h"
#include "Render/resources.h"
#include "screens_fixture.h"

namespace {

// The frontend's report names what each dialog and notice showed: the title as its element shows it
// (looked up when the element localises it), the message as laid out, with the texts it inserts. Over
// a device with the text boxes' default font (letters, the space, '!' and ':'), with the unlock screen.
class ReportTexts : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        platform::reset_gpu_system();
        platform::window_t* window = platform::create_window({"kd_frontend_test", "texts", 0, 0, 0, 1280, 720});
        ASSERT_TRUE(qorrender::device_init(window));
        qor3d::resources_init("render");
        std::vector<glyph_t> glyphs;
        for (uint32_t c : {uint32_t(' '), uint32_t('!'), uint32_t(':')})
            glyphs.push_back(test_glyph(c, 10));
        for (uint32_t c = 'A'; c <= 'z'; ++c)
            if (c <= 'Z' || c >= 'a')
                glyphs.push_back(test_glyph(c, 10));
        ASSERT_NE(load_test_font("fonts/black_24", test_font_file(glyphs, 20)), nullptr);
        for (const auto& [key, text] : texts)
            text_database.tables[0][stringhash(key).value] = text;
        extra_children = R"("gui_elem_t": {"name": "unlock_screen", "child": {"gui_elem_t": {"name": "background"},
            "gui_textformatter_t": {"name": "title", "width": 1000}, "gui_textformatter_t": {"name": "text", "width": 1000}}})";
        start();
        profile_system->SetActiveUser(0, 0);
    }
    void TearDown() override {
        text_database.clear();
        ScreensTest::TearDown();
        font_system_shutdown();
        qor3d::resources_shutdown();
        qorrender::device_shutdown();
        EXPECT_EQ(platform::gpu_census_total(), 0u);
        platform::reset_gpu_system();
    }

    static const frontend_report_t::dialog_t& last_dialog() { return frontend_report->dialogs.back(); }

    const std::vector<std::pair<const char*, const char*>> texts = {
        {"dialog:test:label", "Quit"},
        {"dialog:test:text", "Really <b>quit<b-> the <k/dialog:test:what>?"},
        {"dialog:test:what", "game"},
        {"unlock:boss:kolobok:title", "Boss training: Kolobok"},
        {"unlock:boss:desc", "Fight it again!"},
    };
};

TEST_F(ReportTexts, DialogsAndNoticesAreReportedAsTheyShow) {
    // The frontend's dialog title does not localise here: the key shows as it is. The message breaks
    // where its box of 100 pixels does, and '?' is not in the font, so it does not show.
    frontend_manager.ShowDialog(2, "dialog:test:label", "<k/dialog:test:text>", "Test:Quit", 0);
    EXPECT_EQ(last_dialog().id, "Test:Quit");
    EXPECT_EQ(last_dialog().label, "dialog:test:label");
    EXPECT_EQ(last_dialog().text, "Really\nquit the\ngame");

    // A title that localises shows the text; a key the table lacks shows nothing.
    cUIDialog& dialog = *frontend_manager.dialog;
    ASSERT_TRUE(dialog.title.get() && dialog.message.get());
    dialog.message.get()->set_width(1000);
    dialog.title.get()->localize = 1;
    frontend_manager.ShowDialog(1, "dialog:test:label", "<k/dialog:test:missing>", "Test:Missing", 0);
    EXPECT_EQ(last_dialog().label, "Quit");
    EXPECT_EQ(last_dialog().text, "");
    frontend_manager.ShowDialog(1, "dialog:test:nothing", "plain words", "Test:Plain", 0);
    EXPECT_EQ(last_dialog().label, "");
    EXPECT_EQ(last_dialog().text, "plain words");
    EXPECT_EQ(frontend_report->dialogs.size(), 3u);

    // The unlock screen's notices, one each as it comes up.
    GetActiveProfileData()->unlock_notices.Add({5, 0});
    GetActiveProfileData()->unlock_notices.Add({5, 13});
    frontend_manager.PushScreen("unlock_screen", false);
    frontend_manager.Update();
    ASSERT_EQ(frontend_report->notices.size(), 1u);
    EXPECT_EQ(frontend_report->notices[0].title, "Boss training: Kolobok");
    EXPECT_EQ(frontend_report->notices[0].text, "Fight it again!");
    for (int i = 0; i < 1000 && frontend_report->notices.size() < 2; ++i)
        frontend_manager.Update();
    ASSERT_EQ(frontend_report->notices.size(), 2u);
    EXPECT_EQ(frontend_report->notices[1].title, ""); // a boss without a name: no title shows
    EXPECT_EQ(frontend_report->notices[1].text, "Fight it again!");

    const std::string json = frontend_report_text(*frontend_report, frontend_manager);
    EXPECT_NE(json.find(R"("label": "Quit", "text": "", "answer")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("notices": [[)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"(, "Boss training: Kolobok", "Fight it again!"])"), std::string::npos) << json;
}

} // namespace
