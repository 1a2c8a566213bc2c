#pragma once
// qor_path_t: a node of the scene tree that carries one path (a natural spline) and says in which space
// its keys are given. It does nothing itself: path movers, the debris stream and other path followers
// find it in the tree and evaluate its spline.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/World/CameraTriggers/natural_spline.h"

class qor_path_t : public entity_t {
    KD_ENTITY_CLASS(qor_path_t)
public:
    // The straight line from (0, 0, 0) at time 0 to (10, 0, 0) at time 1; a document without keys keeps it.
    qor_path_t();

    // Reflected.
    natural_spline_t path;
    uint8_t screen_relative = 0;           // keys in the main camera's virtual3d space, following the camera
    uint8_t world_absolute_pathpoints = 1; // keys in world space; else relative to this entity's world matrix
};
