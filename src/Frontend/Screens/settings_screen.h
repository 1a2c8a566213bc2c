#pragma once
// The settings screen ("settings_menu"): subtitles, screen shake, enemy health bars, pick-up texts,
// the display mode, the internal resolution, the 7:3 picture, the voice-over variant, the three
// volumes, brightness, the stereo picture with its brightness and the art filter. It edits a working
// copy of the active settings; volumes, brightness, the stereo picture, screen shake and the art
// filter take effect at once as a preview. Confirm stores the copy, switches the display mode when
// another one was chosen and applies the record; reset puts the display and sound part back to its
// defaults.
#include <cstdint>

#include "Frontend/Screens/options_screen.h"
#include "Game/World/GlobalData/profile_settings.h"

class cUISettingsScreen : public cUIOptionsScreen {
public:
    // The items, by the names their GUI entries have.
    enum item_t : int32_t {
        subtitle,
        screenshake,
        enemyhp,
        powerup,
        gfx_resolution,
        gfx_quality,
        twentyonenine,
        original_voiceover,
        bgm_volume,
        se_volume,
        voice_volume,
        brightness,
        stereoscopic,
        brightness_3d,
        art_filter,
        item_count
    };
    // How long the first frame of a new display mode is waited for before the old mode is kept.
    static constexpr int64_t display_reset_wait_seconds = 30;

    cUISettingsScreen();

    void Build() override;
    void OnOpen() override;
    void OnReleaseGui() override;
    bool IncludeItem(gui_menuitem_t* item) override;
    void OnItemChanged(gui_menuitem_t* item, int32_t index, const ui_input_t& input) override;

    // The items from the working copy; in full-screen mode the display-mode choice from the
    // renderer's modes, the current one chosen.
    void FillItems();
    gui_menuitem_t* Item(item_t id) const { return item_refs[id].get(); }

    cProfileSettings working;
    entity_ref_t<gui_menuitem_t> item_refs[item_count];

protected:
    void WriteBack() override;
    // Reset: the display and sound part of the copy back to its defaults, previewed.
    void HandleOwnInput(const ui_input_t& input) override;

private:
    void FillDisplayModes();
    // Art filters 1 to 3 offered by the unlocks, once one of 2 and 3 is there.
    void EnableArtFilters();
};
