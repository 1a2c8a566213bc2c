/*
 * Runs particle systems: an entity holds the parameters and drives a render object that spawns
 * particles, moves them and keeps their bounds. Loading builds the sprite table and reserves
 * memory; activation resets the object and then starts emission. An update places the system in
 * its space, then for each step follows the attractor, emits and simulates, and last adjusts the
 * bounds and tests collisions. The render object points at the entity's own parameters, so it must
 * not outlive them. The localised variant picks its texture before the base activation binds one.
 */
#include "Render/particles.h"

#include <algorithm>
#include <cmath>

#include "Core/Math/math_helpers.h"
#include "Core/locale.h"
#include "Core/property_types.h"
#include "Core/random.h"
#include "Render/camera_state.h"
#include "Render/game_link.h"
#include "Render/material.h"
#include "Render/particle_draw.h"
#include "Render/render_state.h"
#include "Render/resources.h"

namespace {

constexpr float fixed_step = 1.0f / 60.0f;
constexpr float pi = 3.1415927f;
constexpr float two_pi = 6.2831855f;

const char* const size_anim_loop_labels[] = {"NONE", "REPEAT", "PINGPONG", nullptr};
const char* const space_labels[] = {"WORLD", "LOCAL", "SCREEN", "GUI", nullptr};
const file_hint_t texture_hint = {"*.dds", "textures"};

// The particle_desc.* properties in their order (soft_fade_depth before player_particle).
void add_desc_properties(entity_metaobject_t* m) {
    // Two member pointers name a field: the first leads from the system to its particle_desc, the
    // second to the field. texture_override is left out of the list, because activation of the
    // localised variant sets it.
    constexpr auto d = &particle_system_t::particle_desc;
    using D = particle_desc_t;
    add_record_property<stringhash_property_t>(m, "particle_desc.material", property_stringhash, d, &D::material);
    add_record_property<stringhash_property_t>(m, "particle_desc.texture", property_stringhash, d, &D::texture,
                                               &texture_hint);
    add_record_property<float_property_t>(m, "particle_desc.spawn_freq", property_float, d, &D::spawn_freq);
    add_record_property<int_property_t>(m, "particle_desc.emitter_lifespan", property_int, d, &D::emitter_lifespan);
    add_record_property<float3_property_t>(m, "particle_desc.emitterbox_size", property_float3, d, &D::emitterbox_size);
    add_record_property<float_property_t>(m, "particle_desc.particle_size_min", property_float, d, &D::particle_size_min);
    add_record_property<float_property_t>(m, "particle_desc.particle_size_max", property_float, d, &D::particle_size_max);
    add_record_property<float_property_t>(m, "particle_desc.particle_size_velocity", property_float, d,
                                          &D::particle_size_velocity);
    // 1 keeps the speed as it is, below 1 slows it and above 1 raises it; the other damping values
    // work alike.
    add_record_property<float_property_t>(m, "particle_desc.particle_size_damping", property_float, d,
                                          &D::particle_size_damping);
    add_record_property<angle_property_t>(m, "particle_desc.rotation_default_min", property_angle, d,
                                          &D::rotation_default_min);
    add_record_property<angle_property_t>(m, "particle_desc.rotation_default_max", property_angle, d,
                                          &D::rotation_default_max);
    add_record_property<angle_property_t>(m, "particle_desc.rotation_speed_min", property_angle, d,
                                          &D::rotation_speed_min);
    add_record_property<angle_property_t>(m, "particle_desc.rotation_speed_max", property_angle, d,
                                          &D::rotation_speed_max);
    add_record_property<float_property_t>(m, "particle_desc.rotation_speed_damping", property_float, d,
                                          &D::rotation_speed_damping);
    add_record_property<float_property_t>(m, "particle_desc.velocity_min", property_float, d, &D::velocity_min);
    add_record_property<float_property_t>(m, "particle_desc.velocity_max", property_float, d, &D::velocity_max);
    add_record_property<float_property_t>(m, "particle_desc.velocity_damping", property_float, d, &D::velocity_damping);
    add_record_property<float3_property_t>(m, "particle_desc.velocity_mask", property_float3, d, &D::velocity_mask);
    add_record_property<float3_property_t>(m, "particle_desc.wind", property_float3, d, &D::wind);
    add_record_property<float_property_t>(m, "particle_desc.gravity", property_float, d, &D::gravity);
    add_record_property<angle_property_t>(m, "particle_desc.spawn_angle", property_angle, d, &D::spawn_angle);
    add_record_property<color4f_property_t>(m, "particle_desc.global_color", property_color4f, d, &D::global_color);
    add_record_property<color4f_property_t>(m, "particle_desc.color_random_min", property_color4f, d,
                                            &D::color_random_min);
    add_record_property<color4f_property_t>(m, "particle_desc.color_random_max", property_color4f, d,
                                            &D::color_random_max);
    add_record_property<float_property_t>(m, "particle_desc.fadein_time", property_float, d, &D::fadein_time);
    add_record_property<float_property_t>(m, "particle_desc.fadeout_time", property_float, d, &D::fadeout_time);
    add_record_property<float_property_t>(m, "particle_desc.maradjonugy_time", property_float, d, &D::maradjonugy_time);
    // The smallest life factor: 0.25 gives lives from a quarter of the full time up to all of it,
    // and 1 makes them equal.
    add_record_property<float_property_t>(m, "particle_desc.lifetime_randomness", property_float, d,
                                          &D::lifetime_randomness);
    add_record_property<int_property_t>(m, "particle_desc.tilecount_horizontal", property_int, d,
                                        &D::tilecount_horizontal);
    add_record_property<int_property_t>(m, "particle_desc.tilecount_vertical", property_int, d, &D::tilecount_vertical);
    // Start frames are given as shares of the frame count: 0.5 on 8 frames starts at frame 4.
    add_record_property<float_property_t>(m, "particle_desc.anim_default_min", property_float, d, &D::anim_default_min);
    add_record_property<float_property_t>(m, "particle_desc.anim_default_max", property_float, d, &D::anim_default_max);
    add_record_property<float_property_t>(m, "particle_desc.anim_speed", property_float, d, &D::anim_speed);
    add_record_property<float2_property_t>(m, "particle_desc.size_anim_start", property_float2, d, &D::size_anim_start);
    add_record_property<float2_property_t>(m, "particle_desc.size_anim_end", property_float2, d, &D::size_anim_end);
    add_record_property<float_property_t>(m, "particle_desc.size_anim_speed", property_float, d, &D::size_anim_speed);
    add_record_property<enum_property_t>(m, "particle_desc.size_anim_loop", property_enum, d, &D::size_anim_loop,
                                         size_anim_loop_labels);
    add_record_property<color4f_property_t>(m, "particle_desc.color_anim_start", property_color4f, d,
                                            &D::color_anim_start);
    add_record_property<color4f_property_t>(m, "particle_desc.color_anim_end", property_color4f, d, &D::color_anim_end);
    add_record_property<float_property_t>(m, "particle_desc.color_anim_duration", property_float, d,
                                          &D::color_anim_duration);
    add_record_property<float_property_t>(m, "particle_desc.inherit_emitter_velocity", property_float, d,
                                          &D::inherit_emitter_velocity);
    add_record_property<bool_property_t>(m, "particle_desc.sorting", property_bool, d, &D::sorting);
    add_record_property<bool_property_t>(m, "particle_desc.autorotate", property_bool, d, &D::autorotate);
    add_record_property<int_property_t>(m, "particle_desc.HACKFLAGS", property_int, d, &D::HACKFLAGS);
    add_record_property<string_property_t>(m, "particle_desc.attractor_entity", property_string, d,
                                           &D::attractor_entity);
    add_record_property<float_property_t>(m, "particle_desc.attractor_strength", property_float, d,
                                          &D::attractor_strength);
    add_record_property<float_property_t>(m, "particle_desc.soft_fade_depth", property_float, d, &D::soft_fade_depth);
    add_record_property<bool_property_t>(m, "particle_desc.player_particle", property_bool, d, &D::player_particle);
}

// u of a generator value: its low 16 bits over 65535.
inline float unit(uint32_t r) { return float(r & 0xFFFFu) / 65535.0f; }

// a + u (b - a).
inline float mix(float a, float b, float u) { return a + u * (b - a); }

// v about the unit axis k by the angle.
float3 rotate_about(const float3& v, const float3& k, float angle) {
    // The part of v along k stays and the part across it turns, so k must have length 1. Turning
    // (1, 0, 0) by a quarter about (0, 0, 1) gives (0, 1, 0).
    const float3 along = k * dot(k, v);
    const float3 across = v - along;
    return along + across * std::cos(angle) + cross(k, across) * std::sin(angle);
}

} // namespace

