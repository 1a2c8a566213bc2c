// The ship's class: its properties, activation and deactivation, the choice of its loadout, the
// "set_plane" message and the operations other parts call.
#include <cstdio>
#include <numbers>

#include "App/application.h"
#include "Core/property_types.h"
#include "Core/string_utils.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Actors/Player/secondary_weapon.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/global_params.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/link_to_node.h"
#include "Game/World/Collision/collider.h"
#include "Game/World/GlobalData/global_data.h"
#include "Render/material.h"
#include "Render/mesh.h"
#include "Render/resources.h"
#include "Render/shader_constants.h"

// Sets the ship up for a run and changes its equipment while it runs. Activation resets the run's
// state, picks secondary weapon, gunner, model and guns, and only then places the ship, because
// placement reads the bounds and nodes of the chosen model. The "set_plane" message goes through
// the same four selections with indices of its own. What they find is kept as entity references
// and node indices, which the per-frame update works from. Deactivation takes the ship out of
// rendering and reverses the material swap. This fade value lives outside the class, so both ships
// share it.
float coop_join_fade = 1.0f;

KD_ENTITY_FACTORY(kelodrav_player_t, model_t, "Icons\\player.png") {
    using P = kelodrav_player_t;
    using F = P::enemy_flash_t;
    add_int_property(this, "frame_per_one_shot", &P::frame_per_one_shot);
    add_float_property(this, "speed", &P::speed);
    add_float_property(this, "accel_rate", &P::accel_rate);
    add_float_property(this, "speed_underwater", &P::speed_underwater);
    add_float_property(this, "accel_rate_underwater", &P::accel_rate_underwater);
    add_angle_property(this, "roll_angle", &P::roll_angle);
    add_angle_property(this, "roll_speed", &P::roll_speed);
    const struct {
        const char* name;
        sphere_t P::*sphere;
    } spheres[] = {{"bullet_scratching_sphere", &P::bullet_scratching_sphere},
                   {"background_colli_sphere", &P::background_colli_sphere},
                   {"hit_sphere", &P::hit_sphere}};
    // Each sphere gives two properties, reached through two member pointers: the sphere within the
    // ship, then the field within the sphere. "hit_sphere" thus yields "hit_sphere.center" and
    // "hit_sphere.radius".
    for (const auto& s : spheres) {
        const std::string name = s.name;
        add_record_property<float3_property_t>(this, (name + ".center").c_str(), property_float3, s.sphere,
                                               &sphere_t::center);
        add_record_property<float_property_t>(this, (name + ".radius").c_str(), property_float, s.sphere,
                                              &sphere_t::radius);
    }
    add_int_property(this, "shot_frequency", &P::shot_frequency);
    add_int_property(this, "max_shot_frequency", &P::max_shot_frequency);
    add_float2_property(this, "start_pos", &P::start_pos);
    add_float_property(this, "invulnerability_time", &P::invulnerability_time);
    add_float_property(this, "sec_player_shield_hp", &P::sec_player_shield_hp);
    add_float_property(this, "sec_player_shield_reload_time", &P::sec_player_shield_reload_time);
    add_float_property(this, "background_collision_damage", &P::background_collision_damage);
    add_float_property(this, "ennyire_lokjon_el_a_talaj", &P::ennyire_lokjon_el_a_talaj);
    add_record_property<float_property_t>(this, "enemy_flash.max", property_float, &P::enemy_flash, &F::max);
    add_record_property<float_property_t>(this, "enemy_flash.treshold", property_float, &P::enemy_flash,
                                          &F::treshold);
    add_record_property<float_property_t>(this, "enemy_flash.speed", property_float, &P::enemy_flash, &F::speed);
}

// ---- material overrides

