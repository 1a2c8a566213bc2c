#include <gtest/gtest.h>

#include "Core/package.h"

namespace {

// The renderer, the sound system and the fonts register a loader for every row of Core's package
// table before main: with those layers linked, no row is without one.
TEST(PackageLoaders, EveryRowHasItsLoaderOnceTheLayersAboveCoreAreLinked) {
    for (size_t i = 0; i < package_loader_count; ++i)
        EXPECT_NE(package_loaders[i].load, nullptr) << i;
}

} // namespace