// ---- parameters

uint32_t particle_desc_t::tiles_horizontal() const { return uint32_t(std::clamp(tilecount_horizontal, 1, 256)); }
// For both counts, the lower limit keeps tile_edges from dividing by 0 and the upper one bounds
// the sheet at 65536 frames.
uint32_t particle_desc_t::tiles_vertical() const { return uint32_t(std::clamp(tilecount_vertical, 1, 256)); }

// ---- the render object: set-up, emission, simulation

particle_renderobject_t::particle_renderobject_t() {
    quad_stream.create(0, particle_quad_format);
    direction_stream.create(0, particle_direction_format);
}

// An estimate for reserving memory, never above particle_limit. At spawn_freq 0.5 and a full life
// of 2 s it is 0.5 * 2 * 60 = 60, plus 0.5 and 1, cut to 61.
size_t expected_live_particles(const particle_desc_t& d) {
    // spawn_freq a step for the longest life at 60 steps a second (the time scale cancels out), and
    // one step's emission more. Nothing below 0 counts; NaN counts as nothing.
    const float rate = d.spawn_freq > 0.0f ? d.spawn_freq : 0.0f;
    const float total = d.fadein_time + d.fadeout_time + d.maradjonugy_time;
    const float life = total > 0.0f ? total : 0.0f;
    if (!(rate < float(particle_limit)))
        return particle_limit;
    const double births = double(rate) * double(life) * 60.0; // NaN for no births over an endless life
    const double expected = (std::isnan(births) ? 0.0 : births) + double(rate) + 1.0;
    return expected < double(particle_limit) ? size_t(expected) : particle_limit;
}

