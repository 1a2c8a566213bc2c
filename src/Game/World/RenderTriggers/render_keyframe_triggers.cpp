/*
 * Writes the application's render settings from trigger entities. The five apply() overrides share
 * one path: same_class() checks the application and both keyframes and hands back typed pointers,
 * then blend() mixes the fields by t, except for switches, which the from keyframe alone decides.
 * The bloom pulse runs on time instead: fire() sets its clock to 0, update() advances it and
 * pulse_weight() turns it into a pull on the bloom settings. That pull starts from whatever the
 * settings hold at that moment.
 */
#include "Game/World/RenderTriggers/render_keyframe_triggers.h"

#include "App/application.h"
#include "Core/Math/math_helpers.h"
#include "Core/property_types.h"

namespace {

// The order follows the values of shadow_type_t, so a new type needs its label at the same index,
// before the closing null.
const char* const shadow_type_labels[] = {"OFF", "WORLD FIXED", "WORLD TIGHT", nullptr};

// t is not clamped: 0 gives from, 1 gives to, and values outside that range extrapolate.
float blend(float from, float to, float t) { return from * (1.0f - t) + to * t; }
float4 blend(const float4& from, const float4& to, float t) { return from * (1.0f - t) + to * t; }

// The factor runs from 1 at alpha 0, through 2 at alpha 0.25, to 5 at alpha 1, so alpha acts as a
// brightness boost here.
float4 alpha_weighted(const color4f& c) { return c * (4.0f * c.w + 1.0f); }

// Both keyframes as the applying class; false (nothing applied) when either is of another class.
template <class T>
bool same_class(const T* self, kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, T*& f, T*& t) {
    // The class indices must be equal, so a derived class is refused too; this is what makes the
    // static casts below valid. On false, f and t are left unset and the caller has to return
    // without reading them. On true, application is known to exist.
    const uint32_t c = self->class_index();
    if (!application || !from || !to || from->class_index() != c || to->class_index() != c)
        return false;
    f = static_cast<T*>(from);
    t = static_cast<T*>(to);
    return true;
}

} // namespace

KD_ENTITY_FACTORY(kdr_fog_trigger_t, kdr_keyframe_trigger_t, "Icons\\fog.png") {
    add_color4f_property(this, "fog_color", &kdr_fog_trigger_t::fog_color);
    add_float2_property(this, "fog_planes", &kdr_fog_trigger_t::fog_planes);
    add_float_property(this, "volumetric_b", &kdr_fog_trigger_t::volumetric_b);
    add_float_property(this, "volumetric_c", &kdr_fog_trigger_t::volumetric_c);
}

KD_ENTITY_FACTORY(kdr_light_trigger_t, kdr_keyframe_trigger_t, "Icons\\trigger.png") {
    add_color4f_property(this, "color", &kdr_light_trigger_t::color);
    add_color4f_property(this, "ambient", &kdr_light_trigger_t::ambient);
    add_float_property(this, "caustics_scale", &kdr_light_trigger_t::caustics_scale);
    add_float_property(this, "caustics_strength", &kdr_light_trigger_t::caustics_strength);
}

KD_ENTITY_FACTORY(kdr_bloom_trigger_t, kdr_keyframe_trigger_t, "Icons\\bloom.png") {
    add_float_property(this, "exposure", &kdr_bloom_trigger_t::exposure);
    add_float_property(this, "intensity", &kdr_bloom_trigger_t::intensity);
}

KD_ENTITY_FACTORY(kdr_mirrorlevel_trigger_t, kdr_keyframe_trigger_t, "Icons\\trigger.png") {
    add_bool_property(this, "mirror_on", &kdr_mirrorlevel_trigger_t::mirror_on);
    add_float_property(this, "mirror_level", &kdr_mirrorlevel_trigger_t::mirror_level);
}

KD_ENTITY_FACTORY(kdr_shadow_trigger_t, kdr_keyframe_trigger_t, "Icons\\trigger.png") {
    add_enum_property(this, "shadow_type", &kdr_shadow_trigger_t::shadow_type, shadow_type_labels);
    add_float3_property(this, "shadow_planes", &kdr_shadow_trigger_t::shadow_planes);
}

KD_ENTITY_FACTORY(kdr_az_igazi_bloom_trigger_t, kdr_trigger_t, "Icons\\bloom.png") {
    add_float_property(this, "flash_duration", &kdr_az_igazi_bloom_trigger_t::flash_duration);
    add_float_property(this, "exposure", &kdr_az_igazi_bloom_trigger_t::exposure);
    add_float_property(this, "intensity", &kdr_az_igazi_bloom_trigger_t::intensity);
}

