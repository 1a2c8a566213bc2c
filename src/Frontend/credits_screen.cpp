/*
 * Registers the credits screen in credits_screen_object when it is built and clears that pointer
 * when it is destroyed.
 */
#include "Frontend/credits_screen.h"

cUICreditsScreen* credits_screen_object = nullptr;

cUICreditsScreen::cUICreditsScreen()
    : cUIScreen("credits_screen", ui_screen_flag::fade | ui_screen_flag::kind_info | ui_screen_flag::kind_menu,
                ui_screen_flag::given_x) {
    credits_screen_object = this;
}

cUICreditsScreen::~cUICreditsScreen() {
    // A newer instance's registration is left alone.
    if (credits_screen_object == this)
        credits_screen_object = nullptr;
}
