// The firing half of the ship's frame: the guns of the power level, the shot events, the right-stick
// aim, the facing spring, the co-op second ship's roles (shooting or shield), its shield bar and its
// fading in and out, the versus push-apart and the appear effect.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "App/application.h"
#include "Core/deferred_deletion.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Bullets/rank_system.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/control_bindings.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_texture.h"
#include "Gui/input.h"
#include "Render/camera_state.h"
#include "Render/particles.h"
#include "Sound/sound_entity.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;
// Stands in for the application's step when there is no application object.
constexpr float fixed_step = 1.0f / 60.0f;
// Compared with x² + y², so firing needs more than half deflection: a stick at (0.3, 0.4) gives
// exactly 0.25 and does not fire.
constexpr float stick_fire_threshold = 0.25f; // squared deflection
// Share of the remaining angle closed per update; it is not scaled by the step time.
constexpr float aim_smoothing = 0.1f;
constexpr float facing_max_speed = 10.0f;
// 60 degrees to each side, so the shield covers a third of the circle.
constexpr float shield_arc = 1.0471976f; // either side of the aim
constexpr float shield_radius = 25.0f;   // world units at the ship
constexpr float shield_fade_rate = 3.0f; // per second
constexpr float weak_shield = 0.3f;      // of the full shield: the effect pulses
constexpr float shield_bar_offset = 12.0f;
constexpr float bar_easing = 0.25f;
constexpr float join_fade_rate = 3.0f; // per second
constexpr float join_offset = 0.1f;    // flight-plane units right of player 0

float step_time() { return application ? application->step : fixed_step; }

// A non-interactive section runs: the stage lets the player skip it.
bool non_interactive() { return application && application->fast_forward_allowed; }

// Takes null, so the result of a child lookup can be passed in unchecked.
void set_active(entity_t* e, bool on) {
    if (!e)
        return;
    if (on)
        e->activate_now(false);
    else
        e->deactivate();
}

// Only a cloner is switched: another entity of that name is not the ship's casing source.
void set_cloner(entity_t* e, bool on) {
    if (e && e->is_kind_of(cloner_t::static_class_index()))
        set_active(e, on);
}

} // namespace

// ---- helpers

float wrap_angle(float a) {
    // fmod keeps the sign and leaves a value strictly within one full turn, so a single correction
    // is enough: 3.5 pi becomes 1.5 pi, then -0.5 pi. Both -pi and pi come out unchanged.
    a = std::fmod(a, 2.0f * pi);
    if (a < -pi)
        a += 2.0f * pi;
    else if (a > pi)
        a -= 2.0f * pi;
    return a;
}

// Rows are the images of the axes, so a positive angle turns Z toward Y: at pi / 2 row 2 becomes
// (0, 1, 0).
float4x4 rotation_about_x(float a) {
    float4x4 r = float4x4::identity_matrix();
    const float c = std::cos(a), s = std::sin(a);
    r.m[1][1] = c;
    r.m[1][2] = -s;
    r.m[2][1] = s;
    r.m[2][2] = c;
    return r;
}

// A critically damped spring step. The velocity is state that the caller keeps between calls;
// resetting it makes the motion start from rest again.
float smooth_critically_damped(float from, float to, float& velocity, float smooth_time, float max_speed, float dt) {
    // The floor keeps omega finite when the caller passes a smooth time of 0, as update_facing
    // does once the yaw is on its target.
    const float t = std::max(smooth_time, 0.0001f);
    const float omega = 2.0f / t;
    const float x = omega * dt;
    // A polynomial approximation of exp(-x), the decay over this step.
    const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float limit = max_speed * t;
    const float change = std::clamp(from - to, -limit, limit);
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * k;
    float out = (from - change) + (change + temp) * k;
    // Stops overshoot: a rising value that ends above the target, or a falling one that ends at or
    // below it, is set on the target with its velocity cleared. A value already there and not
    // moving up also lands in this branch.
    if ((to - from > 0.0f) == (out > to)) {
        out = to;
        velocity = 0.0f;
    }
    return out;
}

// A release counts only while neither other device is held: letting go of the mouse button with
// the pad's still down is not the end of the shooting.
bool any_release_alone(const control_bindings_t& gamepad, const control_bindings_t& mouse,
                       const control_bindings_t& keyboard) {
    return (gamepad.is_primary_released() && !mouse.is_primary_held() && !keyboard.is_primary_held()) ||
           (mouse.is_primary_released() && !gamepad.is_primary_held() && !keyboard.is_primary_held()) ||
           (keyboard.is_primary_released() && !gamepad.is_primary_held() && !mouse.is_primary_held());
}

