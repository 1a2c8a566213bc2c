#pragma once
// The containers frontend screens are authored with: the root of a screen's GUI tree and the group
// of a menu's items. They draw and behave as plain GUI elements; they exist so that documents can
// name them and carry the layout and timing values the screen classes read when they open.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Gui/gui_elem.h"

class gui_screen_t : public gui_elem_t {
    KD_ENTITY_CLASS(gui_screen_t)
};

// A menu: its items are the children of the entity named "menuitems" in its subtree, in sibling
// order. The menu screen lays them out on the column grid and colours them.
class gui_menu_t : public gui_screen_t {
    KD_ENTITY_CLASS(gui_menu_t)
public:
    // Reflected.
    uint8_t color_override_normal = 0;
    color4f color_normal{1, 1, 1, 1};
    uint8_t color_override_selection = 0;
    color4f color_selection{1, 1, 1, 1};
    float selection_fade_speed = 1.0f;
    uint8_t mouse_move_selection = 1;
    uint8_t force_x_centered = 0;
    int32_t number_of_columns = 1;
    int32_t number_of_visible_rows = 0; // 0 shows every row
    uint8_t use_paging = 0;
    // Negative first values keep each item's own position.
    float elements_x_first = -1.0f;
    float elements_x_grid = -1.0f;
    float elements_y_first = -1.0f;
    float elements_y_grid = -1.0f;
    uint8_t ear_automatic = 0;
};

class gui_leaderboardscreen_t : public gui_menu_t {
    KD_ENTITY_CLASS(gui_leaderboardscreen_t)
public:
    float pos_y_delta = 30.0f; // between the rows of entries
};

class gui_continuescreen_t : public gui_screen_t {
    KD_ENTITY_CLASS(gui_continuescreen_t)
public:
    float gameover_waittime = 3.0f; // seconds; carried for the documents, read by nothing
};

// The credits: the text scrolls up from start_offset at speed and brakes with wait_acceleration
// to rest at end_offset for wait_time seconds (or scrolls past it when wait_time is 0 or less).
class gui_creditsscreen_t : public gui_screen_t {
    KD_ENTITY_CLASS(gui_creditsscreen_t)
public:
    float start_offset = 538.0f;
    float wait_time = 0.0f;
    float end_offset = -200.0f;
    float speed = 20.0f;
    float wait_acceleration = 60.0f;
};
