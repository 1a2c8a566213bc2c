#include "Platform/Audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "Platform/Audio/audio_mixer.h"
#include "Platform/Audio/audio_output.h"
#include "Platform/Audio/mp3_reader.h"
#include "Platform/System/clock.h"

namespace platform {
namespace {

audio_output_config_t output_config;
audio_faults_t faults;

// Systems alive, found by the id their handles carry. Ids are never reused, so a handle outlives
// its system harmlessly.
std::vector<audio_system_t*> systems;
uint32_t last_system_id = 0;

bool valid_mode(audio_speaker_mode m) {
    return int32_t(m) >= int32_t(audio_speaker_mode::unknown) && int32_t(m) <= int32_t(audio_speaker_mode::seven_one);
}

// The machine's outputs: those a test pretends to have, else the run's real output when one is open.
const std::vector<audio_driver_t>& drivers() {
    static const std::vector<audio_driver_t> real{audio_driver_t{int32_t(audio_output_rate), audio_speaker_mode::stereo, 2}};
    static const std::vector<audio_driver_t> none;
    if (!output_config.drivers.empty())
        return output_config.drivers;
    return audio_current_output() ? real : none;
}

// Sounds up to this long are decoded whole when made; longer ones as they play.
constexpr double whole_decode_seconds = 5.0;
// Streamed sounds mixed at once (each holds a decoder and a window of frames).
constexpr size_t max_streams = 32;
constexpr uint32_t stream_window_frames = 8192;
// Output frames mixed at a time.
constexpr uint32_t mix_block_frames = 1024;
// The mixer's ring of records: a record a playing channel a block, and one a block to write it; a
// hundred updates of a busy stage.
constexpr uint32_t mixer_records = 4096;
// A stopped channel's sound falls to nothing over 5 ms of output: no step a stop makes is larger than
// what was heard over 240 frames; the stop itself is where the state has it.
constexpr uint32_t stop_ramp_frames = audio_output_rate / 200;
// Stopped channels ramping at once; a stop beyond them cuts.
constexpr size_t max_tails = 64;
// A live output after a stall (a load): what is older than this (three updates) is not mixed, only
// moved past, so the device goes on with what is now rather than with what it missed.
constexpr uint64_t live_backlog_frames = 3 * audio_frames_per_update;

} // namespace

namespace {

// The loop a channel's state describes: a looping mode with wraps left, from its loop start to its
// loop end (inclusive).
audio_loop_t loop_of(const audio_channel_info_t& st) {
    audio_loop_t loop;
    loop.looping = (st.mode & (audio_mode_loop_normal | audio_mode_loop_bidi)) && st.loop_count != 0;
    loop.start = st.loop_start;
    loop.after_end = double(st.loop_end) + 1.0;
    loop.count = st.loop_count;
    return loop;
}

bool playing(const audio_channel_info_t& st) { return !st.paused && !st.group->paused_in_tree(); }

} // namespace

audio_output_config_t& audio_output_config() { return output_config; }
audio_faults_t& audio_faults() { return faults; }
void reset_audio_config() {
    output_config = {};
    faults = {};
}

int32_t audio_speaker_count(audio_speaker_mode mode, int32_t raw_speakers) {
    switch (mode) {
    case audio_speaker_mode::raw:
        return std::clamp(raw_speakers, 0, audio_max_speakers);
    case audio_speaker_mode::mono:
        return 1;
    case audio_speaker_mode::stereo:
        return 2;
    case audio_speaker_mode::quad:
        return 4;
    case audio_speaker_mode::surround:
        return 5;
    case audio_speaker_mode::five_one:
        return 6;
    case audio_speaker_mode::seven_one:
        return 8;
    default:
        return 0;
    }
}

audio_system_t* audio_system_by_id(uint32_t id) {
    for (audio_system_t* s : systems)
        if (s->id() == id)
            return s;
    return nullptr;
}

audio_result audio_system_create(audio_system_t** system) {
    if (!system)
        return audio_result::invalid_param;
    *system = nullptr;
    if (faults.refuse_create)
        return audio_result::refused;
    *system = new audio_system_t();
    return audio_result::ok;
}

audio_system_t::audio_system_t()
    : id_(++last_system_id), software_rate_(output_config.software_rate), software_mode_(output_config.software_mode),
      raw_speakers_(output_config.raw_speakers) {
    systems.push_back(this);
}

audio_system_t::~audio_system_t() { systems.erase(std::find(systems.begin(), systems.end(), this)); }

// ---- set-up

audio_result audio_system_t::get_software_format(int32_t* rate, audio_speaker_mode* mode, int32_t* raw_speakers) const {
    if (rate)
        *rate = software_rate_;
    if (mode)
        *mode = software_mode_;
    if (raw_speakers)
        *raw_speakers = raw_speakers_;
    return audio_result::ok;
}

audio_result audio_system_t::set_software_format(int32_t rate, audio_speaker_mode mode, int32_t raw_speakers) {
    if (initialised_)
        return audio_result::not_ready;
    if (rate < 8000 || rate > 192000 || !valid_mode(mode) || raw_speakers < 0 || raw_speakers > audio_max_speakers)
        return audio_result::invalid_param;
    software_rate_ = rate;
    software_mode_ = mode;
    raw_speakers_ = raw_speakers;
    return audio_result::ok;
}

audio_result audio_system_t::get_driver_count(int32_t* count) const {
    if (!count)
        return audio_result::invalid_param;
    *count = int32_t(drivers().size());
    return audio_result::ok;
}

audio_result audio_system_t::get_driver_info(int32_t driver, int32_t* rate, audio_speaker_mode* mode,
                                             int32_t* speakers) const {
    if (driver < 0 || size_t(driver) >= drivers().size())
        return audio_result::invalid_param;
    const audio_driver_t& d = drivers()[size_t(driver)];
    if (rate)
        *rate = d.rate;
    if (mode)
        *mode = d.mode;
    if (speakers)
        *speakers = d.speakers;
    return audio_result::ok;
}

audio_result audio_system_t::set_output(audio_output output) {
    if (initialised_)
        return audio_result::not_ready;
    if (int32_t(output) < 0 || int32_t(output) > int32_t(audio_output::no_sound))
        return audio_result::invalid_param;
    output_ = output;
    return audio_result::ok;
}

audio_result audio_system_t::get_output(audio_output* output) const {
    if (!output)
        return audio_result::invalid_param;
    *output = output_;
    return audio_result::ok;
}

audio_result audio_system_t::set_advanced_settings(const audio_advanced_settings_t* settings) {
    if (initialised_)
        return audio_result::not_ready;
    if (!settings || settings->size != audio_advanced_settings_size)
        return audio_result::invalid_param;
    advanced_ = *settings;
    return audio_result::ok;
}

audio_result audio_system_t::init(int32_t max_channels, uint32_t flags, void*) {
    if (initialised_)
        return audio_result::not_ready;
    if (max_channels < 1 || max_channels > audio_max_channels)
        return audio_result::invalid_param;
    // A real output needs a device to open.
    if (output_ != audio_output::no_sound && drivers().empty())
        return audio_result::refused;
    if (software_mode_ == audio_speaker_mode::unknown)
        software_mode_ = drivers().empty() ? audio_speaker_mode::stereo : drivers()[0].mode;
    max_channels_ = max_channels;
    init_flags_ = flags;
    channels_.reserve(size_t(max_channels) + 1);
    // A channel that ends (with the clock, at any frame) gives its slot back without allocating.
    free_channels_.reserve(size_t(max_channels) + 1);
    auto master = std::make_unique<audio_channel_group_t>();
    master->system_ = this;
    master->name_ = "master";
    groups_.push_back(std::move(master));
    last_update_ = clock_ ? clock_() : query_performance_counter();
    // The run's output, when it has one and no other system mixes into it. Its buffers are made now,
    // so that an update allocates nothing.
    audio_output_t* out = output_ != audio_output::no_sound ? audio_take_output(id_) : nullptr;
    mix_ticks_ = 0;
    mix_frames_ = 0;
    mixing_ = false;
    if (out) {
        streams_.reserve(max_streams);
        tails_.reserve(max_tails);
        try {
            mixer_ = std::make_unique<audio_mixer_t>(*out, mixer_records, mix_block_frames);
            mixing_ = true;
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "audio: the mixer's thread cannot start (%s); the run goes on unheard\n", e.what());
            audio_give_back_output(id_);
        }
    }
    initialised_ = true;
    return audio_result::ok;
}

