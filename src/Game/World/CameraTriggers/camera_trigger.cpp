/*
 * Exposes the trigger's five floats as named properties and, on firing, hands itself to the camera
 * by reference; the camera copies the values into its own blend state, so the trigger need not
 * outlive the blend.
 */
#include "Game/World/CameraTriggers/camera_trigger.h"

#include "Core/property_types.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

KD_ENTITY_FACTORY(camera_trigger_t, kdr_trigger_t, "Icons\\trigger.png") {
    add_float_property(this, "vel", &camera_trigger_t::vel);
    add_float_property(this, "time", &camera_trigger_t::time);
    add_float_property(this, "vertical_size_multiplier", &camera_trigger_t::vertical_size_multiplier);
    add_float_property(this, "horizontal_size_multiplier", &camera_trigger_t::horizontal_size_multiplier);
    add_float_property(this, "game_speed", &camera_trigger_t::game_speed);
}

void camera_trigger_t::fire() {
    if (current_camera)
        current_camera->apply_camera_trigger(*this);
}