// Resets the object for a new run. It keeps the pointer d, not a copy, and clears emitting, so the
// caller must start emission and set the space matrix afterwards. With no material found,
// layer_mask is 0 and draw returns early.
void particle_renderobject_t::init(const particle_desc_t* d) {
    desc = d;
    quad_stream.create(0, particle_quad_format);
    direction_stream.create(0, particle_direction_format);
    material = qor3d::find_material(d->material);
    layer_mask = material ? material->layer_mask : 0;
    texture.bind(d->texture_override.value ? d->texture_override : d->texture);
    if (render_state) {
        // Listed once, however often the set-up runs.
        render_state->render_world.remove_object(this);
        render_state->render_world.add_object(this);
    }
    particles.clear();
    particles.reserve(expected_live_particles(*d));
    emitting = false;
    space_matrix = float4x4::identity_matrix();
    emitter_position = previous_emitter_position = float3();
    emitter_placed = false;
    // Starting at 1 makes the first emission release a particle at once, even at a low rate.
    emission_remainder = 1.0f;
    attracting = false;
}

// Spawns this step's particles from the matrix m, whose axes give direction and scale; s is the
// time scale. At 0.4 particles a step and a remainder of 1, the shares are 1.4, 0.8 and 1.2: one
// particle, none, one, with 0.2 left over.
void particle_renderobject_t::emit(const float4x4& m, float s) {
    if (!desc)
        return;
    const particle_desc_t& d = *desc;
    const float3& x_axis = m.axis(0);
    const float3& y_axis = m.axis(1);
    const float3& z_axis = m.axis(2);
    const float3& t = m.translation();

    // The first emission after set-up has no earlier place to move from: a jump from the origin
    // would fling its particles away.
    previous_emitter_position = emitter_placed ? emitter_position : t;
    emitter_placed = true;
    emitter_position = t;
    // Movement in one step times 60 is a speed a second: 0.1 units become 6. When update runs
    // several steps at once they share m, so from the second on nothing is inherited.
    const float3 inherited = (emitter_position - previous_emitter_position) * d.inherit_emitter_velocity * 60.0f;

    const float scale = length(x_axis);
    const float3 n = z_axis / length(z_axis);
    // A unit vector across n, built on n's two larger components.
    int i = std::fabs(n.y) <= std::fabs(n.x) ? 1 : 0;
    // Dropping the smallest component leaves a vector at least about 0.8 long, so the division by
    // its length below does not meet zero.
    if (!(std::fabs(n.z) > std::fabs(n[i])))
        i = 2;
    // Swapping the other two components and negating one makes the dot product with n cancel: n =
    // (0, 0, 1) gives a = (-1, 0, 0).
    float3 a;
    a[i] = 0.0f;
    a[(i + 1) % 3] = n[(i + 2) % 3];
    a[(i + 2) % 3] = -n[(i + 1) % 3];
    a = a / length(a);

    const float half_angle = d.spawn_angle / 2.0f;
    const float3& box = d.emitterbox_size;

    // Whole particles of this step; the fraction carries over. What would pass the bound on live
    // particles is dropped (compared as floats: the share may be beyond any integer).
    const float share = d.spawn_freq * s + emission_remainder;
    if (!(share >= 1.0f)) {
        emission_remainder = share;
        return;
    }
    const float whole = std::trunc(share);
    emission_remainder = share - whole;
    const size_t room = particle_limit - std::min<size_t>(particles.size(), particle_limit);
    const size_t count = whole >= float(room) ? room : size_t(whole);

    const float frames = float(d.frame_count());
    for (size_t k = 0; k < count; ++k) {
        particle_t p;
        // The square root spreads the tilts over the cone instead of crowding them round its axis:
        // a random 0.25 becomes 0.5, so the tilt is half of half_angle.
        const float rho = std::sqrt(unit(random_next()));
        const uint32_t side = random_next();
        const float theta = (side & 1u) ? half_angle * rho : -half_angle * rho;
        float3 o;
        for (int c = 0; c < 3; ++c)
            o[c] = unit(random_next()) * box[c] - box[c] / 2.0f;
        // The axes keep their length, so the box grows with the emitter's scale, half of it to
        // either side of the centre.
        p.position = t + o.x * x_axis + o.y * y_axis + o.z * z_axis;

        // First a tilt away from the z axis by theta, then a turn about that axis by a random
        // angle from -pi to pi. Neither changes the length, so the z axis's scale carries into the
        // speed.
        float3 direction = rotate_about(z_axis, a, theta);
        const float phi = unit(random_next()) * two_pi - pi;
        direction = rotate_about(direction, n, phi);
        const float speed = mix(d.velocity_min, d.velocity_max, unit(random_next()));
        p.velocity = (direction * speed + inherited) * d.velocity_mask;

        p.rotation = mix(d.rotation_default_min, d.rotation_default_max, unit(random_next()));
        p.rotation_speed = mix(d.rotation_speed_min, d.rotation_speed_max, unit(random_next()));
        p.size = mix(d.particle_size_min, d.particle_size_max, unit(random_next())) * scale;
        p.size_velocity = d.particle_size_velocity;
        p.frame = mix(d.anim_default_min * frames, d.anim_default_max * frames, unit(random_next()));
        // Without forward animation the start is cut to a whole frame, 3.7 to 3, so that the
        // picture is not a fixed blend of two frames.
        if (d.anim_speed < 0.000001f)
            p.frame = std::floor(p.frame);
        p.size_phase = 0.0f;
        p.life_factor = d.lifetime_randomness + unit(random_next()) * (1.0f - d.lifetime_randomness);
        // This must be the same product that particle_fade and particle_color_bytes work out, so
        // that a new particle has age 0.
        p.life = (d.fadein_time + d.fadeout_time + d.maradjonugy_time) * p.life_factor;
        p.color.w = mix(d.color_random_min.w, d.color_random_max.w, unit(random_next()));
        p.color.z = mix(d.color_random_min.z, d.color_random_max.z, unit(random_next()));
        p.color.y = mix(d.color_random_min.y, d.color_random_max.y, unit(random_next()));
        p.color.x = mix(d.color_random_min.x, d.color_random_max.x, unit(random_next()));
        particles.push_back(p);
    }
}

