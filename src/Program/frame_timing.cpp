/*
 * Measures the span from one pass's start to the next by reading three clocks and subtracting. The
 * census marks a pass as a stage frame only once it has ended, so the mark waits in a flag until
 * the next pass start stores the span. Stored spans stay raw in nanoseconds, and the report turns
 * them into summaries at the end.
 */
#include "Program/frame_timing.h"

#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <ctime>
#include <vector>

#include "Core/job_system.h"

namespace {

struct frame_times_t {
    uint64_t wall_ns = 0;
    uint64_t main_cpu_ns = 0;
    uint64_t worker_cpu_ns = 0;
};

uint64_t clock_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

frame_times_t now() {
    return {clock_ns(CLOCK_MONOTONIC), clock_ns(CLOCK_THREAD_CPUTIME_ID), job_system_worker_cpu_ns()};
}

// Room kept outside the heap, so that recording a frame allocates nothing (the census counts a frame's
// allocations) and the heap's peak stays the game's. Frames past it are not measured.
constexpr size_t frame_room = size_t(1) << 17;
frame_times_t frames[frame_room];
size_t frame_count = 0;

frame_times_t pass_start;
bool stage_frame_open = false;

// A worker's clock read before the system started, or after it stopped, reads 0.
uint64_t since(uint64_t later, uint64_t earlier) { return later > earlier ? later - earlier : 0; }

struct summary_t {
    double median = 0, p99 = 0, mean = 0, largest = 0;
};

// Takes its own copy because it sorts. With 10 values the median is v[5], the upper of the middle
// two, and p99 is v[9], the largest. No values give all zeros.
summary_t summarise(std::vector<double> v) {
    summary_t s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    for (double x : v)
        s.mean += x;
    s.mean /= double(v.size());
    s.largest = v.back();
    return s;
}

void write_summary(std::FILE* file, const char* name, uint64_t frame_times_t::*member) {
    std::vector<double> v(frame_count);
    for (size_t i = 0; i < frame_count; ++i)
        v[i] = double(frames[i].*member) / 1000.0;
    const summary_t s = summarise(std::move(v));
    std::fprintf(file, "\"%s\": {\"median\": %.1f, \"p99\": %.1f, \"mean\": %.1f, \"max\": %.1f}", name, s.median,
                 s.p99, s.mean, s.largest);
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

} // namespace

void frame_timing_pass_start() {
    const frame_times_t t = now();
    // A marked pass with no pass start after it is not stored, so frames_timed can be below the
    // census's stage_frames.
    if (stage_frame_open && frame_count < frame_room)
        frames[frame_count++] = {since(t.wall_ns, pass_start.wall_ns), since(t.main_cpu_ns, pass_start.main_cpu_ns),
                                 since(t.worker_cpu_ns, pass_start.worker_cpu_ns)};
    stage_frame_open = false;
    // The same reading ends one span and begins the next, so no time falls between them.
    pass_start = t;
}

void frame_timing_stage_frame() { stage_frame_open = true; }

// Call it on the main thread: the thread clock read for run_main_cpu_s is the caller's.
void write_frame_timing(std::FILE* file) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(file, "\"timing\": {\"frames_timed\": %zu, ", frame_count);
    write_summary(file, "wall_us", &frame_times_t::wall_ns);
    std::fprintf(file, ", ");
    write_summary(file, "main_cpu_us", &frame_times_t::main_cpu_ns);
    std::fprintf(file, ", ");
    write_summary(file, "worker_cpu_us", &frame_times_t::worker_cpu_ns);
    std::fprintf(file, ", \"run_cpu_s\": %.3f, \"run_main_cpu_s\": %.3f}", seconds(usage.ru_utime) + seconds(usage.ru_stime),
                 double(clock_ns(CLOCK_THREAD_CPUTIME_ID)) / 1e9);
}
