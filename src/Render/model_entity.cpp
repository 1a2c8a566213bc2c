#include "Render/model_entity.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Render/game_link.h"
#include "Render/model_property.h"
#include "Render/render_state.h"

namespace {

constexpr float fixed_step = 1.0f / 60.0f;

// The parameters of "animate" and "set anim frame". Without a text "anim name" the message does nothing;
// a missing or unreadable "anim loop" reads false, "anim time" 0, and "anim blend time" as absent.
struct animate_params_t {
    const std::string* name = nullptr;
    bool loop = false;
    float blend_time = 0.0f;
    float time = 0.0f;
};

bool read_animate_params(const message_params_t* params, animate_params_t& out) {
    const json_value_t* name = params ? params->find(name_hash("anim name")) : nullptr;
    out.name = name ? name->string() : nullptr;
    if (!out.name)
        return false;
    uint8_t loop = 0;
    if (const json_value_t* v = params->find(name_hash("anim loop")))
        read_bool_value(*v, loop);
    out.loop = loop != 0;
    if (const json_value_t* v = params->find(name_hash("anim blend time")))
        read_float_value(*v, out.blend_time);
    if (const json_value_t* v = params->find(name_hash("anim time")))
        read_float_value(*v, out.time);
    return true;
}

// A takes B's animation, loop and time.
template <class E>
void take_animation_b(E& e) {
    e.animation_a = e.animation_b;
    e.loop_a = e.loop_b;
    e.time_a = e.time_b;
}

// One update of a cross-fade: both times advance by dt (without the rate), non-looping ones held at
// their ends, and the pose blended by the elapsed share. False once the fade is over: A has taken B's
// place and the state is "playing", to be played in the same update.
template <class E>
bool advance_fade(E& e, model_data_t& m, float dt, bool& posed) {
    e.blend_elapsed += dt;
    if (!(e.blend_duration > e.blend_elapsed)) {
        take_animation_b(e);
        e.state = model_anim_playing;
        return false;
    }
    e.time_a += dt;
    e.time_b += dt;
    if (!e.loop_a)
        e.time_a = std::min(e.time_a, m.animation_length(e.animation_a));
    if (!e.loop_b)
        e.time_b = std::min(e.time_b, m.animation_length(e.animation_b));
    posed = m.animate(e.animation_a, e.time_a, e.loop_a, e.animation_b, e.time_b, e.blend_elapsed / e.blend_duration,
                      e.loop_b);
    return true;
}

} // namespace

float model_animation_step() {
    const float step = render_state ? render_state->step : fixed_step;
    return step * (game_clock ? game_clock->time_scale : 1.0f);
}

// ---- model_t

KD_ENTITY_FACTORY(model_t, entity_t, "Icons\\model.png") {
    add_mesh_property(this, "object", &model_t::model);
    add_bool_property(this, "is_static", &model_t::is_static);
    add_float_property(this, "grayscaleness_in_foreground", &model_t::grayscaleness_in_foreground);
}

model_t::model_t(const model_t& o)
    : entity_t(o), animation_a(o.animation_a), rate(o.rate), time_a(o.time_a), loop_a(o.loop_a),
      animation_b(o.animation_b), time_b(o.time_b), loop_b(o.loop_b), blend_duration(o.blend_duration),
      blend_elapsed(o.blend_elapsed), state(o.state), last_world_change(o.last_world_change), model(o.model),
      is_static(o.is_static), grayscaleness_in_foreground(o.grayscaleness_in_foreground) {}

model_t::~model_t() { model.set_render_list(nullptr); }

void model_t::on_activated() {
    if (model.nodes.empty())
        return;
    // The loaded model may have been released and loaded again since the document was read.
    qor3d::bind_model(model, model.model);
    // Only an instance with nodes is listed: one that found no model would stay listed when deactivated.
    if (!model.nodes.empty()) {
        if (render_state)
            model.set_render_list(&render_state->render_world.models);
        model.object_marker.x = 1.0f - grayscaleness_in_foreground;
        model.nodes[0].local_matrix = get_world_matrix();
    }
    model.update_transforms(false);
    state = model_anim_stopped;
    animation_a = stringhash();
    constexpr stringhash autoloop = name_hash("autoloop-anim");
    if (model.animations && model.animations->find(autoloop)) {
        animation_a = autoloop;
        loop_a = true;
        state = model_anim_playing;
    }
    time_a = 0.0f;
}

void model_t::on_deactivated() {
    model.set_render_list(nullptr);
    if (!model.nodes.empty())
        animation_a = stringhash(); // the state stays; the next activation resets it
}