int32_t audio_system_t::speaker_count() const { return audio_speaker_count(software_mode_, raw_speakers_); }

// ---- groups

audio_result audio_system_t::get_master_channel_group(audio_channel_group_t** group) {
    if (!group)
        return audio_result::invalid_param;
    *group = nullptr;
    if (!initialised_)
        return audio_result::not_ready;
    *group = groups_.front().get();
    return audio_result::ok;
}

// A new group starts below the master group, so it is never out of the tree.
audio_result audio_system_t::create_channel_group(const char* name, audio_channel_group_t** group) {
    if (!group)
        return audio_result::invalid_param;
    *group = nullptr;
    if (!initialised_)
        return audio_result::not_ready;
    auto g = std::make_unique<audio_channel_group_t>();
    g->system_ = this;
    g->name_ = name ? name : "";
    groups_.front()->add_group(g.get(), false);
    *group = g.get();
    groups_.push_back(std::move(g));
    return audio_result::ok;
}

std::vector<audio_channel_group_t*> audio_system_t::groups() const {
    std::vector<audio_channel_group_t*> out;
    for (const auto& g : groups_)
        out.push_back(g.get());
    return out;
}

audio_channel_group_t* audio_system_t::find_group(const char* name) const {
    for (const auto& g : groups_)
        if (name && g->name() == name)
            return g.get();
    return nullptr;
}

