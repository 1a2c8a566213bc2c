// The bullet controller: its descriptors, the tracer slots, the cancel of every bullet, the 3D switch
// and its place in the render world and in the stage's frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Json/json_value.h"
#include "Render/material.h"
#include "bullet_fixture.h"

namespace {

// Indices into the controller's pools array, also passed to s->add to choose the pool a bullet
// joins.
constexpr int enemy = kdr_bullet_controller_t::enemy_pool;
constexpr int player = kdr_bullet_controller_t::player_pool;

// Holds one stage per test. Nothing is built in advance: a test calls make itself, so it can first
// prepare materials or choose the descriptors the controller will find when it starts.
class BulletController : public ::testing::Test {
protected:
    void make(const std::string& descriptors = "", const std::string& children = "") {
        // The old stage is destroyed first. Assigning the new one directly would construct it
        // while the old one was still alive. A failed ASSERT here leaves just this helper, not the
        // calling test.
        s.reset();
        s = std::make_unique<bullet_stage_t>(descriptors, 0.0f, children);
        ASSERT_NE(s->controller, nullptr);
        c = s->controller;
    }
    void TearDown() override {
        // The stage goes before the materials because its pools hold pointers to them.
        s.reset();
        qor3d::clear_materials();
    }

    static kdr_tracer_params_t ribbon(float lifespan = 1.0f) {
        kdr_tracer_params_t p;
        p.node_lifespan = lifespan;
        p.section_length = 0.1f;
        return p;
    }
    render_world_t& world() { return s->fixture->app->render_world; }

