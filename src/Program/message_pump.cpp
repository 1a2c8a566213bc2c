/*
 * Empties the message queue for the main loop and holds that loop back while the application is
 * inactive, so no update or frame runs until activation or quit.
 */
#include "Program/message_pump.h"

#include "Core/process_flags.h"
#include "Platform/System/clock.h"
#include "Platform/Window/window.h"

uint64_t inactive_sleeps = 0;
void (*after_inactive_sleep)() = nullptr;

bool pump_messages() {
    for (;;) {
        platform::message_t message;
        while (platform::peek_message(message)) {
            if (message.message == platform::window_message::quit)
                quit_requested.store(true);
            platform::translate_message(message);
            platform::dispatch_message(message);
        }
        if (!app_inactive.load())
            return quit_requested.load();
        platform::sleep_ms(100);
        ++inactive_sleeps;
        if (after_inactive_sleep)
            after_inactive_sleep();
        // A quit taken while inactive still costs one 100 ms sleep before it is returned here.
        if (!app_inactive.load() || quit_requested.load())
            return quit_requested.load();
    }
}
