#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Core/job_system.h"

namespace {

// Records the order in which jobs start; the test thread can wait for a number of starts.
struct start_log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> started;

    void add(int id) {
        std::lock_guard lock(mutex);
        started.push_back(id);
        changed.notify_all();
    }
    std::vector<int> wait_for(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started.size() >= count; });
        return started;
    }
};

// A job that logs its start and then blocks until its own gate opens.
struct gated_jobs {
    start_log log;
    std::vector<std::unique_ptr<std::latch>> gates;

    explicit gated_jobs(int count) {
        for (int i = 0; i < count; ++i)
            gates.push_back(std::make_unique<std::latch>(1));
    }
    static void run(uintptr_t self, uintptr_t id) {
        auto* jobs = reinterpret_cast<gated_jobs*>(self);
        jobs->log.add(int(id));
        jobs->gates[id]->wait();
    }
    job_t job(uint32_t group, int id) { return {run, group, uintptr_t(this), uintptr_t(id)}; }
    void open(int id) { gates[size_t(id)]->count_down(); }
};

void store_value(uintptr_t target, uintptr_t value) { *reinterpret_cast<int*>(target) = int(value); }

class JobSystem : public ::testing::Test {
protected:
    void SetUp() override { job_system_start(); }
    void TearDown() override {
        if (job_system_running())
            job_system_shutdown();
    }
};

TEST_F(JobSystem, GroupSlotsAreClaimedInOrderAndShareSlotZeroWhenFull) {
    EXPECT_EQ(job_system_worker_count(), 3u);
    EXPECT_EQ(job_group_slot("particle_system_update"), 0u);
    EXPECT_EQ(job_group_slot("calculate_world_matrices"), 1u);
    EXPECT_EQ(job_group_slot("ocean"), 2u);
    EXPECT_EQ(job_group_slot("package"), 3u);
    EXPECT_EQ(job_group_slot("ocean"), 2u);

    for (uint32_t slot = 4; slot < 8; ++slot)
        EXPECT_EQ(job_group_slot(stringhash(1000 + slot)), slot);
    EXPECT_EQ(job_group_slot("loadsave"), 0u);
    EXPECT_EQ(job_group_slot("loadsave"), 0u);
    // Slot 0 keeps its own name; the others keep theirs.
    EXPECT_EQ(job_group_slot("particle_system_update"), 0u);
    EXPECT_EQ(job_group_slot(stringhash(1007)), 7u);
}

TEST_F(JobSystem, StartFreesSlotsClaimedBefore) {
    EXPECT_EQ(job_group_slot("ocean"), 2u);
    job_system_shutdown();
    job_system_start();
    EXPECT_EQ(job_group_slot("package"), 2u);
}

TEST_F(JobSystem, StartingARunningSystemChangesNothing) {
    const uint32_t slot = job_group_slot("loadsave");
    job_system_start();
    EXPECT_EQ(job_system_worker_count(), 3u);
    EXPECT_EQ(job_group_slot("ocean"), slot + 1); // the claim of "loadsave" stands
}

TEST_F(JobSystem, EmptyWaitsAndNullJobsChangeNothing) {
    uint32_t slot = job_group_slot("ocean");
    job_group_wait(slot);
    job_submit({nullptr, slot, 0, 0}, 0);
    EXPECT_EQ(job_group_pending(slot), 0);
    job_group_wait(slot);
}

TEST_F(JobSystem, WaitReturnsOnlyWhenEveryQueuedJobHasFinished) {
    uint32_t slot = job_group_slot("loadsave");
    gated_jobs jobs(2);
    job_submit(jobs.job(slot, 0), 0);
    job_submit(jobs.job(slot, 1), 0);
    jobs.log.wait_for(2);
    EXPECT_EQ(job_group_pending(slot), 2);

    // Results written by plain stores are visible after the wait.
    int a = 0, b = 0;
    uint32_t other = job_group_slot("ocean");
    job_submit({store_value, other, uintptr_t(&a), 7}, 0);
    job_submit({store_value, other, uintptr_t(&b), 9}, 0);
    job_group_wait(other);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 9);

    jobs.open(0);
    jobs.open(1);
    job_group_wait(slot);
    EXPECT_EQ(job_group_pending(slot), 0);
}

