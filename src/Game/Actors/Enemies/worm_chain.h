#pragma once
// kdr_kukac_t: turns a chain of bones of its parent enemy's model ("<bone_name>0", "<bone_name>1",
// ...) into a trailing body. The first bone sits at the enemy, every following one is dragged behind
// its predecessor at its rest distance, its orientation easing along, and the enemy's hit spheres ride
// on the chain so every segment can be shot. Under anything but an enemy it does nothing.
#include <string>
#include <vector>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kelodrav_enemy_t;

class kdr_kukac_t : public entity_t {
    KD_ENTITY_CLASS(kdr_kukac_t)
public:
    // The parent's model back in its rest pose, the chain collected and moved onto the enemy.
    void on_activated() override;
    // The head on the enemy, the rest dragged along, the bounds and the hit spheres after them.
    void update() override;

    // Reflected.
    std::string bone_name; // the prefix of the bone names

    // Node indices of the parent enemy's own model, in chain order; the rest distance from segment
    // i - 1 to segment i at i - 1; each segment's world position.
    std::vector<uint32_t> segments;
    std::vector<float> segment_lengths;
    std::vector<float3> segment_positions;

private:
    // The parent when it is an enemy; null otherwise.
    kelodrav_enemy_t* enemy() const;
    // Local matrices from the world matrices, the hit spheres onto the segments.
    void apply_to_model(kelodrav_enemy_t& e);
};
