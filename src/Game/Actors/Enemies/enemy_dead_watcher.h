#pragma once
// kdr_on_enemy_dead_t watches a list of named enemies and, once every one of them is dead, sends a
// message to a list of named entities after a delay.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Json/json_value.h"

class kelodrav_enemy_t;

class kdr_on_enemy_dead_t : public entity_t {
    KD_ENTITY_CLASS(kdr_on_enemy_dead_t)
public:
    // The modes it works in.
    enum watch_type_t : int32_t { watch_story = 0, watch_arcade = 1, watch_both = 2, watch_boss_attack = 3 };
    enum watch_state_t : int32_t { watching = 0, delaying = 1, done = 2 };

    // Starts watching the named enemies of the stage; outside its modes it deactivates itself.
    void on_activated() override;
    // Waits until every watched enemy is active and dead, then for the delay in the stage's scaled time,
    // then sends the message once.
    void update() override;

    // Reflected.
    int32_t type = watch_both;
    std::vector<std::string> enemies_eager_to_die;
    stringhash message;
    json_object_t message_param;
    std::vector<std::string> message_recipients;
    float delay = 0.0f;

    // Saved with the rewind snapshots; only the stage update writes them.
    int32_t watch_state = watching;
    float delay_left = 0.0f;
    // By id: an enemy that is deleted counts as one that is not active, and holds the watcher back.
    std::vector<entity_ref_t<kelodrav_enemy_t>> watched;
};
