/*
 * Drives the light table directly, without light objects: a gather is opened over arrays the
 * caller owns, filled past its capacity and opened again, then closed with null pointers, after
 * which an append has to be refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Render/light_table.h"

TEST(LightTable, LightsAppendInOrderUntilTheTableIsFull) {
    std::vector<float4> colours(qor3d::light_table_capacity), positions(qor3d::light_table_capacity);
    std::vector<int32_t> layers(qor3d::light_table_capacity);
    // Starts at a nonzero value, so the zero read below can only come from begin_light_gather.
    uint32_t count = 99;
    qor3d::begin_light_gather(colours.data(), positions.data(), layers.data(), &count);
    EXPECT_EQ(count, 0u);
    for (uint32_t i = 0; i < 256; ++i) {
        const bool taken = qor3d::append_light(float4(float(i), 0, 0, 4), float4(1, 0, 0, 0), int32_t(i % 4));
        EXPECT_EQ(taken, i < 255) << i; // the 256th light of a frame is dropped
    }
    EXPECT_EQ(count, 255u);
    EXPECT_EQ(positions[254].x, 254.0f);
    EXPECT_EQ(layers[3], 3);

    // A new frame starts empty; without a gather nothing is appended.
    qor3d::begin_light_gather(colours.data(), positions.data(), layers.data(), &count);
    EXPECT_EQ(count, 0u);
    qor3d::begin_light_gather(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(qor3d::append_light(float4(0, 0, 0, 1), float4(1, 1, 1, 1), 0));
}
