#pragma once
// kdr_sphere_collider_t: a shape made of spheres in the entity's local space (centres follow its world
// matrix, radii are not scaled), tested in the world or, with `_3d` clear, in the 2D playfield after
// projecting every sphere through the main camera. Player fire is always tested in the playfield.
#include "Core/Math/sphere.h"
#include "Core/property_types.h"
#include "Game/World/Collision/collider.h"

class kdr_sphere_collider_t : public kdr_collider_t {
    KD_ENTITY_CLASS(kdr_sphere_collider_t)
public:
    // Once per stage frame while play is active: ships touching a sphere are pushed out and hurt, each
    // sphere asks the stage for the player fire it takes, and a contact sends the hit message once.
    void update() override;

    bool touches_sphere(const float3& centre, float radius) override;
    // The smallest first-contact parameter over the spheres; in the playfield, the projected sweep's
    // parameter taken back along the segment with perspective-correct interpolation. -1 unless
    // `bullet_collider` is set.
    float cast_segment(const float3& from, const float3& to, float radius) override;
    // Each sphere's footprint is the square around its projected circle.
    bool overlaps_playfield_rect(const float2& min, const float2& max) override;

    float3 world_centre(const sphere_t& s);

    // Reflected.
    uint8_t _3d = 1; // world tests; clear: playfield tests
    prop_array_t<sphere_t> spheres;

private:
    void touch_ships();
    float cast_in_playfield(const float3& from, const float3& to, float radius);
};