void model_t::update() {
    if (model.nodes.empty())
        return;
    model.object_marker.x = 1.0f - grayscaleness_in_foreground;
    model.nodes[0].local_matrix = get_world_matrix();

    const float dt = model_animation_step();
    bool posed = false, fading = false;
    if (state == model_anim_fading)
        fading = advance_fade(*this, model, dt, posed);
    if (!fading && state == model_anim_playing) {
        time_a += rate * dt;
        const float length = model.animation_length(animation_a);
        if (loop_a) {
            // A rate below 0 runs backwards and wraps; an animation of no length stays at its start.
            time_a = length != 0.0f ? std::fmod(time_a + length, length) : 0.0f;
        } else if (time_a > length) {
            time_a = length; // holds the last pose, still playing
        } else if (time_a < 0.0f) {
            time_a = 0.0f;
        }
        posed = model.animate(animation_a, time_a, loop_a, stringhash(), 0.0f, 0.0f, false);
    }
    if (posed)
        last_world_change = world_version - 1;
    if (world_version != last_world_change) {
        last_world_change = world_version;
        model.update_transforms(false);
    }
}

int model_t::handle_message(const stringhash& message, message_params_t* params) {
    animate_params_t p;
    switch (message.value) {
    case name_hash("animate").value:
        if (!read_animate_params(params, p))
            return 0;
        if (*p.name == "stop_animation") {
            state = model_anim_stopped;
            return 0;
        }
        if (p.blend_time > 0.0f && state > model_anim_stopped) {
            if (state == model_anim_fading)
                take_animation_b(*this);
            animation_b = hash_string(*p.name);
            loop_b = p.loop;
            state = model_anim_fading;
            blend_duration = p.blend_time;
            blend_elapsed = 0.0f;
            time_b = 0.0f;
        } else {
            animation_a = hash_string(*p.name);
            loop_a = p.loop;
            state = model_anim_playing;
            time_a = 0.0f;
        }
        return 0;
    case name_hash("set anim frame").value:
        if (!read_animate_params(params, p))
            return 0;
        model.animate(hash_string(*p.name), p.time, false, stringhash(), 0.0f, 0.0f, false);
        state = model_anim_stopped;
        return 0;
    default:
        return entity_t::handle_message(message, params);
    }
}

// ---- modelanim_t

KD_ENTITY_FACTORY(modelanim_t, entity_t, nullptr) {
    add_stringhash_property(this, "anim_name", &modelanim_t::anim_name);
    add_float_property(this, "anim_rate", &modelanim_t::anim_rate);
    add_bool_property(this, "anim_loop", &modelanim_t::anim_loop);
}

model_data_t* modelanim_t::parent_model() const {
    if (!parent || !parent->is_kind_of(model_t::static_class_index()))
        return nullptr;
    return &static_cast<model_t*>(parent)->model;
}

void modelanim_t::on_activated() {
    const model_data_t* m = parent_model();
    if (!m)
        return;
    state = model_anim_stopped;
    animation_a = stringhash();
    if (anim_name.value != 0 && m->animations && m->animations->find(anim_name)) {
        animation_a = anim_name;
        loop_a = anim_loop != 0;
        state = model_anim_playing;
    }
    time_a = 0.0f;
}

void modelanim_t::update() {
    model_data_t* m = parent_model();
    if (!m || m->nodes.empty())
        return;
    m->nodes[0].local_matrix = get_world_matrix();

    const float dt = model_animation_step();
    bool posed = false, fading = false;
    if (state == model_anim_fading)
        fading = advance_fade(*this, *m, dt, posed);
    if (!fading && state == model_anim_playing) {
        time_a += dt;
        if (!loop_a) {
            const float length = m->animation_length(animation_a);
            if (time_a > length) {
                time_a = length;
                state = model_anim_stopped; // the last pose is set below; the parent's update places it
            }
        }
        m->animate(animation_a, time_a, loop_a, stringhash(), 0.0f, 0.0f, false);
    }
    if (state != model_anim_stopped)
        m->update_transforms(false);
}

int modelanim_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message != name_hash("animate"))
        return entity_t::handle_message(message, params);
    animate_params_t p;
    if (!read_animate_params(params, p))
        return 0;
    // A fade in progress keeps its A and restarts towards the new B.
    if (p.blend_time > 0.0f && state > model_anim_stopped) {
        animation_b = hash_string(*p.name);
        loop_b = p.loop;
        state = model_anim_fading;
        blend_duration = p.blend_time;
        blend_elapsed = 0.0f;
        time_b = 0.0f;
    } else {
        animation_a = hash_string(*p.name);
        loop_a = p.loop;
        state = model_anim_playing;
        time_a = 0.0f;
    }
    return 0;
}