void kdr_fog_trigger_t::apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) {
    kdr_fog_trigger_t *a, *b;
    if (!same_class(this, from, to, a, b))
        return;
    application->fog_color = blend(a->fog_color, b->fog_color, t);
    application->fog_planes[0] = blend(a->fog_planes.x, b->fog_planes.x, t);
    application->fog_planes[1] = blend(a->fog_planes.y, b->fog_planes.y, t);
    application->volumetric_b = blend(a->volumetric_b, b->volumetric_b, t);
    application->volumetric_c = blend(a->volumetric_c, b->volumetric_c, t);
}

void kdr_light_trigger_t::apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) {
    kdr_light_trigger_t *a, *b;
    if (!same_class(this, from, to, a, b))
        return;
    // Weighting has to precede the blend. Halfway between a component of 1 with alpha 0 and one of
    // 0 with alpha 1 this gives 0.5; blending first would give 0.5 at alpha 0.5, a factor of 3,
    // and so 1.5.
    application->light_color = blend(alpha_weighted(a->color), alpha_weighted(b->color), t);
    application->ambient_color = blend(alpha_weighted(a->ambient), alpha_weighted(b->ambient), t);
    application->caustics_scale = blend(a->caustics_scale, b->caustics_scale, t);
    application->caustics_strength = blend(a->caustics_strength, b->caustics_strength, t);
}

void kdr_bloom_trigger_t::apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) {
    kdr_bloom_trigger_t *a, *b;
    if (!same_class(this, from, to, a, b))
        return;
    application->bloom_exposure = blend(a->exposure, b->exposure, t);
    application->bloom_intensity = blend(a->intensity, b->intensity, t);
}

void kdr_mirrorlevel_trigger_t::apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) {
    (void)t;
    kdr_mirrorlevel_trigger_t *a, *b;
    if (!same_class(this, from, to, a, b))
        return;
    // The level switches when the from keyframe changes. Blending toward no_mirror_level would
    // give enormous heights on the way, about 1.7e38 at the midpoint.
    application->mirror_level = a->mirror_on ? a->mirror_level : no_mirror_level;
}

void kdr_shadow_trigger_t::apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) {
    kdr_shadow_trigger_t *a, *b;
    if (!same_class(this, from, to, a, b))
        return;
    // The type is a discrete choice and cannot be mixed, while the planes keep moving between the
    // keyframes even if their types differ.
    application->shadow_type = a->shadow_type;
    application->shadow_planes[0] = blend(a->shadow_planes.x, b->shadow_planes.x, t);
    application->shadow_planes[1] = blend(a->shadow_planes.y, b->shadow_planes.y, t);
    application->shadow_planes[2] = blend(a->shadow_planes.z, b->shadow_planes.z, t);
}

void kdr_az_igazi_bloom_trigger_t::on_activated() {
    kdr_trigger_t::on_activated();
    // Drops a pulse left over from an earlier activation, which would otherwise carry on from
    // where it stopped.
    pulse_time = -1.0f;
}

float kdr_az_igazi_bloom_trigger_t::pulse_weight(float time) const {
    // A duration of zero or less always ends here, so the division below never sees it. Written as
    // a negated test, it also turns away NaN.
    if (!(time >= 0.0f && time < flash_duration))
        return 0.0f;
    const float u = 2.0f * time / flash_duration;
    // A triangle that peaks at half the duration, which smoothstep then rounds off. With a
    // duration of 2, a time of 0.5 gives u = 0.5 and v = 0.5, and a time of 1.5 gives u = 1.5 and
    // again v = 0.5.
    const float v = time < flash_duration / 2.0f ? u : 2.0f - u;
    return smoothstep(v);
}

void kdr_az_igazi_bloom_trigger_t::update() {
    // The trigger goes first, so if this call fires it, the pulse takes its first step in the same
    // update.
    kdr_trigger_t::update();
    if (!(pulse_time >= 0.0f))
        return;
    pulse_time += stage_scaled_dt();
    // The end is tested before anything is written, so the step that reaches the duration leaves
    // the bloom settings untouched.
    if (pulse_time >= flash_duration) {
        pulse_time = -1.0f;
        return;
    }
    if (!application)
        return;
    const float w = pulse_weight(pulse_time);
    // With a peak of 3, a current value of 1 and a weight of 0.5, the result is 2. No earlier
    // value is saved, so the return to normal relies on something else writing the settings each
    // frame; otherwise the steps build on each other.
    application->bloom_exposure = exposure * w + application->bloom_exposure * (1.0f - w);
    application->bloom_intensity = intensity * w + application->bloom_intensity * (1.0f - w);
}
