// The savers of the actors: the player ship, the enemies, the secondary weapons and what they launch,
// the beam laser, the tracer entity, power-ups and the debris stream.
#include <cstdint>

#include "App/application.h"
#include "Game/Actors/Bullets/beam_laser.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Game/Actors/Bullets/tracer_entity.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Game/Actors/Enemies/enemy_dead_watcher.h"
#include "Game/Actors/Enemies/homing_mine.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Enemies/spline_enemy.h"
#include "Game/Actors/Paths/debris_stream.h"
#include "Game/Actors/Player/blast_weapons.h"
#include "Game/Actors/Player/drone_laser_blade.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Actors/Player/missile_weapons.h"
#include "Game/Actors/Player/secondary_weapon.h"
#include "Game/Scene/savers.h"

namespace {

// Filler written after the homing mine's state; its restore skips the same three bytes.
constexpr uint8_t padding[3] = {};
// Items of the layout that no member of this build carries: written as "none", skipped when read.
constexpr float none_time = -1.0f;
// Fills the four bytes of the power-up record that restore skips, so the magnet target behind them
// keeps its place.
constexpr uint32_t none_word = 0;
constexpr uint8_t none_byte = 0;

// The record carries no tags or names: a value is known by its place alone. The two lists below
// must therefore change together, in the same order and with the same types, or every value after
// the difference is read from the wrong bytes. The same holds for each saver in this file.
class kelodrav_player_t_saver_t : public entity_saver_t<kelodrav_player_t_saver_t, kelodrav_player_t> {
public:
    // The move is saved whole, with its duration, time left, start and target, so that a ship
    // caught halfway through it can carry on from the same point.
    static void save_record(kelodrav_player_t& p) {
        put_value(p.move_duration);
        put_value(p.move_time_left);
        put_value(p.move_start);
        put_value(p.move_target);
        put_value(p.playfield_pos);
        put_value(p.frame_velocity);
        put_value(p.roll);
        put_value(p.roll_target);
        put_value(p.invulnerability_left);
        put_value(p.blink_flash);
        put_value(p.current_accel_rate);
        put_value(p.shot_counter);
        put_value(p.input_vector);
        put_value(p.vibration_time);
        put_value(p.vibration_strength);
        put_value(p.secondary_state);
        put_ref(p.invulnerability_effect);
    }
    static void restore_record(kelodrav_player_t& p) {
        get_value(p.move_duration);
        get_value(p.move_time_left);
        get_value(p.move_start);
        get_value(p.move_target);
        // The ship eases from where it is now to the restored position while the stage rewinds.
        p.rewind_target = p.playfield_pos;
        // Overwrites the position, so the copy above has to come first: for a ship now at A and
        // saved at B, rewind_target holds A and playfield_pos holds B. In the other order both
        // would hold B and there would be nothing left to ease.
        get_value(p.playfield_pos);
        get_value(p.frame_velocity);
        get_value(p.roll);
        get_value(p.roll_target);
        get_value(p.invulnerability_left);
        get_value(p.blink_flash);
        get_value(p.current_accel_rate);
        get_value(p.shot_counter);
        get_value(p.input_vector);
        get_value(p.vibration_time);
        get_value(p.vibration_strength);
        get_value(p.secondary_state);
        // Reads the id now, but an effect it names is set only after the clones are rebuilt. Code
        // here must not count on the reference yet; an id of 0 clears it at once.
        get_ref(p.invulnerability_effect);
    }
};

// The death-sequence time and smoke cooldown of the layout have no member here: "none".
class kelodrav_enemy_t_saver_t : public entity_saver_t<kelodrav_enemy_t_saver_t, kelodrav_enemy_t> {
public:
    // Two four-byte slots come first, then the hit points and the flags. The slots hold -1 and
    // exist only to keep the places of the layout.
    static void save_record(kelodrav_enemy_t& e) {
        put_none(&none_time, 4);
        put_none(&none_time, 4);
        put_value(e.current_hp);
        put_value(e.enemy_flags);
    }
    static void restore_record(kelodrav_enemy_t& e) {
        // One skip covers both slots written by save_record: 4 + 4 = 8 bytes. If a slot gains a
        // member, this skip has to shrink by the same amount.
        skip_none(8);
        get_value(e.current_hp);
        get_value(e.enemy_flags);
    }
};

// Covers only what the spline enemy adds. The hit points and flags belong to the enemy saver
// above.
class spline_enemy_t_saver_t : public entity_saver_t<spline_enemy_t_saver_t, spline_enemy_t> {
public:
    static void save_record(spline_enemy_t& s) {
        put_value(s.spline_time);
        put_none(&none_byte, 1); // the entered-the-screen flag
        put_value(s.spline_state);
    }
    static void restore_record(spline_enemy_t& s) {
        get_value(s.spline_time);
        // Steps over the one byte between the time and the state; without it the state would be
        // read one byte early.
        skip_none(1);
        get_value(s.spline_state);
    }
};

// Restores before the enemy record: the geometry shown follows the dead flag the enemy has now, which
// the enemy record then brings back.
class kdr_cannon_t_saver_t : public entity_saver_t<kdr_cannon_t_saver_t, kdr_cannon_t> {
public:
    // The visibility of the two geometries is not written, as restore_record works it out from the
    // dead flag.
    static void save_record(kdr_cannon_t& c) {
        put_value(c.cannon_state);
        put_value(c.cannon_time);
    }
    // Both values are read before any early return, so the record is consumed in full even when
    // the model has no usable nodes.
    static void restore_record(kdr_cannon_t& c) {
        get_value(c.cannon_state);
        get_value(c.cannon_time);
        model_data_t& target = c.target_model();
        // A negative index, or one past the model's nodes, leaves the geometry as it is. The sign
        // is tested first because a negative number cast to size_t becomes a huge one. Both nodes
        // must be valid, so that one geometry is not switched without the other.
        if (c.intact_node < 0 || c.damaged_node < 0 || size_t(c.intact_node) >= target.nodes.size() ||
            size_t(c.damaged_node) >= target.nodes.size())
            return;
        // This is the flag from before the rewind. A cannon destroyed now but alive in the
        // snapshot therefore takes the else branch here and shows its damaged geometry, although
        // the enemy record read later clears the flag.
        const bool dead = c.has_flag(kelodrav_enemy_t::dead);
        // Each branch sets both subtrees, so the result does not depend on which of them was
        // visible before.
        if (!dead) {
            target.show_subtree(uint32_t(c.intact_node));
            target.hide_subtree(uint32_t(c.damaged_node));
        } else {
            target.hide_subtree(uint32_t(c.intact_node));
            target.show_subtree(uint32_t(c.damaged_node));
        }
    }
};

class kdr_homing_mine_t_saver_t : public entity_saver_t<kdr_homing_mine_t_saver_t, kdr_homing_mine_t> {
public:
    static void save_record(kdr_homing_mine_t& m) {
        put_value(m.mine_state);
        put_none(padding, 3);
        put_value(m.life_time);
        put_value(m.velocity);
        put_value(m.countdown);
        // Of the matrix only the translation is written; rotation and scale are not part of the
        // record.
        put_value(m.local_matrix.translation());
    }
    static void restore_record(kdr_homing_mine_t& m) {
        get_value(m.mine_state);
        skip_none(3);
        get_value(m.life_time);
        get_value(m.velocity);
        get_value(m.countdown);
        // The position goes through a local copy and back into the matrix, whose other parts keep
        // their present values.
        float3 position = m.local_matrix.translation();
        get_value(position);
        m.local_matrix.translation() = position;
        // The world matrices are derived from the local one, so they must be marked stale after
        // the direct write above, or the mine could stay where it was before the restore.
        m.invalidate_world_matrices();
    }
};

class kdr_on_enemy_dead_t_saver_t : public entity_saver_t<kdr_on_enemy_dead_t_saver_t, kdr_on_enemy_dead_t> {
public:
    static void save_record(kdr_on_enemy_dead_t& w) {
        put_value(w.watch_state);
        put_value(w.delay_left);
    }
    // The state and the delay left go together, so that a wait under way at the save resumes with
    // the time it still had.
    static void restore_record(kdr_on_enemy_dead_t& w) {
        get_value(w.watch_state);
        get_value(w.delay_left);
    }
};

// The byte the weapon keeps about its run: cut short by a loss of control.
class kdr_secondary_weapon_t_saver_t
    : public entity_saver_t<kdr_secondary_weapon_t_saver_t, kdr_secondary_weapon_t> {
public:
    static void save_record(kdr_secondary_weapon_t& w) { put_value(w.interrupted); }
    static void restore_record(kdr_secondary_weapon_t& w) { get_value(w.interrupted); }
};

// The laser time is the whole record: anything else the weapon holds is left by this saver as it
// is at the restore.
class kdr_laser_weapon_t_saver_t : public entity_saver_t<kdr_laser_weapon_t_saver_t, kdr_laser_weapon_t> {
public:
    static void save_record(kdr_laser_weapon_t& w) { put_value(w.laser_time); }
    static void restore_record(kdr_laser_weapon_t& w) { get_value(w.laser_time); }
};

class kdr_sword_weapon_t_saver_t : public entity_saver_t<kdr_sword_weapon_t_saver_t, kdr_sword_weapon_t> {
public:
    static void save_record(kdr_sword_weapon_t& w) { put_value(w.sword_time); }
    static void restore_record(kdr_sword_weapon_t& w) { get_value(w.sword_time); }
};

// Position, state and both times are taken from the same moment. The saved time is a value of its
// own beside the running one, so neither can stand in for the other.
class kdr_drone_weapon_t_saver_t : public entity_saver_t<kdr_drone_weapon_t_saver_t, kdr_drone_weapon_t> {
public:
    static void save_record(kdr_drone_weapon_t& w) {
        put_value(w.drone_pos);
        put_value(w.drone_state);
        put_value(w.drone_time);
        put_value(w.drone_saved_time);
    }
    static void restore_record(kdr_drone_weapon_t& w) {
        get_value(w.drone_pos);
        get_value(w.drone_state);
        get_value(w.drone_time);
        get_value(w.drone_saved_time);
    }
};

// The centre is stored along with the time, so a blast under way continues at the place it had in
// the snapshot.
class kdr_bomb_weapon_t_saver_t : public entity_saver_t<kdr_bomb_weapon_t_saver_t, kdr_bomb_weapon_t> {
public:
    static void save_record(kdr_bomb_weapon_t& w) {
        put_value(w.blast_centre);
        put_value(w.blast_time);
    }
    static void restore_record(kdr_bomb_weapon_t& w) {
        get_value(w.blast_centre);
        get_value(w.blast_time);
    }
};

// The sweep's direction too: a sweep that began on the other side runs the other way.
class kdr_ud_bomb_weapon_t_saver_t : public entity_saver_t<kdr_ud_bomb_weapon_t_saver_t, kdr_ud_bomb_weapon_t> {
public:
    static void save_record(kdr_ud_bomb_weapon_t& w) {
        put_value(w.sweep_x);
        put_value(w.sweep_timer);
        put_value(w.sweep_phase);
        put_value(w.sweep_direction);
    }
    static void restore_record(kdr_ud_bomb_weapon_t& w) {
        get_value(w.sweep_x);
        get_value(w.sweep_timer);
        get_value(w.sweep_phase);
        get_value(w.sweep_direction);
    }
};

// The bomblet's position, target and rate are restored as a set; a position from the snapshot with
// a target from the present would send it along a different path.
class kdr_cluster_bombica_t_saver_t
    : public entity_saver_t<kdr_cluster_bombica_t_saver_t, kdr_cluster_bombica_t> {
public:
    static void save_record(kdr_cluster_bombica_t& b) {
        put_value(b.bomblet_pos);
        put_value(b.bomblet_target);
        put_value(b.bomblet_rate);
    }
    static void restore_record(kdr_cluster_bombica_t& b) {
        get_value(b.bomblet_pos);
        get_value(b.bomblet_target);
        get_value(b.bomblet_rate);
    }
};

class kdr_homing_missile_t_saver_t : public entity_saver_t<kdr_homing_missile_t_saver_t, kdr_homing_missile_t> {
public:
    // The launcher is written as a reference, but the target already is an id and goes out as a
    // plain value.
    static void save_record(kdr_homing_missile_t& m) {
        put_value(m.missile_pos);
        put_value(m.missile_prev_pos);
        put_value(m.missile_direction);
        put_value(m.offscreen_frames);
        put_value(m.homing_frames);
        put_value(m.missile_index);
        put_ref(m.launcher);
        put_value(m.homing_blend);
        put_value(m.target_id);
    }
    static void restore_record(kdr_homing_missile_t& m) {
        get_value(m.missile_pos);
        get_value(m.missile_prev_pos);
        get_value(m.missile_direction);
        get_value(m.offscreen_frames);
        get_value(m.homing_frames);
        get_value(m.missile_index);
        // The id is taken from the stream here even though the reference may be set later, so the
        // two values that follow are still read from their right places.
        get_ref(m.launcher);
        get_value(m.homing_blend);
        // Restored at once as a number, with no lookup and no check here that an entity with this
        // id exists.
        get_value(m.target_id);
    }
};

// Close to the homing missile's record but not interchangeable with it: the speed stands where the
// other has its off-screen frames, and there are no homing values or target.
class kdr_normal_missile_t_saver_t : public entity_saver_t<kdr_normal_missile_t_saver_t, kdr_normal_missile_t> {
public:
    static void save_record(kdr_normal_missile_t& m) {
        put_value(m.missile_pos);
        put_value(m.missile_prev_pos);
        put_value(m.missile_direction);
        put_value(m.missile_speed);
        put_value(m.offscreen_frames);
        put_ref(m.launcher);
    }
    static void restore_record(kdr_normal_missile_t& m) {
        // The previous position is restored with the current one, so the step between the two is
        // the one from the snapshot and not the jump made by the rewind.
        get_value(m.missile_pos);
        get_value(m.missile_prev_pos);
        get_value(m.missile_direction);
        get_value(m.missile_speed);
        get_value(m.offscreen_frames);
        get_ref(m.launcher);
    }
};

class kdr_laser_entity_t_saver_t : public entity_saver_t<kdr_laser_entity_t_saver_t, kdr_laser_entity_t> {
public:
    static void save_record(kdr_laser_entity_t& l) { put_value(l.beam_length); }
    static void restore_record(kdr_laser_entity_t& l) { get_value(l.beam_length); }
};

class kdr_tracer_entity_t_saver_t : public entity_saver_t<kdr_tracer_entity_t_saver_t, kdr_tracer_entity_t> {
public:
    // The countdown belongs to the entity; the ribbon writes its own block of 2,068 bytes behind
    // it, so a change to the ribbon's state changes the size of this record too.
    static void save_record(kdr_tracer_entity_t& t) {
        put_value(t.countdown);
        put_tracer_state(t.tracer);
    }
    static void restore_record(kdr_tracer_entity_t& t) {
        get_value(t.countdown);
        get_tracer_state(t.tracer);
    }
};

// The frame counter of the layout has no member here: "none". The float and byte slots after the
// followed ship hold the pull's speed and whether it has left the first ship's circle.
class kdr_powerup_t_saver_t : public entity_saver_t<kdr_powerup_t_saver_t, kdr_powerup_t> {
public:
    static void save_record(kdr_powerup_t& p) {
        put_value(p.position);
        put_value(p.direction);
        put_none(&none_word, 4);
        put_ref(p.magnet_target);
        put_value(p.magnet_speed);
        put_value(p.offscreen_timer);
        put_value(p.left_first_ship);
    }
    static void restore_record(kdr_powerup_t& p) {
        get_value(p.position);
        get_value(p.direction);
        // Must match the four filler bytes of save_record, or the magnet target's id would be read
        // from the filler.
        skip_none(4);
        // The followed ship may be set only after the clones are rebuilt, while the pull's speed
        // and the flag below are in place at once.
        get_ref(p.magnet_target);
        get_value(p.magnet_speed);
        get_value(p.offscreen_timer);
        get_value(p.left_first_ship);
    }
};

// Running (state 1): each piece's place along the path and spin; the piece count is the one activation
// fixed. Its copies are in the render world's model list while running, in no list otherwise.
class kdr_aaramlatos_szemeet_t_saver_t
    : public entity_saver_t<kdr_aaramlatos_szemeet_t_saver_t, kdr_aaramlatos_szemeet_t> {
public:
    // The length of the record varies: the state alone when not running, otherwise the state and
    // two values per piece. With 5 pieces that makes 10 values after the state. The state comes
    // first because the reader needs it to know whether pieces follow.
    static void save_record(kdr_aaramlatos_szemeet_t& d) {
        put_value(d.state);
        if (d.state == kdr_aaramlatos_szemeet_t::running)
            for (int32_t i = 0; i < pieces(d); ++i) {
                put_value(d.pieces[size_t(i)].path_time);
                put_value(d.pieces[size_t(i)].spin_angle);
            }
    }
    // The piece count is not in the record. The loop uses the one the entity has now, which must
    // equal the one at the save, or the reads that follow run out of step.
    static void restore_record(kdr_aaramlatos_szemeet_t& d) {
        get_value(d.state);
        // Tested after the read, so it is the snapshot's state, not the present one, that decides
        // whether pieces are read and copies are listed.
        const bool running = d.state == kdr_aaramlatos_szemeet_t::running;
        if (running)
            for (int32_t i = 0; i < pieces(d); ++i) {
                get_value(d.pieces[size_t(i)].path_time);
                get_value(d.pieces[size_t(i)].spin_angle);
            }
        // Null when the stream is not running or there is no application, and then every copy
        // below is taken out of the list.
        model_render_list_t* list = running && application ? &application->render_world.models : nullptr;
        // Goes over all the slots, not just the copies in use, so that no unused one stays listed:
        // with a copy_count of 2, copies 0 and 1 get the list and the rest get null.
        for (int32_t c = 0; c < kdr_aaramlatos_szemeet_t::max_copies; ++c)
            d.copies[size_t(c)].set_render_list(c < d.copy_count ? list : nullptr);
    }

private:
    // Bounds the count for both loops above, so that save and restore agree on it: -1 gives 0, and
    // anything above max_pieces gives max_pieces.
    static int32_t pieces(const kdr_aaramlatos_szemeet_t& d) {
        return d.piece_count < 0 ? 0 : std::min(d.piece_count, kdr_aaramlatos_szemeet_t::max_pieces);
    }
};

// The snapshot store keeps the addresses of these objects, so they have to outlive it as statics.
// They hold no data, and one instance serves all entities of its class.
kelodrav_player_t_saver_t player_saver;
kelodrav_enemy_t_saver_t enemy_saver;
spline_enemy_t_saver_t spline_saver;
kdr_cannon_t_saver_t cannon_saver;
kdr_homing_mine_t_saver_t mine_saver;
kdr_on_enemy_dead_t_saver_t enemy_dead_saver;
kdr_secondary_weapon_t_saver_t secondary_saver;
kdr_laser_weapon_t_saver_t laser_weapon_saver;
kdr_sword_weapon_t_saver_t sword_saver;
kdr_drone_weapon_t_saver_t drone_saver;
kdr_bomb_weapon_t_saver_t bomb_saver;
kdr_ud_bomb_weapon_t_saver_t ud_bomb_saver;
kdr_cluster_bombica_t_saver_t bombica_saver;
kdr_homing_missile_t_saver_t homing_missile_saver;
kdr_normal_missile_t_saver_t normal_missile_saver;
kdr_laser_entity_t_saver_t laser_entity_saver;
kdr_tracer_entity_t_saver_t tracer_entity_saver;
kdr_powerup_t_saver_t powerup_saver;
kdr_aaramlatos_szemeet_t_saver_t debris_saver;

} // namespace