// Advances the system by one step of dt seconds. emitting is cleared in the step that finds the
// counter already at 0: a counter of 2 goes to 1, then 0, then ends emission, and as update emits
// before this call, three steps emit.
void particle_renderobject_t::simulate(bool want_bounds, float dt) {
    // A negative count never reaches 0: emission runs until stopped.
    if (emission_steps_left > 0)
        --emission_steps_left;
    else if (emission_steps_left == 0)
        emitting = false;
    if (!desc)
        return;
    const particle_desc_t& d = *desc;

    // The index moves on only for survivors, so a particle swapped in from the end gets its own
    // step. The swap changes the list's order.
    size_t i = 0;
    while (i < particles.size()) {
        particle_t& p = particles[i];
        p.life -= dt;
        // With damping 0.5 and dt 1/60, a step keeps about 0.992 of the speed. The size then uses
        // the speed just changed, as position and rotation do below.
        p.size_velocity += p.size_velocity * (d.particle_size_damping - 1.0f) * dt;
        p.size += p.size_velocity * dt;
        if (p.life < 0.0f || p.size <= 0.0f) {
            // The last takes its place and is processed next.
            p = particles.back();
            particles.pop_back();
            continue;
        }
        p.velocity.y -= d.gravity * dt;
        p.velocity += p.velocity * (d.velocity_damping - 1.0f) * dt;
        if (attracting) {
            // A particle at the attractor has no direction to be pulled in.
            const float3 toward = attractor_position - p.position;
            const float distance = length(toward);
            if (distance > 0.0f)
                p.velocity += toward / distance * d.attractor_strength * dt;
        }
        p.rotation_speed += p.rotation_speed * (d.rotation_speed_damping - 1.0f) * dt;
        // Wind shifts the position without entering the velocity, so damping does not wear it
        // down.
        p.position += (p.velocity + d.wind) * dt;
        p.rotation += p.rotation_speed * dt;
        p.frame += d.anim_speed * dt;
        p.size_phase += d.size_anim_speed * dt;
        ++i;
    }

    if (want_bounds) {
        bounds = aabb_t();
        for (const particle_t& p : particles) {
            // Size is a full width, taken here as the reach to each side. A square quad at scale 1
            // has its corners about 0.71 of its size away, so it fits at any rotation.
            const float3 extent(p.size, p.size, p.size);
            aabb_grow(bounds, p.position - extent);
            aabb_grow(bounds, p.position + extent);
        }
    }
}