TEST_F(JobSystem, FourLongJobsRunThreeAtATimeInSubmissionOrder) {
    uint32_t slot = job_group_slot("package");
    gated_jobs jobs(4);
    for (int i = 0; i < 4; ++i)
        job_submit(jobs.job(slot, i), 0);

    // Three workers take the first three jobs; the fourth waits in the queue.
    std::vector<int> first = jobs.log.wait_for(3);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(job_group_pending(slot), 4);

    jobs.open(1);
    EXPECT_EQ(jobs.log.wait_for(4)[3], 3);
    for (int i : {0, 2, 3})
        jobs.open(i);
    job_group_wait(slot);
}

// The queue keeps its room and grows when full; jobs still leave it in the order they came. Two
// workers stay blocked, so one runs the rest one after another in the queue's order.
TEST_F(JobSystem, AQueueThatGrowsKeepsItsOrder) {
    constexpr int queued = 300;
    uint32_t slot = job_group_slot("package");
    gated_jobs jobs(3 + queued);
    for (int i = 0; i < 3; ++i)
        job_submit(jobs.job(slot, i), 0);
    jobs.log.wait_for(3);
    for (int i = 3; i < 3 + queued; ++i) {
        jobs.open(i);
        job_submit(jobs.job(slot, i), 0);
    }
    const int blocking = jobs.log.wait_for(3)[2];
    jobs.open(blocking);
    const std::vector<int> started = jobs.log.wait_for(3 + queued);
    for (int i = 3; i < 3 + queued; ++i)
        ASSERT_EQ(started[size_t(i)], i);
    for (int i = 0; i < 3; ++i)
        if (i != blocking)
            jobs.open(i);
    job_group_wait(slot);
    EXPECT_EQ(job_group_pending(slot), 0);
}