    std::unique_ptr<bullet_stage_t> s;
    // Borrowed from the stage in s and valid only until s is reset.
    kdr_bullet_controller_t* c = nullptr;
};

TEST_F(BulletController, IsPausedAndTakesItsDirectDescriptorChildrenOfExactlyThatClassInOrder) {
    EXPECT_TRUE(std::make_unique<kdr_bullet_controller_t>()->flags & entity_flag_paused);
    make(R"("kdr_bullet_descriptor_t": {"name": "a"}, "folder_t": {"child": {"kdr_bullet_descriptor_t": {"name": "deep"}}},
            "derived_descriptor_t": {"name": "derived"}, "kdr_bullet_descriptor_t": {"name": "b"},
            "kdr_bullet_descriptor_t": {"name": "c"})");
    EXPECT_TRUE(c->flags & entity_flag_paused);
    // The descriptor inside the folder is not a direct child, and the derived one is not of
    // exactly the class, so neither appears. Both pools get the same list in the same order.
    const std::vector<kdr_bullet_descriptor_t*> expected = {s->descriptor("a"), s->descriptor("b"), s->descriptor("c")};
    EXPECT_EQ(s->enemy().descriptors, expected);
    EXPECT_EQ(s->mine().descriptors, expected);
    EXPECT_EQ(s->stage->get_bullet_controller(), c);
    EXPECT_EQ(s->enemy().controller, c);
    EXPECT_EQ(s->mine().controller, c);
    // Both pools are drawn, behind everything else of their layers.
    EXPECT_TRUE(world().lists(&s->enemy()));
    EXPECT_TRUE(world().lists(&s->mine()));
    EXPECT_EQ(s->enemy().sort_value, -10000.0f);
    // Room is reserved in advance: a vector does not move its elements while it grows within its
    // capacity, so references to bullets survive later additions up to that size.
    EXPECT_EQ(s->enemy().bullets.capacity(), kdr_bullet_system_t::reserved_bullets);
}

TEST_F(BulletController, OneSlotAlwaysStaysFreeAndTheCursorWrapsToTheNextFreeSlot) {
    make();
    std::vector<kdr_tracer_t*> got;
    for (uint32_t i = 0; i < kdr_bullet_controller_t::max_tracers_in_use; ++i) {
        kdr_tracer_t* t = c->allocate_tracer(ribbon());
        // With nothing freed in between, the cursor moves on by one slot per allocation, so the
        // i-th ribbon sits in slot i.
        ASSERT_EQ(t, &c->tracers[i]);
        EXPECT_TRUE(world().lists(t));
        got.push_back(t);
    }
    EXPECT_EQ(c->tracers_in_use, 1023u);
    EXPECT_EQ(c->allocate_tracer(ribbon()), nullptr);
    EXPECT_EQ(c->tracers_in_use, 1023u);
    // The refused request changed neither the count nor the cursor, which still rests on the one
    // slot left free.
    EXPECT_EQ(c->tracer_cursor, 1023u);

    c->free_tracer(got[5]);
    c->free_tracer(got[5]); // a second time: nothing
    EXPECT_FALSE(world().lists(got[5]));
    EXPECT_EQ(c->tracers_in_use, 1022u);
    // The cursor's slot is taken; the cursor wraps round to the one free slot.
    EXPECT_EQ(c->allocate_tracer(ribbon()), &c->tracers[1023]);
    EXPECT_EQ(c->tracer_cursor, 5u);
    // Slot 5 is free, yet the request is refused: the limit counts ribbons in use, and 1023 are
    // again. The cursor therefore always has a free slot to rest on.
    EXPECT_EQ(c->allocate_tracer(ribbon()), nullptr);
    c->free_tracer(&c->tracers[1000]);
    c->free_tracer(&c->tracers[7]);
    EXPECT_EQ(c->allocate_tracer(ribbon()), &c->tracers[5]);
    // From slot 5 the search goes forward and meets 7 before 1000. The count is now 1023 - 2 + 1 =
    // 1022, which the foreign and null pointers below must leave alone.
    EXPECT_EQ(c->tracer_cursor, 7u);

    // What is not a slot of this controller is not freed.
    kdr_tracer_t other;
    c->free_tracer(&other);
    c->free_tracer(nullptr);
    EXPECT_EQ(c->tracers_in_use, 1022u);
}

TEST_F(BulletController, ABulletRefusedARibbonAsksAgainTheNextFrame) {
    make(R"("kdr_bullet_descriptor_t": {"name": "tracing", "tracer_params.tracer": true, "kepernyo_szeletol_nem_megijedo": true})");
    for (uint32_t i = 0; i < kdr_bullet_controller_t::max_tracers_in_use; ++i)
        ASSERT_NE(c->allocate_tracer(ribbon()), nullptr);
    kdr_bullet_t& b = s->add(player, bullet_stage_t::bullet({0, 0}, 0.0f, 0.5f, s->descriptor("tracing")));
    s->frame();
    // Being refused a ribbon does not harm the bullet; it stays in the pool without one and can
    // ask again.
    EXPECT_EQ(b.tracer, nullptr);
    // Frees a slot other than the cursor's, which shows that freeing lowers the count but does not
    // move the cursor.
    c->free_tracer(&c->tracers[300]);
    s->frame();
    ASSERT_EQ(b.tracer, &c->tracers[1023]); // the slot the cursor kept free
    // Set up from the kind, with the controller's 3D mode; fed the bullet's point in that same frame.
    EXPECT_EQ(b.tracer->params.section_length, 0.5f);
    EXPECT_EQ(b.tracer->params.mode, 1);
    EXPECT_EQ(b.tracer->params.material_3d, 0);
    ASSERT_EQ(b.tracer->node_count(), 1u);
    EXPECT_EQ(b.tracer->newest().position, float3(b.pos.x, b.pos.y, 0.0f));
    EXPECT_TRUE(world().lists(b.tracer));
}

TEST_F(BulletController, SlotRibbonsAgeASixtiethOfASecondAFrameAndADetachedOneGoesOnceItsNodesAgeOut) {
    make(R"("kdr_bullet_descriptor_t": {"name": "tracing", "tracer_params.tracer": true,
            "tracer_params.node_lifespan": 0.1, "tracer_params.section_length": 0.05})");
    s->fixture->set_time_scale(1.0f / 3.0f); // the world is slowed; ribbons are not
    kdr_bullet_t& b = s->add(enemy, bullet_stage_t::bullet({0, 0}, 0.0f, 0.3f, s->descriptor("tracing")));
    s->frame();
    kdr_tracer_t* t = b.tracer;
    ASSERT_NE(t, nullptr);
    // Laid this frame with its full life, then aged once.
    ASSERT_EQ(t->node_count(), 1u);
    // Ageing takes a full sixtieth although the time scale is a third: 0.1 - 0.0167 leaves about
    // 0.083 seconds.
    EXPECT_FLOAT_EQ(t->node(0).life, 0.1f - 1.0f / 60.0f);
    s->frame(2);
    EXPECT_GE(t->node_count(), 2u);

