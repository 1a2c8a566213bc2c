#pragma once
// kdr_tracer_entity_t: lays a ribbon behind its own moving position. Asked to stop, it adds no more
// points and lets the trail age for 30 frames, during which it reports itself unfinished.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/Actors/Bullets/tracer.h"

class kdr_tracer_entity_t : public entity_t {
    KD_ENTITY_CLASS(kdr_tracer_entity_t)
public:
    // Frames of the wind-down after a stop request.
    static constexpr int8_t wind_down_frames = 30;

    // Lists the ribbon in the render world and sets it up from the properties; emitting.
    void on_activated() override;
    // Adds the entity's position (in the camera's virtual3d space when screen relative) while emitting,
    // counts the wind-down, and ages the ribbon by 1/60 s.
    void update() override;
    // Takes the ribbon out of the render world.
    void on_deactivated() override;
    // No more points; the wind-down starts.
    void request_stop() override;
    // Finished while emitting and once the wind-down has run out, not during it.
    bool is_finished() override;

    // The set-up block that activation hands the ribbon.
    kdr_tracer_params_t tracer_params() const;

    // Reflected. Documents always give the tile, frame and speed values; these stand in otherwise.
    float width = 1.0f;
    float node_lifespan = 1.0f;
    float section_length = 1.0f;
    stringhash texture;
    uint8_t screen_relative = 0;
    float tile_per_section = 1.0f;
    int32_t animframe_count = 1;
    float anim_speed = 1.0f;
    int32_t anim_start_frame = 0;
    float fade_in_percentage = 0.0f;

    int8_t countdown = -1; // -1 while emitting, then 30 down to 0
    kdr_tracer_t tracer;
};