ship_material_overrides_t::ship_material_overrides_t(const ship_material_overrides_t& o) : list(o.list) {
    // A copied vector need not keep the spare room of its source; with it reserved, add() can
    // append up to the capacity without moving the entries.
    list.reserve(capacity);
    for (int32_t i = 0; i < capacity; ++i)
        for (int32_t j = 0; j < 2; ++j)
            blocks[i][j] = o.blocks[i][j];
    // The copied entries still point at the blocks of the source object. Each is turned to this
    // object's own block, or the copy would show the other ship's values and dangle once that ship
    // is gone.
    for (size_t i = 0; i < list.size(); ++i)
        list[i].block = blocks[i];
}

// Entry i of the list always uses block i, so the list size also picks the storage. A register is
// not looked up first, so adding it twice makes two entries; beyond the capacity the call is
// ignored.
void ship_material_overrides_t::add(uint32_t reg, const float4& value) {
    const size_t i = list.size();
    if (i >= size_t(capacity))
        return;
    blocks[i][0] = value;
    blocks[i][1] = float4();
    list.push_back({reg, blocks[i]});
}

void replace_model_material(model_data_t& model, stringhash from, stringhash to) {
    const qor3d::material_t* replacement = qor3d::find_material(to);
    // An unknown replacement leaves the model with the materials it has, rather than with null
    // ones.
    if (!replacement)
        return;
    for (model_node_t& node : model.nodes) {
        if (!node.mesh)
            continue;
        bool touched = false;
        for (qor3d::mesh_part_t& part : node.mesh->parts)
            if (part.material && part.material->name == from) {
                // The pointer is changed in the mesh itself, not in a copy, so the swap lasts
                // until a call with the two names exchanged, as on_deactivated() makes.
                part.material = replacement;
                touched = true;
            }
        if (touched)
            node.mesh->update_material_flags();
    }
    // The changed meshes have refreshed their flags by now; the model's own come after them.
    model.update_mesh_flags();
}

// ---- the run's choices

int32_t plane_kind(int32_t plane) {
    // The kind is the place of an engine sound in choose_engine_sound(): planes 3 and 4 give 1,
    // planes 5 and 6 give 2, the others from 0 to 8 give 0. Any other plane gives -1, which
    // matches no sound and so leaves all three off.
    static constexpr int32_t kinds[9] = {0, 0, 0, 1, 1, 2, 2, 0, 0};
    return plane >= 0 && plane < 9 ? kinds[plane] : -1;
}

namespace {

constexpr stringhash lit_metal = name_hash("lit_metal.mtl");
constexpr stringhash lit_metal_paint = name_hash("lit_metal_paint.mtl");

// The story parameters of the stage before or after its swap; the defaults without a stage.
const kelodrav_scene_t::story_mode_params_t& story_params(bool end) {
    // Static because a reference to it is returned and has to outlive the call.
    static const kelodrav_scene_t::story_mode_params_t none;
    if (!current_stage)
        return none;
    return end ? current_stage->story_mode_params_end : current_stage->story_mode_params_start;
}

// The run's pilot, which chooses the secondary-weapon holder.
int32_t current_character() {
    // In a story stage the answer changes when stage_swapped does, so it is asked for again at
    // each selection and not stored.
    if (is_story_mode())
        return story_params(stage_swapped).character_index;
    return kdr_global_data ? kdr_global_data->arcade_mode_secondary_weapon_index : 0;
}

// In story mode this, and not stage_swapped, decides the gunner's parameter set and whether
// select_model() binds a plane.
bool restarting_at_checkpoint() { return current_stage && current_stage->restart_from_checkpoint; }

int32_t node_index(model_data_t& m, stringhash name) {
    const model_node_t* n = m.find_node(name);
    // find_node() points into the node vector, so the difference is the index. Indices are kept
    // because they stay usable if the vector moves; -1 means no such node.
    return n ? int32_t(n - m.nodes.data()) : -1;
}

// The panels' model children.
template <class F>
void for_each_panel_model(entity_t* panels, F f) {
    if (!panels)
        return;
    for (entity_t* c = panels->first_child; c; c = c->next_sibling)
        if (c->is_kind_of(model_t::static_class_index()))
            f(static_cast<model_t*>(c)->model);
}

// A missing message and a missing key both read as -1, which the selections take as a request for
// the run's own choice.
int32_t read_index(const message_params_t* params, stringhash key) {
    const json_value_t* v = params ? params->find(key) : nullptr;
    return v ? v->as_int() : -1;
}

} // namespace