// ---- role switch and join

void kelodrav_player_t::switch_coop_role() {
    if (!is_coop_mode() || player_index != 1 || non_interactive())
        return;
    if (!bindings().pad->is_mode_switch_pressed())
        return;
    entity_t* s = child_named(name_hash("mode_switch_sound"));
    if (s && s->is_kind_of(sound_entity_t::static_class_index()))
        static_cast<sound_entity_t*>(s)->play({0.0f, 0.0f, 0.0f});
    // Toggles between 0 and 1: 0 - 1 is -1, whose lowest bit is 1, and 1 - 1 is 0. Role 1 is the
    // shield, as update_firing reads it.
    coop_role = (coop_role - 1) & 1;
}

void kelodrav_player_t::update_coop_join() {
    if (player_index != 1 || is_versus_mode())
        return;
    const float step = step_time();
    if (non_interactive()) {
        coop_join_fade -= join_fade_rate * step;
        // The model stays in the render list until the fade has run out. Arming the appear effect
        // here makes the ship's return show it again.
        if (coop_join_fade <= 0.0f) {
            model.set_render_list(nullptr);
            coop_join_fade = 0.0f;
            appear_effect_pending = true;
        }
        if (entity_t* p = panels.get())
            p->deactivate();
        return;
    }
    // Rejoining starts at the first ship's position. The previous position is copied too, so the
    // pair holds that ship's own movement and not the jump from wherever this one was.
    if (!is_rendered()) {
        if (const kelodrav_player_t* first = current_stage->players[0]) {
            prev_world_pos = first->prev_world_pos;
            world_pos = first->world_pos;
            playfield_pos = {first->playfield_pos.x + join_offset, first->playfield_pos.y};
        }
        if (application)
            model.set_render_list(&application->render_world.models);
        // The model enters the render list hidden and is shown when the fade reaches 1, about 20
        // steps later at 60 steps a second.
        if (!model.nodes.empty())
            model.hide_subtree(0);
        appear_effect_pending = true;
    }
    coop_join_fade += join_fade_rate * step;
    if (coop_join_fade >= 1.0f) {
        coop_join_fade = 1.0f;
        if (!model.nodes.empty())
            model.show_subtree(0);
    }
}

// ---- guns, aim and facing

bool kelodrav_player_t::choose_guns(kdr_bullet_emitter_t*& main, kdr_bullet_emitter_t*& partner) {
    // The guns form two halves, and the power level picks the same place in both: with 6 guns and
    // level 1, main is guns[1] and partner guns[4]. Level 5 is cut to 2. With an odd count the
    // last gun is never picked and stays off. Either result may still be null when its reference
    // is empty.
    main = partner = nullptr;
    const int32_t half = gun_count / 2;
    int32_t level = player_index == 0 && kdr_global_data ? kdr_global_data->power_level : 0;
    level = std::max(level, 0);
    if (level >= half)
        level = half - 1;
    // Fewer than two guns: no pair, every gun off.
    const bool paired = half > 0;
    for (int32_t i = 0; i < gun_count; ++i) {
        kdr_bullet_emitter_t* g = guns[size_t(i)].get();
        if (paired && i == level)
            main = g;
        else if (paired && i == level + half)
            partner = g;
        else if (g)
            g->deactivate();
    }
    return paired;
}

