/*
 * Holds a group's settings and its place in the group tree. The setters change only the group's
 * own values; the in_tree methods walk the parent_ links up to the root each time, so a change to
 * an ancestor shows at the next call. add_group and detach keep parent_ and children_ in step, and
 * add_group refuses loops, which the upward walks rely on to end.
 */
#include "Platform/Audio/audio_channel_group.h"

#include <algorithm>
#include <cmath>

#include "Platform/Audio/audio_system.h"

namespace platform {

audio_result audio_channel_group_t::set_volume(float volume) {
    volume_ = volume;
    return audio_result::ok;
}

audio_result audio_channel_group_t::get_volume(float* volume) const {
    if (!volume)
        return audio_result::invalid_param;
    *volume = volume_;
    return audio_result::ok;
}

audio_result audio_channel_group_t::set_pitch(float pitch) {
    if (!(pitch >= 0.0f) || !std::isfinite(pitch))
        return audio_result::invalid_param;
    pitch_ = pitch;
    return audio_result::ok;
}

audio_result audio_channel_group_t::get_pitch(float* pitch) const {
    if (!pitch)
        return audio_result::invalid_param;
    *pitch = pitch_;
    return audio_result::ok;
}

audio_result audio_channel_group_t::set_paused(bool paused) {
    paused_ = paused;
    return audio_result::ok;
}

audio_result audio_channel_group_t::get_paused(bool* paused) const {
    if (!paused)
        return audio_result::invalid_param;
    *paused = paused_;
    return audio_result::ok;
}

audio_result audio_channel_group_t::set_mute(bool mute) {
    muted_ = mute;
    return audio_result::ok;
}

audio_result audio_channel_group_t::get_mute(bool* mute) const {
    if (!mute)
        return audio_result::invalid_param;
    *mute = muted_;
    return audio_result::ok;
}

audio_result audio_channel_group_t::stop() {
    // Counted before system_ is tested, so a group with no system counts its stops too.
    ++stop_count_;
    if (system_)
        system_->stop_group(this);
    return audio_result::ok;
}

audio_result audio_channel_group_t::add_group(audio_channel_group_t* child, bool propagate_dsp_clock) {
    // is_within(child) looks for child from this group upwards, so it refuses the group itself as
    // well as an ancestor. Two groups without a system can be joined, since both pointers are
    // null.
    if (!child || child->system_ != system_ || is_within(child))
        return audio_result::invalid_param;
    // Leaves the old parent first, or child would stand in two lists; adding it again to the same
    // parent moves it to the end.
    child->detach();
    child->parent_ = this;
    child->propagate_dsp_clock_ = propagate_dsp_clock;
    children_.push_back(child);
    return audio_result::ok;
}

audio_result audio_channel_group_t::get_parent(audio_channel_group_t** parent) const {
    if (!parent)
        return audio_result::invalid_param;
    *parent = parent_;
    return audio_result::ok;
}

void audio_channel_group_t::detach() {
    if (!parent_)
        return;
    auto& siblings = parent_->children_;
    // Erasing at end() is undefined, so a group with a parent_ must be in that parent's list.
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    parent_ = nullptr;
}

bool audio_channel_group_t::paused_in_tree() const {
    for (const audio_channel_group_t* g = this; g; g = g->parent_)
        if (g->paused_)
            return true;
    return false;
}

bool audio_channel_group_t::muted_in_tree() const {
    for (const audio_channel_group_t* g = this; g; g = g->parent_)
        if (g->muted_)
            return true;
    return false;
}

// A group at 0.5 below one at 0.8 gives 0.4. Mute and pause are not part of it.
float audio_channel_group_t::volume_in_tree() const {
    float v = 1.0f;
    for (const audio_channel_group_t* g = this; g; g = g->parent_)
        v *= g->volume_;
    return v;
}

float audio_channel_group_t::pitch_in_tree() const {
    float p = 1.0f;
    for (const audio_channel_group_t* g = this; g; g = g->parent_)
        p *= g->pitch_;
    return p;
}

bool audio_channel_group_t::is_within(const audio_channel_group_t* g) const {
    for (const audio_channel_group_t* p = this; p; p = p->parent_)
        if (p == g)
            return true;
    return false;
}

} // namespace platform