int32_t current_plane() {
    if (is_story_mode())
        return story_params(stage_swapped).player_plane_index;
    return kdr_global_data ? kdr_global_data->arcade_mode_player_plane_index : 0;
}

// The walk starts at the parent, so a ship is not its own owner, and the test is for the exact
// class.
kelodrav_player_t* owning_ship(const entity_t* e) {
    for (entity_t* p = e ? e->parent : nullptr; p; p = p->parent)
        if (p->class_index() == kelodrav_player_t::static_class_index())
            return static_cast<kelodrav_player_t*>(p);
    return nullptr;
}

// Counts from zero; a number past the last child runs off the list and gives null, so n = 2 with
// two children finds nothing.
entity_t* nth_child(const entity_t* parent, int32_t n) {
    if (!parent || n < 0)
        return nullptr;
    entity_t* c = parent->first_child;
    for (; c && n > 0; --n)
        c = c->next_sibling;
    return c;
}

// ---- construction and lifecycle

kelodrav_player_t::kelodrav_player_t() { coop_join_fade = 1.0f; }

// Looks at direct children only, and the first match wins.
entity_t* kelodrav_player_t::child_named(stringhash n) const {
    for (entity_t* c = first_child; c; c = c->next_sibling)
        if (c->name == n)
            return c;
    return nullptr;
}

// The nodes point at the ship's own list instead of holding copies, so the marker colour that
// update() writes reaches all of them at once. A newly bound model has new nodes and needs this
// call again.
void kelodrav_player_t::share_overrides(model_data_t& m) const {
    for (model_node_t& node : m.nodes)
        node.overrides = &material_overrides.list;
}

// The sounds are told apart by position: "sound_plane_1" and the two siblings after it are kinds
// 0, 1 and 2, so their order in the scene matters. Without "now" only the pending flags change,
// which take effect when the ship activates; with it the sounds switch at once.
void kelodrav_player_t::choose_engine_sound(int32_t kind, bool now) {
    entity_t* sound = child_named(name_hash("sound_plane_1"));
    for (int32_t k = 0; k < 3 && sound; ++k, sound = sound->next_sibling) {
        if (now) {
            if (k == kind)
                sound->activate_now(false);
            else
                sound->deactivate();
        } else if (k == kind) {
            sound->flags |= entity_flag_pending;
        } else {
            sound->flags &= ~entity_flag_pending;
        }
    }
}

