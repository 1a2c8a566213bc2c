#include "Core/job_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

struct job_group_t {
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<int32_t> pending{0}; // jobs of the group that are queued or running
    // The main thread's alone: when the group's last job for a wait was queued (none since its wait
    // when unset), and how long its last such job had from its submission to the wait.
    std::chrono::steady_clock::time_point submitted_for_wait{};
    std::chrono::steady_clock::duration room{};
};

// A job queued for a later wait wakes a sleeping worker when the group's last one had at least this long
// before its wait: room for a wake-up (tens of microseconds) and a frame's step beside the main thread's
// work. With less, the wake-up would end after the wait had begun, and the wait runs the job sooner.
constexpr auto room_to_wake = std::chrono::microseconds(250);

constexpr uint32_t worker_count = 3;

// Written under queue_mutex (so a worker about to wait cannot miss the stop), read anywhere.
std::atomic<bool> running{false};
uint32_t group_names[job_group_count] = {};
job_group_t groups[job_group_count];
std::vector<job_t> staging[job_group_count];

// The FIFO queue as a ring over a vector: its room is kept, so a steady frame's submissions allocate
// nothing (a list would make a node per job). It grows, keeping the order, only when full.
class job_ring_t {
public:
    bool empty() const { return count_ == 0; }
    void clear() { head_ = count_ = 0; }
    void push(const job_t& job) {
        if (count_ == slots_.size())
            grow();
        slots_[(head_ + count_) % slots_.size()] = job;
        ++count_;
    }
    job_t pop() {
        const job_t job = slots_[head_];
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return job;
    }
    // Takes out the first queued job of the group, the others keeping their order; false when none is queued.
    bool take_first_of(uint32_t group, job_t& out) {
        for (size_t i = 0; i < count_; ++i) {
            if (slots_[(head_ + i) % slots_.size()].group != group)
                continue;
            out = slots_[(head_ + i) % slots_.size()];
            for (size_t k = i; k + 1 < count_; ++k)
                slots_[(head_ + k) % slots_.size()] = slots_[(head_ + k + 1) % slots_.size()];
            --count_;
            return true;
        }
        return false;
    }

private:
    void grow() {
        std::vector<job_t> larger(std::max<size_t>(64, slots_.size() * 2));
        for (size_t i = 0; i < count_; ++i)
            larger[i] = slots_[(head_ + i) % slots_.size()];
        slots_.swap(larger);
        head_ = 0;
    }
    std::vector<job_t> slots_;
    size_t head_ = 0, count_ = 0;
};

std::mutex queue_mutex;
std::condition_variable queue_ready;
job_ring_t queue;

std::vector<std::thread> workers;

// Runs the job and counts it finished for its group.
void run(const job_t& job) {
    job.function(job.first_argument, job.second_argument);
    job_group_t& group = groups[job.group];
    std::lock_guard group_lock(group.mutex);
    group.pending.fetch_sub(1);
    group.done.notify_one();
}

void worker_loop(uint32_t /*index*/) {
    for (;;) {
        std::unique_lock lock(queue_mutex);
        queue_ready.wait(lock, [] { return !running.load() || !queue.empty(); });
        if (!running.load())
            return;
        const job_t job = queue.pop();
        lock.unlock();
        run(job);
    }
}

// Queues the staged jobs of the group, counted as pending before any worker can see them.
void enqueue(std::vector<job_t>& staged) {
    std::lock_guard lock(queue_mutex);
    for (const job_t& j : staged) {
        groups[j.group].pending.fetch_add(1);
        queue.push(j);
    }
    staged.clear();
}

// A worker running the group's last job usually finishes within this; spinning that long costs less
// than sleeping on the group and being woken.
constexpr auto wait_spin = std::chrono::microseconds(20);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void job_system_start(uint32_t) {
    // A second start would reset the counts of jobs still running (a wait could then never end) and
    // add three more workers: the running system stays as it is.
    if (running.load())
        return;
    {
        // Jobs submitted while stopped were never counted as runnable; a restart must not run
        // them against fresh pending counts.
        std::lock_guard lock(queue_mutex);
        queue.clear();
        running.store(true);
    }
    for (uint32_t i = 0; i < job_group_count; ++i) {
        group_names[i] = 0;
        groups[i].pending.store(0);
        groups[i].submitted_for_wait = {};
        groups[i].room = {};
        staging[i].clear();
        // Room for a frame's jobs, so that the first submit of a group allocates nothing.
        staging[i].reserve(16);
    }
    job_group_slot(name_hash("particle_system_update"));
    job_group_slot(name_hash("calculate_world_matrices"));
    for (uint32_t i = 0; i < worker_count; ++i)
        workers.emplace_back(worker_loop, i);
}

void job_system_shutdown() {
    for (uint32_t i = 0; i < job_group_count; ++i)
        job_group_wait(i);
    {
        std::lock_guard lock(queue_mutex);
        running.store(false);
    }
    queue_ready.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
}

uint32_t job_system_worker_count() { return uint32_t(workers.size()); }

uint64_t job_system_worker_cpu_ns() {
    uint64_t total = 0;
    for (std::thread& worker : workers) {
        clockid_t clock;
        timespec t{};
        if (pthread_getcpuclockid(worker.native_handle(), &clock) == 0 && clock_gettime(clock, &t) == 0)
            total += uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
    }
    return total;
}

bool job_system_running() { return running.load(); }

uint32_t job_group_slot(const stringhash& name) {
    for (uint32_t i = 0; i < job_group_count; ++i) {
        if (group_names[i] == 0 || group_names[i] == name.value) {
            group_names[i] = name.value;
            return i;
        }
    }
    return 0;
}

void job_submit(job_t job, uint32_t threshold) {
    std::vector<job_t>& staged = staging[job.group];
    if (job.function)
        staged.push_back(job);
    if (staged.size() <= threshold)
        return;
    enqueue(staged);
    queue_ready.notify_one();
}

void job_submit_for_wait(job_t job) {
    if (!job.function)
        return;
    job_group_t& group = groups[job.group];
    group.submitted_for_wait = std::chrono::steady_clock::now();
    std::vector<job_t>& staged = staging[job.group];
    staged.push_back(job);
    enqueue(staged);
    if (group.room >= room_to_wake)
        queue_ready.notify_one();
}

void job_group_wait(uint32_t slot) {
    if (!running.load())
        return;
    job_group_t& group = groups[slot];
    if (group.submitted_for_wait != std::chrono::steady_clock::time_point{}) {
        group.room = std::chrono::steady_clock::now() - group.submitted_for_wait;
        group.submitted_for_wait = {};
    }
    // The group's jobs that no worker has taken yet run here, in queue order.
    while (group.pending.load() > 0) {
        job_t job;
        {
            std::lock_guard lock(queue_mutex);
            if (!queue.take_first_of(slot, job))
                break;
        }
        run(job);
    }
    // The rest are running on workers.
    const auto spin_end = std::chrono::steady_clock::now() + wait_spin;
    for (int i = 1; group.pending.load() > 0; ++i) {
        relax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > spin_end)
            break;
    }
    std::unique_lock lock(group.mutex);
    group.done.wait(lock, [&] { return group.pending.load() == 0; });
}

int32_t job_group_pending(uint32_t slot) { return groups[slot].pending.load(); }