void audio_system_t::stop_group(const audio_channel_group_t* group) {
    for (uint32_t i = 1; i < channels_.size(); ++i)
        if (channels_[i].live && channels_[i].state.group->is_within(group))
            free_channel(i, true);
}

// ---- sounds

audio_result audio_system_t::create_sound(const void* data, uint32_t mode, const audio_create_info_t* info,
                                          audio_sound_t* sound) {
    if (!sound)
        return audio_result::invalid_param;
    *sound = audio_sound_t();
    if (!initialised_)
        return audio_result::not_ready;
    if (faults.refuse_sounds)
        return audio_result::refused;
    if (!data || !(mode & audio_mode_open_memory) || !info || info->size != audio_create_info_size)
        return audio_result::invalid_param;
    mp3_info_t mp3;
    if (!mp3_read_info(data, info->length, mp3))
        return audio_result::bad_data;

    uint32_t slot;
    if (!free_sounds_.empty()) {
        slot = free_sounds_.back();
        free_sounds_.pop_back();
    } else {
        slot = uint32_t(sounds_.size());
        sounds_.emplace_back();
    }
    sound_slot_t& s = sounds_[slot];
    s.live = true;
    s.info.mode = mode;
    s.info.info_length = int32_t(info->length);
    s.info.bytes = info->length;
    s.info.rate = mp3.rate;
    s.info.channels = mp3.channels;
    s.info.length = uint32_t(std::min<uint64_t>(mp3.length, UINT32_MAX));
    // The data stays compressed in the sound, as the library keeps a compressed sample.
    s.bytes.reset(new uint8_t[info->length]);
    std::memcpy(s.bytes.get(), data, info->length);
    s.pcm.clear();
    s.streamed = false;
    if (mixing_) {
        // Short sounds (effects, voices) are decoded once; music is decoded as it plays.
        if (double(s.info.length) <= whole_decode_seconds * s.info.rate) {
            s.pcm.resize(size_t(s.info.length) * s.info.channels);
            mp3_decode_all(s.bytes.get(), info->length, s.info.rate, s.info.channels, s.info.length, s.pcm.data());
        } else {
            s.streamed = true;
        }
    }
    ++live_sounds_;
    ++counters_.sounds_created;
    *sound = audio_sound_t({id_, slot, s.generation});
    return audio_result::ok;
}

