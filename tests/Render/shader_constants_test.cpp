/*
 * These tests check how shader constant names are given registers and sampler names are given
 * slots, and how writes to them raise the dirty flags. A name goes in through a register call, a
 * set call or a kept reference, and the value is then read back by name or by number. The register
 * and slot tables outlive a single test, so the tests take the counts in use as a baseline and
 * expect results relative to it. Marks and rewinds are covered last, with the references that have
 * to register again after one.
 */
#include <gtest/gtest.h>

#include <string>

#include "Render/shader_constants.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "render_fixture.h"

namespace {

using qorrender::state_dirty_flags;
namespace dirty = qorrender::state_dirty;

// A name no earlier test (or repetition) has registered.
stringhash fresh_name(const char* stem) {
    // The counter is shared by the stems and lives as long as the process, so a repeated run goes
    // on counting: "constant_kept_7" is never handed out twice.
    static int serial = 0;
    return hash_string(std::string(stem) + "_" + std::to_string(++serial));
}

// The device is started before the test body. A failed start ends the test there, as googletest
// skips the body after a fatal failure in SetUp.
class ShaderConstants : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
    }
};

TEST_F(ShaderConstants, ANameKeepsItsRegistersAndTheCounterGrowsOnce) {
    const qorrender::engine_shader_names_t& engine = qorrender::engine_shader_names();
    const uint32_t used = qorrender::constant_registers_used();
    // The engine has already registered this name, so the call returns the known register and the
    // counter stays where it was.
    EXPECT_EQ(qorrender::register_constant("viewProjMtx", 1), engine.view_proj_mtx);
    EXPECT_EQ(qorrender::constant_registers_used(), used);

    const stringhash matrix = fresh_name("constant_matrix");
    const uint32_t first = qorrender::register_constant(matrix, 4);
    EXPECT_EQ(first, used);
    // The count matters at the first registration only: asking for 1 after 4 gives the same first
    // register, and the counter has grown by 4, not by 5.
    EXPECT_EQ(qorrender::register_constant(matrix, 1), first);
    EXPECT_EQ(qorrender::constant_registers_used(), used + 4);

    // Setting a new name registers one register and marks the constants.
    const stringhash value = fresh_name("constant_value");
    // Cleared so that the comparison below is exact: the write must raise the constants flag and
    // no other.
    state_dirty_flags = 0;
    qorrender::set_constant_float4(value, {1, 2, 3, 4});
    EXPECT_EQ(qorrender::constant_registers_used(), used + 5);
    EXPECT_EQ(qorrender::register_constant(value, 1), used + 4);
    ASSERT_NE(qorrender::constant_by_name(value), nullptr);
    EXPECT_EQ(*qorrender::constant_by_name(value), float4(1, 2, 3, 4));
    EXPECT_EQ(state_dirty_flags, dirty::shaders_constants);

    // Registers by number; what would lie past the last register is dropped.
    const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    state_dirty_flags = 0;
    // Four rows go to first up to first + 3. The last one starts at rows[12], hence the 5, 6, 7, 1
    // read back from first + 3.
    qorrender::set_constants(first, rows, 4);
    EXPECT_EQ(state_dirty_flags, dirty::shaders_constants);
    EXPECT_EQ(qorrender::constant_register(first + 3)[0], float4(5, 6, 7, 1));
    EXPECT_EQ(qorrender::constant_register(first, 4), qorrender::constant_register(first));
    // A range has to fit as a whole: two registers from the last one give null, not a pointer to
    // the part that exists.
    EXPECT_EQ(qorrender::constant_register(qorrender::constant_register_count - 1, 2), nullptr);
    EXPECT_EQ(qorrender::constant_register(qorrender::no_register), nullptr);
    // One of the four rows fits here, so the last register takes row 0 and the other three go
    // nowhere.
    qorrender::set_constants(qorrender::constant_register_count - 1, rows, 4);
    EXPECT_EQ(*qorrender::constant_register(qorrender::constant_register_count - 1), float4(1, 0, 0, 0));

    state_dirty_flags = 0;
    qorrender::mark_constants_dirty();
    EXPECT_EQ(state_dirty_flags, dirty::shaders_constants);
}

