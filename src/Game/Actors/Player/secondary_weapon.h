#pragma once
// kdr_secondary_weapon_t: the base of the ship's special attacks (sub-weapons). The ship picks one
// holder of its "secondary" child, whose first child is the weapon, and drives it through the five
// operations below (kelodrav_player_t::update_secondary, in secondary_weapon.cpp): one press spends
// one charge of the run's pool and starts the weapon, which holds until it says it is over or the
// ship loses control. The weapon follows its holder upright to the screen. The kinds (blasts,
// missiles, drones, laser, blade) replace the operations; this base starts nothing and is over at once.
#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class control_bindings_t;
class kelodrav_player_t;

// One device pressed its sub-weapon button this frame while neither of the other two holds its own:
// a press on one device while another still holds is no new press.
bool any_press_alone(const control_bindings_t& gamepad, const control_bindings_t& mouse,
                     const control_bindings_t& keyboard);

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

    // The most clones one start spawns, however large the counts its document gives (bomblets,
    // missiles): as a bullet pool takes at most so many bullets.
    static constexpr int32_t max_clones_per_start = 65536;

    // Reflected.
    stringhash sound_effect; // the stage sound entity played when it starts
    uint8_t suspendable = 0; // cut short by a loss of control, it restarts by itself, free, when control returns

    entity_ref_t<kelodrav_player_t> owner;
    // Finished because control was lost: a suspendable weapon restarts by itself, and the restart of
    // any weapon costs no charge. The rewind's snapshot copies this plain byte; only the stage's
    // update writes it.
    bool interrupted = false;
};
