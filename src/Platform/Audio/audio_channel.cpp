// Calls on sound and channel handles: each finds its live slot through the system id and the
// slot's generation, or fails with invalid_handle and changes nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Audio/audio_system.h"

namespace platform {
namespace {

// The result may hold a fraction of a sample, so callers floor it. The product is taken in double
// because it can pass 32 bits: 100000 ms at 48000 Hz is 4,800,000,000 before the division and
// 4,800,000 samples after.
double to_samples(uint32_t value, audio_time_unit unit, uint32_t rate) {
    return unit == audio_time_unit::ms ? double(value) * rate / 1000.0 : double(value);
}

// Rounds down, so a trip through ms can lose a little: 1000 samples at 44100 Hz become 22 ms, and
// 22 ms give back 970 samples. The cap comes before the cast, since casting a double too large for
// uint32_t is undefined.
uint32_t from_samples(double samples, audio_time_unit unit, uint32_t rate) {
    const double v = unit == audio_time_unit::ms ? samples * 1000.0 / rate : samples;
    return uint32_t(std::min(std::floor(v), double(UINT32_MAX)));
}

// An enum class can hold a value outside its names through a cast, and the two conversions above
// would take such a value for pcm, so methods with a unit check it here first.
bool valid_unit(audio_time_unit u) { return u == audio_time_unit::ms || u == audio_time_unit::pcm; }

} // namespace

// Finds the live slot of a handle in a member of a friend class.
#define KD_AUDIO_SLOT(kind, var, handle)                                    \
    audio_system_t* system_of_##var = audio_system_by_id((handle).system);  \
    auto* var = system_of_##var ? system_of_##var->kind##_at(handle) : nullptr; \
    if (!var)                                                                \
    return audio_result::invalid_handle

// ---- sounds

audio_result audio_sound_t::release() {
    // The macro declares s and system_of_s in this scope and returns from the method itself when
    // the lookup fails, so the lines after it use both without a check. The release does not clear
    // handle_: a later call depends on the same lookup to be refused.
    KD_AUDIO_SLOT(sound, s, handle_);
    system_of_s->free_sound(handle_.slot);
    return audio_result::ok;
}

audio_result audio_sound_t::get_format(int32_t* channels, int32_t* rate) const {
    KD_AUDIO_SLOT(sound, s, handle_);
    if (channels)
        *channels = int32_t(s->info.channels);
    if (rate)
        *rate = int32_t(s->info.rate);
    return audio_result::ok;
}

audio_result audio_sound_t::get_length(uint32_t* length, audio_time_unit unit) const {
    KD_AUDIO_SLOT(sound, s, handle_);
    if (!length || !valid_unit(unit))
        return audio_result::invalid_param;
    *length = from_samples(s->info.length, unit, s->info.rate);
    return audio_result::ok;
}

audio_result audio_sound_t::get_mode(uint32_t* mode) const {
    KD_AUDIO_SLOT(sound, s, handle_);
    if (!mode)
        return audio_result::invalid_param;
    *mode = s->info.mode;
    return audio_result::ok;
}

// ---- channels

audio_result audio_channel_t::stop() {
    // c itself is not needed, but the lookup is: it checks the handle before the slot number is
    // used, so an old handle cannot stop a newer channel in the same slot.
    KD_AUDIO_SLOT(channel, c, handle_);
    (void)c;
    system_of_c->free_channel(handle_.slot, true);
    return audio_result::ok;
}

audio_result audio_channel_t::is_playing(bool* playing) const {
    // Written before the lookup, so a caller that ignores the result still reads false for a stale
    // handle.
    if (playing)
        *playing = false;
    KD_AUDIO_SLOT(channel, c, handle_);
    (void)c;
    // This switch makes a live channel answer refused, with playing left at false; a stale handle
    // still gives invalid_handle because the lookup came first.
    if (audio_faults().fail_is_playing)
        return audio_result::refused;
    // A live slot is all it takes to count as playing: the paused flag is not looked at, so a
    // paused channel answers true.
    if (!playing)
        return audio_result::invalid_param;
    *playing = true;
    return audio_result::ok;
}

audio_result audio_channel_t::set_paused(bool paused) {
    KD_AUDIO_SLOT(channel, c, handle_);
    c->state.paused = paused;
    return audio_result::ok;
}

audio_result audio_channel_t::get_paused(bool* paused) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!paused)
        return audio_result::invalid_param;
    *paused = c->state.paused;
    return audio_result::ok;
}

audio_result audio_channel_t::set_volume(float volume) {
    KD_AUDIO_SLOT(channel, c, handle_);
    c->state.volume = volume;
    return audio_result::ok;
}

