/*
 * Checks when a watcher of enemy deaths sends its message, and to whom. Each test builds a stage
 * with one watcher, two enemies and two probes, steps it frame by frame and reads what the probes
 * recorded. The stage runs at 1/64 s a frame, so the delays come out as whole frame counts.
 * Building a stage destroys the one before it, so pointers taken earlier are dead after
 * make_watcher().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Actors/Enemies/enemy_dead_watcher.h"
#include "enemy_fixture.h"

// Records the messages it gets with their parameter "n" (-1 without one).
class message_probe_t : public entity_t {
    KD_ENTITY_CLASS(message_probe_t)
public:
    int handle_message(const stringhash& message, message_params_t* params) override {
        const json_value_t* n = params ? params->find(name_hash("n")) : nullptr;
        got.push_back({message, n ? n->as_int() : -1});
        return entity_t::handle_message(message, params);
    }
    struct got_t {
        stringhash message;
        int32_t n;
    };
    std::vector<got_t> got;
};
KD_ENTITY_FACTORY(message_probe_t, entity_t, nullptr) {}

namespace {

using E = kelodrav_enemy_t;

class DeathWatcher : public EnemyTest {
protected:
    // The watcher "watch" with the properties given, the enemies "a" and "b", and the receivers "r1" and
    // "r2"; the stage's scaled frame 1/64 s.
    void make_watcher(const std::string& properties) {
        // With empty properties the watcher's object ends in a comma before its brace, which the
        // JSON reader has to accept.
        make(R"("kelodrav_enemy_t": {"name": "a"}, "kelodrav_enemy_t": {"name": "b"},
                "message_probe_t": {"name": "r1"}, "message_probe_t": {"name": "r2"},
                "kdr_on_enemy_dead_t": {"name": "watch", "message": "go", "message_param": {"n": 7},
                                        "message_recipients": ["r1", "nobody", "r2", ""], )" +
             properties + "}");
        fixture->set_frame_time(1.0f / 64.0f);
        watch = find<kdr_on_enemy_dead_t>("watch");
        r1 = find<message_probe_t>("r1");
        r2 = find<message_probe_t>("r2");
    }
    // Frames until the message arrives (-1 after the limit).
    int frames_until_sent(int limit = 400) {
        // Only r1 is asked, and a message sent in the first step counts as 1, not 0.
        for (int i = 1; i <= limit; ++i) {
            update();
            if (!r1->got.empty())
                return i;
        }
        return -1;
    }
    kdr_on_enemy_dead_t* watch = nullptr;
    message_probe_t* r1 = nullptr;
    message_probe_t* r2 = nullptr;
};

TEST_F(DeathWatcher, ItWorksOnlyInTheModesItsTypeNames) {
    struct row_t {
        int type;
        int32_t game_mode;
        int32_t boss;
        bool works;
    } rows[] = {
        {0, 1, -1, true}, {0, 0, -1, false}, {1, 1, -1, false}, {1, 0, -1, true}, {2, 1, -1, true},
        {2, 0, 3, true},  {3, 0, 3, true},   {3, 0, -1, false}, {3, 1, -1, false}, {9, 0, -1, true},
    };
    for (const row_t& r : rows) {
        // The mode has to be set before the stage is built: is_active() is asked straight after
        // the build, before any frame has run.
        data().game_mode = r.game_mode;
        data().story_stage = 1;
        data().boss_index = r.boss;
        make_watcher(R"("type": )" + std::to_string(r.type));
        EXPECT_EQ(watch->is_active(), r.works) << r.type << " " << r.game_mode << " " << r.boss;
        // Without a delay a working watcher sends in the first frame; the two further frames would
        // show a repeat.
        update(3);
        EXPECT_EQ(r1->got.size(), r.works ? 1u : 0u);
    }
}

TEST_F(DeathWatcher, WithNothingToWatchItSendsAfterTheDelayOnceToEachNamedRecipient) {
    for (const char* enemies : {"[]", R"(["nobody", "r1", ""])"}) {
        make_watcher(std::string(R"("delay": 0.5, "enemies_eager_to_die": )") + enemies);
        EXPECT_TRUE(watch->watched.empty()) << "names that are no enemies are left out";
        // 0.5 s at 1/64 s is 32 frames. Sums of 1/64 are exact in a float, so the count can be
        // too.
        EXPECT_EQ(frames_until_sent(), 32) << enemies;
        EXPECT_EQ(watch->watch_state, kdr_on_enemy_dead_t::done);
        update(100);
        // In the list r2 stands after a name that nobody has, so an unknown recipient must not end
        // the sending.
        for (message_probe_t* r : {r1, r2}) {
            ASSERT_EQ(r->got.size(), 1u);
            EXPECT_EQ(r->got[0].message, stringhash("go"));
            EXPECT_EQ(r->got[0].n, 7);
        }
    }
    make_watcher("");
    EXPECT_EQ(frames_until_sent(), 1) << "no delay: in the first frame";
}

TEST_F(DeathWatcher, ItWaitsForEveryWatchedEnemyToBeDeadAndStillActive) {
    make_watcher(R"("delay": 0.25, "enemies_eager_to_die": ["a", "b", "a"])");
    // A name listed twice keeps both its entries.
    ASSERT_EQ(watch->watched.size(), 3u);
    find("a")->apply_damage(10.0f, false, 0, 0);
    // 50 frames are well past the 16 of the delay, so one death alone has not started it.
    update(50);
    EXPECT_TRUE(r1->got.empty());
    EXPECT_EQ(watch->watch_state, kdr_on_enemy_dead_t::watching);
    find("b")->escape(); // dead is dead, however
    // 0.25 s is 16 frames, counted from the last death and not from the first.
    EXPECT_EQ(frames_until_sent(), 16);

    // Deactivated after its death, or deleted: it holds the watcher back for ever.
    for (bool remove : {false, true}) {
        make_watcher(R"("enemies_eager_to_die": ["a", "b"])");
        find("a")->apply_damage(10.0f, false, 0, 0);
        find("b")->apply_damage(10.0f, false, 0, 0);
        E* a = find("a");
        a->deactivate();
        if (remove) {
            a->parent->remove_child(a);
            destroy_tree(a);
        }
        // No delay is set, so a watcher that took these deaths as complete would send in frame 1.
        EXPECT_EQ(frames_until_sent(300), -1) << remove;
    }
}

} // namespace
