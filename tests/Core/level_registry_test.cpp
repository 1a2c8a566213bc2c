#include <gtest/gtest.h>

#include "Core/level_registry.h"

namespace {

struct record_t {
    int value = 0;
};

level_registry_t<record_t> registry;
record_t* find(stringhash name) { return registry.find(name); }
uint32_t releases() { return registry.release_count(); }
using record_ref_t = level_ref_t<record_t, find, releases>;

class LevelRegistry : public testing::Test {
protected:
    void TearDown() override { registry.release(0); }
};

// Every release moves the count, even one that frees nothing.
TEST_F(LevelRegistry, EveryReleaseCounts) {
    const uint32_t before = registry.release_count();
    registry.release(3);
    registry.release(7);
    EXPECT_EQ(registry.release_count(), before + 2);
}

// The revision moves with every release and every record added, not when at() finds one that is there.
TEST_F(LevelRegistry, TheRevisionMovesWithEveryRecordAddedAndEveryRelease) {
    const uint32_t before = registry.revision();
    registry.at(1, "one");
    registry.at(1, "one");
    registry.at(2, "two");
    registry.at(4, "none"); // no such level: nothing added
    EXPECT_EQ(registry.revision(), before + 2);
    registry.release(3);
    EXPECT_EQ(registry.revision(), before + 3);
}

// A held record is looked up again after a release: gone with its level, kept with a lower one, and
// found anew when its name is registered again.
TEST_F(LevelRegistry, AHeldRecordReadsNullOnceItsLevelIsReleased) {
    registry.at(0, "base")->value = 1;
    registry.at(2, "stage")->value = 2;
    const record_ref_t base("base"), stage("stage"), missing("missing");
    record_ref_t later;
    EXPECT_EQ(base.get()->value, 1);
    EXPECT_EQ(stage.get()->value, 2);
    EXPECT_EQ(missing.get(), nullptr);
    EXPECT_EQ(later.get(), nullptr);
    EXPECT_EQ(stage.name(), stringhash("stage"));

    registry.release(2);
    EXPECT_EQ(stage.get(), nullptr);
    ASSERT_NE(base.get(), nullptr);
    EXPECT_EQ(base.get()->value, 1);
    EXPECT_EQ(later.get(), nullptr) << "an unbound handle stays empty";

    registry.at(1, "stage")->value = 3;
    registry.at(1, "missing")->value = 4;
    registry.release(3);
    EXPECT_EQ(stage.get()->value, 3);
    EXPECT_EQ(missing.get()->value, 4);

    later.bind("base");
    EXPECT_EQ(later.get(), base.get());
    later.clear();
    EXPECT_EQ(later.get(), nullptr);
    registry.release(0);
    EXPECT_EQ(base.get(), nullptr);
    EXPECT_EQ(stage.get(), nullptr);
}

} // namespace