void kelodrav_player_t::on_activated() {
    model_t::on_activated();
    kelodrav_scene_t* stage = current_stage;

    versus_lives = stage ? stage->versus_hp : 0;
    hit_flash = 0.0f;
    shield_entity = {};
    shield_fade = 0.0f;
    pad_index = player_index != 0 ? -3 : -2;
    coop_join_fade = 1.0f;
    coop_role = 0;
    shield_hp = sec_player_shield_hp;

    // -1 asks each selection for the run's choice. All four have to precede place() below, which
    // reads the model's bounds, its trim and rudder nodes and the ship's scale.
    select_secondary(-1);
    select_gunner(-1);
    select_model(-1);
    select_guns(-1);
    choose_engine_sound(plane_kind(current_plane()), false);

    rotor_speed = 1.0f;
    invulnerability_effect = {};
    appear_effect_pending = false;
    move_time_left = 0.0f;
    // update_move_to() divides by the duration, so it rests at 1 and not at 0.
    move_duration = 1.0f;
    move_target = {};
    current_speed = speed;
    current_accel_rate = accel_rate;
    vibration_time = vibration_strength = 0.0f;
    shot_counter = refire_delay = 0;

    // select_model() leaves the render list as it found it, so the ship joins rendering here, once
    // its model is bound.
    if (application)
        model.set_render_list(&application->render_world.models);
    invulnerability_left = 0.0f;
    blink_flash = 0.0f;

    if (is_versus_mode()) {
        if (stage)
            playfield_pos = player_index == 0 ? stage->player1_startpos_multiplayer : stage->player2_startpos_multiplayer;
    } else {
        if (stage)
            playfield_pos = stage->player_startpos_singleplayer;
        if (player_index == 1) {
            // The second ship joins later, next to the first (the firing half of the update).
            playfield_pos.x += 0.1f;
            coop_join_fade = 0.0f;
            // Taken out of the list again: the ship is hidden, while its model, guns and position
            // stay prepared for the join.
            model.set_render_list(nullptr);
            appear_effect_pending = true;
        }
    }

    roll = roll_target = 0.0f;
    // Path time 0 is the start of the camera's path. The playfield position and the roll have to
    // be set by now, since place() builds the world position and the bank from them.
    place(0.0f);
    if (current_camera)
        screen_pos = current_camera->world_to_playfield(world_pos);
    frame_velocity = {};

    panels_on = false;
    entity_t* p = child_named(name_hash("panels"));
    panels = entity_ref_t<entity_t>(p);
    if (p)
        p->flags &= ~entity_flag_pending; // off until "set_player_panel" switches them on
}

void kelodrav_player_t::on_deactivated() {
    destroy_shield_bar();
    // A weapon in state 2 gets its on_finish() before the ship goes; clearing the state keeps a
    // second deactivation from calling it again.
    if (secondary_state == 2) {
        if (kdr_secondary_weapon_t* w = secondary_weapon.get())
            w->on_finish();
        secondary_state = 0;
    }
    if (entity_t* effect = invulnerability_effect.get())
        effect->deactivate();

    model.set_render_list(nullptr);
    // The paint swap of versus mode was written into the meshes, so it has to be reversed here, on
    // the panels too, since set_panel() swaps theirs.
    replace_model_material(model, lit_metal_paint, lit_metal);
    for_each_panel_model(panels.get(), [](model_data_t& m) { replace_model_material(m, lit_metal_paint, lit_metal); });
    model_t::on_deactivated();
}

// ---- loadout

void kelodrav_player_t::select_secondary(int32_t i) {
    // Any plane given by a message leads to the first holder, whatever its number; only a negative
    // index asks for the run's pilot, where character 2 takes the third holder.
    const int32_t n = i >= 0 ? 0 : current_character();
    entity_t* holder = nth_child(child_named(name_hash("secondary")), n);
    secondary_holder = entity_ref_t<entity_t>(holder);
    secondary_state = 0;
    // holder_weapon() reads secondary_holder, so the holder has to be stored first.
    secondary_weapon = entity_ref_t<kdr_secondary_weapon_t>(holder_weapon());
}

kdr_secondary_weapon_t* kelodrav_player_t::holder_weapon() const {
    entity_t* holder = secondary_holder.get();
    entity_t* w = holder ? holder->first_child : nullptr;
    // Only the holder's first child counts as the weapon; if it is of another class, the ship has
    // none.
    return w && w->is_kind_of(kdr_secondary_weapon_t::static_class_index()) ? static_cast<kdr_secondary_weapon_t*>(w)
                                                                             : nullptr;
}

void kelodrav_player_t::select_gunner(int32_t i) {
    // In versus mode and for the second ship the gunner and the pending flags of the abilities
    // stay as they are.
    if (is_versus_mode() || player_index == 1)
        return;
    int32_t n = i;
    if (n < 0) {
        // A fresh start takes the gunner from the stage's start parameters, a restart at a
        // checkpoint from its end parameters.
        if (is_story_mode())
            n = story_params(restarting_at_checkpoint()).gunner_index;
        else
            n = kdr_global_data ? kdr_global_data->arcade_mode_gunner_index : 0;
    }
    entity_t* gunners = child_named(name_hash("gunners"));
    // An index past the last gunner gives null, and the loop below then switches every ability
    // off.
    entity_t* chosen = nth_child(gunners, n);
    gunner = entity_ref_t<entity_t>(chosen);
    // The chosen ability activates with the ship; the others stay off, whatever an earlier choice left.
    if (gunners)
        for (entity_t* c = gunners->first_child; c; c = c->next_sibling)
            c->flags = c == chosen ? c->flags | entity_flag_pending : c->flags & ~entity_flag_pending;
}