// Needs a current stage. The aim is settled first, because the gun set, the shield decision, the
// emitters and the facing below all read it or the stick state found with it.
void kelodrav_player_t::update_firing() {
    kelodrav_scene_t* stage = current_stage;
    const auto [pad, mouse, keyboard] = bindings();

    kdr_bullet_emitter_t *main = nullptr, *partner = nullptr;
    choose_guns(main, partner);

    // The aim does not persist: with the stick inside its dead zone, or without dual-axis control,
    // it is base_aim again each frame.
    aim_angle = base_aim;
    const bool coop_second = is_coop_mode() && player_index == 1;
    const bool dual_axis = stage->dual_axis_control || coop_second;
    bool wanted;
    if (!dual_axis) {
        wanted = pad->is_primary_held() || mouse->is_primary_held() || keyboard->is_primary_held();
    } else {
        const pad_state_t* p = get_pad(pad_index);
        float rx = p ? p->axis(2) : 0.0f;
        const float ry = p ? p->axis(3) : 0.0f;
        const kelodrav_camera_t* camera = current_camera;
        // Past a quarter turn of the camera the horizontal deflection is mirrored, so a stick at
        // (0.8, 0) aims at pi instead of 0. The firing threshold is unaffected, since it uses
        // squares.
        if (camera && std::fabs(camera->state.rotation_offset.x) > pi / 2.0f)
            rx = -rx;
        wanted = rx * rx + ry * ry > stick_fire_threshold;
        if (wanted)
            aim_angle = std::atan2(ry, rx);
    }
    if (entity_t* set = gun_set_node.get())
        set->set_local_matrix(rotation_about_x(aim_angle));
    if (dual_axis) {
        // In the shield role the stick raises the shield instead of shooting, so wanted is cleared
        // afterwards. Only this role passes reload as true: a ship in the shooting role fades its
        // shield out but does not advance the recharge.
        if (coop_role == 1) {
            if (wanted && shield_hp > 0.0f && !non_interactive())
                raise_shield();
            else
                lower_shield(true);
            wanted = false;
        } else {
            lower_shield(false);
        }
    }

    if (wanted && stage->play_active && stage->primary_weapon_enabled && !stage->rewinding)
        fire(main, partner, dual_axis);
    else
        hold_fire(main, partner);
    // Comes after fire, which may just have set the counter. At 0 the next firing frame raises a
    // shot event at once.
    if (any_release_alone(*pad, *mouse, *keyboard))
        shot_counter = 0;

    // Follows the new aim. The shield was posed above with smoothed_aim as it stood before this
    // step.
    update_facing();
    push_other_ship_apart();
    spawn_appear_effect();
}

void kelodrav_player_t::fire(kdr_bullet_emitter_t* main, kdr_bullet_emitter_t* partner, bool dual_axis) {
    // The delay holds back only the emitters; the shot event below runs on its own counter.
    if (refire_delay == 0) {
        if (main) {
            main->start();
            if (dual_axis)
                main->aim_angle = aim_angle;
        }
        // Unlike main, the partner takes the aim in both control modes; without dual-axis control
        // that is base_aim.
        if (partner) {
            partner->start();
            partner->aim_angle = aim_angle;
        }
    }
    if (shot_counter == 0) {
        // Clamped before the narrowing: 300 becomes 255, where a bare cast would give 44. A
        // frequency of 0 leaves the counter at 0, so each firing frame raises the event.
        shot_counter = uint8_t(std::clamp(shot_frequency, 0, 255));
        shot_event();
    }
}

void kelodrav_player_t::shot_event() {
    // A ship exactly at the water level counts as above it. One casing source is switched on and
    // the other off, so crossing the surface swaps them at the next event.
    const bool under_water = current_stage->water_level > world_pos.y;
    set_active(child_named(name_hash("bulletshell_cloner_underwater")), under_water);
    set_active(child_named(name_hash("bulletshell_cloner")), !under_water);
    kdr_rank_system_t::on_shot_fired(player_index);
}

void kelodrav_player_t::hold_fire(kdr_bullet_emitter_t* main, kdr_bullet_emitter_t* partner) {
    // Must be tested before the deactivation below: the delay is then set in the frame the gun
    // stops, not renewed in every idle frame, which would keep fire from starting the gun.
    if (main && main->is_active())
        refire_delay = uint8_t(std::clamp(frame_per_one_shot, 0, 255));
    if (main)
        main->deactivate();
    if (partner)
        partner->deactivate();
    set_cloner(child_named(name_hash("bulletshell_cloner_underwater")), false);
    set_cloner(child_named(name_hash("bulletshell_cloner")), false);
}

void kelodrav_player_t::update_facing() {
    // smoothed_aim follows the negated aim, a tenth of the shortest way per update: from 0 with an
    // aim of 1.0 it goes to -0.1.
    smoothed_aim += aim_smoothing * wrap_angle(-aim_angle - smoothed_aim);
    const float e = wrap_angle(-smoothed_aim);
    // Aiming more than a quarter turn away from 0 turns the ship around.
    const float target = std::fabs(e) > pi / 2.0f ? pi : 0.0f;
    // The smooth time is a tenth of the remaining angle, 0.314 for a half turn. Times the maximum
    // speed of 10 that allows about the whole distance, so the speed limit hardly cuts the change.
    facing_yaw = smooth_critically_damped(facing_yaw, target, facing_yaw_velocity, std::fabs(facing_yaw - target) / 10.0f,
                                          facing_max_speed, step_time());
}

