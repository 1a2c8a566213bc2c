#pragma once
// Lights in scene documents. A directional or spot light sets the application's one scene light (the
// shadow light); a point light is a render object in the LIGHTINDEX layer that appends itself to the
// frame's light table, from which the render queue lights the items it draws. A point light may
// flicker: its brightness follows a sine of the game time.
#include <cstdint>

#include "Core/Math/matrix.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Render/render_world.h"

namespace qor3d {

class light_t : public renderobject_t {
public:
    light_t();

    // In LIGHTINDEX only, and only for light layers 0 to 3: position (translation, with the squared
    // length of the X axis as the radius squared), colour and light layer into the light table.
    void draw(uint32_t layer) override;

    // -1 while the entity is not a point light; else its light layer.
    int32_t light_layer = 0;
    // The entity's world matrix: the X axis's length is the radius, the translation the position.
    float4x4 world_matrix = float4x4::identity_matrix();
    // After the brightness and flicker terms.
    float4 colour;
};

} // namespace qor3d

enum light_type_t : int32_t { light_directional = 0, light_spot = 1, light_point = 2 };

class light_t : public entity_t {
    KD_ENTITY_CLASS(light_t)
public:
    light_t() = default;
    // Copies the render object's fields and the light's; never the render-world registration.
    light_t(const light_t& other);
    // Leaves the render world when still in it.
    ~light_t() override;

    void on_activated() override;
    void update() override;
    void on_deactivated() override;

    qor3d::light_t object;
    float activation_time = 0.0f; // game time of the last activation, the flicker's phase origin

    // Reflected.
    color4f color{1, 1, 1, 0}; // alpha brightens: the colour is scaled by 4 x alpha + 1
    color4f ambient;           // kept for tools; the renderer does not read it
    float fov = 90.0f;         // degrees; the shadow projection's cone
    float radius = 0.0f;       // kept for tools; the radius comes from the world matrix
    int32_t light_type = light_directional;
    int32_t light_layer = 0;   // "LEVEL STATIC", "LEVEL DYNAMIC", "PLAYER", "ENEMY"
    float intensity_amplitude = 0.0f;
    float intensity_frequency = 0.0f; // cycles per second
    float intensity_offset = 0.0f;    // fraction of a cycle
};
