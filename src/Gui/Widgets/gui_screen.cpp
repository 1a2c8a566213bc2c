/*
 * Registers the screen container classes with the entity system and ties the property names used
 * in documents to their members. Each factory names its class, the class it derives from and an
 * icon. The bodies register properties and assign nothing, so a value that no document sets stays
 * at the initializer in the class.
 */
#include "Gui/Widgets/gui_screen.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(gui_screen_t, gui_elem_t, "Icons\\gui.png") {}

// The flags are uint8_t members registered through add_bool_property, while the two counts are
// int32_t; changing a member's type means changing its registration with it.
KD_ENTITY_FACTORY(gui_menu_t, gui_screen_t, "Icons\\gui.png") {
    add_bool_property(this, "color_override_normal", &gui_menu_t::color_override_normal);
    add_color4f_property(this, "color_normal", &gui_menu_t::color_normal);
    add_bool_property(this, "color_override_selection", &gui_menu_t::color_override_selection);
    add_color4f_property(this, "color_selection", &gui_menu_t::color_selection);
    add_float_property(this, "selection_fade_speed", &gui_menu_t::selection_fade_speed);
    add_bool_property(this, "mouse_move_selection", &gui_menu_t::mouse_move_selection);
    add_bool_property(this, "force_x_centered", &gui_menu_t::force_x_centered);
    add_int_property(this, "number_of_columns", &gui_menu_t::number_of_columns);
    add_int_property(this, "number_of_visible_rows", &gui_menu_t::number_of_visible_rows);
    add_bool_property(this, "use_paging", &gui_menu_t::use_paging);
    add_float_property(this, "elements_x_first", &gui_menu_t::elements_x_first);
    add_float_property(this, "elements_x_grid", &gui_menu_t::elements_x_grid);
    add_float_property(this, "elements_y_first", &gui_menu_t::elements_y_first);
    add_float_property(this, "elements_y_grid", &gui_menu_t::elements_y_grid);
    add_bool_property(this, "ear_automatic", &gui_menu_t::ear_automatic);
}

// Adds the row spacing alone: the grid and colour members belong to gui_menu_t and are registered
// in its factory.
KD_ENTITY_FACTORY(gui_leaderboardscreen_t, gui_menu_t, "Icons\\gui.png") {
    add_float_property(this, "pos_y_delta", &gui_leaderboardscreen_t::pos_y_delta);
}

KD_ENTITY_FACTORY(gui_continuescreen_t, gui_screen_t, "Icons\\gui.png") {
    add_float_property(this, "gameover_waittime", &gui_continuescreen_t::gameover_waittime);
}

KD_ENTITY_FACTORY(gui_creditsscreen_t, gui_screen_t, "Icons\\gui.png") {
    add_float_property(this, "start_offset", &gui_creditsscreen_t::start_offset);
    add_float_property(this, "wait_time", &gui_creditsscreen_t::wait_time);
    add_float_property(this, "end_offset", &gui_creditsscreen_t::end_offset);
    add_float_property(this, "speed", &gui_creditsscreen_t::speed);
    add_float_property(this, "wait_acceleration", &gui_creditsscreen_t::wait_acceleration);
}
