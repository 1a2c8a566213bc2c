#pragma once
// tankoszto_t: keeps one cannon enemy in play, its last direct child of the cannon class (or one derived
// from it), by waking it when it is inactive and restarting it whenever it has left play.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kdr_cannon_t;

class tankoszto_t : public entity_t {
    KD_ENTITY_CLASS(tankoszto_t)
public:
    // Finds its cannon; none leaves it idle.
    void on_activated() override;
    // An inactive cannon is sent "activate", one that has left play is restarted from its activation,
    // and either is then sent "start"; a cannon still fighting is left alone.
    void update() override;

    entity_ref_t<kdr_cannon_t> cannon;
};