TEST_F(ShaderConstants, NamesThatWouldPassTheRegistersOrSlotsGetNone) {
    const uint32_t used = qorrender::constant_registers_used(), slots = qorrender::sampler_slots_used();
    const stringhash big = fresh_name("constant_too_big");
    // The engine's names already hold registers, so a request for the full count cannot fit.
    EXPECT_EQ(qorrender::register_constant(big, qorrender::constant_register_count), qorrender::no_register);
    // The refusal is remembered with the name. A single register would fit by now, but the name
    // still gets none, and neither the lookup nor the write below finds one for it.
    EXPECT_EQ(qorrender::register_constant(big, 1), qorrender::no_register) << "the name keeps none";
    EXPECT_EQ(qorrender::constant_registers_used(), used);
    EXPECT_EQ(qorrender::constant_by_name(big), nullptr);
    qorrender::set_constant_float4(big, {1, 1, 1, 1}); // dropped

    const stringhash sampler = fresh_name("sampler_too_big");
    EXPECT_EQ(qorrender::register_sampler(sampler, qorrender::sampler_slot_count), qorrender::no_register);
    EXPECT_EQ(qorrender::register_sampler(sampler, 1), qorrender::no_register);
    EXPECT_EQ(qorrender::sampler_slots_used(), slots);
    EXPECT_EQ(qorrender::slot_texture(qorrender::no_register), nullptr);
    EXPECT_EQ(qorrender::slot_sampler_block(qorrender::no_register), nullptr);

    // Names that fit still get their registers after a refusal.
    EXPECT_EQ(qorrender::register_constant(fresh_name("constant_after"), 2), used);
}

TEST_F(ShaderConstants, SlotsHoldATextureAndABlock) {
    const uint32_t slot = qorrender::register_sampler(fresh_name("slot_test_sampler"), 1);
    platform::gpu_texture_t* texture = nullptr;
    ASSERT_EQ(gpu().create_texture(4, 4, 1, 0, platform::gpu_fmt::a8r8g8b8, platform::gpu_pool::managed, &texture),
              platform::gpu_ok);
    // The slot keeps this address and no copy, as the pointer comparison below shows, so a block
    // has to live for as long as a slot refers to it.
    const qorrender::samplerstate_block_t clamp{3, 3, 3};

    state_dirty_flags = 0;
    qorrender::set_texture(slot, texture, &clamp);
    EXPECT_EQ(state_dirty_flags, dirty::textures_samplers);
    EXPECT_EQ(qorrender::slot_texture(slot), texture);
    EXPECT_EQ(qorrender::slot_sampler_block(slot), &clamp);

    qorrender::set_sampler_block(slot, nullptr);
    EXPECT_EQ(qorrender::slot_texture(slot), texture) << "the block alone changes";
    EXPECT_EQ(qorrender::slot_sampler_block(slot), nullptr);

    qorrender::set_texture(slot, texture, &clamp);
    // Clearing the blocks leaves the textures bound; clear_sampler_slots then takes the textures
    // out as well.
    qorrender::clear_slot_blocks();
    EXPECT_EQ(qorrender::slot_texture(slot), texture);
    EXPECT_EQ(qorrender::slot_sampler_block(slot), nullptr);
    qorrender::clear_sampler_slots();
    EXPECT_EQ(qorrender::slot_texture(slot), nullptr);

    // Slots that do not exist drop their writes.
    qorrender::set_texture(qorrender::sampler_slot_count, texture, &clamp);
    qorrender::set_sampler_block(qorrender::no_register, &clamp);
    EXPECT_EQ(qorrender::slot_texture(qorrender::sampler_slot_count), nullptr);
    texture->release();
}