void kelodrav_player_t::push_other_ship_apart() {
    kelodrav_scene_t* stage = current_stage;
    if (!is_versus_mode() || stage->player_count < 2)
        return;
    kelodrav_player_t* other = stage->players[player_index == 0 ? 1 : 0];
    if (!other || other == this)
        return;
    if (const kelodrav_camera_t* camera = current_camera)
        other->place(camera->state.path_time);
    const float3 d = world_pos - other->world_pos;
    const float distance = length(d);
    const float reach = background_colli_sphere.radius + other->background_colli_sphere.radius;
    // Written as a negation so that a NaN distance also leaves the ships alone.
    if (!(reach > distance))
        return;
    // Ships on the same spot have no direction between them, so X is used.
    const float3 n = distance <= 0.0001f ? float3(1.0f, 0.0f, 0.0f) : d / distance;
    // n points from the other ship to this one and the factor is negative, so the other is pushed
    // away: with a reach of 4 and a distance of 3 it moves by 1. This ship stays put.
    other->move_by(n * (distance - reach));
}

void kelodrav_player_t::spawn_appear_effect() {
    if (!appear_effect_pending)
        return;
    // Cleared before the prototype is looked up, so a stage without one drops the request instead
    // of retrying each frame.
    appear_effect_pending = false;
    kelodrav_scene_t* stage = current_stage;
    entity_t* prototype = stage->player_explosion_prototype();
    if (!prototype)
        return;
    if (entity_t* effect = stage->spawn_clone(prototype, float4x4::identity_matrix())) {
        // It follows the ship without joining its children; the spawned list owns it.
        effect->parent = this;
        effect->flags |= entity_flag_stop_requested;
    }
}

// ---- the co-op shield

void kelodrav_player_t::raise_shield() {
    kelodrav_scene_t* stage = current_stage;
    bool is_new = false;
    if (!shield_entity.get()) {
        // A stage without the prototype shows no shield; it still absorbs.
        if (entity_t* prototype = stage->find_by_name("shield_secondary_player"))
            if (entity_t* clone = stage->spawn_clone(prototype, float4x4::identity_matrix())) {
                clone->parent = this;
                shield_entity = entity_ref_t<entity_t>(clone);
            }
        shield_fade = 0.0f;
        is_new = true;
    }
    // Advanced before posing, so a new shield already shows a little in its first frame.
    shield_fade = std::min(shield_fade + shield_fade_rate * step_time(), 1.0f);
    pose_shield(is_new);
    absorb_with_shield();
}

void kelodrav_player_t::lower_shield(bool reload) {
    const float step = step_time();
    // Below 0, shield_hp serves as the recharge clock: with a reload time of 5 it runs from 0 to
    // -5 and then jumps to full. A shield with any strength left does not recharge, and raising
    // needs a value above 0.
    if (reload && shield_hp <= 0.0f) {
        shield_hp -= step;
        if (shield_hp <= -sec_player_shield_reload_time)
            shield_hp = sec_player_shield_hp;
    }
    shield_fade -= shield_fade_rate * step;
    if (shield_fade < 0.0f) {
        shield_fade = 0.0f;
        if (entity_t* e = shield_entity.get())
            e->deactivate();
        shield_entity = {};
    } else {
        pose_shield(false);
    }
}

// Expects the shield entity's first child to be the turning node and that node's first child the
// particle system; with another layout the sprites are left alone.
void kelodrav_player_t::pose_shield(bool is_new) {
    entity_t* shield = shield_entity.get();
    if (!shield || !shield->first_child)
        return;
    entity_t* turn = shield->first_child;
    turn->set_local_matrix(rotation_about_x(-smoothed_aim));
    entity_t* effect = turn->first_child;
    if (!effect || !effect->is_kind_of(particle_system_t::static_class_index()))
        return;
    auto* sprites = static_cast<particle_system_t*>(effect);
    if (!is_new) {
        float l = 1.0f;
        // The sine is mapped to 0..1 and then to 0.25..0.88, so a weak shield dims and brightens
        // without going dark.
        if (shield_hp < weak_shield * sec_player_shield_hp)
            l = (std::sin(current_stage->stage_time * 15.0f) + 1.0f) * 0.5f * 0.63f + 0.25f;
        sprites->particle_desc.global_color = {l, l, l, 0.0f};
    }
    // Live particles are rewritten at each pose, so rotation and fade reach those already emitted.
    for (particle_t& p : sprites->object.particles) {
        p.rotation = -smoothed_aim;
        p.color = float4(shield_fade, shield_fade, shield_fade, shield_fade);
    }
}