void kelodrav_player_t::select_model(int32_t i) {
    const bool versus = is_versus_mode();
    const bool coop_second = is_coop_mode() && player_index == 1;
    // A negative m means that no plane is forced, and the run's choice is used further down.
    // Versus mode and the second co-op ship force one whatever the caller asked for.
    int32_t m = i;
    if (versus && current_stage) {
        // The versus stage decides the plane, so a request from a message ends here before it has
        // changed anything.
        if (i >= 0)
            return;
        m = current_stage->name == name_hash("versus_3") ? 1 : 8;
    }
    if (coop_second)
        m = 8;

    // Keeps the ship in or out of rendering whatever the binding finds.
    model_render_list_t* list = model.render_list;
    auto bind_plane = [this](int32_t plane) {
        const std::vector<std::string>* planes = kdr_global_data ? &kdr_global_data->arcade_mode_player_plane_list
                                                                 : nullptr;
        // The list holds file names; the extension is cut off before hashing, so models are looked
        // up by the bare path.
        if (planes && plane >= 0 && plane < int32_t(planes->size()))
            qor3d::bind_model(model, hash_string(path_strip_extension((*planes)[size_t(plane)])));
        else
            qor3d::bind_model(model, stringhash()); // outside the list: a model without nodes
    };
    bool big;
    if (m >= 0) {
        bind_plane(m);
        big = m == 8;
    } else if (is_story_mode()) {
        // After a restart at a checkpoint nothing is bound, and the ship keeps the model it
        // already carries.
        if (!restarting_at_checkpoint())
            bind_plane(current_plane());
        big = story_params(true).player_plane_index == 8;
    } else {
        const int32_t plane = current_plane();
        bind_plane(plane);
        big = plane == 8;
    }
    model.set_render_list(list);

    // Plane 8 is shown at 0.3 of its size. The second co-op ship is always plane 8, so it gets 0.3
    // first and then the scale from the global parameters, if there are any.
    ship_scale = big ? 0.3f : 1.0f;
    if (coop_second)
        if (const kdr_global_params_t* params = current_global_params())
            ship_scale = params->player2_coop_scale;

    // A later "set_plane" comes through here again, and add() only appends; without the clear the
    // old entries would stay in front and use up the capacity.
    material_overrides.clear();
    material_overrides.add(qorrender::register_constant(name_hash("material_modifier"), 1), float4(0, 0, 0, 0));
    material_overrides.add(qorrender::register_constant(name_hash("object_marker"), 1), float4(1, 1, 1, 0));
    if (versus) {
        const int32_t colour = player_index == 1 ? 1 : 0;
        material_overrides.add(qorrender::register_constant(name_hash("paint_color"), 1),
                               kdr_global_data->player_colors[colour]);
        // This edits the meshes of the bound model, so it has to follow the binding.
        replace_model_material(model, lit_metal, lit_metal_paint);
    }
    share_overrides(model);

    // The stored indices belong to the model shown before and could name other nodes in this one,
    // so they are looked up again before anything poses them.
    find_model_nodes();
    if (!model.nodes.empty()) {
        float4x4 scale = float4x4::identity_matrix();
        for (int r = 0; r < 3; ++r)
            scale.m[r][r] = ship_scale;
        // The root takes the scale and the transforms are updated before the bounds are read; the
        // screen limits of the flight code are worked out from those bounds.
        model.nodes[0].local_matrix = scale;
        model.update_transforms(false);
        // A model without meshes has an empty box: it takes the room of a point.
        const bool sized = model.bounds.is_valid();
        model_bounds[0] = sized ? float4(model.bounds.min, 0.0f) : float4();
        model_bounds[1] = sized ? float4(model.bounds.max, 0.0f) : float4();
    }
    model.object_marker = float4(1, 1, 1, 0);
    // This stores m and not the plane that was bound, so it stays negative when the run's choice
    // was used. steer() compares it with 8, in versus mode only.
    model_index = m;
}

