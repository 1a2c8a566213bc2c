#pragma once
// The application a GUI bench runs under: published, without the cinematic bars, with the 1280 x 720
// GUI size the screens are laid out for.
#include <memory>

#include "App/application.h"

inline std::unique_ptr<application_t> make_bench_gui_application() {
    auto app = std::make_unique<application_t>();
    application = app.get();
    app->cinematic = false;
    app->gui_width = 1280;
    app->gui_height = 720;
    return app;
}
