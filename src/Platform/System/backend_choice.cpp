/*
 * Turns environment variables into one backend_choice_t and holds the process-wide copy.
 * read_backend_choice fills a local value and copies it out only after every check has passed, so
 * a bad value leaves the caller's choice as it was and sets an error naming the variable. The
 * display is read first because the audio default and the pictures check depend on it. The object
 * behind backend_choice() is not filled by the reader; its caller has to store the result there.
 */
#include "Platform/System/backend_choice.h"

#include "Platform/System/process.h"

namespace platform {

bool read_backend_choice(backend_choice_t& out, std::string& error) {
    backend_choice_t choice;
    const std::string display = environment_variable("KELODRAV_DISPLAY").value_or("");
    choice.display_named = !display.empty();
    // Unset means window here, although the struct starts at none; the value "none" matches no
    // branch and keeps that start value.
    if (display == "window" || display.empty())
        choice.display = display_backend::window;
    else if (display == "offscreen")
        choice.display = display_backend::offscreen;
    else if (display != "none") {
        error = "KELODRAV_DISPLAY=" + display + ": not a display (window, offscreen or none)";
        return false;
    }
    const std::string audio = environment_variable("KELODRAV_AUDIO").value_or("");
    if (audio == "device")
        choice.audio_device = true;
    else if (!audio.empty() && audio != "none") {
        error = "KELODRAV_AUDIO=" + audio + ": not an audio output (device or none)";
        return false;
    }
    choice.audio_wav = environment_variable("KELODRAV_AUDIO_WAV").value_or("");
    // A window is heard unless the mix is written to a file or silence was asked for.
    if (choice.display == display_backend::window && choice.audio_wav.empty() && audio.empty())
        choice.audio_device = true;
    // The file wins over the device, even when KELODRAV_AUDIO=device asked for it.
    if (!choice.audio_wav.empty())
        choice.audio_device = false;
    choice.pictures = environment_variable("KELODRAV_PICTURES").value_or("");
    if (!choice.pictures.empty() && choice.display == display_backend::none) {
        error = "KELODRAV_PICTURES=" + choice.pictures +
                ": pictures need a display that draws (KELODRAV_DISPLAY=offscreen or window)";
        return false;
    }
    const std::string every = environment_variable("KELODRAV_PICTURE_EVERY").value_or("");
    if (!every.empty()) {
        // Nine digits at most keep the number within 32 bits (999999999 fits). "0", "-5" and
        // "1234567890" all end as n = 0 and share one error.
        const bool digits = every.size() <= 9 && every.find_first_not_of("0123456789") == std::string::npos;
        const unsigned long n = digits ? std::stoul(every) : 0;
        if (n == 0) {
            error = "KELODRAV_PICTURE_EVERY=" + every + ": not a number of frames (1 or more)";
            return false;
        }
        choice.picture_every = uint32_t(n);
    }
    const std::string shaders = environment_variable("KELODRAV_SHADERS").value_or("");
    if (shaders == "translated") {
        choice.translated_shaders = true;
    } else if (!shaders.empty() && shaders != "programs") {
        error = "KELODRAV_SHADERS=" + shaders + ": not a choice of shaders (translated or programs)";
        return false;
    }
    out = choice;
    return true;
}

backend_choice_t& backend_choice() {
    static backend_choice_t choice;
    return choice;
}

} // namespace platform
