/*
 * These tests check the store of shader texts, which is filled from streams and keyed by hashed
 * file name, and the include handler that serves those texts to the shader compiler. The store is
 * shared by the whole process, so it is cleared before and after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/binary_stream.h"
#include "Render/shader_sources.h"

namespace {

class ShaderSources : public testing::Test {
protected:
    void SetUp() override { qor3d::clear_shader_sources(); }
    void TearDown() override { qor3d::clear_shader_sources(); }

    // Reads skip bytes away first, so that load_hlsl starts in the middle of the stream; with 1,
    // the doubled # becomes a single one.
    static void load(const char* file_name, const std::string& text, uint32_t skip = 0) {
        binary_stream_t stream;
        stream.open_memory(text.data(), uint32_t(text.size()));
        std::string ignored(skip, '\0');
        stream.read(ignored.data(), skip);
        stringhash name(file_name);
        qor3d::load_hlsl(name, stream);
    }
};

TEST_F(ShaderSources, TextsAreKeptByFileNameAndTheFirstWins) {
    load("common.hlsl", "float4 a;");
    load("common.hlsl", "float4 b;");
    load("lit.hlsl", "##include \"common.hlsl\"", 1); // only what is left of the stream
    ASSERT_NE(qor3d::find_shader_source("common.hlsl"), nullptr);
    EXPECT_EQ(*qor3d::find_shader_source("common.hlsl"), "float4 a;");
    EXPECT_EQ(*qor3d::find_shader_source("lit.hlsl"), "#include \"common.hlsl\"");
    EXPECT_EQ(qor3d::find_shader_source("missing.hlsl"), nullptr);
}

TEST_F(ShaderSources, TheIncludeHandlerOpensTextsByHashedName) {
    load("common.hlsl", "float4 a;");
    const void* data = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(qor3d::myd3dxinclude.open(platform::include_type::local, "common.hlsl", nullptr, &data, &bytes),
              platform::gpu_ok);
    // The handler hands out the stored text itself, not a copy. Its length is that of "float4 a;",
    // 9 bytes, without a terminating null.
    EXPECT_EQ(data, qor3d::find_shader_source("common.hlsl")->data());
    EXPECT_EQ(bytes, 9u);
    EXPECT_EQ(qor3d::myd3dxinclude.close(data), platform::gpu_ok);

    // A name without a source: failure and no data.
    EXPECT_TRUE(platform::gpu_failed(
        qor3d::myd3dxinclude.open(platform::include_type::system, "missing.hlsl", nullptr, &data, &bytes)));
    // Both still held the values of the successful call, so the failure must have reset them.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(bytes, 0u);
}

} // namespace
