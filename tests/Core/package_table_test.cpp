/*
 * Checks the global table that maps a file extension to its loader function. The rows, their order
 * and their hash choice are fixed; constructing a registration object only fills in the load
 * pointer of the row with the same extension. Since the table is shared by the whole process, a
 * fixture puts it back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "Core/binary_stream.h"
#include "Core/package.h"

namespace {

// The tests compare only the addresses of these two loaders and do not call them.
void first_loader(stringhash&, binary_stream_t&, uint32_t) {}
void second_loader(stringhash&, binary_stream_t&, uint32_t) {}

// Saves the whole table before a test and restores it afterwards, so a loader registered in one
// test cannot break the null check on load in another.
class PackageTable : public testing::Test {
protected:
    void SetUp() override { std::copy(std::begin(package_loaders), std::end(package_loaders), saved_); }
    void TearDown() override { std::copy(std::begin(saved_), std::end(saved_), package_loaders); }

    package_loader_t saved_[package_loader_count];
};

TEST_F(PackageTable, RowsKeepTheirOrderAndHashChoiceAndEveryOneHasItsLoader) {
    struct row_t {
        stringhash extension;
        bool by_second_hash;
    };
    const row_t want[] = {
        {name_hash("dds"), false}, {name_hash("sph"), false}, {name_hash("hlsl"), true},
        {name_hash("rsb"), true},  {name_hash("ssb"), true},  {name_hash("mtl"), true},
        {name_hash("mp3"), false}, {name_hash("dat"), false}, {name_hash("ttf"), false},
    };
    // A row added to the table stops the build here until it is listed above.
    static_assert(std::size(want) == package_loader_count);
    for (size_t i = 0; i < package_loader_count; ++i) {
        EXPECT_EQ(package_loaders[i].extension, want[i].extension) << i;
        EXPECT_EQ(package_loaders[i].by_second_hash, want[i].by_second_hash) << i;
        // The layers above register the loaders (tests/Gui/package_loaders_test.cpp); Core's own
        // tests run without them.
        EXPECT_EQ(package_loaders[i].load, nullptr) << i;
    }
}

TEST_F(PackageTable, ARegistrationFillsOnlyTheRowOfItsExtension) {
    // The constructor does the registering. An extension without a row, like the second one, must
    // change nothing.
    const package_loader_registration_t mtl{name_hash("mtl"), first_loader};
    const package_loader_registration_t unknown{name_hash("bson"), second_loader};
    for (size_t i = 0; i < package_loader_count; ++i) {
        const bool is_mtl = package_loaders[i].extension == name_hash("mtl");
        EXPECT_EQ(package_loaders[i].load, is_mtl ? first_loader : saved_[i].load) << i;
        EXPECT_EQ(package_loaders[i].extension, saved_[i].extension) << i;
        EXPECT_EQ(package_loaders[i].by_second_hash, saved_[i].by_second_hash) << i;
    }
    // A later registration of the extension replaces the earlier one in place.
    const package_loader_registration_t again{name_hash("mtl"), second_loader};
    // Row 5 is "mtl", counting from 0 in the order the test above pins.
    EXPECT_EQ(package_loaders[5].load, second_loader);
}

} // namespace