void kelodrav_player_t::find_model_nodes() {
    char name[32];
    fire_node_count = 0;
    if (!model.nodes.empty())
        fire_nodes[fire_node_count++] = 0;
    // The root is fire node 0, so the count is also the next number to look for: weapon01, then
    // weapon02. The first gap ends the search; with weapon01 and weapon03 present, only the first
    // is taken.
    while (fire_node_count < max_fire_nodes) {
        std::snprintf(name, sizeof name, "weapon%02d", int(fire_node_count));
        const int32_t n = node_index(model, stringhash(name));
        if (n < 0)
            break;
        fire_nodes[fire_node_count++] = n;
    }

    const stringhash trims[3] = {name_hash("htrim1"), name_hash("htrim2"), name_hash("vtrim")};
    // The rest angles are read while the model is freshly bound. pose_control_surfaces() starts
    // from them on every call, so the turn from the bank does not add up from frame to frame.
    for (int k = 0; k < 3; ++k) {
        trim_nodes[k] = node_index(model, trims[k]);
        trim_rest[k] = {};
        if (trim_nodes[k] >= 0)
            model.nodes[size_t(trim_nodes[k])].local_matrix.to_rotation(trim_rest[k].x, trim_rest[k].y, trim_rest[k].z);
    }
    rudder_node = node_index(model, name_hash("kormany"));

    // All four numbers are tried, so a gap does not end this search as it does for the rotors
    // below.
    for (int k = 1; k <= 4; ++k) {
        std::snprintf(name, sizeof name, "frontrotor%d", k);
        const int32_t n = node_index(model, stringhash(name));
        if (n >= 0)
            model.hide_subtree(uint32_t(n));
    }

    rotor_count = 0;
    // Names count from 1 and the array from 0: rotors[0] is "rotor1", whose position update()
    // gives to the ship's first child.
    while (rotor_count < max_rotors) {
        std::snprintf(name, sizeof name, "rotor%d", int(rotor_count + 1));
        const int32_t n = node_index(model, stringhash(name));
        if (n < 0)
            break;
        rotors[rotor_count++] = n;
    }
}

void kelodrav_player_t::select_guns(int32_t i) {
    gun_count = 0;
    guns = {};
    if (is_versus_mode()) {
        // The arcade stages go round the three sets: stages 0, 1, 2 and 3 take sets 0, 1, 2 and 0.
        gun_set = kdr_global_data->arcade_stage % 3;
    } else {
        const int32_t plane = i >= 0 ? i : current_plane();
        static const std::vector<int32_t> none;
        gun_set = table_entry(kdr_global_data ? kdr_global_data->player_plane_primary_weapon_coupling : none, plane,
                              tuning_defaults::player_plane_primary_weapon_coupling);
    }
    char name[32];
    // Sets are numbered from 0 and their entities from 1, so set 2 is "Playerloves 3".
    std::snprintf(name, sizeof name, "Playerloves %d", int(gun_set) + 1);
    entity_t* set = child_named(stringhash(name));
    gun_set_node = entity_ref_t<entity_t>(set);
    const uint32_t emitter = kdr_bullet_emitter_t::static_class_index();
    // Emitters are gathered at any depth below the set, up to max_guns, and further ones are left
    // out. Without the set entity the loop does not run and the ship has no guns.
    for (entity_t* e = set; e && gun_count < max_guns; e = e->next_in_tree(set))
        if (e->class_index() == emitter)
            guns[size_t(gun_count++)] = entity_ref_t<kdr_bullet_emitter_t>(static_cast<kdr_bullet_emitter_t*>(e));

    entity_t* hud = current_stage ? current_stage->hud_scene.get() : nullptr;
    hp_bar_template = entity_ref_t<entity_t>(hud ? hud->find_by_name("enemy_hp_bar-template") : nullptr);
}

