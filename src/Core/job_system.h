#pragma once
// Three worker threads over one FIFO queue, and eight named job groups that the main thread can
// wait on. Jobs are submitted and waited for from the main thread only; a job may run on a worker or
// on the main thread as it waits for the job's group, so a job reads and writes nothing that depends on
// which thread runs it.
#include <cstdint>

#include "Json/stringhash.h"

constexpr uint32_t job_group_count = 8;

using job_function_t = void (*)(uintptr_t first_argument, uintptr_t second_argument);

struct job_t {
    job_function_t function = nullptr;
    uint32_t group = 0;
    uintptr_t first_argument = 0;
    uintptr_t second_argument = 0;
};

// Clears any jobs left over from a stopped system, frees every group slot, reserves
// "particle_system_update" (0) and "calculate_world_matrices" (1) and starts three workers.
// The argument is accepted for the application's call and not used. Does nothing while running.
void job_system_start(uint32_t unused = 0);

// Waits for every group, stops and joins the workers. Jobs queued before the call still run.
void job_system_shutdown();

// Worker threads alive: 3 while running, 0 otherwise.
uint32_t job_system_worker_count();
// The processor time the running workers have used so far, in nanoseconds (0 while stopped). For the
// main thread's measures of a frame; called from the main thread only.
uint64_t job_system_worker_cpu_ns();
bool job_system_running();

// The slot of a group name: its own slot, else the first free one, which it claims. When all eight
// slots hold other names it shares slot 0.
uint32_t job_group_slot(const stringhash& name);

// Stages the job in its group; once more than threshold jobs are staged they all enter the queue.
// A job without a function is not staged. `job.group` must be a slot from job_group_slot.
void job_submit(job_t job, uint32_t threshold);

// Queues the job at once for a later wait of its group (a frame's step, waited for by the next frame).
// It wakes a sleeping worker only when the group's last such job had room beside the submitter's work
// (250 us from its submission to its wait, as when a real draw lies between them): then the job runs
// beside that work. With less room (a headless frame) a worker's wake-up would outlast it: no worker is
// woken, a worker takes the job when it next looks at the queue (after the job it runs), else the
// thread that waits for its group runs it there. A job without a function is not queued. Not for jobs
// that must run beside others (the package reader and decoder).
void job_submit_for_wait(job_t job);

// Returns once every queued job of the group has finished; at once when the system is not running
// (no worker would ever finish them). Jobs of the group that no worker has started yet run on the
// calling thread, in queue order; for those running on workers it spins briefly before it sleeps.
void job_group_wait(uint32_t slot);

// Jobs of the group that are queued or running.
int32_t job_group_pending(uint32_t slot);
