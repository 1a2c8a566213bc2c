#pragma once
// Stand-in for the platform's performance counter and sleeps: 100-ns ticks at 10 MHz from
// CLOCK_MONOTONIC. Tests swap in a manual_clock whose sleeps advance it instead of waiting.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

constexpr int64_t ticks_per_second = 10'000'000;

class clock_source {
public:
    virtual ~clock_source() = default;
    virtual int64_t now() = 0;
    virtual void sleep_ms(uint32_t ms) = 0;
    virtual void yield() = 0;
};

// A settable clock. Every sleep advances it by the slept time and is recorded; every read may
// advance it by a fixed step, so busy-waits on it end.
class manual_clock final : public clock_source {
public:
    explicit manual_clock(int64_t start = 0, int64_t step_per_read = 0)
        : ticks_(start), step_per_read_(step_per_read) {}

    int64_t now() override { return ticks_.fetch_add(step_per_read_.load()); }
    void sleep_ms(uint32_t ms) override;
    void yield() override;

    void set(int64_t ticks) { ticks_.store(ticks); }
    void advance(int64_t ticks) { ticks_.fetch_add(ticks); }
    int64_t peek() const { return ticks_.load(); }
    void set_step_per_read(int64_t step) { step_per_read_.store(step); }

    std::vector<uint32_t> sleeps() const;
    void clear_sleeps();
    int yields() const { return yields_.load(); }

private:
    std::atomic<int64_t> ticks_;
    std::atomic<int64_t> step_per_read_;
    std::atomic<int> yields_{0};
    mutable std::mutex mutex_;
    std::vector<uint32_t> sleeps_;
};

// The counter and its frequency (QueryPerformanceCounter / QueryPerformanceFrequency).
int64_t query_performance_counter();
int64_t query_performance_frequency();
// Sleep(ms) and Sleep(0).
void sleep_ms(uint32_t ms);
void yield_thread();

// Installs a clock for the whole process; null restores the real one. Returns the previous one.
clock_source* set_clock(clock_source* clock);

// Installs a clock for the lifetime of a scope.
class scoped_clock {
public:
    explicit scoped_clock(clock_source& c) : previous_(set_clock(&c)) {}
    ~scoped_clock() { set_clock(previous_); }
    scoped_clock(const scoped_clock&) = delete;
    scoped_clock& operator=(const scoped_clock&) = delete;

private:
    clock_source* previous_;
};

} // namespace platform
