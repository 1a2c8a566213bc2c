#pragma once
// The chapter carousel ("chapters_menu"): the stage a story or arcade run starts at. Story offers the
// prologue and the seven stages, arcade the seven stages alone; locked stages show their locked
// pictures and are refused. It opens on the chapter chosen last (the active profile's selections),
// and a choice starts the run there: arcade goes on to the plane choice, story to the narration choice
// when the alternative narration is unlocked, else to the difficulty.
#include "Frontend/ui_side_scroll_menu.h"

class cUIChaptersScreen : public cUISideScrollMenuScreen {
public:
    cUIChaptersScreen();

    void FillEntries() override;
    bool IsEntrySelectable(int32_t index) override;
    void OnEntryChosen(int32_t index) override;

    // The first stage the carousel offers: 0 (the prologue) in story mode, else 1.
    static int32_t FirstStage();
};

// The title key of stage 0-7 ("stage:prologue:tutorial", "stage:i" ...); null for another stage.
const char* stage_title_key(int32_t stage);
