#pragma once
// A channel group of the headless mixer: volume and pause state that tests can read.
// Temporary: the mixer's system, sounds and channels come with the sound issue.
namespace platform {

class audio_channel_group_t {
public:
    void set_volume(float v) { volume_ = v; }
    void set_paused(bool p) { paused_ = p; }
    float volume() const { return volume_; }
    bool paused() const { return paused_; }

private:
    float volume_ = 1.0f;
    bool paused_ = false;
};

} // namespace platform
