#pragma once
// Which platform backends a run uses, chosen once at start from the environment. A player gets the
// window: KELODRAV_DISPLAY=window or unset (a real window with real input, drawn with OpenGL, sound
// through the audio device); headless is asked for, =none (the stand-ins alone: nothing real is
// initialised), as scripted runs and tests do; =offscreen (OpenGL without a display, for pictures and
// tests). A window is heard through the audio device; KELODRAV_AUDIO=device
// plays the mix there without a window too, =none keeps a window silent; KELODRAV_AUDIO_WAV=FILE writes
// the mix to FILE instead. KELODRAV_PICTURES=DIR writes presented frames into DIR as PNG, every
// KELODRAV_PICTURE_EVERY=N-th (default 60) and the last; it needs a display that draws.
// KELODRAV_SHADERS=translated draws every shader from its compiled token stream translated, passing
// over the programs the content build put beside it; =programs (or unset) draws those programs.
#include <cstdint>
#include <string>

namespace platform {

enum class display_backend { none, window, offscreen };

struct backend_choice_t {
    display_backend display = display_backend::none;
    bool display_named = false; // KELODRAV_DISPLAY said which; unset, the window is the default
    bool audio_device = false; // the mix goes to the machine's audio output
    std::string audio_wav;     // else, when not empty, the mix is written to this WAV file
    std::string pictures;      // a folder for pictures of presented frames; empty: none
    uint32_t picture_every = 60;
    bool translated_shaders = false; // every shader drawn from its token stream translated
};

// Reads the variables; false with the reason in one line for a value it does not know.
bool read_backend_choice(backend_choice_t& out, std::string& error);

// The choice the run made (the program sets it at start; tests may too). Headless until then.
backend_choice_t& backend_choice();

} // namespace platform
