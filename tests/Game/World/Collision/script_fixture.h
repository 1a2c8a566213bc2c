#pragma once
// A stage with the still camera, the children the test gives and a script module (the stage fixture
// with its script host), activated, and helpers that run module functions and read their results.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "App/json_script.h"
#include "App/script_host.h"
#include "collision_fixture.h"

class script_stage_t : public stage_fixture_t {
public:
    script_stage_t(const std::string& children, const std::string& script, bool activated = true)
        : stage_fixture_t(std::string(still_camera) + (children.empty() ? "" : ", " + children), script) {
        camera = find<kelodrav_camera_t>("camera");
        EXPECT_NE(camera, nullptr);
        if (stage && activated)
            activate();
    }

    script_host_t& host() { return app->script_host; }

    // Runs a module function with the arguments `args` sets; the context holds its result until the next
    // run. A function that does not finish fails the test.
    AngelScript::asIScriptContext* run(const char* name,
                                       const std::function<void(AngelScript::asIScriptContext*)>& args = {}) {
        AngelScript::asIScriptContext* c = host().get_free_context();
        EXPECT_NE(c, nullptr);
        AngelScript::asIScriptFunction* f = host().find_function(name);
        EXPECT_NE(f, nullptr) << name;
        if (!c || !f)
            return nullptr;
        EXPECT_GE(c->Prepare(f), 0) << name;
        if (args)
            args(c);
        EXPECT_EQ(c->Execute(), AngelScript::asEXECUTION_FINISHED) << name;
        return c;
    }
    // One int argument, one int result.
    int32_t run_int(const char* name, uint32_t arg) {
        AngelScript::asIScriptContext* c = run(name, [&](AngelScript::asIScriptContext* c) { c->SetArgDWord(0, arg); });
        return c ? int32_t(c->GetReturnDWord()) : 0;
    }
    int32_t run_int(const char* name) {
        AngelScript::asIScriptContext* c = run(name);
        return c ? int32_t(c->GetReturnDWord()) : 0;
    }
    // One int argument, a string result.
    std::string run_text(const char* name, uint32_t arg) {
        AngelScript::asIScriptContext* c = run(name, [&](AngelScript::asIScriptContext* c) { c->SetArgDWord(0, arg); });
        const auto* s = c ? static_cast<const std::string*>(c->GetReturnObject()) : nullptr;
        return s ? *s : "<no result>";
    }
    std::string run_text(const char* name) {
        AngelScript::asIScriptContext* c = run(name);
        const auto* s = c ? static_cast<const std::string*>(c->GetReturnObject()) : nullptr;
        return s ? *s : "<no result>";
    }
    template <class T>
    T run_value(const char* name, const std::function<void(AngelScript::asIScriptContext*)>& args = {}) {
        AngelScript::asIScriptContext* c = run(name, args);
        T value{};
        if (c && c->GetAddressOfReturnValue())
            std::memcpy(&value, c->GetAddressOfReturnValue(), sizeof value);
        return value;
    }

    kelodrav_camera_t* camera = nullptr;
};
