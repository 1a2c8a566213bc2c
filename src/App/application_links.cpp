/*
 * Plugs the GUI's script hook into the application, which is looked up afresh at each call.
 */
#include "App/application_links.h"

#include "App/application.h"
#include "Gui/gui_hooks.h"

namespace {

void call_script(const char* function) {
    if (application)
        application->script_host.call_function(function);
}

} // namespace

void link_application() { gui_hooks.call_script = call_script; }