audio_result audio_channel_t::get_volume(float* volume) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!volume)
        return audio_result::invalid_param;
    *volume = c->state.volume;
    return audio_result::ok;
}

audio_result audio_channel_t::set_mute(bool mute) {
    KD_AUDIO_SLOT(channel, c, handle_);
    c->state.muted = mute;
    return audio_result::ok;
}

audio_result audio_channel_t::get_mute(bool* mute) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!mute)
        return audio_result::invalid_param;
    *mute = c->state.muted;
    return audio_result::ok;
}

audio_result audio_channel_t::set_pitch(float pitch) {
    KD_AUDIO_SLOT(channel, c, handle_);
    // NaN compares false with everything, so the negated test refuses it along with negative
    // values; isfinite is then left to refuse infinity. Zero is accepted.
    if (!(pitch >= 0.0f) || !std::isfinite(pitch))
        return audio_result::invalid_param;
    c->state.pitch = pitch;
    return audio_result::ok;
}

audio_result audio_channel_t::get_pitch(float* pitch) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!pitch)
        return audio_result::invalid_param;
    *pitch = c->state.pitch;
    return audio_result::ok;
}

audio_result audio_channel_t::set_priority(int32_t priority) {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (priority < 0 || priority > 256)
        return audio_result::invalid_param;
    c->state.priority = priority;
    return audio_result::ok;
}

audio_result audio_channel_t::get_priority(int32_t* priority) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!priority)
        return audio_result::invalid_param;
    *priority = c->state.priority;
    return audio_result::ok;
}

// Replaces the channel's whole mode word, so a caller changing one flag has to read get_mode
// first. The sound's own mode stays as it was.
audio_result audio_channel_t::set_mode(uint32_t mode) {
    KD_AUDIO_SLOT(channel, c, handle_);
    c->state.mode = mode;
    return audio_result::ok;
}

audio_result audio_channel_t::get_mode(uint32_t* mode) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!mode)
        return audio_result::invalid_param;
    *mode = c->state.mode;
    return audio_result::ok;
}

audio_result audio_channel_t::set_mix_matrix(const float* matrix, int32_t outputs, int32_t inputs, int32_t in_hop) {
    KD_AUDIO_SLOT(channel, c, handle_);
    // A null matrix asks for the default one; the sizes are not looked at then.
    if (!matrix) {
        system_of_c->default_matrix(*c);
        return audio_result::ok;
    }
    // A hop of 0 means rows packed without gaps. It has to be filled in before the check below,
    // which would refuse 0 as smaller than inputs.
    if (in_hop == 0)
        in_hop = inputs;
    // These limits bound the indices into st.matrix, and the test stands before the first write so
    // that a refused call leaves the old matrix whole.
    if (outputs < 1 || outputs > audio_max_speakers || inputs < 1 || inputs > audio_max_inputs || in_hop < inputs)
        return audio_result::invalid_param;
    audio_channel_info_t& st = c->state;
    // Clears cells that a larger earlier matrix filled: after 6 by 2, a 2 by 2 matrix must not
    // leave gains in rows 2 to 5.
    std::memset(st.matrix, 0, sizeof st.matrix);
    // One row per output, in_hop floats apart: with 2 outputs, 2 inputs and a hop of 4, the cells
    // come from matrix[0], [1], [4] and [5].
    for (int32_t o = 0; o < outputs; ++o)
        for (int32_t i = 0; i < inputs; ++i)
            st.matrix[o][i] = matrix[o * in_hop + i];
    st.matrix_outputs = outputs;
    st.matrix_inputs = inputs;
    st.matrix_set = true;
    return audio_result::ok;
}

audio_result audio_channel_t::get_mix_matrix(float* matrix, int32_t* outputs, int32_t* inputs, int32_t in_hop) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    const audio_channel_info_t& st = c->state;
    // The sizes are written before the matrix is looked at, so a caller can pass a null matrix
    // first to learn the room it needs, and gets them even when its hop is refused below.
    if (outputs)
        *outputs = st.matrix_outputs;
    if (inputs)
        *inputs = st.matrix_inputs;
    if (matrix) {
        if (in_hop == 0)
            in_hop = st.matrix_inputs;
        if (in_hop < st.matrix_inputs)
            return audio_result::invalid_param;
        // The caller's array needs room for (outputs - 1) * in_hop + inputs floats; the gaps
        // between rows are not written.
        for (int32_t o = 0; o < st.matrix_outputs; ++o)
            for (int32_t i = 0; i < st.matrix_inputs; ++i)
                matrix[o * in_hop + i] = st.matrix[o][i];
    }
    return audio_result::ok;
}

audio_result audio_channel_t::set_3d_attributes(const audio_vector_t* position, const audio_vector_t* velocity) {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (position)
        c->state.position = *position;
    if (velocity)
        c->state.velocity = *velocity;
    return audio_result::ok;
}

