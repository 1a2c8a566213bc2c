/*
 * Turns a light entity into what the renderer reads. The update writes a directional or spot light
 * straight into the render state as the shadow light, so the last one updated wins. For a point
 * light it fills the render object instead, whose draw later appends the stored values to the
 * light table. The object is in the render world from activation to deactivation, and a change of
 * the entity shows only after its next update.
 */
#include "Render/light.h"

#include <algorithm>
#include <cmath>

#include "Core/property_types.h"
#include "Render/light_table.h"
#include "Render/render_state.h"

namespace {

constexpr int32_t lightindex_layer = 0; // LIGHTINDEX is always layer 0
constexpr uint32_t light_layer_count = 4;
constexpr float two_pi = 6.2831855f;
// The flicker divides by the luminance: a black light must not divide by zero.
constexpr float smallest_luminance = 0.00001f;

const char* const light_type_labels[] = {"DIRECTIONAL", "SPOT", "POINT", nullptr};
const char* const light_layer_labels[] = {"LEVEL STATIC", "LEVEL DYNAMIC", "PLAYER", "ENEMY", nullptr};
const range_hint_t intensity_offset_range = {0.0f, 1.0f, 100};

// The factor 0.017453292 is pi / 180: 90 degrees become a half angle of 45 degrees, whose tangent
// is 1.
float tan_half_fov(float degrees) { return std::tan(degrees * 0.017453292f * 0.5f); }

} // namespace

namespace qor3d {

light_t::light_t() { layer_mask = 1u << lightindex_layer; }

void light_t::draw(uint32_t layer) {
    // As unsigned, the -1 of a light that is not a point light becomes a huge number, so one
    // comparison rejects both ends of the range.
    if (uint32_t(light_layer) >= light_layer_count || layer != uint32_t(lightindex_layer))
        return;
    // The dot product gives the squared radius without a root: an X axis of length 3 stores 9 in
    // w.
    const float3& x_axis = world_matrix.axis(0);
    append_light(float4(world_matrix.translation(), dot(x_axis, x_axis)), colour, light_layer);
}

} // namespace qor3d

KD_ENTITY_FACTORY(light_t, entity_t, "Icons\\light.png") {
    add_color4f_property(this, "color", &light_t::color);
    add_color4f_property(this, "ambient", &light_t::ambient);
    add_float_property(this, "fov", &light_t::fov);
    add_float_property(this, "radius", &light_t::radius);
    add_enum_property(this, "light_type", &light_t::light_type, light_type_labels);
    add_enum_property(this, "light_layer", &light_t::light_layer, light_layer_labels);
    add_float_property(this, "intensity_amplitude", &light_t::intensity_amplitude);
    add_float_property(this, "intensity_frequency", &light_t::intensity_frequency);
    add_float_property(this, "intensity_offset", &light_t::intensity_offset, &intensity_offset_range);
}

light_t::light_t(const light_t& o)
    : entity_t(o), activation_time(o.activation_time), color(o.color), ambient(o.ambient), fov(o.fov),
      radius(o.radius), light_type(o.light_type), light_layer(o.light_layer),
      intensity_amplitude(o.intensity_amplitude), intensity_frequency(o.intensity_frequency),
      intensity_offset(o.intensity_offset) {
    object.bounds = o.object.bounds;
    object.sort_value = o.object.sort_value;
    object.layer_mask = o.object.layer_mask;
    object.light_layer = o.object.light_layer;
    object.world_matrix = o.object.world_matrix;
    object.colour = o.object.colour;
}

light_t::~light_t() {
    // The render world was given the address of a member, so the object has to leave before its
    // memory goes.
    if (render_state)
        render_state->render_world.remove_object(&object);
}

void light_t::on_activated() {
    if (!render_state)
        return;
    activation_time = render_state->game_time;
    render_state->render_world.add_object(&object);
}

void light_t::on_deactivated() {
    if (render_state)
        render_state->render_world.remove_object(&object);
}

void light_t::update() {
    // Reset first, so that an entity whose type is no longer point stops lighting: the object may
    // still be in the render world, but its draw rejects -1. The point case sets the real layer
    // again below.
    object.light_layer = -1;
    const float4x4& w = get_world_matrix();
    switch (light_type) {
    case light_directional:
        if (render_state) {
            // A directional light takes row 2 of its matrix, the Z axis, for the position too; its
            // translation plays no part.
            render_state->shadow_light_position = w.row(2);
            render_state->shadow_light_direction = w.row(2);
            render_state->shadow_light_tan_half_angle = tan_half_fov(fov);
        }
        return;
    case light_spot:
        if (render_state) {
            render_state->shadow_light_position = w.row(3);
            render_state->shadow_light_direction = w.row(2);
            render_state->shadow_light_tan_half_angle = tan_half_fov(fov);
        }
        return;
    case light_point:
        break;
    default:
        return;
    }

    const float r = length(w.axis(0));
    const float3& p = w.translation();
    object.bounds.min = {p.x - r, p.y - r, p.z - r};
    object.bounds.max = {p.x + r, p.y + r, p.z + r};
    object.light_layer = light_layer;
    // Alpha 0 leaves the colour as it is, and alpha 0.5 triples it.
    float4 c = color * (4.0f * color.w + 1.0f);
    if (intensity_amplitude > 0.0f) {
        const float luminance = std::max(0.3f * c.x + 0.59f * c.y + 0.11f * c.z, smallest_luminance);
        const float seconds = (render_state ? render_state->game_time : 0.0f) - activation_time;
        const float s = std::sin(two_pi * seconds * intensity_frequency + two_pi * intensity_offset);
        // The sine swings the luminance, and the colour is then scaled by new over old luminance,
        // which keeps its hue. With luminance 0.5 and amplitude 0.25, the peak gives 0.75 and
        // scales the colour by 1.5, the trough gives 0.25 and halves it. The floor of 0 keeps an
        // amplitude above the luminance from making the light negative.
        const float k = std::max(0.0f, s * intensity_amplitude + luminance);
        c = float4(c.x / luminance * k, c.y / luminance * k, c.z / luminance * k, c.w / luminance * k);
    }
    object.colour = c;
    object.world_matrix = w;
}
