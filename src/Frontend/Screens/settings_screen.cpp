/*
 * Edits a copy of the active settings through a table with one row per menu item. Opening copies
 * the settings and fills the items from the copy; a change finds its row, writes the copy and
 * previews some values at once. The display mode stays outside the copy: its choice is read from
 * the selector only on write-back. Write-back stores the copy, switches the mode if needed and
 * then applies the settings, so the copy must be filled before the items are.
 */
#include "Frontend/Screens/settings_screen.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "App/application.h"
#include "Core/startup_values.h"
#include "Core/timer.h"
#include "Frontend/frontend_manager.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/Widgets/gui_menuitem_slider.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_text.h"
#include "Gui/ui_input.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Platform/System/clock.h"
#include "Render/device.h"
#include "Sound/sound.h"

namespace {

constexpr int key_backspace = 14;
constexpr int pad_reset_button = 14;

// What an item edits: an option bit (element 1 sets it), an option field (the element), a byte (the
// slider's value, held to 0..top) or, for the display mode, nothing in the record.
enum class kind_t { bit, field, byte, display_mode };

// Bit and field rows use mask, and byte rows use the member pointer with top as the largest value.
// The unused members stay 0 or null.
struct item_row_t {
    const char* name;
    kind_t kind;
    uint32_t mask;
    uint8_t cProfileSettings::*byte;
    uint8_t top;
};

using S = cProfileSettings;
// Rows stand in the order of item_t, because the same index picks the row, the item reference and
// the case in the preview switch. A new item needs its row at the matching place.
const item_row_t item_rows[cUISettingsScreen::item_count] = {
    {"subtitle_selector", kind_t::bit, S::subtitles_bit, nullptr, 0},
    {"screenshake_selector", kind_t::bit, S::screen_shake_bit, nullptr, 0},
    {"enemyhp_selector", kind_t::bit, S::enemy_bars_bit, nullptr, 0},
    {"powerup_selector", kind_t::bit, S::pickup_texts_bit, nullptr, 0},
    {"gfx_resolution_selector", kind_t::display_mode, 0, nullptr, 0},
    {"gfx_quality_selector", kind_t::field, S::resolution_mask, nullptr, 0},
    {"twentyonenine_selector", kind_t::bit, S::cinematic_bit, nullptr, 0},
    {"original_voiceover_selector", kind_t::bit, S::original_voice_bit, nullptr, 0},
    {"bgm_volume_slider", kind_t::byte, 0, &S::music_volume, 100},
    {"se_volume_slider", kind_t::byte, 0, &S::sfx_volume, 100},
    {"voice_volume_slider", kind_t::byte, 0, &S::voice_volume, 100},
    {"brightness_slider", kind_t::byte, 0, &S::brightness, 100},
    {"stereoscopic_selector", kind_t::bit, S::two_view_bit, nullptr, 0},
    {"3dbrightness_slider", kind_t::byte, 0, &S::brightness_3d, 100},
    {"art_filter_selector", kind_t::field, S::art_filter_mask, nullptr, 0},
};

bool full_screen() { return startup_values.videomode == 0; }

qorrender::display_mode_t current_display_mode() {
    return {uint32_t(startup_values.window_width), uint32_t(startup_values.window_height)};
}

// The selector's list element i (its "list_element" children in order), null past them.
gui_elem_t* list_element(gui_menuitem_selector_t* selector, int32_t i) {
    // The count goes down only on children named list_element, since the name is tested first.
    // With i = 1 the first match is passed over and the second returned, whatever other children
    // lie between.
    for (entity_t* c = selector->first_child; c; c = c->next_sibling)
        if (c->name == ::name_hash("list_element") && i-- == 0)
            return as_gui_elem(c);
    return nullptr;
}

// The text of a list element: the element itself, or its first text child.
void set_label(gui_elem_t* element, const char* text) {
    if (!element)
        return;
    // Only direct children are searched, and an element without a text among them is left as it
    // is.
    entity_t* e = element;
    if (!e->is_kind_of(gui_text_t::static_class_index()))
        for (e = element->first_child; e && !e->is_kind_of(gui_text_t::static_class_index());)
            e = e->next_sibling;
    if (e)
        static_cast<gui_text_t*>(e)->set_text(text);
}

// Percent becomes a factor, so 50 sets 0.5; a group that does not exist is skipped.
void set_group_volume(platform::audio_channel_group_t* group, uint8_t percent) {
    if (group)
        group->set_volume(float(percent) * 0.01f);
}

// Begin-frame until the device gives a frame, then ends it; false when no frame came within the wait
// (a device that cannot be reset must not hold the program forever).
bool wait_for_device_frame() {
    // The limit is in counter ticks, the seconds times the counter's frequency. It is tested only
    // after a failed attempt, so the device gets at least one try, and the pause between tries
    // keeps the loop from spinning.
    const int64_t started = get_performance_counter();
    const int64_t limit = cUISettingsScreen::display_reset_wait_seconds * get_performance_frequency();
    while (!qorrender::begin_frame()) {
        if (get_performance_counter() - started >= limit)
            return false;
        platform::sleep_ms(100);
    }
    // The successful begin_frame opened a frame that has to be closed again before normal drawing
    // goes on.
    qorrender::end_frame(false);
    return true;
}

// The full-screen size := mode and the device reset with it; the old size is kept, and reset to on
// the next frame, when the device does not come back in time. Without a device nothing changes.
void change_display_mode(const qorrender::display_mode_t& mode) {
    if (!qorrender::device())
        return;
    startup_values_t& v = startup_values;
    // Saved before the new size overwrites them, as the way back below needs both.
    const int32_t old_width = v.window_width, old_height = v.window_height;
    v.window_width = int32_t(mode.first);
    v.window_height = int32_t(mode.second);
    qorrender::request_device_reset();
    if (wait_for_device_frame())
        return;
    v.window_width = old_width;
    v.window_height = old_height;
    qorrender::request_device_reset();
}

} // namespace

