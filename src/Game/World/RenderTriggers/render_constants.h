#pragma once
// Shader inputs driven by scene documents without code. kdr_render_constant_t gives the nodes of its
// parent model a fixed named shader constant; kdr_time_constant_t gives them a constant that runs with
// game time (scrolling, pulsing, cycling materials); kdr_post_constant_t eases the application's
// post-processing settings toward its own values while it is active.
#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Render/model_data.h"

// The one override a render or time constant lends the nodes of a model: the constant's register and
// its value, with room for what the register held while a node draws. The nodes point at it, so a copy
// starts with a list of its own (lent to nobody) and its owner's destruction takes it back, even from a
// model it has been taken away from since.
class constant_override_owner_t {
public:
    constant_override_owner_t() = default;
    constant_override_owner_t(const constant_override_owner_t&) {}
    constant_override_owner_t& operator=(const constant_override_owner_t&) = delete;
    ~constant_override_owner_t() { withdraw(); }

    // The list becomes {constant, value}.
    void set(stringhash constant, const float4& value);
    float4& value() { return block_[0]; }
    // The list for nodes of the model entity's instance; it is withdrawn from that model first when it
    // was lent to another.
    const shader_constant_overrides_t* lend_to(entity_t* model_entity);
    // The nodes that use this list get none.
    void withdraw();

private:
    shader_constant_overrides_t list_;
    float4 block_[2] = {};
    entity_ref_t<entity_t> lent_to_; // the model entity whose nodes may use the list
};

class kdr_render_constant_t : public entity_t {
    KD_ENTITY_CLASS(kdr_render_constant_t)
public:
    // Every qualifying node of the parent model without overrides gets this constant; a node that has
    // some (another constant's, activated first) keeps them.
    void on_activated() override;
    // The parent's nodes that use this constant get none.
    void on_deactivated() override;

    // Reflected.
    stringhash node;      // the parent model's node to affect; 0 for every node
    stringhash constname; // the shader constant
    float4 value{0, 0, 0, 0};

    constant_override_owner_t constant_list;
};

class kdr_time_constant_t : public entity_t {
    KD_ENTITY_CLASS(kdr_time_constant_t)
public:
    // Unpaused; notes the game time and gives every qualifying node this constant, replacing any.
    void on_activated() override;
    // Each component: fmod(multiplier x seconds since activation + offset, modulo), keeping the sign of
    // what it divides; a modulo of 0 does not wrap. Nothing without the application object.
    void update() override;
    void on_deactivated() override;

    // Reflected.
    stringhash node;
    stringhash constname;
    float4 multiplier{1, 1, 1, 1}; // growth per second of game time
    float4 modulo{1, 1, 1, 1};     // wrap period
    float4 offset{0, 0, 0, 0};     // value at activation

    float start_time = 0.0f;
    constant_override_owner_t constant_list;
};

class kdr_post_constant_t : public entity_t {
    KD_ENTITY_CLASS(kdr_post_constant_t)
public:
    // Each driven setting of the application := setting x (1 - speed) + own value x speed, every frame
    // (a share per frame, not per second). Nothing without the application object.
    void update() override;

    // Reflected.
    float bloom_exposure = 1.0f;
    float bloom_intensity = 1.0f;
    float grayscale_mode = 0.0f;
    float image_saturation = 1.0f;
    float image_brightness = 1.0f;
    float blur_saturation = 1.0f;
    float blur_brightness = 1.0f;
    float blur_strength = 1.0f;
    color4f post_color{1, 1, 1, 1};
    float speed = 1.0f; // share of the remaining difference closed per frame
};