audio_system_t::sound_slot_t* audio_system_t::sound_at(const audio_handle_t& h) {
    if (h.system != id_ || h.slot == 0 || h.slot >= sounds_.size())
        return nullptr;
    sound_slot_t& s = sounds_[h.slot];
    return s.live && s.generation == h.generation ? &s : nullptr;
}

void audio_system_t::free_sound(uint32_t slot) {
    for (uint32_t i = 1; i < channels_.size(); ++i)
        if (channels_[i].live && channels_[i].sound == slot)
            free_channel(i, true);
    sound_slot_t& s = sounds_[slot];
    // The tails of its channels keep its samples (moved, so what points at them stays valid), until the
    // mixer is past what was handed to it of them.
    std::shared_ptr<kept_sound_t> kept;
    for (tail_t& t : tails_) {
        if (t.sound != slot)
            continue;
        if (!kept) {
            kept = std::make_shared<kept_sound_t>();
            kept->bytes = std::move(s.bytes);
            kept->pcm = std::move(s.pcm);
        }
        t.kept = kept;
        t.sound = 0;
        t.mixed_until = std::max(t.mixed_until, s.mixed_until);
    }
    // Else the mixer may still read its samples for what was handed to it: it is waited for only as
    // far as that.
    if (mixer_ && !kept)
        mixer_->wait_past(s.mixed_until);
    s.mixed_until = 0;
    s.live = false;
    ++s.generation;
    s.bytes.reset();
    // The decoded samples go with the sound.
    std::vector<int16_t>().swap(s.pcm);
    s.streamed = false;
    s.info = {};
    free_sounds_.push_back(slot);
    --live_sounds_;
}

bool audio_system_t::sound_info(audio_sound_t sound, audio_sound_info_t& info) const {
    const sound_slot_t* s = const_cast<audio_system_t*>(this)->sound_at(sound.handle());
    if (!s)
        return false;
    info = s->info;
    return true;
}

// ---- channels

void audio_system_t::default_matrix(channel_slot_t& c) const {
    audio_channel_info_t& st = c.state;
    const int32_t outputs = std::max(1, speaker_count());
    const int32_t inputs = std::clamp(int32_t(sounds_[c.sound].info.channels), 1, audio_max_inputs);
    std::memset(st.matrix, 0, sizeof st.matrix);
    st.matrix_outputs = outputs;
    st.matrix_inputs = inputs;
    st.matrix_set = false;
    if (inputs == 1) {
        // A mono source on both front speakers.
        st.matrix[0][0] = 1.0f;
        if (outputs > 1)
            st.matrix[1][0] = 1.0f;
    } else {
        for (int32_t i = 0; i < std::min(inputs, outputs); ++i)
            st.matrix[i][i] = 1.0f;
    }
}

audio_result audio_system_t::play_sound(audio_sound_t sound, audio_channel_group_t* group, bool paused,
                                        audio_channel_t* channel) {
    if (!channel)
        return audio_result::invalid_param;
    *channel = audio_channel_t();
    if (!initialised_)
        return audio_result::not_ready;
    sound_slot_t* s = sound_at(sound.handle());
    if (!s)
        return audio_result::invalid_handle;
    if (!group)
        group = groups_.front().get();
    if (group->system_ != this)
        return audio_result::invalid_param;
    if (faults.refuse_play || live_channels_ >= uint32_t(max_channels_)) {
        ++counters_.plays_refused;
        return audio_result::refused;
    }

    uint32_t slot;
    if (!free_channels_.empty()) {
        slot = free_channels_.back();
        free_channels_.pop_back();
    } else {
        slot = uint32_t(channels_.size());
        channels_.emplace_back();
    }
    channel_slot_t& c = channels_[slot];
    c.live = true;
    c.sound = sound.handle().slot;
    c.state = audio_channel_info_t();
    c.mix = channel_mix_t();
    c.state.group = group;
    c.state.sound = sound;
    c.state.paused = paused;
    uint32_t mode = s->info.mode;
    if (!(mode & audio_mode_loop_bits))
        mode |= audio_mode_loop_off;
    if (!(mode & (audio_mode_2d | audio_mode_3d)))
        mode |= audio_mode_2d;
    c.state.mode = mode;
    c.state.loop_end = s->info.length - 1;
    default_matrix(c);
    ++live_channels_;
    ++counters_.channels_started;
    *channel = audio_channel_t({id_, slot, c.generation});
    return audio_result::ok;
}