cUISettingsScreen::cUISettingsScreen() : cUIOptionsScreen("settings_menu", "SettingsScreen:CancelSettings") {}

// The class asked for follows the row's kind, a slider for bytes and a selector for the rest,
// because later code reads each item through that type.
void cUISettingsScreen::Build() {
    cUIMenuScreen::Build();
    gui_elem_t* root = gui_root.get();
    for (int32_t i = 0; i < item_count; ++i) {
        const bool slider = item_rows[i].kind == kind_t::byte;
        item_refs[i] = entity_ref_t<gui_menuitem_t>(
            slider ? find_options_item(root, item_rows[i].name, gui_menuitem_slider_t::static_class_index())
                   : find_options_item(root, item_rows[i].name, gui_menuitem_selector_t::static_class_index()));
    }
    // Bound again while open: the items show the copy being edited.
    if (IsOpen()) {
        FillItems();
        EnableArtFilters();
    }
}

// The copy is taken before the items are filled from it, and the items are filled before the base
// class opens the menu. Edits from an earlier opening that were not written back are dropped here.
void cUISettingsScreen::OnOpen() {
    working = *GetActiveSettings();
    changed = 0;
    FillItems();
    EnableArtFilters();
    cUIMenuScreen::OnOpen();
}

void cUISettingsScreen::OnReleaseGui() {
    cUIMenuScreen::OnReleaseGui();
    for (auto& ref : item_refs)
        ref = {};
}

// Items that would have no effect are left out: the display mode in a window, the stereo entries
// without two-view support, the art filter without an unlocked one. Other names go to the base
// class.
bool cUISettingsScreen::IncludeItem(gui_menuitem_t* item) {
    const stringhash name = item->name;
    if (name == ::name_hash("gfx_resolution_selector"))
        return full_screen();
    if (name == ::name_hash("stereoscopic_selector") || name == ::name_hash("3dbrightness_slider"))
        return qorrender::two_view().available;
    if (name == ::name_hash("art_filter_selector"))
        return GetActiveUnlockState()->IsAnyArtFilterAvailable();
    return cUIMenuScreen::IncludeItem(item);
}

void cUISettingsScreen::FillItems() {
    for (int32_t i = 0; i < item_count; ++i) {
        const item_row_t& row = item_rows[i];
        gui_menuitem_t* item = Item(item_t(i));
        switch (row.kind) {
        case kind_t::bit:
            show_choice(options_selector(item), working.IsOptionSet(row.mask) ? 1 : 0);
            break;
        case kind_t::field:
            show_choice(options_selector(item), int32_t(working.GetField(row.mask)));
            break;
        case kind_t::byte:
            // A stored value above the row's top shows as the top, so 130 appears as 100; the copy
            // itself keeps 130 until the slider is changed.
            if (gui_menuitem_slider_t* slider = options_slider(item))
                slider->value = std::min(working.*row.byte, row.top);
            break;
        case kind_t::display_mode:
            break;
        }
    }
    FillDisplayModes();
}

// Fills the selector from the renderer's modes. All elements are disabled first, so those without
// a mode stay that way: with five elements and two modes, only 1 and 2 can be chosen. Modes beyond
// the last element are not offered.
void cUISettingsScreen::FillDisplayModes() {
    gui_menuitem_selector_t* selector = options_selector(Item(gfx_resolution));
    if (!selector || !full_screen())
        return;
    const int32_t n = int32_t(selector->elements.size());
    for (int32_t i = 0; i < n; ++i)
        selector->set_element_enabled(i, false);
    // Element k is the k-th mode; element 0 names none and stays disabled.
    const qorrender::display_mode_t current = current_display_mode();
    int32_t k = 1, chosen = -1;
    for (const qorrender::display_mode_t& mode : qorrender::display_modes()) {
        if (k >= n)
            break;
        selector->set_element_enabled(k, true);
        char label[32];
        std::snprintf(label, sizeof(label), "%ix%i", int32_t(mode.first), int32_t(mode.second));
        set_label(list_element(selector, k), label);
        if (mode == current)
            chosen = k;
        ++k;
    }
    // When the current size is not among the listed modes, the first mode is shown. With no modes
    // at all k is still 1 and the selector's index is left alone.
    if (chosen < 0 && k > 1)
        chosen = 1;
    if (chosen >= 0)
        selector->current_index = chosen;
}

