#include "Platform/Audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    *count = int32_t(output_config.drivers.size());
    return audio_result::ok;
}

audio_result audio_system_t::get_driver_info(int32_t driver, int32_t* rate, audio_speaker_mode* mode,
                                             int32_t* speakers) const {
    if (driver < 0 || size_t(driver) >= output_config.drivers.size())
        return audio_result::invalid_param;
    const audio_driver_t& d = output_config.drivers[size_t(driver)];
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
    if (output_ != audio_output::no_sound && output_config.drivers.empty())
        return audio_result::refused;
    if (software_mode_ == audio_speaker_mode::unknown)
        software_mode_ = output_config.drivers.empty() ? audio_speaker_mode::stereo : output_config.drivers[0].mode;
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
            free_channel(i);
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
            free_channel(i);
    sound_slot_t& s = sounds_[slot];
    s.live = false;
    ++s.generation;
    s.bytes.reset();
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

void audio_system_t::free_channel(uint32_t slot) {
    channel_slot_t& c = channels_[slot];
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
    const audio_channel_info_t& st = c->state;
    gains = audio_gains_t();
    gains.speakers = st.matrix_outputs;
    gains.inputs = st.matrix_inputs;
    if (st.muted || st.group->muted_in_tree())
        return true;
    const float level = st.volume * st.group->volume_in_tree();
    for (int32_t o = 0; o < st.matrix_outputs; ++o)
        for (int32_t i = 0; i < st.matrix_inputs; ++i)
            gains.gain[o][i] = level * st.matrix[o][i];
    return true;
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

void audio_system_t::advance(channel_slot_t& c, double seconds) {
    audio_channel_info_t& st = c.state;
    const sound_slot_t& s = sounds_[c.sound];
    const double length = s.info.length;
    double pos = st.position_samples + seconds * s.info.rate * st.pitch * st.group->pitch_in_tree();
    if (st.mode & (audio_mode_loop_normal | audio_mode_loop_bidi) && st.loop_count != 0) {
        const double after_end = double(st.loop_end) + 1.0;
        const double span = after_end - st.loop_start;
        if (pos >= after_end) {
            const double wraps = std::floor((pos - after_end) / span) + 1.0;
            if (st.loop_count < 0) {
                pos -= wraps * span;
            } else {
                const double taken = std::min(wraps, double(st.loop_count));
                pos -= taken * span;
                st.loop_count -= int32_t(taken);
            }
        }
    }
    if (pos >= length) {
        free_channel(uint32_t(&c - channels_.data()));
        return;
    }
    st.position_samples = pos;
}

audio_result audio_system_t::update() {
    if (!initialised_)
        return audio_result::not_ready;
    const int64_t now = clock_ ? clock_() : query_performance_counter();
    const double seconds = std::max<int64_t>(0, now - last_update_) / double(ticks_per_second);
    last_update_ = now;
    ++counters_.updates;
    for (channel_slot_t& c : channels_)
        if (c.live && !c.state.paused && !c.state.group->paused_in_tree())
            advance(c, seconds);
    return audio_result::ok;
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
