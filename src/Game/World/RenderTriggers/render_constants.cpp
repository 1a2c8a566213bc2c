/*
 * Feeds shader constants and post-processing settings from entities. The first two classes keep a
 * value in a constant_override_owner_t and point the parent model's nodes at its list, so set()
 * has to run before lend_to(), and withdraw() detaches the nodes again. The list refers to the
 * value's storage, which lets the time constant rewrite the value each update without visiting the
 * nodes. The third class touches no model: it moves the application's settings, and nothing here
 * puts them back when it stops.
 */
#include "Game/World/RenderTriggers/render_constants.h"

#include <cmath>

#include "App/application.h"
#include "Core/property_types.h"
#include "Render/shader_constants.h"

namespace {

// The parent's model instance; null under a parent that is not a model.
model_data_t* parent_model(const entity_t& e) { return e.parent ? e.parent->get_model_nodes() : nullptr; }

bool qualifies(const model_node_t& n, stringhash node) { return node.value == 0 || n.name == node; }

// The remainder with the sign of x; a period of 0 leaves x as it is (it would be NaN).
float wrap(float x, float period) { return period != 0.0f ? std::fmod(x, period) : x; }

float ease(float setting, float own, float s) { return setting * (1.0f - s) + own * s; }

} // namespace

// ---- constant_override_owner_t

void constant_override_owner_t::set(stringhash constant, const float4& v) {
    block_[0] = v;
    // Assigning instead of appending keeps exactly one entry however often the owner is activated.
    // The entry points at block_, so later writes through value() reach the nodes without another
    // call here.
    list_.assign(1, {qorrender::register_constant(constant, 1), block_});
}

const shader_constant_overrides_t* constant_override_owner_t::lend_to(entity_t* model_entity) {
    // Only one borrower is remembered. Nodes of the previous model have to let go before it is
    // forgotten, or they would keep a pointer into this object after its destruction. Lending to
    // the same model again leaves its nodes as they are.
    if (lent_to_.get() != model_entity)
        withdraw();
    lent_to_ = entity_ref_t<entity_t>(model_entity);
    return &list_;
}

void constant_override_owner_t::withdraw() {
    // The model is found through the stored reference, not through the entity's parent, which may
    // have changed since the list was lent.
    entity_t* e = lent_to_.get();
    model_data_t* model = e ? e->get_model_nodes() : nullptr;
    if (!model)
        return;
    // Comparing list addresses spares nodes that another constant has taken over in the meantime.
    for (model_node_t& n : model->nodes)
        if (n.overrides == &list_)
            n.overrides = nullptr;
}

// ---- kdr_render_constant_t

KD_ENTITY_FACTORY(kdr_render_constant_t, entity_t, nullptr) {
    add_stringhash_property(this, "node", &kdr_render_constant_t::node);
    add_stringhash_property(this, "constname", &kdr_render_constant_t::constname);
    add_float4_property(this, "value", &kdr_render_constant_t::value);
}

void kdr_render_constant_t::on_activated() {
    constant_list.set(constname, value);
    model_data_t* model = parent_model(*this);
    if (!model)
        return;
    const shader_constant_overrides_t* list = constant_list.lend_to(parent);
    // The loop does not stop at the first match, so nodes that share a name all get the constant.
    // An empty list counts as no overrides and is replaced.
    for (model_node_t& n : model->nodes)
        if (qualifies(n, node) && (!n.overrides || n.overrides->empty()))
            n.overrides = list;
}

void kdr_render_constant_t::on_deactivated() { constant_list.withdraw(); }

// ---- kdr_time_constant_t

KD_ENTITY_FACTORY(kdr_time_constant_t, entity_t, nullptr) {
    add_stringhash_property(this, "node", &kdr_time_constant_t::node);
    add_stringhash_property(this, "constname", &kdr_time_constant_t::constname);
    add_float4_property(this, "multiplier", &kdr_time_constant_t::multiplier);
    add_float4_property(this, "modulo", &kdr_time_constant_t::modulo);
    add_float4_property(this, "offset", &kdr_time_constant_t::offset);
}

void kdr_time_constant_t::on_activated() {
    flags &= ~entity_flag_paused;
    start_time = application ? application->game_time : 0.0f;
    float4 v;
    // This is the formula of update() with no time elapsed, so a node drawn before the first
    // update already has its starting value: offset 2.5 with modulo 1 starts at 0.5.
    for (int i = 0; i < 4; ++i)
        v[i] = wrap(offset[i], modulo[i]);
    constant_list.set(constname, v);
    model_data_t* model = parent_model(*this);
    if (!model)
        return;
    const shader_constant_overrides_t* list = constant_list.lend_to(parent);
    // Unlike the render constant, this takes over nodes that already have a list, so the time
    // constant activated last wins.
    for (model_node_t& n : model->nodes)
        if (qualifies(n, node))
            n.overrides = list;
}

void kdr_time_constant_t::update() {
    if (!application)
        return;
    const float d = application->game_time - start_time;
    float4& v = constant_list.value();
    // With multiplier 2, offset 0.5 and modulo 1, 1.4 seconds give 3.3, which wraps to 0.3. With
    // multiplier -2 they give -2.3, which wraps to -0.3.
    for (int i = 0; i < 4; ++i)
        v[i] = wrap(multiplier[i] * d + offset[i], modulo[i]);
}

void kdr_time_constant_t::on_deactivated() { constant_list.withdraw(); }

// ---- kdr_post_constant_t

KD_ENTITY_FACTORY(kdr_post_constant_t, entity_t, nullptr) {
    add_float_property(this, "bloom_exposure", &kdr_post_constant_t::bloom_exposure);
    add_float_property(this, "bloom_intensity", &kdr_post_constant_t::bloom_intensity);
    add_float_property(this, "grayscale_mode", &kdr_post_constant_t::grayscale_mode);
    add_float_property(this, "image_saturation", &kdr_post_constant_t::image_saturation);
    add_float_property(this, "image_brightness", &kdr_post_constant_t::image_brightness);
    add_float_property(this, "blur_saturation", &kdr_post_constant_t::blur_saturation);
    add_float_property(this, "blur_brightness", &kdr_post_constant_t::blur_brightness);
    add_float_property(this, "blur_strength", &kdr_post_constant_t::blur_strength);
    add_color4f_property(this, "post_color", &kdr_post_constant_t::post_color);
    add_float_property(this, "speed", &kdr_post_constant_t::speed);
}

void kdr_post_constant_t::update() {
    if (!application)
        return;
    application_t& a = *application;
    // At speed 0.25 a setting of 1 heading for 2 becomes 1.25, then 1.4375. Speed 1 arrives in one
    // update and speed 0 never moves.
    const float s = speed;
    a.bloom_exposure = ease(a.bloom_exposure, bloom_exposure, s);
    a.bloom_intensity = ease(a.bloom_intensity, bloom_intensity, s);
    a.grayscale_mode = ease(a.grayscale_mode, grayscale_mode, s);
    a.image_saturation = ease(a.image_saturation, image_saturation, s);
    a.image_brightness = ease(a.image_brightness, image_brightness, s);
    a.blur_saturation = ease(a.blur_saturation, blur_saturation, s);
    a.blur_brightness = ease(a.blur_brightness, blur_brightness, s);
    a.blur_strength = ease(a.blur_strength, blur_strength, s);
    for (int i = 0; i < 4; ++i)
        a.post_color[i] = ease(a.post_color[i], post_color[i], s);
}
