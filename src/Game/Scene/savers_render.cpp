// The savers of the render entities: models, model animations and particle systems.
#include <cstdint>

#include "Game/Scene/savers.h"
#include "Render/model_entity.h"
#include "Render/particles.h"

namespace {

// Filler for put_none. The bytes carry nothing, but a get must pass over as many of them as the
// matching put wrote.
constexpr uint8_t padding[3] = {};

// The playing animation of a model or an animation child: name, (rate,) time, loop.
template <class M>
void put_playing(const M& m) {
    put_value(m.animation_a);
    // Decided at compile time: a type without a rate member writes nothing here, and get_playing
    // makes the same test so that the two stay in step.
    if constexpr (requires { m.rate; })
        put_value(m.rate);
    put_value(m.time_a);
    put_value(m.loop_a);
}
template <class M>
void get_playing(M& m) {
    get_value(m.animation_a);
    if constexpr (requires { m.rate; })
        get_value(m.rate);
    get_value(m.time_a);
    get_value(m.loop_a);
}
// The queued animation: name, time, loop, 3 padding, blend time, time blended.
template <class M>
void put_queued(const M& m) {
    put_value(m.animation_b);
    put_value(m.time_b);
    put_value(m.loop_b);
    put_none(padding, 3);
    put_value(m.blend_duration);
    put_value(m.blend_elapsed);
}
template <class M>
void get_queued(M& m) {
    get_value(m.animation_b);
    get_value(m.time_b);
    get_value(m.loop_b);
    // Passes over the three filler bytes put_queued wrote after loop_b; without it blend_duration
    // would be read three bytes early.
    skip_none(3);
    get_value(m.blend_duration);
    get_value(m.blend_elapsed);
}

template <class M>
void put_animation(const M& m) {
    // The state goes first because it tells get_animation what follows: nothing more when stopped,
    // the playing part otherwise, and the queued part as well when fading.
    put_value(m.state);
    if (m.state != model_anim_stopped)
        put_playing(m);
    if (m.state == model_anim_fading)
        put_queued(m);
}
template <class M>
void get_animation(M& m) {
    // The state just read, not the one held before, picks the reads below. Parts that were not
    // saved keep their present values: a model restored as stopped still holds its old animation_a
    // and time_a.
    get_value(m.state);
    if (m.state != model_anim_stopped)
        get_playing(m);
    if (m.state == model_anim_fading)
        get_queued(m);
}

class kdr_model_load_save_t : public entity_saver_t<kdr_model_load_save_t, model_t> {
public:
    static void save_record(model_t& m) {
        put_animation(m);
        // The render world's lists live until shutdown: the list is kept as it is.
        if (!m.model.nodes.empty())
            put_value(m.model.render_list);
    }
    static void restore_record(model_t& m) {
        get_animation(m);
        // The save made this test on the model as it was then. Both must get the same answer, or
        // the stream slips by one pointer.
        if (!m.model.nodes.empty()) {
            model_render_list_t* list = m.model.render_list;
            get_value(list);
            m.model.set_render_list(list);
        }
    }
};

class modelanim_t_saver_t : public entity_saver_t<modelanim_t_saver_t, modelanim_t> {
public:
    static void save_record(modelanim_t& m) { put_animation(m); }
    static void restore_record(modelanim_t& m) { get_animation(m); }
};

class particle_system_t_saver_t : public entity_saver_t<particle_system_t_saver_t, particle_system_t> {
public:
    static void save_record(particle_system_t& p) {
        const particle_renderobject_t& o = p.object;
        put_value(p.steps);
        const uint32_t emitting = o.emitting ? 1 : 0;
        put_value(emitting);
        put_value(o.emission_steps_left);
        put_value(o.emission_remainder);
        put_value(o.emitter_position);
        put_value(o.previous_emitter_position);
        const uint32_t count = uint32_t(o.particles.size());
        put_value(count);
        // The particles go out as raw bytes, 72 each, so 10 of them take 720.
        snapshot_ring.stream.put(o.particles.data(), count * sizeof(particle_t));
    }
    static void restore_record(particle_system_t& p) {
        particle_renderobject_t& o = p.object;
        get_value(p.steps);
        uint32_t emitting = o.emitting ? 1 : 0;
        get_value(emitting);
        o.emitting = emitting != 0;
        get_value(o.emission_steps_left);
        get_value(o.emission_remainder);
        get_value(o.emitter_position);
        get_value(o.previous_emitter_position);
        uint32_t count = 0;
        get_value(count);
        snapshot_stream_t& s = snapshot_ring.stream;
        // Checked before the resize, so a bad count never sizes the list. The division avoids an
        // overflowing product: with 720 bytes left 10 particles pass and 11 fail. A failure leaves
        // the old particles, though the fields above are already replaced.
        if (count > particle_limit || count > s.left() / sizeof(particle_t)) {
            s.failed = true;
            return;
        }
        o.particles.resize(count);
        s.get(o.particles.data(), count * sizeof(particle_t));
    }
};
static_assert(sizeof(particle_t) == 72);

kdr_model_load_save_t model_saver;
modelanim_t_saver_t modelanim_saver;
particle_system_t_saver_t particle_system_saver;

} // namespace

// Each saver is entered under the entity type its base class names; a new saver needs its object
// above and a line here.
void register_render_savers() {
    enter_saver<model_t>(model_saver);
    enter_saver<modelanim_t>(modelanim_saver);
    enter_saver<particle_system_t>(particle_system_saver);
}