audio_system_t::channel_slot_t* audio_system_t::channel_at(const audio_handle_t& h) {
    if (h.system != id_ || h.slot == 0 || h.slot >= channels_.size())
        return nullptr;
    channel_slot_t& c = channels_[h.slot];
    return c.live && c.generation == h.generation ? &c : nullptr;
}

void audio_system_t::release_stream(int32_t stream) {
    if (stream < 0)
        return;
    // Its decoder stays as it is until the mixer has gone past what was handed over.
    stream_slot_t& st = streams_[size_t(stream)];
    st.held = false;
    st.free_at = mixer_ ? mixer_->position() : 0;
}

void audio_system_t::free_channel(uint32_t slot, bool ramp) {
    channel_slot_t& c = channels_[slot];
    const sound_slot_t& s = sounds_[c.sound];
    // A stop of what is heard leaves its sound going on for the ramp (what was never mixed, or is
    // paused or silent, has nothing to ramp).
    const bool tail = ramp && mixer_ && !c.mix.fresh && playing(c.state) && !c.mix.heard.silent() &&
                      tails_.size() < max_tails && (!s.pcm.empty() || c.mix.stream >= 0);
    if (tail) {
        tail_t t;
        t.sound = c.sound;
        t.source.channels = s.info.channels;
        t.source.length = s.info.length;
        if (!s.pcm.empty()) {
            t.source.pcm = s.pcm.data();
        } else {
            t.stream = c.mix.stream;
            t.source.stream = streams_[size_t(t.stream)].stream.get();
        }
        t.position = c.state.position_samples;
        t.rate = movement(c, 1.0);
        t.loop = loop_of(c.state);
        t.gains = c.mix.heard;
        tails_.push_back(std::move(t));
    } else {
        release_stream(c.mix.stream);
    }
    c.mix = channel_mix_t();
    c.live = false;
    ++c.generation;
    free_channels_.push_back(slot);
    --live_channels_;
}

std::vector<audio_channel_t> audio_system_t::live_channels() const {
    std::vector<audio_channel_t> out;
    for (uint32_t i = 1; i < channels_.size(); ++i)
        if (channels_[i].live)
            out.push_back(audio_channel_t({id_, i, channels_[i].generation}));
    return out;
}

bool audio_system_t::channel_info(audio_channel_t channel, audio_channel_info_t& info) const {
    const channel_slot_t* c = const_cast<audio_system_t*>(this)->channel_at(channel.handle());
    if (!c)
        return false;
    info = c->state;
    return true;
}

bool audio_system_t::channel_gains(audio_channel_t channel, audio_gains_t& gains) const {
    const channel_slot_t* c = const_cast<audio_system_t*>(this)->channel_at(channel.handle());
    if (!c)
        return false;
    compute_gains(*c, gains);
    return true;
}

void audio_system_t::compute_gains(const channel_slot_t& c, audio_gains_t& gains) const {
    const audio_channel_info_t& st = c.state;
    gains = audio_gains_t();
    const bool positional = st.mode & audio_mode_3d;
    gains.speakers = positional ? std::max(1, speaker_count()) : st.matrix_outputs;
    gains.inputs = positional ? std::clamp(int32_t(sounds_[c.sound].info.channels), 1, audio_max_inputs) : st.matrix_inputs;
    if (st.muted || st.group->muted_in_tree())
        return;
    const float level = st.volume * st.group->volume_in_tree();
    if (positional) {
        const audio_placement_t p = audio_place(st.position, st.min_distance, st.max_distance,
                                                st.mode & audio_mode_linear_rolloff, listener_.position,
                                                listener_.forward, listener_.up);
        const float share = level * p.attenuation / float(gains.inputs);
        for (int32_t i = 0; i < gains.inputs; ++i) {
            if (gains.speakers == 1) {
                gains.gain[0][i] = share;
            } else {
                gains.gain[0][i] = share * p.left;
                gains.gain[1][i] = share * p.right;
            }
        }
        return;
    }
    for (int32_t o = 0; o < st.matrix_outputs; ++o)
        for (int32_t i = 0; i < st.matrix_inputs; ++i)
            gains.gain[o][i] = level * st.matrix[o][i];
}

