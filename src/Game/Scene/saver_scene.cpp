// The stage scene's own record, the first of every snapshot: the shared generator's state as the save
// was submitted (so every draw after a restore repeats those that followed it, the draw's own
// included), the script timers, the end of the run, the play flags, the clock and the stage time.
#include <atomic>
#include <cstdint>

#include "Core/random.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/savers.h"

namespace {

class kelodrav_scene_t_saver_t : public entity_saver_t<kelodrav_scene_t_saver_t, kelodrav_scene_t> {
public:
    static void save_record(kelodrav_scene_t& s) {
        put_value(snapshot_ring.capture.random_seed);
        const uint32_t count = uint32_t(s.script_timers.size());
        put_value(count);
        snapshot_ring.stream.put(s.script_timers.data(), count * sizeof(kelodrav_scene_t::script_timer_t));
        put_value(s.game_over);
        put_value(s.game_over_wait);
        put_value(s.play_active);
        put_value(s.primary_weapon_enabled);
        put_value(s.underwater_effects);
        put_value(s.segment_tally_running);
        put_value(s.segment_tally_pending);
        put_value(s.time_left);
        put_value(s.hit_frames[0]);
        put_value(s.stage_time);
    }
    static void restore_record(kelodrav_scene_t& s) {
        uint32_t seed = random_seed.load(std::memory_order_relaxed);
        get_value(seed);
        random_seed.store(seed, std::memory_order_relaxed);
        uint32_t count = 0;
        get_value(count);
        snapshot_stream_t& st = snapshot_ring.stream;
        if (count > st.left() / sizeof(kelodrav_scene_t::script_timer_t)) {
            st.failed = true;
            return;
        }
        s.script_timers.resize(count);
        st.get(s.script_timers.data(), count * sizeof(kelodrav_scene_t::script_timer_t));
        get_value(s.game_over);
        get_value(s.game_over_wait);
        get_value(s.play_active);
        get_value(s.primary_weapon_enabled);
        get_value(s.underwater_effects);
        get_value(s.segment_tally_running);
        get_value(s.segment_tally_pending);
        get_value(s.time_left);
        get_value(s.hit_frames[0]);
        get_value(s.stage_time);
    }
};

kelodrav_scene_t_saver_t scene_saver;

} // namespace

void register_scene_saver() { enter_saver<kelodrav_scene_t>(scene_saver); }
