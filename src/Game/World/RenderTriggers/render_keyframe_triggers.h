#pragma once
// The look of a stage along its camera path: five keyframe trigger classes, each owning a group of the
// application's render settings (fog, light colours, bloom, the mirror plane's height, shadows), which
// the stage blends between the keyframes before and after the camera every frame. A sixth,
// kdr_az_igazi_bloom_trigger_t, is a plain trigger that plays a short bloom pulse when it fires.
// Without the application object nothing is written.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Game/World/CameraTriggers/trigger.h"

// The mirror level that means no mirror plane: the largest finite float.
constexpr float no_mirror_level = 3.4028235e38f;

class kdr_fog_trigger_t : public kdr_keyframe_trigger_t {
    KD_ENTITY_CLASS(kdr_fog_trigger_t)
public:
    void apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) override;

    // Reflected.
    color4f fog_color{1, 1, 1, 0};
    float2 fog_planes{0, 1}; // near and far
    float volumetric_b = 0.0f;
    float volumetric_c = 0.0f;
};

class kdr_light_trigger_t : public kdr_keyframe_trigger_t {
    KD_ENTITY_CLASS(kdr_light_trigger_t)
public:
    // Each keyframe's colours weighted by their own alpha, x (4a + 1), before the blend.
    void apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) override;

    // Reflected.
    color4f color{1, 1, 1, 0};
    color4f ambient{0, 0, 0, 0};
    float caustics_scale = 0.005f;
    float caustics_strength = 0.0f;
};

class kdr_bloom_trigger_t : public kdr_keyframe_trigger_t {
    KD_ENTITY_CLASS(kdr_bloom_trigger_t)
public:
    void apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) override;

    // Reflected.
    float exposure = 1.0f;
    float intensity = 1.0f;
};

class kdr_mirrorlevel_trigger_t : public kdr_keyframe_trigger_t {
    KD_ENTITY_CLASS(kdr_mirrorlevel_trigger_t)
public:
    // Not blended: the earlier keyframe's level, or no mirror plane when it has none.
    void apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) override;

    // Reflected.
    uint8_t mirror_on = 0;
    float mirror_level = 0.0f;
};

class kdr_shadow_trigger_t : public kdr_keyframe_trigger_t {
    KD_ENTITY_CLASS(kdr_shadow_trigger_t)
public:
    enum shadow_type_t : int32_t { shadow_off = 0, shadow_world_fixed = 1, shadow_world_tight = 2 };

    // The earlier keyframe's shadow type; the planes blended.
    void apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) override;

    // Reflected.
    int32_t shadow_type = shadow_world_tight;
    float3 shadow_planes{0, 800, 1000};
};

class kdr_az_igazi_bloom_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_az_igazi_bloom_trigger_t)
public:
    // Keeps running after a delayed fire: the pulse is its own update.
    kdr_az_igazi_bloom_trigger_t() { deactivate_after_delayed_fire = false; }
    kdr_az_igazi_bloom_trigger_t(const kdr_az_igazi_bloom_trigger_t&) = default;

    // The trigger's arming; no pulse.
    void on_activated() override;
    // The trigger's update, then, while a pulse runs, one step of it in scaled stage time: the bloom
    // settings drawn toward the peak values by a weight that rises smoothly to 1 at half the duration and
    // falls back to 0.
    void update() override;
    // Starts the pulse, from the beginning when one runs.
    void fire() override { pulse_time = 0.0f; }
    // The pulse's weight at a time into it, 0 outside it.
    float pulse_weight(float time) const;

    // Reflected.
    float flash_duration = 1.0f; // seconds
    float exposure = 1.0f;       // bloom exposure at the peak
    float intensity = 0.0f;      // bloom intensity at the peak

    float pulse_time = -1.0f; // seconds into the pulse; -1 when none runs
};
