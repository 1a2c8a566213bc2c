/*
 * Holds what the online services share and bounds their waits: the pump lets a listener write the
 * answer that the waiting loop reads.
 */
#include "Frontend/online_session.h"

#include "Core/timer.h"
#include "Platform/System/clock.h"

namespace online = platform::online;

uint8_t platform_signed_in = 0;
std::vector<online::listener_t*> platform_listeners;
std::vector<uint64_t> friend_ids;

bool wait_for_platform_answer(const int32_t& answer) {
    const int64_t started = get_performance_counter();
    const int64_t limit = sign_in_wait_seconds * get_performance_frequency();
    while (answer == 0) {
        if (online::instance_t* current = online::get_instance())
            current->process_data();
        // The answer is tested again after the sleep, so one pumped in the last round counts even
        // past the limit.
        platform::sleep_ms(100);
        // A service that never answers must not hold the program forever.
        if (answer == 0 && get_performance_counter() - started >= limit)
            return false;
    }
    return true;
}

void shutdown_online_platform() {
    // Deleted while the platform instance still exists, since a self-registering listener stays
    // registered while it lives.
    for (online::listener_t* listener : platform_listeners)
        delete listener;
    platform_listeners.clear();
    friend_ids.clear();
    if (online::instance_t* instance = online::get_instance()) {
        instance->shutdown();
        online::reset_instance();
    }
}