audio_result audio_system_t::set_virtual(audio_channel_t channel, bool is_virtual) {
    channel_slot_t* c = channel_at(channel.handle());
    if (!c)
        return audio_result::invalid_handle;
    c->state.is_virtual = is_virtual;
    return audio_result::ok;
}

// ---- listener, update, close

audio_result audio_system_t::set_3d_listener_attributes(int32_t listener, const audio_vector_t* position,
                                                        const audio_vector_t* velocity, const audio_vector_t* forward,
                                                        const audio_vector_t* up) {
    if (!initialised_)
        return audio_result::not_ready;
    if (listener != 0)
        return audio_result::invalid_param;
    if (position)
        listener_.position = *position;
    if (velocity)
        listener_.velocity = *velocity;
    if (forward)
        listener_.forward = *forward;
    if (up)
        listener_.up = *up;
    listener_.set = true;
    return audio_result::ok;
}

audio_result audio_system_t::get_3d_listener_attributes(int32_t listener, audio_vector_t* position,
                                                        audio_vector_t* velocity, audio_vector_t* forward,
                                                        audio_vector_t* up) const {
    if (listener != 0)
        return audio_result::invalid_param;
    if (position)
        *position = listener_.position;
    if (velocity)
        *velocity = listener_.velocity;
    if (forward)
        *forward = listener_.forward;
    if (up)
        *up = listener_.up;
    return audio_result::ok;
}


// Source samples a channel moves on by in that time: its sound's rate times its pitch and every pitch
// up the tree.
double audio_system_t::movement(const channel_slot_t& c, double seconds) const {
    return seconds * sounds_[c.sound].info.rate * c.state.pitch * c.state.group->pitch_in_tree();
}

void audio_system_t::advance(channel_slot_t& c, double seconds) { move(c, movement(c, seconds)); }

void audio_system_t::move(channel_slot_t& c, double delta) {
    audio_channel_info_t& st = c.state;
    int32_t wraps = 0;
    const double pos = audio_wrap_position(loop_of(st), st.position_samples + delta, &wraps);
    if (st.loop_count > 0)
        st.loop_count -= wraps;
    if (pos >= double(sounds_[c.sound].info.length)) {
        free_channel(uint32_t(&c - channels_.data()));
        return;
    }
    st.position_samples = pos;
}

audio_result audio_system_t::update() {
    if (!initialised_)
        return audio_result::not_ready;
    const int64_t now = clock_ ? clock_() : query_performance_counter();
    const int64_t ticks = std::max<int64_t>(0, now - last_update_);
    const double seconds = ticks / double(ticks_per_second);
    last_update_ = now;
    ++counters_.updates;
    audio_output_t* out = mixing_ ? audio_output_of(id_) : nullptr;
    if (!out) {
        for (channel_slot_t& c : channels_)
            if (c.live && playing(c.state))
                advance(c, seconds);
        return audio_result::ok;
    }
    // The frames due by the time since init, rounded: a 60th of a second of game time is 800.
    mix_ticks_ += uint64_t(ticks);
    const uint64_t due = (mix_ticks_ * audio_output_rate + uint64_t(ticks_per_second) / 2) / uint64_t(ticks_per_second);
    const uint64_t frames = due - mix_frames_;
    mix_frames_ = due;
    mix_update(*out, seconds, frames);
    return audio_result::ok;
}