    b.vanish = 1; // the next pass removes it and lets its ribbon go
    s->frame();
    EXPECT_TRUE(s->enemy().bullets.empty());
    EXPECT_EQ(t->attached, 0);
    // The slot's index is the distance of the pointer from the start of the array. The slot stays
    // taken after the bullet has gone, so no new bullet can be given a ribbon that is still
    // fading.
    EXPECT_TRUE(c->slot_used(uint32_t(t - c->tracers)));
    EXPECT_TRUE(world().lists(t)); // it keeps drawing while it fades
    int frames = 0;
    while (c->slot_used(uint32_t(t - c->tracers)) && frames < 100) {
        EXPECT_TRUE(world().lists(t));
        s->frame();
        ++frames;
    }
    // Its newest node was laid four frames in: it goes with the frame that leaves fewer than two nodes.
    EXPECT_GE(frames, 2);
    // A node's 0.1 seconds last six frames at a sixtieth each, so the fade cannot take longer than
    // that.
    EXPECT_LE(frames, 6);
    EXPECT_FALSE(world().lists(t));
    EXPECT_EQ(c->tracers_in_use, 0u);
}

TEST_F(BulletController, CancellingStartsA29FrameFadeOfEveryLiveBulletAndFadesEveryRibbon) {
    make(R"("kdr_bullet_descriptor_t": {"name": "k"})");
    // These ribbons live on the test's stack and are no slots of the controller. The pools are
    // emptied further down, before the ribbons go out of scope.
    kdr_tracer_t dead_ribbon, live_ribbon;
    kdr_bullet_t live = bullet_stage_t::bullet({0, 0}, 0.0f, 0.0f, s->descriptor("k"));
    live.set_tracer(&live_ribbon);
    kdr_bullet_t dead = live;
    dead.vanish = 1;
    dead.set_tracer(&dead_ribbon);
    kdr_bullet_t fading = live;
    fading.vanish = 12;
    // The bullet was copied from live, so the copied ribbon is taken away again; otherwise this
    // one would point to live_ribbon too.
    fading.set_tracer(nullptr);
    s->add(enemy, live);
    s->add(enemy, dead);
    s->add(player, fading);
    s->add(player, live);
    c->cancel_all_bullets();
    // Only a bullet with vanish 0 is set to 30. One already at 1 or 12 keeps its count, so
    // cancelling never lengthens a fade that is under way.
    EXPECT_EQ(s->enemy().bullets[0].vanish, 30);
    EXPECT_EQ(s->enemy().bullets[1].vanish, 1);
    EXPECT_EQ(s->mine().bullets[0].vanish, 12);
    EXPECT_EQ(s->mine().bullets[1].vanish, 30);
    EXPECT_EQ(live_ribbon.ring.fade, 1.0f);
    // The ribbon fades even though its bullet was already vanishing and was itself left unchanged.
    EXPECT_EQ(dead_ribbon.ring.fade, 1.0f);

    // A cancelled bullet lives 29 more frames.
    s->enemy().bullets.clear();
    s->mine().bullets.clear();
    kdr_bullet_t plain = bullet_stage_t::bullet({0, 0}, 0.0f, 0.0f, s->descriptor("k"));
    s->add(player, plain);
    c->cancel_all_bullets();
    s->frame(28);
    ASSERT_EQ(s->mine().bullets.size(), 1u);
    // The count falls by one a frame: 30 - 28 = 2. The next frame brings it to 1, and the bullet
    // is removed in that same pass.
    EXPECT_EQ(s->mine().bullets[0].vanish, 2);
    s->frame();
    EXPECT_TRUE(s->mine().bullets.empty());
}

