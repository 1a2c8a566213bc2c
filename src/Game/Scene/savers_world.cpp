// The savers of the game world: cameras, triggers, path movers, the stage machinery, script entities,
// the logic entities and the subtitles.
#include <cstdint>

#include "Game/Scene/savers.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/message_triggers.h"
#include "Game/World/CameraTriggers/path_mover.h"
#include "Game/World/CameraTriggers/trigger.h"
#include "Game/World/CameraTriggers/wobble_cameras.h"
#include "Game/World/Collision/script_entity.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "Game/World/GlobalData/subtitles.h"
#include "Game/World/Machinery/arm_hatch.h"
#include "Game/World/Machinery/body_rotator.h"
#include "Game/World/Machinery/door.h"
#include "Game/World/Machinery/rotator.h"
#include "Json/json_value.h"

namespace {

// Filler for put_none; the path mover uses two of the three bytes.
constexpr uint8_t padding[3] = {};

class kelodrav_camera_t_saver_t : public entity_saver_t<kelodrav_camera_t_saver_t, kelodrav_camera_t> {
public:
    // The state goes out and comes back as one value, as in the two camera savers below, so its
    // layout is also the layout of the record.
    static void save_record(kelodrav_camera_t& c) { put_value(c.state); }
    static void restore_record(kelodrav_camera_t& c) { get_value(c.state); }
};

class kdr_game_camera_t_saver_t : public entity_saver_t<kdr_game_camera_t_saver_t, kdr_game_camera_t> {
public:
    static void save_record(kdr_game_camera_t& c) { put_value(c.state); }
    static void restore_record(kdr_game_camera_t& c) { get_value(c.state); }
};

class kdr_handycam_t_saver_t : public entity_saver_t<kdr_handycam_t_saver_t, kdr_handycam_t> {
public:
    static void save_record(kdr_handycam_t& c) { put_value(c.state); }
    static void restore_record(kdr_handycam_t& c) { get_value(c.state); }
};

class kdr_trigger_t_saver_t : public entity_saver_t<kdr_trigger_t_saver_t, kdr_trigger_t> {
public:
    // The range runs from countdown through fired inclusive and is copied as one block. Whatever
    // is declared between the two is saved with them, so moving members of the run changes what is
    // covered here and in the restore alike.
    static void save_record(kdr_trigger_t& t) { put_range(t.run.countdown, t.run.fired); }
    static void restore_record(kdr_trigger_t& t) { get_range(t.run.countdown, t.run.fired); }
};

class kdr_message_range_trigger_t_saver_t
    : public entity_saver_t<kdr_message_range_trigger_t_saver_t, kdr_message_range_trigger_t> {
public:
    static void save_record(kdr_message_range_trigger_t& t) { put_value(t.outside); }
    static void restore_record(kdr_message_range_trigger_t& t) { get_value(t.outside); }
};

class kdr_path_mover_t_saver_t : public entity_saver_t<kdr_path_mover_t_saver_t, kdr_path_mover_t> {
public:
    // The record carries no tags or names: the order and size of the puts are all that tells
    // restore_record what comes next. A member added here must be added at the same place there.
    static void save_record(kdr_path_mover_t& m) {
        put_value(m.path_a_time);
        put_value(m.path_b_time);
        // The paths are entities, so they go through put_ref and get_ref rather than put_value,
        // which would store the bytes of the member itself.
        put_ref(m.path_a);
        put_ref(m.path_b);
        put_value(m.blend_timer);
        put_value(m.looped_a);
        put_value(m.looped_b);
        // Two filler bytes after the two loop flags, matched by skip_none(2) in the restore.
        // Changing one without the other would shift blend_duration and working_velocity.
        put_none(padding, 2);
        put_value(m.blend_duration);
        put_value(m.working_velocity);
    }
    static void restore_record(kdr_path_mover_t& m) {
        get_value(m.path_a_time);
        get_value(m.path_b_time);
        get_ref(m.path_a);
        get_ref(m.path_b);
        get_value(m.blend_timer);
        get_value(m.looped_a);
        get_value(m.looped_b);
        skip_none(2);
        get_value(m.blend_duration);
        get_value(m.working_velocity);
    }
};

class kdr_transarctica_t_saver_t : public entity_saver_t<kdr_transarctica_t_saver_t, kdr_transarctica_t> {
public:
    static void save_record(kdr_transarctica_t& t) {
        // The flag is widened to 32 bits for the stream. The restore reads the same width into a
        // local and turns it back with a test against zero, so active is never written over with
        // four raw bytes.
        const uint32_t started = t.active;
        put_value(started);
        put_value(t.distance_index);
        put_value(t.speed_offset);
        put_value(t.base_speed);
    }
    static void restore_record(kdr_transarctica_t& t) {
        uint32_t started = t.active;
        get_value(started);
        t.active = started != 0;
        get_value(t.distance_index);
        get_value(t.speed_offset);
        get_value(t.base_speed);
    }
};

class kdr_door_t_saver_t : public entity_saver_t<kdr_door_t_saver_t, kdr_door_t> {
public:
    static void save_record(kdr_door_t& d) {
        put_value(d.run.state);
        put_value(d.run.anim_time);
        // The length is saved beside the time, so the restore takes both from the snapshot and
        // does not have to ask the animation for its length.
        put_value(d.run.anim_length);
        put_value(d.run.open_countdown);
    }
    static void restore_record(kdr_door_t& d) {
        get_value(d.run.state);
        get_value(d.run.anim_time);
        get_value(d.run.anim_length);
        get_value(d.run.open_countdown);
    }
};

// The parent's world matrix is the one stored: the stage brings every world matrix up to date before
// the save is submitted, and a save never recomputes one (that would write the flags the draw reads).
class kdr_rotate_t_saver_t : public entity_saver_t<kdr_rotate_t_saver_t, kdr_rotate_t> {
public:
    static void save_record(kdr_rotate_t& r) {
        put_value(r.run);
        // Without a parent the identity is written in its place, so the record has the same size
        // either way and the restore can read a matrix before it looks at the parent.
        put_value(r.parent ? r.parent->world_matrix : float4x4::identity_matrix());
    }
    static void restore_record(kdr_rotate_t& r) {
        get_value(r.run);
        float4x4 world = float4x4::identity_matrix();
        get_value(world);
        // The matrix is read whether or not there is a parent, to keep the stream in step, but it
        // is applied only if the stream has not failed; after a failure the parent stays as it is.
        if (entity_t* p = r.parent; p && !snapshot_ring.stream.failed) {
            // Only the turning part of the saved matrix is wanted, so the parent's present
            // position is taken before set_world_matrix replaces it and is put back afterwards. A
            // parent now at (5, 0, 0), with a saved matrix at (2, 0, 0), ends at (5, 0, 0) with
            // the saved orientation. Reading the position after the matrix is set would give (2,
            // 0, 0).
            const float3 position = p->get_world_matrix().translation();
            p->set_world_matrix(world);
            p->set_world_position(position);
        }
    }
};

class hangarkezelo_t_saver_t : public entity_saver_t<hangarkezelo_t_saver_t, hangarkezelo_t> {
public:
    static void save_record(hangarkezelo_t& h) {
        // State and timer are saved as a pair: a timer restored without its state would be counted
        // against whatever state the entity is in now.
        put_value(h.run.state);
        put_value(h.run.timer);
    }
    static void restore_record(hangarkezelo_t& h) {
        get_value(h.run.state);
        get_value(h.run.timer);
    }
};

class egesz_forgato_t_saver_t : public entity_saver_t<egesz_forgato_t_saver_t, egesz_forgato_t> {
public:
    static void save_record(egesz_forgato_t& b) {
        put_value(b.run.state);
        put_value(b.run.angle);
        // Both timers are saved whatever the state is, so the record has a fixed size and the
        // restore needs no test of the state it has just read.
        put_value(b.run.phase_timer);
        put_value(b.run.give_up_timer);
    }
    static void restore_record(egesz_forgato_t& b) {
        get_value(b.run.state);
        get_value(b.run.angle);
        get_value(b.run.phase_timer);
        get_value(b.run.give_up_timer);
    }
};

class raketa_hangar_forgato_t_saver_t
    : public entity_saver_t<raketa_hangar_forgato_t_saver_t, raketa_hangar_forgato_t> {
public:
    static void save_record(raketa_hangar_forgato_t& a) {
        put_value(a.run.state);
        // Despite its name this is a member of the run like the others: the entity holds it beside
        // its current state, and both must come back for the run to go on as it was.
        put_value(a.run.saved_state);
        put_value(a.run.timer);
    }
    static void restore_record(raketa_hangar_forgato_t& a) {
        get_value(a.run.state);
        get_value(a.run.saved_state);
        get_value(a.run.timer);
    }
};

// The state map as an object without its tag: the count, then each key and tagged value. The restore
// empties the map first, so nothing of the present survives in it.
class kdr_script_entity_t_saver_t : public entity_saver_t<kdr_script_entity_t_saver_t, kdr_script_entity_t> {
public:
    static void save_record(kdr_script_entity_t& s) {
        const uint32_t count = uint32_t(s.state.members.size());
        put_value(count);
        for (const json_member_t& m : s.state.members) {
            put_value(m.key.value);
            // A value may hold other values, so its size is not known from outside. The restore
            // can find the next key only by reading each tree to its end, in the order saved.
            put_value_tree(m.value);
        }
    }
    static void restore_record(kdr_script_entity_t& s) {
        s.state.members.clear();
        uint32_t count = 0;
        get_value(count);
        snapshot_stream_t& st = snapshot_ring.stream;
        // A member is reckoned at five bytes or more, so the count is held against the bytes left
        // before anything is allocated: with 23 left, 4 members pass and 5 fail. On failure the
        // map stays empty, since it was cleared above.
        if (count > st.left() / 5) {
            st.failed = true;
            return;
        }
        // The list was emptied first, so this makes new members for the loop to fill. Resizing the
        // old list would keep its members, and trees would be read into values already in use.
        s.state.members.resize(count);
        for (json_member_t& m : s.state.members) {
            get_value(m.key.value);
            get_value_tree(m.value);
        }
    }
};

class cloner_t_saver_t : public entity_saver_t<cloner_t_saver_t, cloner_t> {
public:
    static void save_record(cloner_t& c) {
        // The id goes as a plain value, not through put_ref, so the restore puts the value back
        // and looks up no entity here.
        put_value(c.clone_id);
        put_value(c.start_time);
    }
    static void restore_record(cloner_t& c) {
        get_value(c.clone_id);
        get_value(c.start_time);
    }
};

class delayer_t_saver_t : public entity_saver_t<delayer_t_saver_t, delayer_t> {
public:
    // The start time is stored as it stands, not as the time already waited, and the restore does
    // not shift it to the moment of the restore. The cloner's start_time is treated the same way.
    static void save_record(delayer_t& d) { put_value(d.start_time); }
    static void restore_record(delayer_t& d) { get_value(d.start_time); }
};

class kdr_subtitle_manager_t_saver_t
    : public entity_saver_t<kdr_subtitle_manager_t_saver_t, kdr_subtitle_manager_t> {
public:
    static void save_record(kdr_subtitle_manager_t& m) {
        put_value(m.current_dialog);
        put_value(m.dialog_time);
    }
    static void restore_record(kdr_subtitle_manager_t& m) {
        // The restore sets the dialog and its time directly and starts nothing itself, so
        // dialog_time comes back as saved rather than from the beginning.
        get_value(m.current_dialog);
        get_value(m.dialog_time);
    }
};

// One object for each saver class above. They have static storage, so they last as long as the
// program and can be handed to enter_saver at any time after start-up.
kelodrav_camera_t_saver_t camera_saver;
kdr_game_camera_t_saver_t game_camera_saver;
kdr_handycam_t_saver_t handycam_saver;
kdr_trigger_t_saver_t trigger_saver;
kdr_message_range_trigger_t_saver_t range_trigger_saver;
kdr_path_mover_t_saver_t path_mover_saver;
kdr_transarctica_t_saver_t transarctica_saver;
kdr_door_t_saver_t door_saver;
kdr_rotate_t_saver_t rotate_saver;
hangarkezelo_t_saver_t hatch_saver;
egesz_forgato_t_saver_t body_saver;
raketa_hangar_forgato_t_saver_t arm_saver;
kdr_script_entity_t_saver_t script_entity_saver;
cloner_t_saver_t cloner_saver;
delayer_t_saver_t delayer_saver;
kdr_subtitle_manager_t_saver_t subtitle_saver;

} // namespace

// The type given to enter_saver must be the one the saver's base class names, since save_record
// and restore_record take that type and touch its members directly. A new saver needs a class, an
// object and a line here.
void register_world_savers() {
    enter_saver<kelodrav_camera_t>(camera_saver);
    enter_saver<kdr_game_camera_t>(game_camera_saver);
    enter_saver<kdr_handycam_t>(handycam_saver);
    enter_saver<kdr_trigger_t>(trigger_saver);
    enter_saver<kdr_message_range_trigger_t>(range_trigger_saver);
    enter_saver<kdr_path_mover_t>(path_mover_saver);
    enter_saver<kdr_transarctica_t>(transarctica_saver);
    enter_saver<kdr_door_t>(door_saver);
    enter_saver<kdr_rotate_t>(rotate_saver);
    enter_saver<hangarkezelo_t>(hatch_saver);
    enter_saver<egesz_forgato_t>(body_saver);
    enter_saver<raketa_hangar_forgato_t>(arm_saver);
    enter_saver<kdr_script_entity_t>(script_entity_saver);
    enter_saver<cloner_t>(cloner_saver);
    enter_saver<delayer_t>(delayer_saver);
    enter_saver<kdr_subtitle_manager_t>(subtitle_saver);
}
