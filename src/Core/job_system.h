#pragma once
// Three worker threads over one FIFO queue, and eight named job groups that the main thread can
// wait on. Jobs are submitted and waited for from the main thread only.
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
bool job_system_running();

// The slot of a group name: its own slot, else the first free one, which it claims. When all eight
// slots hold other names it shares slot 0.
uint32_t job_group_slot(const stringhash& name);

// Stages the job in its group; once more than threshold jobs are staged they all enter the queue.
// A job without a function is not staged. `job.group` must be a slot from job_group_slot.
void job_submit(job_t job, uint32_t threshold);

// Returns once every queued job of the group has finished; at once when the system is not running
// (no worker would ever finish them).
void job_group_wait(uint32_t slot);

// Jobs of the group that are queued or running.
int32_t job_group_pending(uint32_t slot);
