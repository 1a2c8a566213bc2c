/*
 * Checks the packed byte block that save_run_state writes and restore_run_state reads: the offset
 * of each field, the end of the block, and which fields a restore leaves alone. A second test
 * copies the block on a job worker while the main thread writes one of its fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Core/job_system.h"
#include "global_data_fixture.h"

namespace {

// Copies the bytes out because the block is packed: a float at offset 27 is not aligned, so
// reading it through a cast pointer would be undefined.
template <class T>
T at(const uint8_t* block, size_t offset) {
    T v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

} // namespace

using RunState = GlobalDataTest;

TEST_F(RunState, TheBlockLayout) {
    kdr_global_data_t& g = data();
    // The numbers differ from field to field, so two swapped fields would show up in the checks
    // below.
    g.restart_count = 1;
    g.enemies_killed = 2;
    g.enemies_missed = 3;
    g.hits_taken = 4;
    g.time_at_rank_level[0] = 5.5f;
    g.time_at_rank_level[1] = 6.5f;
    g.time_at_rank_level[2] = 7.5f;
    g.score = -8;
    g.power_level = 9;
    g.secondary_pool = 5;
    g.secondary_pool_changed = true;
    g.extra_time = 10.5f;
    g.shield = 11.5f;
    g.rank = 12.5f;
    g.score_pickup_index = 13;
    g.other_drop_counter = 14;
    g.score_drop_counter = 15;
    g.primary_drop_counter = 16;

    // One byte more than the block needs, filled with a pattern, to catch a write past the end.
    // The last field starts at 51 and takes four bytes, so the spare byte is number 55.
    uint8_t block[kdr_global_data_t::run_state_size + 1];
    std::memset(block, 0xEE, sizeof block);
    g.save_run_state(block);
    EXPECT_EQ(at<uint16_t>(block, 0), 1);
    EXPECT_EQ(at<uint16_t>(block, 2), 2);
    EXPECT_EQ(at<uint16_t>(block, 4), 3);
    EXPECT_EQ(at<uint16_t>(block, 6), 4);
    EXPECT_EQ(at<float>(block, 8), 5.5f);
    EXPECT_EQ(at<float>(block, 12), 6.5f);
    EXPECT_EQ(at<float>(block, 16), 7.5f);
    EXPECT_EQ(at<int32_t>(block, 20), -8);
    EXPECT_EQ(block[24], 9);
    EXPECT_EQ(block[25], 5);
    // Three single bytes at 24 to 26 push the following floats to odd offsets; there is no
    // padding.
    EXPECT_EQ(block[26], 1);
    EXPECT_EQ(at<float>(block, 27), 10.5f);
    EXPECT_EQ(at<float>(block, 31), 11.5f);
    EXPECT_EQ(at<float>(block, 35), 12.5f);
    EXPECT_EQ(at<int32_t>(block, 39), 13);
    EXPECT_EQ(at<int32_t>(block, 43), 14);
    EXPECT_EQ(at<int32_t>(block, 47), 15);
    EXPECT_EQ(at<int32_t>(block, 51), 16);
    EXPECT_EQ(block[55], 0xEE); // nothing past the block

    // Restoring gives back exactly these fields; nothing else moves.
    const kdr_global_data_fields_t saved = g;
    // Only fields stored in the block are changed here, so the restore has to bring them back.
    g.restart_count = g.hits_taken = 0;
    g.time_at_rank_level[1] = 0;
    g.secondary_pool_changed = false;
    g.rank = 0;
    g.primary_drop_counter = 0;
    g.power_level_changed = true; // not in the block
    g.kill_chain = 77;
    g.restore_run_state(block);
    // Saved values plus the two changes outside the block, which must survive the restore.
    kdr_global_data_fields_t expected = saved;
    expected.power_level_changed = true;
    expected.kill_chain = 77;
    EXPECT_EQ(static_cast<const kdr_global_data_fields_t&>(g), expected);
}

// Under ThreadSanitizer: the rewind's job copies the block on a worker while the HUD, on the main
// thread, clears the sub-weapon highlight that a pick-up set.
TEST_F(RunState, AWorkerCopiesTheBlockWhileTheHudClearsTheHighlight) {
    kdr_global_data_t& g = data();
    // Lives on this test's stack and is handed to the worker by address, so the function must not
    // return before the job is done.
    struct copy_t {
        const kdr_global_data_t* data;
        uint8_t block[kdr_global_data_t::run_state_size];
        int rounds;
    } copy{&g, {}, 2000};

    job_system_start();
    const uint32_t group = job_group_slot(stringhash("loadsave"));
    job_t job;
    job.group = group;
    job.first_argument = uintptr_t(&copy);
    // The lambda captures nothing; the worker gets what it needs through the first argument.
    job.function = [](uintptr_t argument, uintptr_t) {
        auto* c = reinterpret_cast<copy_t*>(argument);
        for (int i = 0; i < c->rounds; ++i)
            c->data->save_run_state(c->block);
    };
    job_submit(job, 0);
    for (int i = 0; i < 2000; ++i)
        g.secondary_pool_changed = (i % 3) == 0;
    // Must come before block is read and before copy goes out of scope.
    job_group_wait(group);
    job_system_shutdown();
    // Byte 26 is the highlight flag. The last copy may have caught either state, so only a valid
    // bool value can be expected.
    EXPECT_LE(copy.block[26], 1);
}