TEST_F(JobSystem, StagedJobsEnterTheQueueOnlyPastTheThreshold) {
    uint32_t slot = job_group_slot("ocean");
    int a = 0, b = 0;
    job_submit({store_value, slot, uintptr_t(&a), 1}, 1);
    EXPECT_EQ(job_group_pending(slot), 0); // staged jobs are not counted
    job_submit({store_value, slot, uintptr_t(&b), 2}, 1);
    job_group_wait(slot);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(JobSystem, ShutdownRunsQueuedJobsAndJoinsEveryWorker) {
    uint32_t slot = job_group_slot("loadsave");
    gated_jobs jobs(3);
    for (int i = 0; i < 3; ++i)
        job_submit(jobs.job(slot, i), 0);
    jobs.log.wait_for(3);
    int queued = 0;
    job_submit({store_value, job_group_slot("ocean"), uintptr_t(&queued), 5}, 0);

    // The last job is queued behind three busy workers; shutdown must still run it.
    std::thread opener([&] {
        for (int i = 0; i < 3; ++i)
            jobs.open(i);
    });
    job_system_shutdown();
    opener.join();
    EXPECT_EQ(queued, 5);
    EXPECT_EQ(job_system_worker_count(), 0u);
    EXPECT_FALSE(job_system_running());
}

// What ran where: each job records its value and thread.
struct thread_record {
    std::mutex mutex;
    std::vector<std::pair<int, std::thread::id>> runs;
    static void run(uintptr_t self, uintptr_t value) {
        auto* r = reinterpret_cast<thread_record*>(self);
        std::lock_guard lock(r->mutex);
        r->runs.emplace_back(int(value), std::this_thread::get_id());
    }
};

// With every worker busy, a wait does not sleep on queued jobs of its group: it runs them itself, in
// queue order, and leaves the other groups' jobs to the workers.
TEST_F(JobSystem, AWaitRunsItsGroupsQueuedJobsOnTheWaitingThread) {
    const uint32_t busy = job_group_slot("package"), mine = job_group_slot("ocean");
    gated_jobs jobs(3);
    for (int i = 0; i < 3; ++i)
        job_submit(jobs.job(busy, i), 0);
    jobs.log.wait_for(3);
    thread_record record;
    job_submit({thread_record::run, mine, uintptr_t(&record), 1}, 0);
    job_submit({thread_record::run, busy, uintptr_t(&record), 2}, 0);
    job_submit_for_wait({thread_record::run, mine, uintptr_t(&record), 3});
    EXPECT_EQ(job_group_pending(mine), 2);

    job_group_wait(mine);
    EXPECT_EQ(job_group_pending(mine), 0);
    EXPECT_EQ(job_group_pending(busy), 4); // three running, one queued
    {
        std::lock_guard lock(record.mutex);
        ASSERT_EQ(record.runs.size(), 2u);
        EXPECT_EQ(record.runs[0], std::make_pair(1, std::this_thread::get_id()));
        EXPECT_EQ(record.runs[1], std::make_pair(3, std::this_thread::get_id()));
    }
    for (int i = 0; i < 3; ++i)
        jobs.open(i);
    job_group_wait(busy);
    std::lock_guard lock(record.mutex);
    ASSERT_EQ(record.runs.size(), 3u);
    EXPECT_EQ(record.runs[2].first, 2);
}

// Once a group's job for the wait had room before its wait (as a real draw gives it between a frame's
// submission and the next frame's wait), the group's next one wakes a sleeping worker: it runs while
// the test thread does not wait for the group (a wait would run it here). The room is made by sleeping,
// which only lengthens it; the start is awaited with a bound, so a job that is never taken fails.
TEST_F(JobSystem, AJobForTheWaitWakesAWorkerWhenTheGroupsLastOneHadRoom) {
    const uint32_t mine = job_group_slot("ocean");
    int first = 0;
    job_submit_for_wait({store_value, mine, uintptr_t(&first), 1});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    job_group_wait(mine);
    EXPECT_EQ(first, 1);

    gated_jobs jobs(1);
    job_submit_for_wait(jobs.job(mine, 0));
    {
        std::unique_lock lock(jobs.log.mutex);
        EXPECT_TRUE(jobs.log.changed.wait_for(lock, std::chrono::seconds(30), [&] { return !jobs.log.started.empty(); }))
            << "no worker was woken for the job";
    }
    jobs.open(0);
    job_group_wait(mine);
    EXPECT_EQ(job_group_pending(mine), 0);
}

// A job submitted for the wait of a group that has had no room wakes no worker, but a worker that
// finishes its job takes it from the queue; a null function queues nothing.
TEST_F(JobSystem, AJobSubmittedForTheWaitGoesToTheNextWorkerThatIsFree) {
    const uint32_t busy = job_group_slot("package"), mine = job_group_slot("ocean");
    job_submit_for_wait({nullptr, mine, 0, 0});
    EXPECT_EQ(job_group_pending(mine), 0);

    gated_jobs jobs(4);
    for (int i = 0; i < 3; ++i)
        job_submit(jobs.job(busy, i), 0);
    jobs.log.wait_for(3);
    job_submit_for_wait(jobs.job(mine, 3));
    EXPECT_EQ(job_group_pending(mine), 1);
    jobs.open(1);
    EXPECT_EQ(jobs.log.wait_for(4)[3], 3); // started by the worker that was freed
    for (int i : {0, 2, 3})
        jobs.open(i);
    job_group_wait(mine);
    job_group_wait(busy);
    EXPECT_EQ(job_group_pending(mine), 0);
}

TEST(JobSystemStopped, WaitReturnsAtOnceAndARestartDropsStaleJobs) {
    ASSERT_FALSE(job_system_running());
    int value = 0;
    job_submit({store_value, 2, uintptr_t(&value), 3}, 0);
    job_group_wait(2); // nothing would ever run it

    job_system_start();
    EXPECT_EQ(job_group_pending(2), 0);
    int fresh = 0;
    job_submit({store_value, 2, uintptr_t(&fresh), 4}, 0);
    job_group_wait(2);
    job_system_shutdown();
    EXPECT_EQ(fresh, 4);
    EXPECT_EQ(value, 0);
}

} // namespace