audio_system_t::stream_slot_t* audio_system_t::stream_of(channel_slot_t& c) {
    if (c.mix.stream >= 0)
        return &streams_[size_t(c.mix.stream)];
    // The lowest slot no channel holds; a new one only when every slot made is held, so what is made
    // does not depend on how far the mixer has got.
    size_t k = 0;
    while (k < streams_.size() && streams_[k].held)
        ++k;
    if (k == streams_.size()) {
        if (streams_.size() >= max_streams) {
            ++counters_.streams_refused;
            return nullptr;
        }
        streams_.emplace_back();
        streams_.back().stream = std::make_unique<audio_stream_t>(stream_window_frames);
    }
    stream_slot_t& st = streams_[k];
    // The mixer may still read it for the channel that held it last.
    mixer_->wait_past(st.free_at);
    const sound_slot_t& s = sounds_[c.sound];
    st.stream->start(s.bytes.get(), s.info.bytes, s.info.rate, s.info.channels, s.info.length);
    st.head = audio_loop_head_t();
    st.held = true;
    c.mix.stream = int32_t(k);
    return &st;
}

// Works out `frames` output frames over `seconds` of the channels' time and moves the channels on by
// it, in blocks: each channel's stretch of a block is what its state moves over in the block's share
// of the time, so a channel is heard exactly where its state is. The mixer renders and writes them.
void audio_system_t::mix_update(audio_output_t& out, double seconds, uint64_t frames) {
    if (frames == 0) {
        for (channel_slot_t& c : channels_)
            if (c.live && playing(c.state))
                advance(c, seconds);
        return;
    }
    // A device plays on in real time: after a stall, what it has no room for is passed over.
    if (out.live() && frames > live_backlog_frames) {
        const double skipped = seconds * double(frames - live_backlog_frames) / double(frames);
        for (channel_slot_t& c : channels_)
            if (c.live && playing(c.state))
                advance(c, skipped);
        seconds -= skipped;
        frames = live_backlog_frames;
        // The stops' ramps were passed over with it.
        end_tails(true);
    }
    for (channel_slot_t& c : channels_) {
        if (!c.live)
            continue;
        audio_gains_t gains;
        compute_gains(c, gains);
        c.mix.target = audio_fold_to_stereo(gains.gain, gains.speakers,
                                            std::min<int32_t>(gains.inputs, int32_t(sounds_[c.sound].info.channels)));
        if (c.mix.fresh) {
            c.mix.heard = c.mix.target;
            c.mix.fresh = false;
        }
    }
    uint64_t done = 0;
    while (done < frames) {
        const uint32_t n = uint32_t(std::min<uint64_t>(mix_block_frames, frames - done));
        const double block_seconds = seconds * double(n) / double(frames);
        for (channel_slot_t& c : channels_) {
            if (!c.live || !playing(c.state))
                continue;
            const double delta = movement(c, block_seconds);
            // The first block moves the gains from where the last update left them.
            audio_segment_t segment;
            segment.position = c.state.position_samples;
            segment.delta = delta;
            segment.loop = loop_of(c.state);
            segment.from = done == 0 ? c.mix.heard : c.mix.target;
            segment.to = c.mix.target;
            const sound_slot_t& s = sounds_[c.sound];
            if (!(segment.from.silent() && segment.to.silent())) {
                audio_source_t source;
                source.channels = s.info.channels;
                source.length = s.info.length;
                audio_loop_head_t* head = nullptr;
                if (!s.pcm.empty()) {
                    source.pcm = s.pcm.data();
                } else if (s.streamed) {
                    if (stream_slot_t* st = stream_of(c)) {
                        source.stream = st->stream.get();
                        head = &st->head;
                    }
                }
                if (source.pcm || source.stream) {
                    audio_mix_record_t& r = mixer_->next();
                    r.what = audio_mix_record_t::kind::segment;
                    r.frames = n;
                    r.source = source;
                    r.head = head;
                    r.segment = segment;
                    mixer_->push();
                    sounds_[c.sound].mixed_until = mixer_->position();
                }
            }
            move(c, delta);
        }
        mix_tails(n);
        audio_mix_record_t& w = mixer_->next();
        w.what = audio_mix_record_t::kind::write;
        w.frames = n;
        mixer_->push();
        counters_.frames_mixed += n;
        done += n;
    }
    for (channel_slot_t& c : channels_)
        if (c.live && playing(c.state))
            c.mix.heard = c.mix.target;
    end_tails(false);
    mixer_->submit(out.running_low());
}