TEST_F(BulletController, OnlyABoolThreeDSwitchesTheMaterialAndTheMode) {
    // Both materials are registered before make, so that the controller can find them when it
    // starts. An empty JSON object, two bytes long, is enough for a material that is compared by
    // address.
    for (const char* name : {"kdrbullet.mtl", "kdrbullet_3d.mtl"}) {
        stringhash h(name);
        binary_stream_t stream;
        stream.open_memory("{}", 2);
        qor3d::load_material(h, stream);
    }
    make();
    const qor3d::material_t* flat = qor3d::find_material("kdrbullet.mtl");
    const qor3d::material_t* deep = qor3d::find_material("kdrbullet_3d.mtl");
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(s->enemy().material, flat);

    const stringhash message("change_bullet_type");
    // A null value sends parameters without the "3d" key, a different case from sending no
    // parameters at all, which is tried separately below.
    auto send = [&](const json_value_t* value) {
        message_params_t params;
        if (value)
            params.get_or_add(stringhash("3d")) = *value;
        c->handle_message(message, &params);
    };
    json_value_t yes, no, one;
    yes.set_bool(true);
    no.set_bool(false);
    one.set_int(1);
    send(&yes);
    EXPECT_TRUE(c->bullets_3d);
    EXPECT_EQ(s->enemy().material, deep);
    EXPECT_EQ(s->mine().material, deep);
    // Sent while 3D is on, so a message wrongly read as false would show. The integer 1 is refused
    // for its type, although it would count as true.
    send(&one); // not a bool: nothing changes
    send(nullptr);
    c->handle_message(message, nullptr);
    EXPECT_TRUE(c->bullets_3d);
    EXPECT_EQ(s->mine().material, deep);
    send(&no);
    EXPECT_FALSE(c->bullets_3d);
    EXPECT_EQ(s->enemy().material, flat);

    // New ribbons follow the mode.
    send(&yes);
    // The bullet points to this local descriptor. The pool is cleared below because the stage
    // outlives the test body and would otherwise hold a pointer to a dead object.
    kdr_bullet_descriptor_t d;
    d.tracer_params.tracer = 1;
    d.kepernyo_szeletol_nem_megijedo = 1;
    kdr_bullet_t& b = s->add(player, bullet_stage_t::bullet({0, 0}, 0.0f, 0.0f, &d));
    s->frame();
    ASSERT_NE(b.tracer, nullptr);
    EXPECT_EQ(b.tracer->params.material_3d, 1);
    s->mine().bullets.clear();

    // Other messages still reach the entity's own handling; the activation re-starts in 2D.
    c->handle_message(stringhash("resume"), nullptr);
    EXPECT_FALSE(c->flags & entity_flag_paused);
    // The message above cleared the flag; it is set again so that the controller goes through the
    // restart paused, as it normally is.
    c->flags |= entity_flag_paused;
    c->deactivate();
    c->activate_now(false);
    // 3D was still on before the restart, so this shows that activation resets the mode and does
    // not carry it over.
    EXPECT_FALSE(c->bullets_3d);
    EXPECT_EQ(s->enemy().material, flat);
}