// ---- the entity

KD_ENTITY_FACTORY(particle_system_t, entity_t, "Icons\\particle.png") {
    add_desc_properties(this);
    add_float_property(this, "z_sort_shift", &particle_system_t::z_sort_shift);
    add_enum_property(this, "space", &particle_system_t::space, space_labels);
    add_int_property(this, "preemit_framecount", &particle_system_t::preemit_framecount);
    constexpr auto c = &particle_system_t::collision_params;
    using C = particle_collision_t;
    add_record_property<bool_property_t>(this, "collision_params.collider", property_bool, c, &C::collider);
    add_record_property<float_property_t>(this, "collision_params.minden_ennedik", property_float, c,
                                          &C::minden_ennedik);
    add_record_property<float_property_t>(this, "collision_params.size_multiplier", property_float, c,
                                          &C::size_multiplier);
    add_record_property<float_property_t>(this, "collision_params.damage", property_float, c, &C::damage);
    add_record_property<stringhash_property_t>(this, "collision_params.message", property_stringhash, c, &C::message);
    add_record_property<stringlist_property_t>(this, "collision_params.receivers", property_stringlist, c,
                                               &C::receivers);
}

particle_system_t::particle_system_t() { object.desc = &particle_desc; }

// The copied object still points at the other entity's parameters, so the body points it at this
// one's. The copy is not listed for rendering until its own activation runs init.
particle_system_t::particle_system_t(const particle_system_t& o)
    : entity_t(o), steps(o.steps), object(o.object), attractor_id(o.attractor_id), particle_desc(o.particle_desc),
      z_sort_shift(o.z_sort_shift), space(o.space), preemit_framecount(o.preemit_framecount),
      collision_params(o.collision_params) {
    object.desc = &particle_desc;
}

particle_system_t::~particle_system_t() {
    if (render_state)
        render_state->render_world.remove_object(&object);
}

// Scales the births of a step, whereas time_step gives the seconds a step lasts. Both must follow
// the same clock, or the density of particles would shift with speed.
float particle_system_t::time_scale() const {
    if (!game_clock)
        return 1.0f;
    return particle_desc.player_particle ? game_clock->replay_speed : game_clock->time_scale;
}

float particle_system_t::time_step() const {
    if (!game_clock)
        return fixed_step;
    if (particle_desc.player_particle)
        return game_clock->replay_speed / 60.0f;
    return (render_state ? render_state->step : fixed_step) * game_clock->time_scale;
}

// The table depends on the tile counts, so it is built once the entity has loaded; a later change
// to the counts shows only after the table is built again.
void particle_system_t::post_load() {
    entity_t::post_load();
    particle_desc.build_sprite_frames();
    // The pool is made with the system: a system started in play (a pick-up's label) takes nothing
    // from the heap there.
    object.particles.reserve(expected_live_particles(particle_desc));
}

