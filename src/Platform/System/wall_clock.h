#pragma once
// Stand-in for the platform's system time as a FILETIME: 100-ns intervals since 1601-01-01 UTC, read from
// the real-time clock. Tests fix it to a value of their own.
#include <cstdint>

namespace platform {

// The FILETIME of the Unix epoch (1970-01-01 00:00:00 UTC).
constexpr uint64_t filetime_of_unix_epoch = 116444736000000000ull;
constexpr uint64_t filetime_ticks_per_second = 10'000'000ull;

// GetSystemTimeAsFileTime: the Unix time in 100-ns units plus the epoch's FILETIME, or the fixed value.
uint64_t system_time_as_filetime();

// Fixes the wall clock at a value for the lifetime of a scope (set moves it); the previous one returns after.
class scoped_wall_clock {
public:
    explicit scoped_wall_clock(uint64_t filetime);
    ~scoped_wall_clock();
    scoped_wall_clock(const scoped_wall_clock&) = delete;
    scoped_wall_clock& operator=(const scoped_wall_clock&) = delete;

    void set(uint64_t filetime);

private:
    bool previous_fixed_;
    uint64_t previous_value_;
};

} // namespace platform
