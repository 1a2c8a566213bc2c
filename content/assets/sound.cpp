// The menu music: two seconds of stereo MPEG audio at 44.1 kHz, looped by its sound entity. The
// audio stand-in keeps the compressed bytes and reads their length, rate and channels; silence
// is all its writer makes.
#include "Platform/Audio/mp3_writer.h"
#include "assets.h"

namespace content {

void make_sound(const stage_t& stage) {
    // 1152 samples per frame: 77 frames are just over two seconds.
    stage.write(data_package, "sounds/menu_theme.mp3", platform::mp3_write_silence(77, 44100, 2));
}

} // namespace content