// init has to run before emitting is set and place is called, as it clears both emitting and the
// space matrix. The attractor is held by id, with 0 for none, so its disappearance shows up as a
// failed lookup.
void particle_system_t::on_activated() {
    attractor_id = 0;
    if (!particle_desc.attractor_entity.empty() && stage_hooks.find_entity)
        if (entity_t* e = stage_hooks.find_entity(stringhash(particle_desc.attractor_entity.c_str())))
            attractor_id = e->id;
    object.init(&particle_desc);
    object.emitting = true;
    object.emission_steps_left = particle_desc.emitter_lifespan;
    // A preemit_framecount of 120 makes the first update run 120 steps, if the limit allows, which
    // is 2 s of motion at 1/60 s each; values below 2 give the usual single step.
    steps = preemit_framecount >= 2 ? std::min(preemit_framecount, particle_preemit_limit) : 1;
    bounds_rule rule = bounds_rule::none;
    place(rule);
}

void particle_system_t::on_deactivated() {
    if (render_state)
        render_state->render_world.remove_object(&object);
}

// start keeps the living particles and begins a full lifespan again; stop ends emission and lets
// the living ones run out. Other messages go to the base class.
int particle_system_t::handle_message(const stringhash& message, message_params_t* params) {
    switch (message.value) {
    case name_hash("start").value:
        object.emitting = true;
        object.emission_steps_left = particle_desc.emitter_lifespan;
        object.emitter_placed = false; // where the emitter went while stopped is no motion to inherit
        return 0;
    case name_hash("stop").value:
        object.emitting = false;
        return 0;
    default:
        return entity_t::handle_message(message, params);
    }
}

void particle_system_t::set_material(stringhash name) {
    particle_desc.material = name;
    object.material = qor3d::find_material(name);
    object.layer_mask = object.material ? object.material->layer_mask : 0;
}

// Leaves every particle the fade-out time of the shortest life factor. With a 1 s fade-out and
// lifetime_randomness 0.5 that is 0.5 s: a particle of factor 0.5 is at the start of its fade, one
// of factor 1 halfway through. Emission is not stopped here.
void particle_system_t::fade_out_particles() {
    const float life = particle_desc.fadeout_time * particle_desc.lifetime_randomness;
    for (particle_t& p : object.particles)
        p.life = life;
}

// Sets the object's space matrix and sort value, and returns the matrix to emit with. The returned
// matrix acts at a particle's birth, the space matrix at each draw. rule tells update whether
// bounds are wanted and whether they must go through the space matrix.
float4x4 particle_system_t::place(bounds_rule& rule) {
    const float4x4 w = get_world_matrix();
    const float3& p = w.translation();
    const float4x4& view = qor3d::camera_snapshot.view;
    object.sort_value = p.x * view.m[0][2] + p.y * view.m[1][2] + p.z * view.m[2][2] + view.m[3][2] + z_sort_shift;
    rule = space == particle_space_gui ? bounds_rule::none : bounds_rule::particle_box;
    switch (space) {
    case particle_space_local:
        // Particles live in the entity's own space, so those already born move with it too.
        object.space_matrix = w;
        rule = bounds_rule::through_space_matrix;
        return float4x4::identity_matrix();
    case particle_space_screen:
        if (virtual_screen) {
            // Only the origin goes into the virtual space; the axes, and so direction and scale,
            // stay those of the entity.
            float4x4 emission = w;
            emission.translation() = transform_point(p, virtual_screen->world_to_virtual3d_matrix);
            object.space_matrix = virtual_screen->virtual3d_to_world_matrix;
            rule = bounds_rule::through_space_matrix;
            return emission;
        }
        // Without a camera there is no screen to follow: world space for this update.
        [[fallthrough]];
    default:
        // Positions are world positions already, so particles stay behind when the emitter moves
        // on.
        object.space_matrix = float4x4::identity_matrix();
        return w;
    }
}

// The attractor's place for the coming step. Emission decides whether it pulls (it must exist and
// be active); between emissions a pulling attractor is followed while it exists.
void particle_system_t::follow_attractor() {
    entity_t* e = attractor_id ? entity_id_map_lookup(attractor_id) : nullptr;
    if (object.emitting)
        object.attracting = e && e->is_active();
    else if (!e)
        object.attracting = false;
    // attracting is true here only when the lookup found e, whichever branch was taken.
    if (object.attracting)
        object.attractor_position = e->get_world_matrix().translation();
}