TEST_F(ShaderConstants, ARewindForgetsTheNamesRegisteredSinceItsMark) {
    const uint32_t used = qorrender::constant_registers_used(), slots = qorrender::sampler_slots_used();
    const stringhash kept = fresh_name("constant_kept");
    const uint32_t kept_register = qorrender::register_constant(kept, 1);
    // Taken after kept is registered, so a rewind goes back to used + 1 and not to used.
    const qorrender::shader_names_mark_t mark = qorrender::shader_names_mark();

    const stringhash constant = fresh_name("constant_since"), sampler = fresh_name("sampler_since");
    const stringhash refused = fresh_name("sampler_refused");
    qorrender::set_constant_float4(constant, {1, 2, 3, 4});
    const uint32_t slot = qorrender::register_sampler(sampler, 2);
    // A refusal is part of what the rewind undoes: the same name asks again below, for one slot,
    // and gets it.
    EXPECT_EQ(qorrender::register_sampler(refused, qorrender::sampler_slot_count), qorrender::no_register);
    platform::gpu_texture_t* texture = nullptr;
    ASSERT_EQ(gpu().create_texture(4, 4, 1, 0, platform::gpu_fmt::a8r8g8b8, platform::gpu_pool::managed, &texture),
              platform::gpu_ok);
    // Leaves a texture in a slot handed out after the mark, to show that the rewind empties the
    // slot and doesn't merely lower the count.
    qorrender::set_texture(slot, texture, nullptr);

    qorrender::shader_names_rewind(mark);
    EXPECT_EQ(qorrender::constant_registers_used(), used + 1);
    EXPECT_EQ(qorrender::sampler_slots_used(), slots);
    EXPECT_EQ(qorrender::register_constant(kept, 1), kept_register) << "names before the mark stay";
    // Every name since is new again, in any order, and finds its room as it was first handed out.
    EXPECT_EQ(qorrender::register_sampler(refused, 1), slots);
    EXPECT_EQ(qorrender::slot_texture(slots), nullptr);
    // Another name takes the register that held {1, 2, 3, 4} before the rewind. It must read as
    // zeros, and the earlier name then gets the next one, used + 2.
    EXPECT_EQ(qorrender::register_constant(fresh_name("constant_other"), 1), used + 1);
    EXPECT_EQ(*qorrender::constant_register(used + 1), float4());
    EXPECT_EQ(qorrender::register_constant(constant, 1), used + 2);
    // A mark can be used more than once; the second rewind ends at the same count as the first.
    qorrender::shader_names_rewind(mark);
    EXPECT_EQ(qorrender::constant_registers_used(), used + 1);
    texture->release();
}

// A kept register or slot is registered once, and again after a return to a mark hands it to another
// name: its writes then land in its own new register, not in the other name's.
TEST_F(ShaderConstants, AKeptRegisterFollowsARewindInsteadOfWritingIntoAnotherName) {
    const qorrender::shader_names_mark_t mark = qorrender::shader_names_mark();
    const uint32_t used = qorrender::constant_registers_used(), slots = qorrender::sampler_slots_used();
    const qorrender::constant_ref_t kept(fresh_name("kept_constant"));
    const qorrender::matrix_constant_ref_t matrix(fresh_name("kept_matrix"));
    const qorrender::sampler_ref_t sampler(fresh_name("kept_sampler"));
    EXPECT_EQ(kept.get(), used);
    EXPECT_EQ(matrix.get(), used + 1);
    EXPECT_EQ(sampler.get(), slots);
    for (int frame = 0; frame < 3; ++frame)
        qorrender::set_constant_float4(kept, {1, 2, 3, 4});
    // One register for the constant and four for the matrix make 5, however many frames write to
    // it.
    EXPECT_EQ(qorrender::constant_registers_used(), used + 5) << "registered once";
    EXPECT_EQ(*qorrender::constant_register(used), float4(1, 2, 3, 4));

    qorrender::shader_names_rewind(mark);
    const stringhash other = fresh_name("other_constant");
    // The other name takes the very register that kept held, so a reference still using its old
    // number would write into it.
    EXPECT_EQ(qorrender::register_constant(other, 1), used);
    qorrender::set_constant_float4(kept, {5, 6, 7, 8});
    EXPECT_EQ(kept.get(), used + 1);
    EXPECT_EQ(*qorrender::constant_register(used), float4()) << "the other name's register is left alone";
    EXPECT_EQ(*qorrender::constant_register(used + 1), float4(5, 6, 7, 8));
    // After a rewind the order of use decides the places: other has used, kept has used + 1, and
    // the matrix follows with four, which makes 6 in total.
    EXPECT_EQ(matrix.get(), used + 2);
    EXPECT_EQ(qorrender::constant_registers_used(), used + 6);
    EXPECT_EQ(sampler.get(), slots);
    // Gives back what this test registered, so the tables end as they were at the mark.
    qorrender::shader_names_rewind(mark);
}

} // namespace
