#include <gtest/gtest.h>

#include <map>

#include "Core/named_lookup.h"

namespace {

// A registry that counts its searches.
std::map<uint32_t, int> values;
uint32_t changes = 0;
int searches = 0;
int search(stringhash name) {
    ++searches;
    auto it = values.find(name.value);
    return it == values.end() ? -1 : it->second;
}
uint32_t revision() { return changes; }
using value_ref_t = named_lookup_t<int, search, revision>;

class NamedLookup : public testing::Test {
protected:
    void SetUp() override {
        values = {{stringhash("a").value, 1}};
        searches = 0;
    }
};

// A kept look-up searches when bound and again only once its registry has changed, however often it is
// read; then it finds what the registry holds now (a name added, one gone).
TEST_F(NamedLookup, SearchesOnceAndAgainOnlyAfterItsRegistryChanged) {
    const value_ref_t a("a"), b("b");
    EXPECT_EQ(searches, 2);
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_EQ(a.get(), 1);
        EXPECT_EQ(b.get(), -1);
    }
    EXPECT_EQ(searches, 2) << "no search while nothing changed";

    values[stringhash("b").value] = 2;
    values.erase(stringhash("a").value);
    ++changes;
    EXPECT_EQ(a.get(), -1);
    EXPECT_EQ(b.get(), 2);
    EXPECT_EQ(a.get(), -1);
    EXPECT_EQ(searches, 4);
    EXPECT_EQ(a.name(), stringhash("a"));
}

// An unbound look-up gives the empty value and searches for nothing, also after a change; clear unbinds.
TEST_F(NamedLookup, AnUnboundLookUpIsEmptyAndSearchesNothing) {
    value_ref_t r;
    ++changes;
    EXPECT_EQ(r.get(), 0);
    EXPECT_FALSE(r.bound());
    EXPECT_EQ(searches, 0);
    r.bind("a");
    EXPECT_TRUE(r.bound());
    EXPECT_EQ(r.get(), 1);
    r.clear();
    ++changes;
    EXPECT_EQ(r.get(), 0);
    EXPECT_EQ(searches, 1);
}

} // namespace
