/*
 * Sends the process's time reads, sleeps and yields through one atomic pointer to the active
 * clock, which starts at the real one and is swapped by set_clock. The pointer does not own its
 * target, so an installed clock must outlive its use.
 */
#include "Platform/System/clock.h"

#include <ctime>
#include <sched.h>

namespace platform {
namespace {

class monotonic_clock final : public clock_source {
public:
    int64_t now() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Two seconds and 500 ns make 20,000,005 ticks.
        return int64_t(ts.tv_sec) * ticks_per_second + ts.tv_nsec / 100;
    }
    void sleep_ms(uint32_t ms) override {
        if (ms == 0) {
            sched_yield();
            return;
        }
        timespec ts{time_t(ms / 1000), long(ms % 1000) * 1'000'000L};
        // A signal ends nanosleep early with the remaining time written back to ts, so the loop
        // sleeps only the rest.
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    void yield() override { sched_yield(); }
};

monotonic_clock real_clock;
std::atomic<clock_source*> active{&real_clock};

} // namespace

void manual_clock::sleep_ms(uint32_t ms) {
    {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
    }
    // A millisecond is 10,000 ticks, so a sleep of 16 adds 160,000.
    ticks_.fetch_add(int64_t(ms) * (ticks_per_second / 1000));
}

void manual_clock::yield() { yields_.fetch_add(1); }

std::vector<uint32_t> manual_clock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

void manual_clock::clear_sleeps() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
}

int64_t query_performance_counter() { return active.load(std::memory_order_acquire)->now(); }
int64_t query_performance_frequency() { return ticks_per_second; }
void sleep_ms(uint32_t ms) { active.load(std::memory_order_acquire)->sleep_ms(ms); }
void yield_thread() { active.load(std::memory_order_acquire)->yield(); }

clock_source* set_clock(clock_source* clock) {
    clock_source* previous = active.exchange(clock ? clock : &real_clock);
    // The real clock is reported as null, which set_clock accepts as "restore the real one";
    // scoped_clock relies on this.
    return previous == &real_clock ? nullptr : previous;
}

} // namespace platform