// The order of the calls does not matter, since each saver goes into the slot of its class index;
// a second saver for the same class would replace the first. The class named in each call must be
// the one the saver was written for: the parameter is the common base, so a wrong pair would
// compile and then cast entities to the wrong type. A class whose index lies beyond the table is
// left out without a message.
void register_actor_savers() {
    enter_saver<kelodrav_player_t>(player_saver);
    enter_saver<kelodrav_enemy_t>(enemy_saver);
    enter_saver<spline_enemy_t>(spline_saver);
    enter_saver<kdr_cannon_t>(cannon_saver);
    enter_saver<kdr_homing_mine_t>(mine_saver);
    enter_saver<kdr_on_enemy_dead_t>(enemy_dead_saver);
    enter_saver<kdr_secondary_weapon_t>(secondary_saver);
    enter_saver<kdr_laser_weapon_t>(laser_weapon_saver);
    enter_saver<kdr_sword_weapon_t>(sword_saver);
    enter_saver<kdr_drone_weapon_t>(drone_saver);
    enter_saver<kdr_bomb_weapon_t>(bomb_saver);
    enter_saver<kdr_ud_bomb_weapon_t>(ud_bomb_saver);
    enter_saver<kdr_cluster_bombica_t>(bombica_saver);
    enter_saver<kdr_homing_missile_t>(homing_missile_saver);
    enter_saver<kdr_normal_missile_t>(normal_missile_saver);
    enter_saver<kdr_laser_entity_t>(laser_entity_saver);
    enter_saver<kdr_tracer_entity_t>(tracer_entity_saver);
    enter_saver<kdr_powerup_t>(powerup_saver);
    enter_saver<kdr_aaramlatos_szemeet_t>(debris_saver);
}
