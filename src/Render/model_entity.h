#pragma once
// Model entities. model_t shows a model instance, bound by name from the document, in the render world
// while it is active, keeps its root node on the entity's world matrix and plays and cross-fades the
// model's animations on messages; the game's ships, enemies and doors derive from it. modelanim_t is a
// child that plays one named animation of its parent model_t when it becomes active. Animation time
// runs on the game clock scaled by the stage's enemy time scale, so slowing enemies slows every model.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Render/model_data.h"

// Animation states.
enum model_anim_state_t : int8_t { model_anim_stopped = 0, model_anim_playing = 1, model_anim_fading = 2 };

// The seconds an animation advances in one update: the fixed step, times the stage's enemy time scale
// (1 outside a stage).
float model_animation_step();

class model_t : public entity_t {
    KD_ENTITY_CLASS(model_t)
public:
    model_t() = default;
    // Copies the fields and the instance, which stays outside any render list.
    model_t(const model_t& other);
    // Leaves the render list when still in it.
    ~model_t() override;

    void on_activated() override;
    void update() override;
    void on_deactivated() override;
    // "animate" and "set anim frame"; the rest goes to the entity. Returns 0.
    int handle_message(const stringhash& message, message_params_t* params) override;
    model_data_t* get_model_nodes() override { return &model; }

    stringhash animation_a; // playing; 0 for none
    float rate = 1.0f;      // multiplies the time step while playing (not while fading)
    float time_a = 0.0f;
    bool loop_a = false;
    stringhash animation_b; // fading in
    float time_b = 0.0f;
    bool loop_b = false;
    float blend_duration = 0.0f;
    float blend_elapsed = 0.0f;
    int8_t state = model_anim_stopped;
    // The entity's world_version at the last transform update.
    uint32_t last_world_change = 0xFFFFFFFFu;

    // Reflected.
    model_data_t model;           // "object"
    uint8_t is_static = 1;        // kept for tools; the renderer does not read it
    float grayscaleness_in_foreground = 1.0f;
};

class modelanim_t : public entity_t {
    KD_ENTITY_CLASS(modelanim_t)
public:
    void on_activated() override;
    void update() override;
    // "animate"; the rest goes to the entity. Returns 0.
    int handle_message(const stringhash& message, message_params_t* params) override;

    stringhash animation_a;
    float time_a = 0.0f;
    bool loop_a = false;
    stringhash animation_b;
    float time_b = 0.0f;
    bool loop_b = false;
    float blend_duration = 0.0f;
    float blend_elapsed = 0.0f;
    int8_t state = model_anim_stopped;

    // Reflected.
    stringhash anim_name;
    float anim_rate = 0.0f; // read and copied; playback does not use it
    uint8_t anim_loop = 0;

private:
    // The parent's instance when the parent is a model_t (or derives from it); else null.
    model_data_t* parent_model() const;
};