// The stopped channels' sound for the next `frames` output frames of their ramps, from where each
// stopped (or has got to), at its rate, its level falling in a straight line from what was heard to
// nothing at the ramp's end.
void audio_system_t::mix_tails(uint32_t frames) {
    for (tail_t& t : tails_) {
        if (t.done >= stop_ramp_frames)
            continue;
        const uint32_t m = std::min(frames, stop_ramp_frames - t.done);
        const float from = 1.0f - float(t.done) / float(stop_ramp_frames);
        const float to = 1.0f - float(t.done + m) / float(stop_ramp_frames);
        audio_segment_t segment;
        segment.position = t.position;
        segment.delta = t.rate * double(m) / double(audio_output_rate);
        segment.loop = t.loop;
        for (int o = 0; o < 2; ++o)
            for (int i = 0; i < 2; ++i) {
                segment.from.g[o][i] = t.gains.g[o][i] * from;
                segment.to.g[o][i] = t.gains.g[o][i] * to;
            }
        audio_mix_record_t& r = mixer_->next();
        r.what = audio_mix_record_t::kind::segment;
        r.frames = m;
        r.source = t.source;
        r.head = t.stream >= 0 ? &streams_[size_t(t.stream)].head : nullptr;
        r.segment = segment;
        mixer_->push();
        (t.sound ? sounds_[t.sound].mixed_until : t.mixed_until) = mixer_->position();
        int32_t wraps = 0;
        t.position = audio_wrap_position(t.loop, t.position + segment.delta, &wraps);
        if (t.loop.count > 0)
            t.loop.count -= wraps;
        // A sound that ends within its ramp ends there.
        t.done = t.position >= double(t.source.length) ? stop_ramp_frames : t.done + m;
    }
}

// Lets go of the tails whose ramps are done (all of them when asked): their decoders, and the samples
// of sounds released meanwhile once the mixer is past them.
void audio_system_t::end_tails(bool all) {
    uint64_t kept_until = 0;
    for (const tail_t& t : tails_)
        if ((all || t.done >= stop_ramp_frames) && t.kept)
            kept_until = std::max(kept_until, t.mixed_until);
    if (mixer_)
        mixer_->wait_past(kept_until);
    size_t to = 0;
    for (size_t i = 0; i < tails_.size(); ++i) {
        if (all || tails_[i].done >= stop_ramp_frames) {
            release_stream(tails_[i].stream);
            continue;
        }
        if (to != i)
            tails_[to] = std::move(tails_[i]);
        ++to;
    }
    tails_.erase(tails_.begin() + std::ptrdiff_t(to), tails_.end());
}

void audio_system_t::wait_for_mix() {
    if (mixer_)
        mixer_->drain();
}

void audio_system_t::stop_mixing() {
    if (mixer_) {
        mixer_->drain();
        mix_ticks_before_ += mixer_->mix_ticks();
        mixer_wakes_before_ += mixer_->wakes();
        mixer_.reset();
    }
    end_tails(true);
    mixing_ = false;
}

audio_counters_t audio_system_t::counters() const {
    audio_counters_t c = counters_;
    c.mix_time = mix_ticks_before_ + (mixer_ ? mixer_->mix_ticks() : 0);
    c.mixer_wakes = mixer_wakes_before_ + (mixer_ ? mixer_->wakes() : 0);
    return c;
}

void audio_system_t::set_clock(int64_t (*now)()) {
    clock_ = now;
    last_update_ = clock_ ? clock_() : query_performance_counter();
}

audio_result audio_system_t::close() {
    if (!initialised_)
        return audio_result::not_ready;
    write_report();
    for (uint32_t i = 1; i < channels_.size(); ++i)
        if (channels_[i].live)
            free_channel(i);
    for (uint32_t i = 1; i < sounds_.size(); ++i)
        if (sounds_[i].live)
            free_sound(i);
    groups_.clear();
    if (mixing_) {
        stop_mixing();
        audio_give_back_output(id_);
    }
    mixing_ = false;
    streams_.clear();
    initialised_ = false;
    return audio_result::ok;
}

audio_result audio_system_t::release() {
    if (initialised_)
        close();
    delete this;
    return audio_result::ok;
}

} // namespace platform
