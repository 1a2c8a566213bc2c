#pragma once
// A channel group of the headless mixer: a node of the group tree with volume, pitch, pause and
// mute, whose channels (and those of its child groups) it can stop. A group made by a system
// belongs to it until the system closes; a group made on its own holds its state for tests and
// has no channels.
#include <string>
#include <vector>

#include "Platform/Audio/audio_types.h"

namespace platform {

class audio_system_t;

class audio_channel_group_t {
public:
    audio_channel_group_t() = default;
    audio_channel_group_t(const audio_channel_group_t&) = delete;
    audio_channel_group_t& operator=(const audio_channel_group_t&) = delete;

    audio_result set_volume(float volume);
    audio_result get_volume(float* volume) const;
    audio_result set_pitch(float pitch);
    audio_result get_pitch(float* pitch) const;
    audio_result set_paused(bool paused);
    audio_result get_paused(bool* paused) const;
    audio_result set_mute(bool mute);
    audio_result get_mute(bool* mute) const;
    // Stops every channel of this group and of the groups below it.
    audio_result stop();
    // Attaches child below this group (leaving its old parent); a group cannot go below itself or
    // below one of its own descendants.
    audio_result add_group(audio_channel_group_t* child, bool propagate_dsp_clock = true);
    audio_result get_parent(audio_channel_group_t** parent) const;

    // What a test reads.
    float volume() const { return volume_; }
    float pitch() const { return pitch_; }
    bool paused() const { return paused_; }
    bool muted() const { return muted_; }
    // The stop calls this group has had.
    uint32_t stop_count() const { return stop_count_; }
    const std::string& name() const { return name_; }
    audio_channel_group_t* parent() const { return parent_; }
    const std::vector<audio_channel_group_t*>& children() const { return children_; }
    bool propagates_dsp_clock() const { return propagate_dsp_clock_; }
    audio_system_t* system() const { return system_; }

    // Up the tree from this group: paused or muted anywhere; volumes and pitches multiplied.
    bool paused_in_tree() const;
    bool muted_in_tree() const;
    float volume_in_tree() const;
    float pitch_in_tree() const;
    // This group or one of its ancestors is g.
    bool is_within(const audio_channel_group_t* g) const;

private:
    friend class audio_system_t;
    void detach();

    audio_system_t* system_ = nullptr;
    std::string name_;
    audio_channel_group_t* parent_ = nullptr;
    std::vector<audio_channel_group_t*> children_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool paused_ = false;
    bool muted_ = false;
    bool propagate_dsp_clock_ = false;
    uint32_t stop_count_ = 0;
};

} // namespace platform