int kelodrav_player_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message != name_hash("set_plane"))
        return model_t::handle_message(message, params);
    const int32_t plane = read_index(params, name_hash("plane_index"));
    const int32_t gunner_choice = read_index(params, name_hash("gunner_index"));
    // The same order as on activation. An index absent from the message arrives as -1 and falls
    // back to the run's choice.
    select_secondary(plane);
    select_gunner(gunner_choice);
    select_model(plane);
    select_guns(plane);
    // The links below bind again to the nodes of the model now shown.
    const uint32_t link = kdr_link_to_3d_node_t::static_class_index();
    for (entity_t* e = first_child; e; e = e->next_in_tree(this))
        if (e->class_index() == link)
            static_cast<kdr_link_to_3d_node_t*>(e)->bind_to_node();
    choose_engine_sound(plane_kind(current_plane()), true);
    return 0;
}

// ---- operations

void kelodrav_player_t::vibrate(float duration, float strength) {
    // Compared with the time still left, and strength plays no part: with 0.2 s to go, a 0.1 s
    // call is dropped however strong, while a 0.5 s call replaces both values.
    if (duration > vibration_time) {
        vibration_time = duration;
        vibration_strength = strength;
    }
}

void kelodrav_player_t::lose_versus_life() {
    versus_lives -= 1;
    // update() takes 3 per second off the flash, so from 1 it is gone after a third of a second,
    // about 20 frames at 60 per second.
    hit_flash = 1.0f;
    // The last life ends the round: play stops, and is_dead() finds this ship named as the loser,
    // so its next update goes to die().
    if (versus_lives <= 0 && current_stage) {
        current_stage->play_active = false;
        current_stage->versus_loser = player_index;
    }
}

float kelodrav_player_t::sub_weapon_damage_at(const float2& point, float radius) {
    entity_t* holder = secondary_holder.get();
    if (!holder)
        return 0.0f;
    float sum = 0.0f;
    const uint32_t weapon = kdr_secondary_weapon_t::static_class_index();
    // Unlike holder_weapon(), this counts every weapon under the holder, not just the first child.
    for (entity_t* c = holder->first_child; c; c = c->next_sibling)
        if (c->is_kind_of(weapon))
            sum += static_cast<kdr_secondary_weapon_t*>(c)->damage_at(point, radius);
    return sum;
}

// The result goes into playfield_pos, because place() works out world_pos from it on each update
// and would overwrite a change made to world_pos alone.
void kelodrav_player_t::move_by(const float3& offset) { flight_plane_position(world_pos + offset, playfield_pos); }

void kelodrav_player_t::set_reverse_direction() {
    constexpr float pi = std::numbers::pi_v<float>;
    aim_angle = pi;
    base_aim = pi;
    // -pi and pi are the same heading a full turn apart; root_matrix() turns the hull by this
    // angle and then by facing_yaw.
    smoothed_aim = -pi;
    facing_yaw = pi;
}

void kelodrav_player_t::set_panel(bool on) {
    entity_t* p = panels.get();
    if (!p)
        return;
    panels_on = on;
    if (!on) {
        p->deactivate();
        return;
    }
    // The panels are started only under an active ship; panels_on keeps the choice either way.
    if (is_active())
        p->activate_now(false);
    const bool versus = is_versus_mode();
    for_each_panel_model(p, [this, versus](model_data_t& m) {
        // With the ship's own list the panels show the same hit flash and blink as the hull.
        share_overrides(m);
        if (versus)
            replace_model_material(m, lit_metal, lit_metal_paint);
    });
}
