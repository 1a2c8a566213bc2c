#include "Program/backends.h"

#include "Platform/Gpu/gl_backend.h"
#include "Platform/System/backend_choice.h"

bool start_backends(std::string& error) {
    platform::backend_choice_t& choice = platform::backend_choice();
    if (!platform::read_backend_choice(choice, error))
        return false;
    if (choice.audio_device || !choice.audio_wav.empty()) {
        error = "this build cannot play or write sound yet";
        return false;
    }
    return platform::start_gl_backend(choice, error);
}

void stop_backends() { platform::stop_gl_backend(); }
