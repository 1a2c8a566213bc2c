/*
 * Gives the time from the real-time clock, or from a pair of process-wide atomics while a scope
 * has fixed it. Each scope saves the pair and puts it back, so nested scopes must end in reverse
 * order.
 */
#include "Platform/System/wall_clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {

std::atomic<bool> fixed{false};
std::atomic<uint64_t> fixed_value{0};

} // namespace

uint64_t system_time_as_filetime() {
    // Pairs with the release stores below: a thread that sees the flag set also sees the value
    // stored before it.
    if (fixed.load(std::memory_order_acquire))
        return fixed_value.load(std::memory_order_relaxed);
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Before 1970 the sum still lies above 1601; a clock set further back reads as the FILETIME epoch.
    const int64_t ticks = int64_t(ts.tv_sec) * int64_t(filetime_ticks_per_second) + ts.tv_nsec / 100;
    if (ticks < -int64_t(filetime_of_unix_epoch))
        return 0;
    return filetime_of_unix_epoch + uint64_t(ticks);
}

scoped_wall_clock::scoped_wall_clock(uint64_t filetime)
    : previous_fixed_(fixed.load()), previous_value_(fixed_value.load()) {
    set(filetime);
}

scoped_wall_clock::~scoped_wall_clock() {
    fixed_value.store(previous_value_, std::memory_order_relaxed);
    fixed.store(previous_fixed_, std::memory_order_release);
}

void scoped_wall_clock::set(uint64_t filetime) {
    fixed_value.store(filetime, std::memory_order_relaxed);
    fixed.store(true, std::memory_order_release);
}

} // namespace platform