audio_result audio_channel_t::get_3d_attributes(audio_vector_t* position, audio_vector_t* velocity) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (position)
        *position = c->state.position;
    if (velocity)
        *velocity = c->state.velocity;
    return audio_result::ok;
}

audio_result audio_channel_t::set_3d_min_max_distance(float minimum, float maximum) {
    KD_AUDIO_SLOT(channel, c, handle_);
    // Negated so that NaN in either value is refused. Equal distances pass.
    if (!(minimum >= 0.0f) || !(maximum >= minimum))
        return audio_result::invalid_param;
    c->state.min_distance = minimum;
    c->state.max_distance = maximum;
    return audio_result::ok;
}

audio_result audio_channel_t::get_3d_min_max_distance(float* minimum, float* maximum) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (minimum)
        *minimum = c->state.min_distance;
    if (maximum)
        *maximum = c->state.max_distance;
    return audio_result::ok;
}

audio_result audio_channel_t::set_loop_points(uint32_t start, audio_time_unit start_unit, uint32_t end,
                                              audio_time_unit end_unit) {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!valid_unit(start_unit) || !valid_unit(end_unit))
        return audio_result::invalid_param;
    const audio_sound_info_t& s = system_of_c->sounds_[c->sound].info;
    // Both ends are floored to whole samples and compared as doubles, so an oversized value is
    // refused before the casts could cut it.
    const double first = std::floor(to_samples(start, start_unit, s.rate));
    const double last = std::floor(to_samples(end, end_unit, s.rate));
    // The end must name a sample inside the sound: for 48000 samples at 48000 Hz, 1000 ms gives
    // 48000 and is refused, while 999 ms gives 47952 and passes. Start and end may be the same
    // sample.
    if (first > last || last >= s.length)
        return audio_result::invalid_param;
    c->state.loop_start = uint32_t(first);
    c->state.loop_end = uint32_t(last);
    return audio_result::ok;
}

audio_result audio_channel_t::get_loop_points(uint32_t* start, audio_time_unit start_unit, uint32_t* end,
                                              audio_time_unit end_unit) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!valid_unit(start_unit) || !valid_unit(end_unit))
        return audio_result::invalid_param;
    const uint32_t rate = system_of_c->sounds_[c->sound].info.rate;
    // Rounded down on the way in and again on the way out: 1 ms at 44100 Hz is stored as sample
    // 44, which reads back as 0 ms. Asking in pcm gives the exact points.
    if (start)
        *start = from_samples(c->state.loop_start, start_unit, rate);
    if (end)
        *end = from_samples(c->state.loop_end, end_unit, rate);
    return audio_result::ok;
}

audio_result audio_channel_t::set_loop_count(int32_t count) {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (count < -1)
        return audio_result::invalid_param;
    c->state.loop_count = count;
    return audio_result::ok;
}

audio_result audio_channel_t::get_loop_count(int32_t* count) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!count)
        return audio_result::invalid_param;
    *count = c->state.loop_count;
    return audio_result::ok;
}

audio_result audio_channel_t::set_position(uint32_t position, audio_time_unit unit) {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!valid_unit(unit))
        return audio_result::invalid_param;
    const audio_sound_info_t& s = system_of_c->sounds_[c->sound].info;
    const double samples = std::floor(to_samples(position, unit, s.rate));
    // The position must lie before the end, so a sound of length 0 refuses even position 0.
    if (samples >= s.length)
        return audio_result::invalid_param;
    c->state.position_samples = samples;
    return audio_result::ok;
}

// Converts with the sound's own rate, so the channel's pitch does not change how many ms a sample
// counts for.
audio_result audio_channel_t::get_position(uint32_t* position, audio_time_unit unit) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!position || !valid_unit(unit))
        return audio_result::invalid_param;
    *position = from_samples(c->state.position_samples, unit, system_of_c->sounds_[c->sound].info.rate);
    return audio_result::ok;
}

audio_result audio_channel_t::is_virtual(bool* is_virtual) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!is_virtual)
        return audio_result::invalid_param;
    *is_virtual = c->state.is_virtual;
    return audio_result::ok;
}

audio_result audio_channel_t::get_channel_group(audio_channel_group_t** group) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!group)
        return audio_result::invalid_param;
    *group = c->state.group;
    return audio_result::ok;
}

audio_result audio_channel_t::get_current_sound(audio_sound_t* sound) const {
    KD_AUDIO_SLOT(channel, c, handle_);
    if (!sound)
        return audio_result::invalid_param;
    *sound = c->state.sound;
    return audio_result::ok;
}

} // namespace platform
