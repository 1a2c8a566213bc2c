#pragma once
// The default content's engine drawing through OpenGL off screen (llvmpipe under the test command), in
// the test process at a size of the fixture's and in a scratch working folder of its own: each test
// gets a fresh context, backend and engine, the same random seed, and clocks that count updates (the
// mouse's idle time among them), so a frame is the same however fast the test runs. A test fails where
// GL reported an error or the backend could not carry out a draw. A test that starts the profile
// services sets profiles_; they and the online platform are shut down before the engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "App/application.h"
#include "Core/file_fixture.h"
#include "Core/random.h"
#include "Frontend/online_session.h"
#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Program/online_startup.h"
#include "Program/profile_services.h"
#include "Program/scripted_clocks.h"
#include "support/default_content_engine.h"
#include "support/scoped_env.h"

class GlContentTest : public testing::Test {
protected:
    GlContentTest(const char* folder, uint32_t width, uint32_t height)
        : folder_{folder}, inside_{folder_.path()}, width_(width), height_(height) {}

    void SetUp() override {
        std::string error;
        context_ = platform::gl_context_create_offscreen(true, error);
        ASSERT_NE(context_, nullptr) << error;
        executor_ = std::make_unique<platform::gl_executor_t>(gl_options_);
        platform::set_gpu_backend(executor_.get());
        random_seed.store(1); // the same particles and patterns whatever ran before in the process
        engine_ = std::make_unique<default_content_engine_t>(KELODRAV_CONTENT_DIR, int(width_), int(height_));
        app_ = engine_->app.get();
        use_update_clocks();
    }

    void TearDown() override {
        if (profiles_) {
            shutdown_profile_services(true);
            shutdown_online_platform();
            // The tests after it in the process start unsigned, as the program does before it signs in.
            platform_signed_in = 0;
            auth_state = 0;
        }
        engine_.reset();
        if (executor_) {
            EXPECT_EQ(executor_->counters().errors, 0u);
            EXPECT_EQ(executor_->counters().skipped_draws, 0u);
        }
        platform::set_gpu_backend(nullptr);
        executor_.reset();
        context_.reset();
    }

    scoped_env_t env_;
    bool profiles_ = false;
    scratch_folder_t folder_;
    working_folder_t inside_;
    platform::gl_options_t gl_options_; // what SetUp makes the backend with; a fixture may change it first
    std::unique_ptr<platform::gl_context_t> context_;
    std::unique_ptr<platform::gl_executor_t> executor_;
    std::unique_ptr<default_content_engine_t> engine_;
    application_t* app_ = nullptr;

private:
    uint32_t width_, height_;
};
