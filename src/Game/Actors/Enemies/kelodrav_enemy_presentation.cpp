// The frame step every enemy runs: registration, hit flash and shield glow, the flash node's highlight,
// rotors, turrets and guns, the floating hp bar on the HUD, the shooting animation and muzzle flash.
#include <algorithm>
#include <cmath>

#include "App/application.h"
#include "Core/Math/math_helpers.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_texture.h"
#include "Render/camera_state.h"
#include "Render/device.h"
#include "Render/layers.h"

namespace {

constexpr float pi = 3.14159265f;
constexpr float shield_glow_decay = 3.2f;   // a second
constexpr float turret_blend_target = 0.05f;
constexpr float turret_blend_step = 0.0005f; // a frame
constexpr float hp_bar_fill_smoothing = 0.25f;
constexpr float hp_bar_fade_step = 1.0f / 60.0f;
constexpr float muzzle_cooldown_time = 0.1f;
constexpr uint32_t hp_bars_option = 0x2000; // the settings word's enemy hp bars

float step_time() { return application ? application->step : 1.0f / 60.0f; }

// v less d, not below 0 (nor NaN).
float decay(float v, float d) {
    const float r = v - d;
    return r > 0.0f ? r : 0.0f;
}

// Toward 0 by step from either side, never past it.
float toward_zero(float v, float step) {
    if (v > step)
        return v - step;
    if (v < -step)
        return v + step;
    return 0.0f;
}

// A NaN v gives lo, because std::min and std::max return their first argument when the comparison
// fails. Limits in the wrong order give lo as well.
float clamp_between(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

// Rodrigues: v turned by the angle (cos c, sin s) about the unit axis k.
float3 turned(const float3& v, const float3& k, float c, float s) {
    return v * c + cross(k, v) * s + k * (dot(k, v) * (1.0f - c));
}

// From the current angle u toward the target t by the blend, the shorter way round, then held within
// the limits, taken about their middle.
float blended_angle(float u, float t, float blend, float lo, float hi) {
    // Without this wrap an angle near pi would go the long way round: from u = 3.0 toward t =
    // -3.0, t becomes 3.283, so a blend of 0.05 gives 3.014 and not 2.7.
    if (u > t + pi)
        t += 2.0f * pi;
    else if (t - pi > u)
        t -= 2.0f * pi;
    float a = u + (t - u) * blend;
    const float middle = (lo + hi) * 0.5f;
    // The clamp compares plain numbers, so the angle is first brought within half a turn of the
    // middle. With limits 2 and 4, an angle of -3.0 becomes 3.283 and is kept; unwrapped it would
    // be clamped to 2.
    if (middle - a > pi)
        a += 2.0f * pi;
    else if (middle - a < -pi)
        a -= 2.0f * pi;
    return clamp_between(a, lo, hi);
}

void set_axes(float4x4& m, const float3& x, const float3& y, const float3& z) {
    m.axis(0) = x;
    m.axis(1) = y;
    m.axis(2) = z;
}

} // namespace

// Registration and the highlight go by the flags as they stand during this call. spline_enemy_t
// sets inactive after calling it, so both follow that change one frame later.
void kelodrav_enemy_t::update() {
    // A plain enemy left its render list at activation; the kinds that draw their model join it again.
    if (model.render_list)
        model_t::update();
    update_shoot_animation();
    update_hp_bar();

    if (kelodrav_scene_t* stage = current_stage) {
        if (!has_flag(inactive) && registry_index == -1)
            stage->register_enemy(this);
        else if (has_flag(inactive) && registry_index != -1)
            stage->unregister_enemy(this);
    }

    const float step = step_time();
    const kelodrav_player_t* p0 = current_stage ? current_stage->players[0] : nullptr;
    const float flash_speed = p0 ? p0->enemy_flash.speed : kelodrav_player_t::enemy_flash_t{}.speed;
    flash = decay(flash, flash_speed * step);
    // Both fades are linear and take no time_scale, unlike the rotors below. A glow of 1 loses 3.2
    // a second and reaches 0 in 19 frames of 1/60 s.
    shield_glow = decay(shield_glow, shield_glow_decay * step);

    model_data_t& target = target_model();
    if (flash_node >= 0 && size_t(flash_node) < target.nodes.size()) {
        if (mennyire_kell_a_hpbar == hp_bar_full) {
            static const qor3d::layer_ref_t highlight{"HIGHLIGHT"};
            const int32_t layer = highlight.get();
            if (layer >= 0 && layer < 32) {
                uint32_t& mask = target.nodes[size_t(flash_node)].layer_mask;
                if (has_flag(dead) || has_flag(inactive))
                    mask &= ~(1u << layer);
                else
                    mask |= 1u << layer;
            }
        }
        // With a flash node the hit flash goes out through these constants and the marker's last
        // component is 0; without one the marker carries the flash itself. The marker's x is
        // passed through unchanged in both cases.
        flash_constants.value() = {1, 0, 0, flash};
        if (!model.nodes.empty())
            model.object_marker = {model.object_marker.x, 0, shield_glow, 0};
    } else if (!model.nodes.empty()) {
        model.object_marker = {model.object_marker.x, 0, shield_glow, flash};
    }

    if (!rotors.empty()) {
        const float angle = (current_stage ? current_stage->time_scale : 1.0f) * step;
        const float c = std::cos(angle), s = std::sin(angle);
        for (uint32_t r : rotors) {
            if (r >= model.nodes.size())
                continue;
            float4x4& m = model.nodes[r].local_matrix;
            const float l = length(m.axis(1));
            if (!(l > 0.0f))
                continue;
            // The turn needs a unit axis, but the rows may carry scale. Only k is normalised, so
            // the turned rows keep their lengths, and all three are computed before set_axes
            // writes the first.
            const float3 k = m.axis(1) / l;
            set_axes(m, turned(m.axis(0), k, c, s), turned(m.axis(1), k, c, s), turned(m.axis(2), k, c, s));
        }
    }

    update_turrets();
}

void kelodrav_enemy_t::update_turrets() {
    // Dropping the blend to 0 makes the turrets pick up gently when they start again: it takes 100
    // frames of 0.0005 to reach 0.05. The steps are per frame, whatever the step time.
    if (has_flag(inactive) || !automatic_turrets) {
        turret_blend = 0.0f;
        return;
    }
    if (turret_blend < turret_blend_target)
        turret_blend = std::min(turret_blend + turret_blend_step, turret_blend_target);
    else if (turret_blend > turret_blend_target)
        turret_blend = std::max(turret_blend - turret_blend_step, turret_blend_target);

    const size_t pairs = std::min(turrets.size(), guns.size());
    if (pairs == 0 || model.nodes.empty())
        return;
    float3 aim = turret_look_at_position;
    if (turret_look_at_player) {
        const kelodrav_player_t* p0 = current_stage ? current_stage->players[0] : nullptr;
        if (!p0)
            return; // nothing to aim at
        aim = p0->world_pos;
    }
    const float4x4& root = model.nodes[0].world_matrix;
    const float3 &ax = root.axis(0), &ay = root.axis(1), &az = root.axis(2);
    for (size_t i = 0; i < pairs; ++i) {
        if (turrets[i] >= model.nodes.size() || guns[i] >= model.nodes.size())
            continue;
        model_node_t& turret = model.nodes[turrets[i]];
        model_node_t& gun = model.nodes[guns[i]];
        const float3 a = aim - gun.world_matrix.translation();
        // The aim offset in the root's own frame, so the hull's turn drops out of the angles.
        // Dividing by the squared length removes the scale too: an axis of length 2 with an offset
        // of 4 along it gives 8 / 4 = 2.
        float3 d{dot(a, ax) / dot(ax, ax), dot(a, ay) / dot(ay, ay), dot(a, az) / dot(az, az)};
        const float l = length(d);
        // An aim point at the gun itself gives no direction; a degenerate frame none either.
        if (!(l > 0.0f) || !std::isfinite(l))
            continue;
        d /= l;

        float yaw_t, pitch_t;
        if (std::fabs(d.y) < 0.9999f) {
            yaw_t = std::atan2(d.x, d.z);
            pitch_t = std::asin(d.y);
        } else {
            pitch_t = d.y > 0.0f ? pi / 2 : -pi / 2;
            yaw_t = std::atan2(d.x * std::fabs(d.y), d.z);
        }

        const float4x4& tl = turret.local_matrix;
        const float3 &tx = tl.axis(0), &ty = tl.axis(1), &tz = tl.axis(2);
        // The current yaw is not stored but read back from the local matrix, whose row 2 is
        // written below as (sin yaw, 0, cos yaw). When that row points along y it holds no yaw, so
        // the other rows supply it.
        const float yaw_u = std::fabs(tz.y) < 0.9999f ? std::atan2(tz.x, tz.z)
                                                        : std::atan2(-ty.x * (tz.y > 0.0f ? 1.0f : -1.0f), tx.x);
        const float yaw = blended_angle(yaw_u, yaw_t, turret_blend, turret_min_angle, turret_max_angle);
        set_axes(turret.local_matrix, {std::cos(yaw), 0, -std::sin(yaw)}, {0, 1, 0}, {std::sin(yaw), 0, std::cos(yaw)});

        const float gz = gun.local_matrix.axis(2).y;
        // Row 2's y is the sine of the pitch. The test also catches a scaled row whose y is beyond
        // 1, where asin would give NaN.
        const float pitch_u = std::fabs(gz) < 0.9999f ? std::asin(gz) : (gz > 0.0f ? pi / 2 : -pi / 2);
        const float pitch = blended_angle(pitch_u, pitch_t, turret_blend, barrel_min_angle, barrel_max_angle);
        const float c = std::cos(pitch), s = std::sin(pitch);
        set_axes(gun.local_matrix, {1, 0, 0}, {0, c, -s}, {0, s, c});
    }
}

// ---- The hp bar

void kelodrav_enemy_t::update_hp_bar() {
    if (mennyire_kell_a_hpbar == hp_bar_none)
        return;
    const bool enabled = !qorrender::two_view().enabled && (GetActiveSettings()->options & hp_bars_option);
    const bool live = !has_flag(dead) && !has_flag(inactive);

    // Projected into the GUI's virtual screen, where the bar is placed.
    const float width = application ? application->gui_width : 0.0f;
    const float height = application ? application->gui_height : 0.0f;
    float3 anchor = get_world_matrix().translation();
    if (!model.nodes.empty() && !hpbar_relative_to_object_pivot && model.bounds.is_valid())
        anchor.y = model.bounds.max.y;
    float3 point;
    qor3d::project_to_screen(point, anchor, {width, height, 1.0f});
    point += hpbar_position_offset;
    // The offset is already added, so the bar's own place must be on screen, not the enemy's. With
    // no application both sizes are 0 and the strict comparisons fail, so no bar is made.
    const bool on_screen = point.z > 0.0f && point.x > 0.0f && point.x < width && point.y > 0.0f && point.y < height;

    entity_t* bar = hp_bar.get();
    if (!bar && enabled && live && on_screen) {
        entity_t* hud = current_stage ? current_stage->hud_scene.get() : nullptr;
        entity_t* folder = hud ? hud->find_by_name("dynamic_hp_bars") : nullptr;
        const entity_t* prototype = hp_bar_template.get();
        if (folder && prototype) {
            bar = prototype->clone_tree();
            folder->add_child(bar);
            bar->activate_now(false);
            hp_bar = entity_ref_t<entity_t>(bar);
            hp_bar_fade = 0.0f;
        }
    }
    if (!bar)
        return;
    if (!(enabled && on_screen && live)) {
        destroy_hp_bar();
        hp_bar_fade = 0.0f;
        return;
    }

    // A fade above 1 holds the bar fully shown: from 3 it keeps v at 1 for 120 frames and then
    // falls to 0 over the next 60. A new bar starts at 0 and stays there until hp_bar_fade is
    // raised elsewhere.
    hp_bar_fade = toward_zero(hp_bar_fade, hp_bar_fade_step);
    const float v = clamp_between(hp_bar_fade, 0.0f, 1.0f);
    const float grey = (1.0f - v) * 0.5f;
    entity_t* second = bar->first_child ? bar->first_child->next_sibling : nullptr;
    if (second && second->is_kind_of(gui_texture_t::static_class_index())) {
        gui_texture_t* fill = static_cast<gui_texture_t*>(second);
        const float full = hp_for_difficulty();
        float share = full > 0.0f ? current_hp / full : 0.0f; // no full hit points: an empty fill
        // Each width is computed from the one before, so a single NaN would stay in the fill from
        // then on.
        if (!std::isfinite(share))
            share = 0.0f;
        const float w = fill->get_width();
        // The fill closes a quarter of the gap each frame: at half hit points with a
        // width_property of 80 it goes 80, 70, 62.5 and on toward 40.
        fill->set_width(w + (share * fill->width_property - w) * hp_bar_fill_smoothing);
        fill->set_color({fill->color.x * v + grey, fill->color.y * v + grey, fill->color.z * v + grey, v});
    }
    if (gui_elem_t* g = as_gui_elem(bar)) {
        g->set_position(point);
        g->set_color({(1.0f + v) * 0.5f, (1.0f + v) * 0.5f, (1.0f + v) * 0.5f, v});
    }
}

// ---- Shooting animation and muzzle flash

void kelodrav_enemy_t::update_shoot_animation() {
    const float dt = stage_frame_time();
    if (muzzle_cooldown > 0.0f)
        muzzle_cooldown -= dt;
    // A negative time means no animation is running. The time advances before the pose is set, so
    // the step that passes the end is still posed before the time returns to -1.
    if (shoot_anim_time >= 0.0f) {
        shoot_anim_time += dt;
        model.animate(name_hash("shoot-anim"), shoot_anim_time, false, stringhash(), 0.0f, 0.0f, false);
        if (shoot_anim_time > shoot_anim_length)
            shoot_anim_time = -1.0f;
    }
}

void kelodrav_enemy_t::on_weapon_fired() {
    // A shot within the first third of a running animation is ignored whole, muzzle flash
    // included: with a length of 0.9 s nothing restarts until 0.3 s have passed.
    if (!(shoot_anim_time < 0.0f || shoot_anim_time > shoot_anim_length / 3.0f) || model.nodes.empty())
        return;
    const entity_t* effect = muzzle_effect.get();
    // Keeps flashes at least 0.1 s of stage time apart. With a shoot_anim_length of 0 this is the
    // only limit here, since no animation is started that could hold back the next shot.
    if (effect && muzzle_cooldown <= 0.0f) {
        muzzle_cooldown = muzzle_cooldown_time;
        if (weapon_points.size() > 1 && current_stage) {
            float4x4 root_inverse;
            root_inverse.invert_affine(model.nodes[0].world_matrix);
            // Products apply left to right, so this is the pose of weapon point 1 relative to the
            // model's root node.
            const float4x4 transform = target_node_world(weapon_points[1]) * root_inverse;
            if (entity_t* clone = current_stage->spawn_clone(effect, transform)) {
                clone->flags |= entity_flag_stop_requested;
                clone->parent = this; // follows the enemy without being one of its children
            }
        }
    }
    if (shoot_anim_length > 0.0f)
        shoot_anim_time = 0.0f;
}
