#pragma once
// kdr_box_collider_t: an oriented box centred on the entity's origin and turned and scaled with its
// world matrix, for walls, hulls and gates. Unlike the spheres it can crush a ship against the left
// edge of the screen, enemy bullets can die on it, and the stage tests player bullets along their
// path through it.
#include "Game/World/Collision/collider.h"

class kdr_box_collider_t : public kdr_collider_t {
    KD_ENTITY_CLASS(kdr_box_collider_t)
public:
    // Once per stage frame while play is active: touching ships are pushed out through the nearest
    // face (held inside the ship's horizontal screen limits, crushed at the left one) and hurt; player
    // and enemy bullets crossing the box die; a contact sends the hit message once.
    void update() override;

    bool touches_sphere(const float3& centre, float radius) override;
    // The segment as a line, whatever the radius: its entry parameter, 0 from inside; -1 unless
    // `bullet_collider` is set.
    float cast_segment(const float3& from, const float3& to, float radius) override;
    // The footprint is the square around the projected centre whose half side is the largest half
    // extent's playfield size, so a long thin box covers a square as wide as its length.
    bool overlaps_playfield_rect(const float2& min, const float2& max) override;

    // Reflected: half extents along the local axes.
    float3 extent{30.0f, 30.0f, 30.0f};

private:
    void touch_ships(const float4x4& m);
};

// tan(fov / 2) x 21 / 9 at the application's field of view: a ship's horizontal screen limit, in
// flight-plane units per camera distance (not the camera's focal distance).
float horizontal_screen_factor();
