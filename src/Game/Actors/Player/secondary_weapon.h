#pragma once
// kdr_secondary_weapon_t: the base of the ship's special attacks (sub-weapons). The ship picks one
// holder of its "secondary" child, whose first child is the weapon, and drives it through the five
// operations below; the weapon follows its holder upright to the screen. The kinds (blasts, missiles,
// drones, laser, blade) replace the operations; this base starts nothing and is over at once.
#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kelodrav_player_t;

class kdr_secondary_weapon_t : public entity_t {
    KD_ENTITY_CLASS(kdr_secondary_weapon_t)
public:
    // The owner: the nearest ancestor whose class is exactly the ship's; not interrupted.
    void on_activated() override;
    // Takes the holder's position and depth axis, kept upright to the screen: X the camera's Y axis
    // across the depth axis, Y the depth axis across X. Nothing without a parent or a camera.
    void update() override;
    void on_deactivated() override {}

    // A press started the weapon (the ship has spent its charge).
    virtual void on_start() {}
    // Every frame while it runs, the first in the frame it starts; false ends it.
    virtual bool on_hold() { return false; }
    virtual void on_finish() {}
    // Every frame while the ship has lost control.
    virtual void on_abort() {}
    // The damage it deals this frame to a playfield circle.
    virtual float damage_at(const float2& point, float radius);

    // Reflected.
    stringhash sound_effect; // the stage sound entity played when it starts
    uint8_t suspendable = 0; // cut short by a loss of control, it restarts by itself, free, when control returns

    entity_ref_t<kelodrav_player_t> owner;
    bool interrupted = false; // finished because control was lost
};
