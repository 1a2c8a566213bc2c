#pragma once
// kdr_collider_t: the base of the invisible shapes that make a thing solid for the game. It keeps the
// ships out, hurts them on contact, takes player fire and passes the damage to the enemy it belongs
// to, and announces contacts by sending a message to named entities. It is in the stage's collider
// registry exactly while active. The shapes answer three tests that the stage and the secondary
// weapons ask; the base answers no to each.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/matrix.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kelodrav_player_t;

class kdr_collider_t : public entity_t {
    KD_ENTITY_CLASS(kdr_collider_t)
public:
    // Leaves the stage's registry when still in it.
    ~kdr_collider_t() override;

    // Joins the stage's registry, which stores the collider's index in it.
    void on_activated() override;
    // Leaves the registry (its last collider takes this one's place); the index becomes -1.
    void on_deactivated() override;

    // Does a world sphere touch the shape? No flag is consulted.
    virtual bool touches_sphere(const float3& centre, float radius);
    // The parameter in [0, 1] along from -> to at which a sphere of that radius first touches the
    // shape, or -1 for no contact.
    virtual float cast_segment(const float3& from, const float3& to, float radius);
    // Does the shape's playfield footprint overlap the rectangle (touching edges count)?
    virtual bool overlaps_playfield_rect(const float2& min, const float2& max);

    // `message` to each receiver in order: the first entity of that name in the current stage; a name
    // that finds none is skipped. Nothing when `message` is 0.
    void send_hit_message();

    int32_t scene_index = -1; // in the stage's collider registry; -1 while not registered
    bool contact = false;     // this frame's contact: a ship touched, or fire counted as a contact

    // Reflected.
    uint8_t player_collider = 1;      // ships are pushed out; the stage's point query asks only these
    uint8_t bullet_collider = 1;      // player fire hits the shape; the stage's segment query asks only these
    uint8_t enemybullet_collider = 0; // enemy bullets die on the shape
    uint8_t kellebulletmessage = 0;   // player fire that hits counts as a contact for the message
    float damage = 0.0f;              // time taken from a touching ship
    stringhash message;
    std::vector<std::string> receivers;
    float vulnerability_multiplier = 0.0f; // on player-fire damage to the enemy; 0 makes the shape armour

protected:
    // Player-fire damage times the multiplier to the first enemy among the ancestors (not silent,
    // cause 0, kill bits 1); nothing without one, or when the multiplier or the damage is not above 0.
    void damage_enemy_ancestor(float fire_damage);
};

// Shared by the shapes.

// The flight-plane position of a ship whose world position is `world`, the inverse of its placement:
// the offset from the camera's eye point on the two first axes of the engine's view, over the camera
// distance. False without a camera.
bool flight_plane_position(const float3& world, float2& out);
// Moves the ship's world position along d (ship minus shape) until that distance is `reach`; a ship
// exactly at the shape's centre goes up the flight plane (the engine view's Y axis). The flight-plane
// position is derived again, unclamped.
void push_ship_out(kelodrav_player_t& ship, const float3& d, float reach);
