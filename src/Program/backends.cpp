#include "Program/backends.h"

#include <cstdio>

#include "Platform/Audio/audio_output.h"
#include "Platform/System/backend_choice.h"

bool start_backends(std::string& error) {
    platform::backend_choice_t& choice = platform::backend_choice();
    if (!platform::read_backend_choice(choice, error))
        return false;
    if (choice.display != platform::display_backend::none) {
        error = "this build cannot open a display yet";
        return false;
    }
    // The mix written to a file is what the run was asked for: without it the run ends.
    if (!choice.audio_wav.empty() && !platform::audio_open_wav_output(choice.audio_wav, error))
        return false;
    // Without the audio device the game still plays, unheard.
    if (choice.audio_device) {
        std::string why;
        if (!platform::audio_open_device_output(why))
            std::fprintf(stderr, "kelodrav: no sound: %s; the run goes on without it\n", why.c_str());
    }
    return true;
}

void stop_backends() { platform::audio_close_output(); }