void kelodrav_player_t::absorb_with_shield() {
    const kelodrav_camera_t* camera = current_camera;
    kdr_bullet_controller_t* controller = current_stage->get_bullet_controller();
    if (!camera || !controller)
        return;
    // The world radius is converted at the ship's position, because the bullets are tested in
    // playfield coordinates.
    const float r = camera->world_size_to_playfield(world_pos, shield_radius);
    const float2 c = screen_pos;
    const float facing = -smoothed_aim;
    kdr_bullet_system_t& enemy = controller->pools[kdr_bullet_controller_t::enemy_pool];
    for (size_t i = 0; i < enemy.bullets.size();) {
        const float2 p = enemy.bullets[i].effective_position(camera);
        const float2 d{p.x - c.x, p.y - c.y};
        // The difference is wrapped so the arc works across the seam at pi: facing 3.0 and a
        // bullet at -3.0 differ by 6.0, which wraps to about -0.28 and is inside. The negated
        // tests make a NaN position a miss.
        if (!(d.x * d.x + d.y * d.y <= r * r) || !(std::fabs(wrap_angle(facing - std::atan2(d.y, d.x))) <= shield_arc)) {
            ++i;
            continue;
        }
        // The loop goes on after the strength is used up, so every bullet inside the arc this
        // frame is absorbed.
        shield_hp -= enemy.bullets[i].damage;
        enemy.remove_at(i); // its ribbon let go; the last bullet now sits at i and is tested next
    }
    // Damage beyond the remaining strength is dropped; left negative, it would count as recharge
    // time already served in lower_shield.
    shield_hp = std::max(shield_hp, 0.0f);
}

// ---- the shield bar

void kelodrav_player_t::update_shield_bar() {
    // Leaving the role or the mode removes the bar here, so no other code in the role switch has
    // to.
    if (!(player_index == 1 && coop_role == 1 && is_coop_mode())) {
        destroy_shield_bar();
        return;
    }
    create_shield_bar();
    entity_t* bar = shield_bar.get();
    if (!bar)
        return;
    const float width = application ? application->gui_width : 0.0f;
    const float height = application ? application->gui_height : 0.0f;
    const float3 up = get_world_matrix().axis(1);
    // Normalised so that the ship's scale does not change the bar's distance from it.
    const float l = length(up);
    const float3 anchor = world_pos + (l > 0.0f ? up / l : up) * shield_bar_offset;
    float3 point;
    qor3d::project_to_screen(point, anchor, {width, height, 1.0f});
    if (gui_elem_t* g = as_gui_elem(bar))
        g->set_position(point);
    entity_t* second = bar->first_child ? bar->first_child->next_sibling : nullptr;
    if (second && second->is_kind_of(gui_texture_t::static_class_index())) {
        auto* fill = static_cast<gui_texture_t*>(second);
        // No full shield: an empty fill.
        float share = sec_player_shield_hp > 0.0f ? shield_hp / sec_player_shield_hp : 0.0f;
        if (!std::isfinite(share))
            share = 0.0f;
        const float w = fill->get_width();
        // Closes a quarter of the gap per update: a full width of 100 at half strength goes to
        // 87.5, then to about 78.
        fill->set_width(w + (share * fill->width_property - w) * bar_easing);
    }
}

void kelodrav_player_t::create_shield_bar() {
    // Lets the caller ask every frame. If the HUD folder or the template is not there yet, nothing
    // is kept and the next call tries again.
    if (shield_bar.get())
        return;
    kelodrav_scene_t* stage = current_stage;
    entity_t* hud = stage ? stage->hud_scene.get() : nullptr;
    entity_t* folder = hud ? hud->find_by_name("dynamic_hp_bars") : nullptr;
    const entity_t* prototype = hp_bar_template.get();
    if (!folder || !prototype)
        return;
    entity_t* bar = prototype->clone_tree();
    folder->add_child(bar);
    bar->activate_now(false);
    shield_bar = entity_ref_t<entity_t>(bar);
    // Red and green exchanged: the shield's bar is not taken for an enemy's.
    entity_t* second = bar->first_child ? bar->first_child->next_sibling : nullptr;
    if (gui_elem_t* fill = second ? as_gui_elem(second) : nullptr) {
        const float4 c = fill->color;
        // A colour of (1, 0.2, 0, 1) becomes (0.2, 1, 0, 1); blue and alpha stay.
        fill->color = {c.y, c.x, c.z, c.w};
        fill->set_color(fill->color);
    }
}

// The shield may go from anywhere in the frame: the bar stops and leaves the HUD now, and is deleted at
// the next safe point.
void kelodrav_player_t::destroy_shield_bar() {
    ::queue_destroy_tree(shield_bar.get());
    // Dropped at once, so a bar wanted again before the deletion is built anew instead of reusing
    // the one queued.
    shield_bar = {};
}