// Runs one step, or the pre-emission steps after activation, all from the same placement. Emission
// comes before simulation, so new particles already age and move in the step that made them.
void particle_system_t::update() {
    bounds_rule rule = bounds_rule::none;
    const float4x4 emission = place(rule);
    const float s = time_scale();
    const float dt = time_step();
    const int32_t n = std::max(steps, 1);
    for (int32_t i = 0; i < n; ++i) {
        follow_attractor();
        if (object.emitting)
            object.emit(emission, s);
        object.simulate(rule != bounds_rule::none && i == n - 1, dt);
        // simulate may have ended emission in this very step, so the test comes after it.
        if (!object.emitting)
            flags |= entity_flag_stop_requested;
    }
    // Every update, in every space the queue culls by: a box kept from an earlier update (say, a
    // screen-space system placed in the world before the camera existed) would cull it wrongly.
    if (rule == bounds_rule::through_space_matrix && object.bounds.is_valid())
        object.bounds = aabb_t::transform(object.space_matrix, object.bounds);
    steps = 1;
    if (collision_params.collider)
        collide();
}

void particle_system_t::collide() {
    // Collision is with the players of the stage being played.
    if (!stage_hooks.damage_players_near)
        return;
    const particle_collision_t& c = collision_params;
    // Spreads the tests evenly over the list: a value of 4 adds 0.25 a particle, so due reaches 1
    // at indices 3, 7, 11 and so on.
    const float share = 1.0f / c.minden_ennedik;
    float due = 0.0f;
    // By index: a receiver's handler may change this system.
    for (size_t i = 0; i < object.particles.size(); ++i) {
        due += share;
        if (!(due >= 1.0f))
            continue;
        due -= 1.0f;
        const particle_t& p = object.particles[i];
        const float3 at = transform_point(p.position, object.space_matrix);
        // The radius is half the width times the multiplier: size 2 at 0.5 gives 0.5. The result
        // of this call decides whether the receivers get the message.
        if (!stage_hooks.damage_players_near(at, c.size_multiplier * p.size * 0.5f, c.damage) ||
            c.message.value == 0 || !stage_hooks.find_entity)
            continue;
        for (size_t r = 0; r < c.receivers.size(); ++r)
            if (entity_t* e = stage_hooks.find_entity(hash_string(c.receivers[r])))
                e->handle_message(c.message, nullptr);
    }
}

// ---- the localised variant

KD_ENTITY_FACTORY(particle_system_loc_t, particle_system_t, "Icons\\particle.png") {
    add_stringhash_property(this, "texture_eng", &particle_system_loc_t::texture_eng);
    add_stringhash_property(this, "texture_ger", &particle_system_loc_t::texture_ger);
    add_stringhash_property(this, "texture_spa", &particle_system_loc_t::texture_spa);
    add_stringhash_property(this, "texture_ita", &particle_system_loc_t::texture_ita);
    add_stringhash_property(this, "texture_fre", &particle_system_loc_t::texture_fre);
    add_stringhash_property(this, "texture_por", &particle_system_loc_t::texture_por);
    add_stringhash_property(this, "texture_brz", &particle_system_loc_t::texture_brz);
    add_stringhash_property(this, "texture_jap", &particle_system_loc_t::texture_jap);
    add_stringhash_property(this, "texture_chi", &particle_system_loc_t::texture_chi);
}

// The override has to be set before the base activation, because init binds the texture there.
// Without a locale it stays as it was.
void particle_system_loc_t::on_activated() {
    if (current_locale) {
        // Hungarian (7) has no texture of its own.
        const stringhash by_language[10] = {texture_eng, texture_ger, texture_spa, texture_ita, texture_fre,
                                            texture_por, texture_brz, stringhash(), texture_jap, texture_chi};
        // English is the fallback for index 0, an index out of range or a language with no
        // texture; if its hash is 0 too, init takes particle_desc.texture.
        particle_desc.texture_override = texture_eng;
        const int32_t language = current_locale->language_index;
        if (language > 0 && language < 10 && by_language[language].value)
            particle_desc.texture_override = by_language[language];
    }
    particle_system_t::on_activated();
}