TEST_F(BulletController, DeactivationTakesPoolsAndRibbonsOutOfTheRenderWorldAndFreesEverySlot) {
    make();
    kdr_tracer_t* a = c->allocate_tracer(ribbon());
    kdr_tracer_t* b = c->allocate_tracer(ribbon());
    ASSERT_TRUE(a && b);
    c->deactivate();
    EXPECT_FALSE(world().lists(&s->enemy()));
    EXPECT_FALSE(world().lists(&s->mine()));
    EXPECT_FALSE(world().lists(a));
    EXPECT_FALSE(world().lists(b));
    EXPECT_EQ(c->tracers_in_use, 0u);
    EXPECT_FALSE(c->slot_used(0));
    EXPECT_FALSE(c->slot_used(1));
    // An inactive controller is not updated by the stage.
    s->add(enemy, bullet_stage_t::bullet({0, 0}, 0.0f, 1.0f));
    s->frame();
    // The bullet has a speed of 1, so it would have moved had its pool been updated.
    EXPECT_EQ(s->enemy().bullets[0].pos, float2(0, 0));
    // Activated again, it starts empty and listed.
    c->activate_now(false);
    // The bullet added while the controller was inactive is gone, since activation clears the
    // pools.
    EXPECT_TRUE(s->enemy().bullets.empty());
    EXPECT_TRUE(world().lists(&s->enemy()));
}

TEST_F(BulletController, ACloneKeepsThePropertiesWithItsOwnPoolsAndFreeSlots) {
    make(R"("kdr_bullet_descriptor_t": {"name": "a"})");
    // The texture and its size were changed after loading and a slot is now taken, so the clone
    // can be told apart from both a freshly loaded controller and a plain copy of every member.
    c->bullet_texture = "textures/other";
    c->texture_size = {64, 32};
    ASSERT_NE(c->allocate_tracer(ribbon()), nullptr);
    entity_t* copy = c->clone_tree();
    ASSERT_NE(copy, nullptr);
    auto* clone = static_cast<kdr_bullet_controller_t*>(copy);
    EXPECT_EQ(clone->bullet_texture, "textures/other");
    EXPECT_EQ(clone->texture_size, float2(64, 32));
    EXPECT_TRUE(clone->flags & entity_flag_paused);
    // Copying the pools member by member would leave them pointing to the original controller, and
    // their bullets would then take ribbons from its slots.
    EXPECT_EQ(clone->pools[enemy].controller, clone);
    EXPECT_EQ(clone->pools[player].controller, clone);
    EXPECT_EQ(clone->tracers_in_use, 0u);
    EXPECT_FALSE(clone->slot_used(0));
    EXPECT_FALSE(world().lists(&clone->pools[enemy]));
    ASSERT_NE(clone->first_child, nullptr); // its own descriptor
    EXPECT_NE(clone->first_child, s->descriptor("a"));
    EXPECT_EQ(c->tracers_in_use, 1u);
    // The copy was never activated or handed to the stage, so the test destroys it itself.
    destroy_tree(copy);
}

TEST_F(BulletController, TheStageRunsItAfterTheTreeAndBeforeTheSpawnedUpkeep) {
    make("", R"("folder_t": {"name": "proto"})");
    // An action that sees what the tree did this frame (the stage clock has moved) and queues a clone,
    // which the upkeep of the same frame lists.
    struct probe_t : test_hold_action_t {
        bool step(kdr_bullet_t& r, float dt) const override {
            seen_time = current_stage->stage_time;
            // Queues the clone from inside the bullet pass. If the upkeep ran before the
            // controller, the clone would still be pending when the frame ended.
            current_stage->spawn_clone(prototype, float4x4::identity_matrix());
            return test_hold_action_t::step(r, dt);
        }
        entity_t* prototype = nullptr;
        // Mutable because step is const, as actions keep their running state in the record and not
        // in themselves.
        mutable float seen_time = -1.0f;
    };
    probe_t probe;
    probe.prototype = s->fixture->find<entity_t>("proto");
    kdr_bullet_t b = bullet_stage_t::bullet({0, 0});
    b.action = &probe;
    s->add(enemy, b);
    s->frame();
    // Equal to the clock after the frame, so the time had already advanced when the bullet was
    // stepped.
    EXPECT_EQ(probe.seen_time, s->stage->stage_time);
    EXPECT_GT(probe.seen_time, 0.0f);
    EXPECT_TRUE(s->stage->pending_spawns.entries.empty());
    EXPECT_EQ(s->stage->spawned.entries.size(), 1u);
    // The bullet refers to the local probe, so it is removed before the probe goes out of scope
    // and the stage is taken down.
    s->enemy().bullets.clear();
}

} // namespace