void cUISettingsScreen::EnableArtFilters() {
    const cUnlockState* unlocks = GetActiveUnlockState();
    gui_menuitem_selector_t* selector = options_selector(Item(art_filter));
    if (!selector || !unlocks->IsAnyArtFilterAvailable())
        return;
    // Element numbers equal filter numbers here; element 0 is not touched.
    for (int32_t filter = 1; filter <= 3; ++filter)
        selector->set_element_enabled(filter, unlocks->IsArtFilterAvailable(filter));
}

// Finds the item's row by comparing pointers, then writes its value into the copy. Unknown items
// are ignored. The display mode also returns early, without marking a change, since write-back
// reads its selector directly.
void cUISettingsScreen::OnItemChanged(gui_menuitem_t* item, int32_t, const ui_input_t&) {
    int32_t id = 0;
    while (id < item_count && Item(item_t(id)) != item)
        ++id;
    if (id == item_count || id == gfx_resolution)
        return;
    const item_row_t& row = item_rows[id];
    const int32_t element = choice_of(options_selector(item));
    switch (row.kind) {
    case kind_t::bit:
        working.SetOption(row.mask, element == 1);
        break;
    case kind_t::field:
        // A negative element means no choice, and the field then keeps its value instead of taking
        // a huge unsigned number.
        if (element >= 0)
            working.SetField(row.mask, uint32_t(element));
        break;
    case kind_t::byte:
        working.*row.byte = slider_byte(options_slider(item), row.top);
        break;
    case kind_t::display_mode:
        return;
    }
    changed = 1;

    // The previews.
    switch (id) {
    // Previews read the working copy, as the active settings still hold the old values until
    // write-back.
    case screenshake:
        if (current_camera)
            current_camera->shake_enabled = working.IsOptionSet(cProfileSettings::screen_shake_bit);
        break;
    case bgm_volume:
        set_group_volume(sound_groups.music, working.music_volume);
        break;
    case se_volume:
        set_group_volume(sound_groups.effect, working.sfx_volume);
        break;
    case voice_volume:
        set_group_volume(sound_groups.voice, working.voice_volume);
        break;
    case brightness:
    case brightness_3d:
        working.ApplyGamma();
        break;
    case stereoscopic:
        // The option alone is not enough: the picture is switched on only where two views are
        // available.
        qorrender::set_two_view(working.IsOptionSet(cProfileSettings::two_view_bit) && qorrender::two_view().available);
        break;
    case art_filter:
        // The filter mode is changed only in the InGame state; elsewhere the choice just stays in
        // the copy.
        if (application && frontend_manager.GetState() == cUI::InGame)
            application->final_filter_mode = art_filter_mode(working.GetArtFilter());
        break;
    default:
        break;
    }
}

// Reset can come from the helpline button, the pad or the keyboard. The defaults go into the copy
// first, then they are previewed, and the items are refilled last so that they show them. In full
// screen the refill also puts the mode selector back on the current mode, dropping a choice not
// yet confirmed.
void cUISettingsScreen::HandleOwnInput(const ui_input_t& in) {
    const bool reset = IsHelplineButton(14, true) || (in.pad && in.pad->button_pressed(pad_reset_button)) ||
                       menu_input::key_pressed(in, key_backspace);
    if (!reset)
        return;
    frontend_manager.PlayMenuSound(1);
    working.ResetDisplay();
    // A preview: the internal resolution changes only when confirmed.
    working.Apply(false);
    changed = 1;
    FillItems();
}

// The copy is stored first, and the settings are applied only after a possible mode switch, so
// they take effect on the display as it then stands, even when the switch fell back to the old
// size.
void cUISettingsScreen::WriteBack() {
    cProfileSettings* active = GetActiveSettings();
    *active = working;
    if (full_screen()) {
        // A choice that names no mode (none, element 0, or past the modes) leaves the mode.
        const int32_t k = choice_of(options_selector(Item(gfx_resolution)));
        const auto& modes = qorrender::display_modes();
        // Element k stands for mode k - 1 counted from zero, so element 3 gives the third mode.
        // The range test has to come before the iterator is advanced.
        if (k >= 1 && size_t(k) <= modes.size()) {
            const qorrender::display_mode_t mode = *std::next(modes.begin(), k - 1);
            // Choosing the current mode again skips the device reset and its wait.
            if (mode != current_display_mode())
                change_display_mode(mode);
        }
    }
    active->Apply(true);
}
